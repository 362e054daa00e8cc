/*
 * Turns contract terms into records and readable sentences, and runs the dialogs in which players
 * propose, answer and terminate contracts. RunProposal, AnswerOffer and RunShowContracts each show
 * a dialog through a ModalRunner, read its result and hand records to a send callback. Terms are
 * decoded from a record when they have to be shown. The dialogs draw their captions into a painted
 * background, so a change of caption needs a repaint. Marks made in the list of contracts stay
 * inside the dialog until it ends with OK.
 */
#include "client/windows/contracts.h"

#include <algorithm>
#include <cstdio>

#include "client/view/display_window.h"
#include "client/view/surface.h"
#include "client/windows/window_text.h"
#include "engine/contract.h"
#include "platform/byte_io.h"

using plat::ui::Dialog;
using plat::ui::Notify;

namespace contracts {

// Little-endian: a zero word, then player, kind and amount of side A from byte 4 and of side B
// from byte 12. Decode reads the same offsets, so the two must change together.
client::ContractRecord Encode(const Terms& t) {
  client::ContractRecord r{};
  bytes::StoreLE32(r.data(), 0);
  bytes::StoreLE16(r.data() + 4, t.playerA);
  bytes::StoreLE16(r.data() + 6, t.kindA);
  bytes::StoreLE32(r.data() + 8, uint32_t(t.amountA));
  bytes::StoreLE16(r.data() + 12, t.playerB);
  bytes::StoreLE16(r.data() + 14, t.kindB);
  bytes::StoreLE32(r.data() + 16, uint32_t(t.amountB));
  return r;
}

// Kinds are taken as they come, without a check; WordingOf copes with the unknown ones.
Terms Decode(const uint8_t* r) {
  Terms t;
  t.playerA = bytes::LoadLE16(r + 4);
  t.kindA = bytes::LoadLE16(r + 6);
  t.amountA = bytes::LoadLE32s(r + 8);
  t.playerB = bytes::LoadLE16(r + 12);
  t.kindB = bytes::LoadLE16(r + 14);
  t.amountB = bytes::LoadLE32s(r + 16);
  return t;
}

Terms Decode(const client::ContractRecord& record) { return Decode(record.data()); }

namespace {

// One kind in its four uses: the entry of a selection list, the words inside a sentence, the words
// that end one with a full stop, and the summary line.
struct Wording {
  const char* list;
  const char* first;
  const char* last;
  const char* shortForm;
};

// Kinds 2 to 7.
constexpr Wording kWordings[6] = {
    {"Power", "power", "power.", "power"},
    {"Schools", "schools", "schools.", "schools"},
    {"Fire Protection", "fire protection", "fire protection.", "fire protection"},
    {"Police Protection", "police protection", "police protection.", "police"},
    {"Medical Facilities", "medical facilities", "medical facilities.", "medical"},
    {"Financial Consideration", nullptr, nullptr, "$$$"},
};
// A record from the wire may name any kind.
constexpr Wording kUnknown = {"Unknown Services", "unknown services", "unknown services.", "?"};

// The range test comes before the index: kind 4 gives entry 2, "Fire Protection", while kind 9
// would lie outside the table and gets kUnknown.
const Wording& WordingOf(uint16_t kind) { return KnownKind(kind) ? kWordings[kind - 2] : kUnknown; }

// The longest result, with an eleven-character negative amount, is 64 characters and fits the
// buffer.
std::string Money(int32_t amount, bool stop) {
  char text[96];
  std::snprintf(text, sizeof text, "financial consideration in the amount of $%d per month%s", amount, stop ? "." : "");
  return text;
}

}  // namespace

// Alphabetical by ListEntry, with money first; the proposal dialog relies on that when it selects
// entry 0 and shows the amount fields.
const std::array<uint16_t, 6>& ListOrder() {
  static const std::array<uint16_t, 6> order = {kMoney, kFire, kMedical, kPolice, kPower, kSchools};
  return order;
}

bool KnownKind(uint16_t kind) { return kind >= kPower && kind <= kMoney; }

std::string ListEntry(uint16_t kind) { return WordingOf(kind).list; }

// Money has null pointers in the table, and building a string from one is undefined, so it must be
// caught before the lookup.
std::string FirstWording(uint16_t kind, int32_t amount) {
  return kind == kMoney ? Money(amount, false) : WordingOf(kind).first;
}

std::string LastWording(uint16_t kind, int32_t amount) {
  return kind == kMoney ? Money(amount, true) : WordingOf(kind).last;
}

std::string ShortForm(uint16_t kind) { return WordingOf(kind).shortForm; }

// Digits only: a sign, a blank, an empty text or one with too many digits gives nullopt. "007"
// gives 7.
std::optional<int32_t> ParseAmount(std::string_view text) {
  if (text.empty() || text.size() > size_t(CProposeContractDlg::kMaxDigits)) return std::nullopt;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');  // nine digits stay below 2^31
  }
  return v;
}

