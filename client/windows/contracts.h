// Contracts between players: the proposal window, the offer shown to the
// addressee with its 30 seconds to answer, and the list of current contracts
// in which a party marks contracts for termination. The windows exchange the
// 20-byte contract record with the server; what is sent is the caller's.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/main_window_port.h"
#include "client/windows/launch_dialogs.h"
#include "platform/event_loop.h"
#include "platform/ui/toolkit.h"

class CSurface;
class CDIBSurface;
class CContract;
struct PaletteQuad;

namespace contracts {

enum Kind : uint16_t {
  kPower = 2,
  kSchools = 3,
  kFire = 4,
  kPolice = 5,
  kMedical = 6,
  kMoney = 7,
};

// The record's fields: A provides its term to B in exchange for B's term.
struct Terms {
  uint16_t playerA = 0;
  uint16_t kindA = 0;
  int32_t amountA = 0;
  uint16_t playerB = 0;
  uint16_t kindB = 0;
  int32_t amountB = 0;
  bool operator==(const Terms&) const = default;
};

// {u32 0, u16 A, u16 kind A, i32 amount A, u16 B, u16 kind B, i32 amount B}, little-endian.
client::ContractRecord Encode(const Terms& terms);
Terms Decode(const client::ContractRecord& record);
Terms Decode(const uint8_t* record20);

// The kinds in the order of the sorted kind lists: Financial Consideration,
// Fire Protection, Medical Facilities, Police Protection, Power, Schools.
const std::array<uint16_t, 6>& ListOrder();
bool KnownKind(uint16_t kind);
// The wordings of a kind; a kind outside 2..7 reads "unknown services".
std::string ListEntry(uint16_t kind);
std::string FirstWording(uint16_t kind, int32_t amount);
std::string LastWording(uint16_t kind, int32_t amount);
std::string ShortForm(uint16_t kind);

// An amount field's text: up to 9 digits (nothing else), else nothing.
std::optional<int32_t> ParseAmount(std::string_view text);

using NameOf = std::function<std::string(uint16_t player)>;
// "%s offers to provide %s to you in exchange for %s"
std::string OfferText(const Terms& t, const NameOf& nameOf);
// "%s agrees to provide %s to %s in exchange for %s"
std::string ContractText(const Terms& t, const NameOf& nameOf);
// "%s:%s, %s:%s", and "%s (terminated)" of it when marked.
std::string Summary(const Terms& t, const NameOf& nameOf, bool marked = false);

// The pictures behind the windows, drawn in the game's colours.
struct Art {
  const PaletteQuad* colours = nullptr;  // the game palette's 256 entries
  CSurface* background = nullptr;  // null: the plain colour
};

// The window's background: the picture stretched over w x h, then each
// caption word-wrapped in its rectangle, black over the picture.
struct Caption {
  plat::ui::Rect box;
  std::string text;
  int align = 0;      // 0 left, 1 centred, 2 right
  bool heading = false;  // the large script face
};
CDIBSurface RenderBackground(const Art& art, int w, int h, const std::vector<Caption>& captions);

struct Partner {
  std::string name;
  uint16_t number = 0;
};

// "Contract Proposal" (dialog 137).
class CProposeContractDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kTemplate = 137,
    kCtlOffered = 1061,
    kCtlAsked = 1062,
    kCtlPartner = 1063,
    kCtlOwnLine = 1064,
    kCtlOfferAmountLabel = 1065,
    kCtlOfferPerMonth = 1066,
    kCtlAskAmount = 1067,
    kCtlAskAmountLabel = 1068,
    kCtlOfferAmount = 1069,
    kCtlAskPerMonth = 1070,
    kCtlTo = 1216,
    kCtlExchange = 1217,
    kCtlHeading = 1227,
    kCtlBackground = 1228,
    kMaxDigits = 9,
  };
  struct Context {
    uint16_t ownNumber = 0;
    std::string ownName;
    std::vector<Partner> partners;  // the roster without the player's own
    std::function<int32_t()> funds;  // the player's own funds
    // The warning boxes (caption "Tessalt Network Edition", exclamation icon).
    std::function<void(const std::string& text)> warn;
    Art art;
  };
  explicit CProposeContractDlg(Context context) : m_ctx(std::move(context)) {}

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;

  // The record built by Propose.
  const Terms& Result() const { return m_terms; }
  // The captions drawn over the picture at its present state.
  std::vector<Caption> Captions(const plat::ui::Dialog& d) const;

 private:
  uint16_t KindOf(const plat::ui::Dialog& d, int list) const;
  void KindChanged(plat::ui::Dialog& d, int list, int amountField);
  bool OnPropose(plat::ui::Dialog& d);

  Context m_ctx;
  Terms m_terms;
  bool m_resetting = false;
};

