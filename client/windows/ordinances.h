// The city's twenty ordinances: one window for proposing a set to the next
// election, casting a vote within 30 seconds, and viewing the result, with
// what each chosen ordinance earns or costs in a year.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "client/windows/launch_dialogs.h"
#include "platform/event_loop.h"
#include "platform/ui/toolkit.h"

namespace ordinances {

constexpr int kCount = 20;
constexpr uint32_t kAllBits = (1u << kCount) - 1;

// The check box, the yearly amount field and the name of ordinance i.
int BoxOf(int i);
int AmountFieldOf(int i);
const char* NameOf(int i);

enum class Mode { kSubmit = 0, kResults = 1, kVote = 2 };

// What the window shows of the local player: GetOrdinanceValue of each
// ordinance and the ordinances row's FieldC of the budget.
struct PlayerValues {
  std::array<int32_t, kCount> values{};
  int32_t ordinanceFieldC = 0;
};

class COrdinancesDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kTemplate = 249,
    kCtlYtdTotal = 1044,
    kCtlEstimate = 1045,
    kCtlFinance = 1275,  // then Safety and Health, Education, Promotional, Other
  };
  static constexpr uint32_t kTickMs = 100;
  static constexpr int kSeconds = 30;

  struct Context {
    Mode mode = Mode::kSubmit;
    uint32_t checked = 0;   // shown checked on opening
    uint32_t fallback = 0;  // the result bits of boxes that cannot be changed
    uint32_t open = kAllBits;  // open to the vote
    PlayerValues player;
    plat::EventLoop* loop = nullptr;  // the vote's countdown
    std::function<uint32_t()> clock;  // milliseconds
  };
  explicit COrdinancesDlg(Context context) : m_ctx(context), m_result(context.checked) {}
  ~COrdinancesDlg() override;

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  // One tick of the vote's countdown (public for the tests' clock).
  void Tick(plat::ui::Dialog& d);

  // The yearly amount of ordinance i: its value / 75.
  int32_t YearlyAmount(int i) const { return m_ctx.player.values[size_t(i)] / 75; }
  // The mask after OK: the checked enabled boxes, the fallback's bits for the others.
  uint32_t Result() const { return m_result; }
  bool TimerRunning() const { return m_timer != 0; }

 private:
  void Recompute(plat::ui::Dialog& d);
  void StopTimer();

  Context m_ctx;
  uint32_t m_result;
  uint32_t m_opened = 0;
  plat::EventLoop::TimerId m_timer = 0;
  plat::ui::Dialog* m_dialog = nullptr;
};

// The caption of each mode.
std::string CaptionOf(Mode mode);

// The window's masks for its opener: the Ordinances command (current: the
// city's ordinances), the opening of the polls (current and the proposed
// changes) and the results (current: the new ordinances).
COrdinancesDlg::Context ContextFor(Mode mode, uint32_t current, uint32_t proposed = 0);

enum : uint32_t { kMsgPropose = 131, kMsgVote = 132 };
// The 4-byte body of both messages: the mask, little-endian.
std::array<uint8_t, 4> MaskBody(uint32_t mask);
// Sends one of them (a player command).
using SendMask = std::function<void(uint32_t type, const std::array<uint8_t, 4>& body)>;

// Runs the window as its opener does: the vote and the results are not shown
// while the main window is minimised and come with a beep; OK sends 131 after
// a proposal and 132 after a vote; the results only show (nothing is sent:
// a ballot sent there would count in the next election). Returns the
// window's result, 0 when nothing was shown.
int RunOrdinances(const ModalRunner& run, COrdinancesDlg::Context context, bool minimised,
                  const std::function<void()>& beep, const SendMask& send);

}  // namespace ordinances