std::string OfferText(const Terms& t, const NameOf& nameOf) {
  return nameOf(t.playerA) + " offers to provide " + FirstWording(t.kindA, t.amountA) + " to you in exchange for " +
         LastWording(t.kindB, t.amountB);
}

std::string ContractText(const Terms& t, const NameOf& nameOf) {
  // Only a money clause ends with a full stop here, unlike in OfferText, where the last clause has
  // one for each kind.
  const std::string b = t.kindB == kMoney ? LastWording(t.kindB, t.amountB) : FirstWording(t.kindB, t.amountB);
  return nameOf(t.playerA) + " agrees to provide " + FirstWording(t.kindA, t.amountA) + " to " + nameOf(t.playerB) +
         " in exchange for " + b;
}

std::string Summary(const Terms& t, const NameOf& nameOf, bool marked) {
  std::string line = nameOf(t.playerA) + ":" + ShortForm(t.kindA) + ", " + nameOf(t.playerB) + ":" + ShortForm(t.kindB);
  return marked ? line + " (terminated)" : line;
}

CDIBSurface RenderBackground(const Art& art, int w, int h, const std::vector<Caption>& captions) {
  static const std::array<PaletteQuad, 256> kGrey = [] {
    std::array<PaletteQuad, 256> q{};
    for (int i = 0; i < 256; ++i) q[size_t(i)] = PaletteQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    return q;
  }();
  // A surface needs at least one pixel each way, so an area of size 0 becomes 1 x 1. The grey ramp
  // stands in when the art brings no colours.
  CDIBSurface out(std::max(w, 1), std::max(h, 1), art.colours ? art.colours : kGrey.data());
  // The plain fill shows when there is no background bitmap; otherwise the stretched bitmap covers
  // it.
  out.FillRect(out.NearestIndex(0xE8E0C8), 0, 0, out.Width(), out.Height());
  if (art.background && art.background->HasBitmap()) {
    art.background->StretchTo(out, 0, 0, art.background->Width(), art.background->Height(), 0, 0, out.Width(),
                              out.Height());
  }
  // Colours are looked up in the palette of this surface, so the index for black depends on the
  // art.
  const uint8_t ink = out.NearestIndex(0x000000);
  // The window's sizes at the scale of our dialogs (7 pixels for 6).
  const Font* script = WindowFont({"Script", 28, 0, 800, true, true});
  const Font* text = WindowFont({"Arial", 14, 0, 400, false, false});
  for (const Caption& c : captions) {
    const Font* f = c.heading ? script : text;
    if (f == nullptr || c.text.empty()) continue;
    DrawTextBox(out, *f, c.box, c.text, c.align == 1 ? TextAlign::kCentre : c.align == 2 ? TextAlign::kRight : TextAlign::kLeft,
                ink);
  }
  return out;
}

namespace {

void PaintPicture(plat::ui::Painter& p, const CSurface& s) { p.Picture(0, 0, FrameOf(s)); }

// The caption of a hidden static: its text at its place in the window.
Caption CaptionOf(const Dialog& d, int id, int align, bool heading = false) {
  return Caption{d.ControlRect(id), d.GetText(id), align, heading};
}

}  // namespace

// ---- Proposal ----------------------------------------------------------------

