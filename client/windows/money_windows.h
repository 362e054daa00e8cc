// What the budget window, its ledger books, the bonds windows and the advice
// box share: the game they work on, the pictures of their buttons, the
// drawing of a tab-aligned ledger.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/windows/launch_dialogs.h"
#include "client/windows/money_rules.h"
#include "client/windows/ordered_locks.h"
#include "platform/ui/toolkit.h"

class CClientCity;
class CGameController;
class CMirrorCity;
class CPlayer;
class CSurface;

// The captions of the windows' message boxes: the game's own texts, and the
// framework's standard box, which names the application.
inline constexpr const char* kGameCaption = "Tessalt Network Edition";
inline constexpr const char* kFrameworkCaption = "Client";

// The windows' links to the game. Pointers are not owned.
struct MoneyLinks {
  CMirrorCity* city = nullptr;        // the confirmed city: month, year, name, contracts, bank rate, worth
  CClientCity* adviceCity = nullptr;  // the advisors' city: the predicted one, with the shown funds
  CPlayer* player = nullptr;          // the local player
  CGameController* controller = nullptr;
  // Taken in this order while the windows read or change the player's record
  // or the advisors read the cities (the update and render threads change
  // them under these); null in tests that have no other thread.
  std::recursive_mutex* cityLock = nullptr;
  std::recursive_mutex* mirrorLock = nullptr;
  std::recursive_mutex* auxLock = nullptr;
  ModalRunner modal;  // the application's modal runner
  std::function<int(const std::string& text, const std::string& caption, plat::ui::Buttons buttons)> messageBox;
  std::function<void()> ordinances;  // the main window's Ordinances command
  std::filesystem::path dataDir;     // holds bitmaps/
  int month = 0;                     // the month of the last player record, 0-11
};

// The links' locks, in their order.
class PlayerEdit : public OrderedLocks {
 public:
  explicit PlayerEdit(const MoneyLinks& l) : OrderedLocks{l.cityLock, l.mirrorLock, l.auxLock} {}
};

// An 8-bit picture of bitmaps/<name>.bmp; empty when it is missing.
plat::ui::IndexedFrame LoadFramePicture(const std::filesystem::path& dataDir, const std::string& name);
// The picture scaled to width x height (nearest pixel).
plat::ui::IndexedFrame ScaledPicture(const plat::ui::IndexedFrame& picture, int width, int height);

// A push button drawn as a picture: up, pressed (the mouse held down on it)
// and focus forms, as the buttons named after their text plus U, D and F.
// The control is a custom one, sized to its picture.
class PictureButton {
 public:
  PictureButton() = default;
  PictureButton(int id, const std::filesystem::path& dataDir, const std::string& name);
  int Id() const { return m_id; }
  // Sizes the control to the picture, keeping its top-left corner.
  void Fit(plat::ui::Dialog& d) const;
  void Paint(plat::ui::Painter& p) const;
  // True when the mouse was let go over the button it was pressed on.
  bool Mouse(plat::ui::Dialog& d, const plat::ui::MouseEvent& e);

 private:
  int m_id = 0;
  plat::ui::IndexedFrame m_up, m_down;
  bool m_pressed = false;
};

// The geometry of a ledger drawn in a frame control: rows of a twelfth of
// its height, columns at the left edges of the heading controls.
struct LedgerGeometry {
  int rowHeight = 0;
  std::vector<int> tabStops;  // from the frame's left edge
  static LedgerGeometry Measure(const plat::ui::Dialog& d, int frame, const std::vector<int>& headings);
};
// One ledger: blue up to lastBlue, red after it, each line's fields at the tab stops.
void PaintLedger(plat::ui::Painter& p, const money::Ledger& ledger, const LedgerGeometry& g);
// A line's fields at the tab stops (a tab beyond the last stop moves 8 characters on).
void DrawTabbed(plat::ui::Painter& p, int x, int y, const std::string& line, const std::vector<int>& stops);

inline constexpr plat::ui::Rgb kLedgerBlue{0, 0, 255};
inline constexpr plat::ui::Rgb kLedgerRed{255, 0, 0};