// "Proposed Contract" (dialog 138): Sign ends with OK, Don't Sign, the close
// box and the thirtieth second with Cancel.
class CContractOfferDlg : public plat::ui::DialogHandler {
 public:
  enum : int { kTemplate = 138, kCtlText = 1082, kCtlBackground = 1083 };
  static constexpr uint32_t kTickMs = 100;
  static constexpr int kSeconds = 30;
  struct Context {
    plat::EventLoop* loop = nullptr;
    std::function<uint32_t()> clock;  // milliseconds
    NameOf nameOf;
    Art art;
  };
  CContractOfferDlg(const client::ContractRecord& record, Context context)
      : m_terms(Decode(record)), m_ctx(std::move(context)) {}
  ~CContractOfferDlg() override;

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;
  // One tick of the countdown (public for the tests' clock).
  void Tick(plat::ui::Dialog& d);
  bool TimerRunning() const { return m_timer != 0; }

 private:
  void StopTimer();
  Terms m_terms;
  Context m_ctx;
  uint32_t m_opened = 0;
  plat::EventLoop::TimerId m_timer = 0;
  plat::ui::Dialog* m_dialog = nullptr;
};

// One contract as the list shows it.
struct ListedContract {
  client::ContractRecord record{};
  bool marked = false;
};

// "Current Contracts" (dialog 139).
class CCurrentContractsDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kTemplate = 139,
    kCtlTerminate = 1069,
    kCtlText = 1070,
    kCtlList = 1071,
    kCtlBackground = 1072,
    kMaxMarks = 100,
  };
  // The contracts whose local terminated flag is clear.
  CCurrentContractsDlg(std::vector<client::ContractRecord> contracts, uint16_t ownNumber, NameOf nameOf, Art art);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;

  // The marked contracts in marking order (what OK terminates).
  std::vector<client::ContractRecord> Marked() const;

 private:
  int Selected(const plat::ui::Dialog& d) const;  // index into m_contracts, or -1
  void ShowSelected(plat::ui::Dialog& d);
  void Toggle(plat::ui::Dialog& d);

  std::vector<ListedContract> m_contracts;
  std::vector<int> m_marks;  // indices into m_contracts, in marking order
  uint16_t m_own;
  NameOf m_nameOf;
  Art m_art;
};

// ---- The commands and the offer, as the main window runs them ----------------

enum : uint32_t { kMsgPropose = 127, kMsgAccept = 128, kMsgTerminate = 129, kMsgRefuse = 140 };
// Sends a contract message (a player command) with its record.
using SendRecord = std::function<void(uint32_t type, const client::ContractRecord& record)>;

// Propose Contract: the proposal window; Propose sends 127. True when sent.
bool RunProposal(const ModalRunner& run, CProposeContractDlg::Context context, const SendRecord& send);

// An offer addressed to this player: refused at once (140) while the main
// window is minimised; else a beep, the offer window, and 128 when signed,
// 140 otherwise, each with the record unchanged. True when signed.
bool AnswerOffer(const ModalRunner& run, const client::ContractRecord& offer, bool minimised,
                 const std::function<void()>& beep, CContractOfferDlg::Context context, const SendRecord& send);

// The mirror city's contracts whose local terminated flag is clear, as records.
std::vector<client::ContractRecord> UnterminatedContracts(const std::list<CContract*>& contracts);
// Sets the local terminated flag of the contract with the record's terms.
void MarkTerminated(std::list<CContract*>& contracts, const client::ContractRecord& record);

// Show Contracts: the box "There are currently no contracts between players"
// when there are none, else the list; OK sends 129 for every marked contract
// in marking order and then marks it terminated. Returns the marked ones.
struct ShowContracts {
  std::vector<client::ContractRecord> contracts;  // UnterminatedContracts
  uint16_t ownNumber = 0;
  NameOf nameOf;
  Art art;
  std::function<void(const std::string& text)> box;  // caption "Tessalt Network Edition", OK
  std::function<void(const client::ContractRecord&)> markTerminated;
};
std::vector<client::ContractRecord> RunShowContracts(const ModalRunner& run, ShowContracts what,
                                                     const SendRecord& send);

}  // namespace contracts