void CProposeContractDlg::OnInit(Dialog& d) {
  d.ClearItems(kCtlPartner);
  for (const Partner& p : m_ctx.partners) {
    // The player's number travels as item data, so OnPropose needs no lookup by name. The player
    // cannot be his own partner.
    if (p.number != m_ctx.ownNumber) d.AddItem(kCtlPartner, p.name, p.number);
  }
  for (int list : {int(kCtlOffered), int(kCtlAsked)}) {
    d.ClearItems(list);
    for (uint16_t kind : ListOrder()) d.AddItem(list, ListEntry(kind), kind);
    d.SetSel(list, 0);  // Financial Consideration
  }
  // Setting the text can raise the same change notice as typing; the flag makes OnCommand ignore
  // it.
  m_resetting = true;
  d.SetText(kCtlOfferAmount, "0");
  d.SetText(kCtlAskAmount, "0");
  m_resetting = false;
  d.SetLimit(kCtlOfferAmount, kMaxDigits);
  d.SetLimit(kCtlAskAmount, kMaxDigits);
  d.SetText(kCtlOwnLine, m_ctx.ownName + " agrees to provide");
  // No partner is selected yet, so OK stays disabled until a selection in the partner list enables
  // it.
  d.Enable(plat::ui::kIdOk, false);
  d.Show(kCtlOfferAmount, true);
  d.Show(kCtlAskAmount, true);
}

// Without a selection the result is 0, which is no known kind, so the amount field and its
// captions stay away.
uint16_t CProposeContractDlg::KindOf(const Dialog& d, int list) const {
  const int sel = d.GetSel(list);
  return sel < 0 ? 0 : uint16_t(d.ItemData(list, sel));
}

// An amount field is visible only while its list stands on money, and begins again at 0 when money
// is chosen. The repaint is needed because Captions adds or drops the labels beside the field.
void CProposeContractDlg::KindChanged(Dialog& d, int list, int amountField) {
  const bool money = KindOf(d, list) == kMoney;
  if (money) {
    m_resetting = true;
    d.SetText(amountField, "0");
    m_resetting = false;
  }
  d.Show(amountField, money);
  d.Invalidate(kCtlBackground);
}

// Built anew for each painting from the current selections, so the picture follows the lists
// without any stored state.
std::vector<Caption> CProposeContractDlg::Captions(const Dialog& d) const {
  std::vector<Caption> out;
  out.push_back(CaptionOf(d, kCtlHeading, 1, true));
  out.push_back(CaptionOf(d, kCtlOwnLine, 1));
  if (KindOf(d, kCtlOffered) == kMoney) {
    out.push_back(CaptionOf(d, kCtlOfferAmountLabel, 2));
    out.push_back(CaptionOf(d, kCtlOfferPerMonth, 0));
  }
  out.push_back(CaptionOf(d, kCtlTo, 2));
  out.push_back(CaptionOf(d, kCtlExchange, 0));
  if (KindOf(d, kCtlAsked) == kMoney) {
    out.push_back(CaptionOf(d, kCtlAskAmountLabel, 2));
    out.push_back(CaptionOf(d, kCtlAskPerMonth, 0));
  }
  return out;
}

// Gathers the terms and returns false to keep the dialog open. m_terms is written only on success,
// so a refused attempt leaves the earlier value alone.
bool CProposeContractDlg::OnPropose(Dialog& d) {
  Terms t;
  t.playerA = m_ctx.ownNumber;
  t.kindA = KindOf(d, kCtlOffered);
  t.amountA = ParseAmount(d.GetText(kCtlOfferAmount)).value_or(0);
  const int partner = d.GetSel(kCtlPartner);
  if (partner < 0) return false;
  t.playerB = uint16_t(d.ItemData(kCtlPartner, partner));
  t.kindB = KindOf(d, kCtlAsked);
  t.amountB = ParseAmount(d.GetText(kCtlAskAmount)).value_or(0);
  // Funds are asked for again here because they may have fallen since the amount was typed. Only
  // the offered side is tested: the asked amount is for the partner to pay.
  if (t.kindA == kMoney && m_ctx.funds && m_ctx.funds() < t.amountA) {
    if (m_ctx.warn) m_ctx.warn("Accountant's Report:\nYou cannot meet this financial obligation.");
    return false;
  }
  m_terms = t;
  return true;
}

