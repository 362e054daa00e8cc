// "Write Check": the "Transfer Funds" dialog (template 248), drawn as a
// cheque, in which the player chooses another player and types an amount,
// and the rules the command applies to the amount before the grant goes to
// the server as TransferFunds (type 138).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/windows/money_windows.h"

class PlayerList;

namespace grant {

// The amount as typed: an optional sign and the leading digits, as a whole
// number; no digits read as 0, and a number beyond 32 bits is held at the
// nearest 32-bit value (so it is refused as too much, or as negative).
int32_t ParseAmount(const std::string& text);

struct Refusal {
  const char* text;
  const char* caption;
};
// Why the amount cannot be sent from these funds; nothing when it can.
std::optional<Refusal> Check(int32_t amount, int32_t funds);

// The 12-byte body: own player number (widened with its sign), recipient, amount.
std::array<uint8_t, 12> TransferBody(int16_t own, int32_t recipient, int32_t amount);

}  // namespace grant

class CTransferFundsDlg : public plat::ui::DialogHandler {
 public:
  static constexpr int kTemplate = 248;
  enum ControlId : int { kRecipient = 1232, kAmount = 1233, kDollar = 1250, kCheque = 1251 };

  struct Payee {
    std::string name;
    uint8_t number;
  };
  // The players of game other than own, taken from the roster as it is now.
  static std::vector<Payee> OthersOf(PlayerList& game, uint8_t own);

  CTransferFundsDlg(std::vector<Payee> recipients, const std::filesystem::path& dataDir);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;

  int32_t Recipient() const { return m_recipient; }
  int32_t Amount() const { return m_amount; }

 private:
  std::vector<Payee> m_recipients;
  plat::ui::IndexedFrame m_cheque;
  int32_t m_recipient = 0;
  int32_t m_amount = 0;
};
