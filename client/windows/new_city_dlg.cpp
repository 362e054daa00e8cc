/*
 * Takes the player's choices for a new city and shapes the map it starts from. CNewCityDlg checks
 * its controls when OK is clicked and only then fills its public result fields, so they count only
 * after the dialog ended with kIdOk. CGenerateCityDlg works on a live city and view instead: a
 * button changes one of them under the city lock, then Redraw takes that lock again to show the
 * outcome. The underCityLock hook must be set, as it is called without a check; the other two
 * hooks may be empty.
 */
#include "client/windows/new_city_dlg.h"

#include "client/view/city_view.h"
#include "engine/city.h"

using plat::ui::Dialog;
using plat::ui::kIdCancel;
using plat::ui::kIdOk;
using plat::ui::Notify;

bool IsAcceptableCityName(std::string_view name) {
  if (name.empty() || name.size() > size_t(kCityNameMax) || name.front() == '-') return false;
  // Tests bytes, not letters, so an accented letter is refused: in UTF-8 an e with an acute accent
  // is C3 A9, both above 7E.
  for (unsigned char c : name)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// --- New City -----------------------------------------------------------------

void CNewCityDlg::OnInit(Dialog& d) {
  const std::string name = m_profile.GetString("Registration", "Player Name", "Your Name");
  d.SetCheck(kCtl1900, true);
  d.SetCheck(kCtlEasy, true);
  d.SetLimit(kCtlPlayerName, kMaxChars);
  d.SetLimit(kCtlCityName, kMaxChars);
  // The stored name can be longer than the field takes, so it is cut to 30 bytes first.
  d.SetText(kCtlPlayerName, name.substr(0, kMaxChars));
  d.SetText(kCtlCityName, "New City");
  UpdateDone(d);
}

void CNewCityDlg::UpdateDone(Dialog& d) {
  d.Enable(kIdOk, !d.GetText(kCtlCityName).empty() && !d.GetText(kCtlPlayerName).empty());
}

void CNewCityDlg::OnCommand(Dialog& d, int id, Notify how) {
  // Edits are handled ahead of the click test below, which would drop them.
  if (how == Notify::kChange && (id == kCtlCityName || id == kCtlPlayerName)) {
    UpdateDone(d);
    return;
  }
  if (how != Notify::kClicked) return;
  if (id >= kCtl1900 && id <= kCtl2050) {
    // Makes the year buttons exclude one another, which relies on their ids being consecutive: a
    // click on 1259 checks it and clears 1257, 1258 and 1260.
    for (int y = kCtl1900; y <= kCtl2050; ++y) d.SetCheck(y, y == id);
  } else if (id >= kCtlEasy && id <= kCtlHard) {
    for (int k = kCtlEasy; k <= kCtlHard; ++k) d.SetCheck(k, k == id);
  } else if (id == kIdOk) {
    const std::string city = d.GetText(kCtlCityName);
    const std::string player = d.GetText(kCtlPlayerName);
    if (city.empty() || player.empty()) return;
    if (!IsAcceptableCityName(city)) {
      // The server takes the name as one value of its command line.
      if (m_refuse)
        m_refuse("A city's name is 1 to 32 letters, digits, blanks or signs, and does not begin with '-'.");
      return;
    }
    // Medium has no test of its own: it is what remains when neither Easy nor Hard is checked. The
    // year falls back to 1900 in the same way.
    difficulty = d.GetCheck(kCtlEasy) ? 0 : d.GetCheck(kCtlHard) ? 2 : 1;
    startYear = d.GetCheck(kCtl1950) ? 1950 : d.GetCheck(kCtl2000) ? 2000 : d.GetCheck(kCtl2050) ? 2050 : 1900;
    cityName = city.substr(0, 259);
    playerName = player.substr(0, 259);
    d.End(kIdOk);
  } else if (id == kIdCancel) {
    d.End(kIdCancel);
  }
}

// --- Generate City ------------------------------------------------------------

int CGenerateCityDlg::SliderValue(const Dialog& d, int id, int max) { return max - d.GetPos(id); }

void CGenerateCityDlg::OnInit(Dialog& d) {
  d.SetRange(kCtlWater, 0, kWaterMax);
  d.SetRange(kCtlTrees, 0, kTreesMax);
  d.SetRange(kCtlHills, 0, kHillsMax);
  // A slider at its maximum position stands for the value 0, so the first Make asks for 0 water,
  // trees and hills.
  d.SetPos(kCtlWater, kWaterMax);
  d.SetPos(kCtlTrees, kTreesMax);
  d.SetPos(kCtlHills, kHillsMax);
  m_hooks.underCityLock([this] {
    const ViewPoint p = m_view.MapToScreen(64, 64);
    m_view.CenterOn(p.x, p.y);
  });
  Make(d);
}

void CGenerateCityDlg::Make(Dialog& d) {
  const int32_t coast = d.GetCheck(kCtlCoast) ? 1 : 0;
  const int32_t river = d.GetCheck(kCtlRiver) ? 1 : 0;
  // The sliders count downwards: water at position 30 of 100 gives 100 - 30 = 70.
  const int32_t hills = SliderValue(d, kCtlHills, kHillsMax);
  const int32_t water = SliderValue(d, kCtlWater, kWaterMax);
  const int32_t trees = SliderValue(d, kCtlTrees, kTreesMax);
  // The lock is let go before Redraw, which takes it for itself.
  m_hooks.underCityLock([&] { m_city.GenerateTerrain(coast, river, hills, water, trees); });
  Redraw();
}

void CGenerateCityDlg::Redraw() {
  ++m_redraws;
  m_hooks.underCityLock([this] {
    m_view.InvalidateAll();
    m_view.Render();
    ViewRect dirty = m_view.State().DirtyRect();
    m_view.PaintRect(dirty);
    m_view.Present();
    // Cleared last and still under the lock, so that a change made by another holder of the lock
    // cannot be marked between the painting and the clearing and then be lost.
    m_view.State().SetDirtyFlag(false);
  });
}

void CGenerateCityDlg::Close(Dialog& d, int result) {
  m_closed = true;
  d.End(result);
}

void CGenerateCityDlg::OnCommand(Dialog& d, int id, Notify how) {
  if (how != Notify::kClicked) return;
  switch (id) {
    case kCtlMake: Make(d); break;
    case kCtlSeaUp: {
      bool changed = false;
      m_hooks.underCityLock([&] {
        // The test and the change share one hold of the lock, so the level cannot move between
        // them. At 30 it may still rise; at 31 the click does nothing and no redraw follows.
        if (g_nSeaLevel <= kSeaLevelTop - 1) {
          m_city.RaiseWaterLevel();
          changed = true;
        }
      });
      if (changed) Redraw();
      break;
    }
    case kCtlSeaDown: {
      bool changed = false;
      m_hooks.underCityLock([&] {
        if (g_nSeaLevel != 0) {
          m_city.LowerWaterLevel();
          changed = true;
        }
      });
      if (changed) Redraw();
      break;
    }
    case kCtlZoomIn: m_hooks.underCityLock([this] { m_view.ZoomIn(); }); Redraw(); break;
    case kCtlZoomOut: m_hooks.underCityLock([this] { m_view.ZoomOut(); }); Redraw(); break;
    case kCtlRotateLeft: m_hooks.underCityLock([this] { m_view.RotateLeft(); }); Redraw(); break;
    case kCtlRotateRight: m_hooks.underCityLock([this] { m_view.RotateRight(); }); Redraw(); break;
    case kIdOk:
      // The launch runs its own dialogs; a cancelled one leaves the editor open.
      if (m_hooks.launch && m_hooks.launch()) Close(d, kIdOk);
      break;
    case kIdCancel:
      Close(d, kIdCancel);
      // Runs after the dialog has been ended, and only if SetLaunched was not called: a started
      // game must not bring the start menu back.
      if (!m_launched && m_hooks.backToStart) m_hooks.backToStart();
      break;
    default: break;
  }
}

void CGenerateCityDlg::OnClose(Dialog& d) { OnCommand(d, kIdCancel, Notify::kClicked); }