void CProposeContractDlg::OnCommand(Dialog& d, int id, Notify how) {
  switch (id) {
    case kCtlPartner:
      if (how == Notify::kSelChange) d.Enable(plat::ui::kIdOk, d.GetSel(kCtlPartner) >= 0);
      return;
    case kCtlOffered:
      if (how == Notify::kSelChange) KindChanged(d, kCtlOffered, kCtlOfferAmount);
      return;
    case kCtlAsked:
      if (how == Notify::kSelChange) KindChanged(d, kCtlAsked, kCtlAskAmount);
      return;
    case kCtlOfferAmount: {
      if (how != Notify::kChange || m_resetting) return;
      const std::string text = d.GetText(kCtlOfferAmount);
      const std::optional<int32_t> amount = ParseAmount(text);
      // Funds compared signed: a player in debt is not rich at all.
      const bool tooMuch = amount && *amount != 0 && m_ctx.funds && m_ctx.funds() < *amount;
      // An empty field is left alone so that the player can clear it and type a new number. With
      // funds of 300, typing 500 warns and puts back 0; a letter puts back 0 without a warning.
      if ((!amount && !text.empty()) || tooMuch) {
        if (tooMuch && m_ctx.warn) m_ctx.warn("You are not that rich.");
        m_resetting = true;
        d.SetText(kCtlOfferAmount, "0");
        m_resetting = false;
      }
      return;
    }
    case kCtlAskAmount: {
      if (how != Notify::kChange || m_resetting) return;
      const std::string text = d.GetText(kCtlAskAmount);
      if (!text.empty() && !ParseAmount(text)) {
        m_resetting = true;
        d.SetText(kCtlAskAmount, "0");
        m_resetting = false;
      }
      return;
    }
    case plat::ui::kIdOk:
      // OnPropose must run before End, since it stores the terms that the caller reads after the
      // dialog.
      if (how == Notify::kClicked && OnPropose(d)) d.End(plat::ui::kIdOk);
      return;
    default:
      DialogHandler::OnCommand(d, id, how);
  }
}

void CProposeContractDlg::OnPaint(Dialog& d, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCtlBackground) return;
  PaintPicture(p, RenderBackground(m_ctx.art, width, height, Captions(d)));
}

// ---- Offer -------------------------------------------------------------------

CContractOfferDlg::~CContractOfferDlg() { StopTimer(); }

// May be called repeatedly: the id is zeroed, so a second call cancels nothing. The timer's
// callback holds this object, so the destructor calls it too, for a dialog that ends by another
// way.
void CContractOfferDlg::StopTimer() {
  if (m_timer && m_ctx.loop) m_ctx.loop->CancelTimer(m_timer);
  m_timer = 0;
}

void CContractOfferDlg::OnInit(Dialog& d) {
  m_dialog = &d;
  // Without a clock both readings are 0, so no time passes and the offer does not run out.
  m_opened = m_ctx.clock ? m_ctx.clock() : 0;
  if (m_ctx.loop) m_timer = m_ctx.loop->AddTimer(kTickMs, true, [this] { Tick(*m_dialog); });
  d.SetText(kCtlText, OfferText(m_terms, m_ctx.nameOf));
}

void CContractOfferDlg::Tick(Dialog& d) {
  const uint32_t now = m_ctx.clock ? m_ctx.clock() : 0;
  // The unsigned difference survives a wrap of the clock: opened at 2^32 - 256 and read at 1744
  // gives 2000, which is 2 seconds. The cap keeps a late tick from showing a negative number of
  // seconds.
  const long elapsed = std::min<long>(long((now - m_opened) / 1000), kSeconds);
  char caption[64];
  std::snprintf(caption, sizeof caption, "You have %ld seconds to reply.", kSeconds - elapsed);
  d.SetText(plat::ui::kIdTitle, caption);
  // Running out of time ends the dialog like Cancel, which AnswerOffer turns into a refusal.
  if (elapsed >= kSeconds) {
    StopTimer();
    d.End(plat::ui::kIdCancel);
  }
}

void CContractOfferDlg::OnCommand(Dialog& d, int id, Notify how) {
  if ((id == plat::ui::kIdOk || id == plat::ui::kIdCancel) && how == Notify::kClicked) {
    // Stopped before the end so that no later tick sets the title of a finished dialog or ends it
    // twice.
    StopTimer();
    d.End(id);
  }
}

