/*
 * Carries a transfer from the player roster to the bytes of the command. OthersOf lists the
 * payees, OnInit fills the dialog with them, and OnCommand stores the chosen number and the parsed
 * amount for the caller to read after the dialog ends. The dialog itself does not judge the
 * amount: Check does that against the funds, and TransferBody packs the three values.
 */
#include "client/windows/transfer_funds_dlg.h"

#include <cctype>
#include <limits>

#include "engine/player.h"
#include "engine/player_list.h"
#include "platform/byte_io.h"

using plat::ui::Dialog;
using plat::ui::Notify;

namespace grant {

int32_t ParseAmount(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t v = 0;
  // One past the 32-bit maximum, so that -2147483648 can still be reached once the sign is
  // applied. Capping at each digit also keeps v * 10 far inside 64 bits: 99999999999 is held at
  // 2147483648, then clamped to 2147483647.
  constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    v = std::min(v * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) v = -v;
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::optional<Refusal> Check(int32_t amount, int32_t funds) {
  if (amount < 0) return Refusal{"Can't send negative funds", "No Dice"};
  if (amount == 0) return Refusal{"What, are you a wise guy?", "No Bucks"};
  // The whole balance may go: 500 from funds of 500 passes, 501 is refused.
  if (amount > funds) return Refusal{"What, are you in Congress or something?", "No Bucks"};
  return std::nullopt;
}

std::array<uint8_t, 12> TransferBody(int16_t own, int32_t recipient, int32_t amount) {
  std::array<uint8_t, 12> b{};
  // Widening to int32_t before the cast keeps the sign, so -1 is stored as FF FF FF FF, not FF FF
  // 00 00.
  bytes::StoreLE32(b.data(), uint32_t(int32_t(own)));
  bytes::StoreLE32(b.data() + 4, uint32_t(recipient));
  bytes::StoreLE32(b.data() + 8, uint32_t(amount));
  return b;
}

}  // namespace grant

std::vector<CTransferFundsDlg::Payee> CTransferFundsDlg::OthersOf(PlayerList& game, uint8_t own) {
  std::vector<Payee> out;
  for (CPlayer* p : game.GetPlayers()) {
    if (p && p->GetNumber() != own) out.push_back({p->GetName(), p->GetNumber()});
  }
  return out;
}

CTransferFundsDlg::CTransferFundsDlg(std::vector<Payee> recipients, const std::filesystem::path& dataDir)
    : m_recipients(std::move(recipients)), m_cheque(LoadFramePicture(dataDir, "250")) {}

void CTransferFundsDlg::OnInit(Dialog& d) {
  d.SetText(kAmount, "0");
  d.ClearItems(kRecipient);
  // The player number travels as the item's data, so OnCommand need not map a list position back
  // to m_recipients.
  for (const Payee& r : m_recipients) d.AddItem(kRecipient, r.name, r.number);
  d.SetText(kAmount, "0");
  // OK stays off until OnCommand sees a recipient selected.
  d.Enable(plat::ui::kIdOk, false);
  d.Show(kDollar, false);
}

void CTransferFundsDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kRecipient && how == Notify::kSelChange) {
    d.Enable(plat::ui::kIdOk, d.GetSel(kRecipient) >= 0);
    return;
  }
  if (id == plat::ui::kIdOk && how == Notify::kClicked) {
    const int sel = d.GetSel(kRecipient);
    // Without a selection both results keep their values, initially 0, an amount that Check
    // refuses.
    if (sel >= 0) {
      m_recipient = int32_t(d.ItemData(kRecipient, sel));
      m_amount = grant::ParseAmount(d.GetText(kAmount));
    }
    d.End(plat::ui::kIdOk);
    return;
  }
  DialogHandler::OnCommand(d, id, how);
}

void CTransferFundsDlg::OnPaint(Dialog& d, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCheque) return;
  if (m_cheque.width > 0) p.Picture(0, 0, ScaledPicture(m_cheque, width + 1, height + 1));
  // The hidden "$" static's text where the static stands.
  const plat::ui::Rect me = d.ControlRect(kCheque);
  const plat::ui::Rect dollar = d.ControlRect(kDollar);
  const std::string text = d.GetText(kDollar);
  p.SetTextColour({0, 0, 0});
  // Control rectangles share the dialog's coordinates while the painter starts at the cheque's
  // corner, hence the subtraction. The text ends at the static's right edge: right 120, cheque
  // left 20 and text width 8 give x = 92.
  p.Text(dollar.right - me.left - p.TextWidth(text), dollar.top - me.top, text);
}