void CContractOfferDlg::OnPaint(Dialog& d, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCtlBackground) return;
  PaintPicture(p, RenderBackground(m_ctx.art, width, height, {CaptionOf(d, kCtlText, 0)}));
}

// ---- Current contracts -------------------------------------------------------

CCurrentContractsDlg::CCurrentContractsDlg(std::vector<client::ContractRecord> contracts, uint16_t ownNumber,
                                           NameOf nameOf, Art art)
    : m_own(ownNumber), m_nameOf(std::move(nameOf)), m_art(art) {
  for (const auto& r : contracts) m_contracts.push_back({r, false});
}

void CCurrentContractsDlg::OnInit(Dialog& d) {
  d.ClearItems(kCtlList);
  for (size_t i = 0; i < m_contracts.size(); ++i) {
    // The item data is the index into m_contracts. The list may sort its entries, so a row number
    // does not tell which contract it shows.
    d.AddItem(kCtlList, Summary(Decode(m_contracts[i].record), m_nameOf), int64_t(i));
  }
  d.SetSel(kCtlList, 0);
  ShowSelected(d);
}

// Goes from the selected row to the index in m_contracts, or -1 when nothing is selected or the
// data is out of range.
int CCurrentContractsDlg::Selected(const Dialog& d) const {
  const int sel = d.GetSel(kCtlList);
  if (sel < 0) return -1;
  const int64_t i = d.ItemData(kCtlList, sel);
  return i >= 0 && i < int64_t(m_contracts.size()) ? int(i) : -1;
}

void CCurrentContractsDlg::ShowSelected(Dialog& d) {
  const int i = Selected(d);
  if (i < 0) {
    d.SetText(kCtlText, "");
    d.Show(kCtlTerminate, false);
    return;
  }
  const Terms t = Decode(m_contracts[size_t(i)].record);
  d.SetText(kCtlText, ContractText(t, m_nameOf));
  // Other players' contracts can be read but not terminated, so the button shows only when this
  // player is one of the two sides.
  d.Show(kCtlTerminate, t.playerA == m_own || t.playerB == m_own);
  d.SetText(kCtlTerminate, m_contracts[size_t(i)].marked ? "Reinstate" : "Terminate");
}

// Flips the mark of the selected contract. The flag in the entry and the index in m_marks must
// change together: the flag gives the wording, m_marks gives what Marked returns.
void CCurrentContractsDlg::Toggle(Dialog& d) {
  const int i = Selected(d);
  if (i < 0) return;
  ListedContract& c = m_contracts[size_t(i)];
  const Terms t = Decode(c.record);
  if (t.playerA != m_own && t.playerB != m_own) return;
  if (!c.marked) {
    // At the limit a further mark is ignored, with the flag and the list line unchanged; taking
    // back another mark makes room.
    if (int(m_marks.size()) >= kMaxMarks) return;
    c.marked = true;
    m_marks.push_back(i);
  } else {
    c.marked = false;
    // The last mark takes the place of the removed one.
    auto it = std::find(m_marks.begin(), m_marks.end(), i);
    // Marks 4, 1, 7 become 7, 1 when 4 is taken out. The order of marking is therefore not kept.
    if (it != m_marks.end()) {
      *it = m_marks.back();
      m_marks.pop_back();
    }
  }
  // The line in its new wording, selected again.
  const int sel = d.GetSel(kCtlList);
  const int64_t data = d.ItemData(kCtlList, sel);
  // Replacing an entry of a sorted list: take it out and add it back.
  std::vector<std::pair<std::string, int64_t>> entries;
  // The other entries are copied with their data before the list is cleared, since the list itself
  // is the source of both.
  for (int k = 0; k < d.ItemCount(kCtlList); ++k) {
    if (k != sel) entries.emplace_back(d.ItemText(kCtlList, k), d.ItemData(kCtlList, k));
  }
  d.ClearItems(kCtlList);
  for (const auto& [text, value] : entries) d.AddItem(kCtlList, text, value);
  // AddItem tells where the line landed, which may differ from its old row because " (terminated)"
  // changes the text.
  const int index = d.AddItem(kCtlList, Summary(t, m_nameOf, c.marked), data);
  d.SetSel(kCtlList, index);
  ShowSelected(d);
}

void CCurrentContractsDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (id == kCtlList && how == Notify::kSelChange) {
    ShowSelected(d);
  } else if (id == kCtlTerminate && how == Notify::kClicked) {
    Toggle(d);
  } else {
    DialogHandler::OnCommand(d, id, how);
  }
}

void CCurrentContractsDlg::OnPaint(Dialog&, int id, plat::ui::Painter& p, int width, int height) {
  if (id != kCtlBackground) return;
  PaintPicture(p, RenderBackground(m_art, width, height, {}));
}

// Returns the records as they were received, not encoded again, in the order of m_marks.
std::vector<client::ContractRecord> CCurrentContractsDlg::Marked() const {
  std::vector<client::ContractRecord> out;
  for (int i : m_marks) out.push_back(m_contracts[size_t(i)].record);
  return out;
}

// ---- The commands and the offer ------------------------------------------------

bool RunProposal(const ModalRunner& run, CProposeContractDlg::Context context, const SendRecord& send) {
  CProposeContractDlg dlg(std::move(context));
  // Result is read only after OK, because OnPropose fills it on that path alone.
  if (run(CProposeContractDlg::kTemplate, dlg) != plat::ui::kIdOk) return false;
  if (send) send(kMsgPropose, Encode(dlg.Result()));
  return true;
}

// Each offer gets an answer when there is a send callback. A minimised game refuses at once,
// without a beep or a dialog; a timeout or Cancel refuses as well. The offer's own record goes
// back unchanged, whatever the answer.
bool AnswerOffer(const ModalRunner& run, const client::ContractRecord& offer, bool minimised,
                 const std::function<void()>& beep, CContractOfferDlg::Context context, const SendRecord& send) {
  bool signed_ = false;
  if (!minimised) {
    if (beep) beep();
    CContractOfferDlg dlg(offer, std::move(context));
    signed_ = run(CContractOfferDlg::kTemplate, dlg) == plat::ui::kIdOk;
  }
  if (send) send(signed_ ? kMsgAccept : kMsgRefuse, offer);
  return signed_;
}

std::vector<client::ContractRecord> UnterminatedContracts(const std::list<CContract*>& contracts) {
  std::vector<client::ContractRecord> out;
  for (const CContract* c : contracts) {
    // A contract counts as open while m_nLocal is 0, and MarkTerminated sets it to 1. Both terms
    // must be present before the contract is flattened.
    if (c == nullptr || c->m_nLocal != 0 || c->m_pTermA == nullptr || c->m_pTermB == nullptr) continue;
    client::ContractRecord r{};
    c->Flatten(r.data());
    out.push_back(r);
  }
  return out;
}

// Marks the first open contract with the same terms and stops. Of two identical contracts, one
// call marks one; a second call passes over it and marks the other.
void MarkTerminated(std::list<CContract*>& contracts, const client::ContractRecord& record) {
  CContract wanted(record.data());
  for (CContract* c : contracts) {
    if (c && c->m_nLocal == 0 && c->SameTerms(wanted)) {
      c->m_nLocal = 1;
      return;
    }
  }
}

std::vector<client::ContractRecord> RunShowContracts(const ModalRunner& run, ShowContracts what,
                                                     const SendRecord& send) {
  if (what.contracts.empty()) {
    if (what.box) what.box("There are currently no contracts between players");
    return {};
  }
  CCurrentContractsDlg dlg(std::move(what.contracts), what.ownNumber, what.nameOf, what.art);
  // Any other way out than OK drops the marks: nothing is sent and the result is empty.
  if (run(CCurrentContractsDlg::kTemplate, dlg) != plat::ui::kIdOk) return {};
  const std::vector<client::ContractRecord> marked = dlg.Marked();
  // Each contract is reported first and then marked locally; either callback may be absent without
  // stopping the other.
  for (const client::ContractRecord& r : marked) {
    if (send) send(kMsgTerminate, r);
    if (what.markTerminated) what.markTerminated(r);
  }
  return marked;
}

}  // namespace contracts
