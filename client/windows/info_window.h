// The City Info window: made as an object when the world is created, as a
// window when the player opens it with the "City Info" command, and gone
// again when it closes, so that every opening starts afresh. Its dialog
// (info_dialog.h) draws the pages; this owns the window around it.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "client/windows/info_dialog.h"

class CCity;
class CCityView;
class CPlayer;
class PlayerList;
struct PaletteQuad;

namespace plat::ui {
class Frame;
class ModelessDialog;
class Toolkit;
}  // namespace plat::ui

class CInfoWindow {
 public:
  // The colours are the game's 256; the city is the mirror city.
  CInfoWindow(plat::ui::Toolkit& tk, plat::ui::Frame* parent, CCityView* view, const PaletteQuad* paletteData,
              CCity* mirrorCity);
  ~CInfoWindow();
  CInfoWindow(const CInfoWindow&) = delete;
  CInfoWindow& operator=(const CInfoWindow&) = delete;

  // The game's players, its own player, and what marks the own player's
  // budget as changed (the game controller sends it at the end of the month).
  void SetGame(PlayerList* game, std::function<CPlayer*()> ownPlayer);
  void SetBudgetChanged(std::function<void(CPlayer&)> changed);
  // Run after the window changed the city view (overlay, highlight, centre).
  void SetViewChanged(std::function<void()> changed);
  // The locks the update thread runs the month under (mirror, players).
  void SetMonthLocks(std::recursive_mutex* mirror, std::recursive_mutex* aux);

  bool HasWindow() const { return m_window != nullptr; }
  // The "City Info" command: opens the window when it is closed, closes it when open.
  void Toggle();
  void Open();
  void Close();
  // The picture again (it tracks the view's position).
  void Invalidate();
  // The main window's idle update: a new month redraws the window.
  void RefreshIfVisible();

  CCityView* View() const { return m_view; }
  infowin::CInfoDialog& Dialog() { return *m_dialog; }
  plat::ui::ModelessDialog* Window() const { return m_window.get(); }

 private:
  void Rebuild();

  plat::ui::Toolkit& m_tk;
  plat::ui::Frame* m_parent;
  CCityView* m_view;
  infowin::Links m_links;
  std::unique_ptr<infowin::CInfoDialog> m_dialog;
  std::unique_ptr<plat::ui::ModelessDialog> m_window;
  std::vector<std::unique_ptr<plat::ui::ModelessDialog>> m_closing;  // closed, destroyed soon
  // Cleared when the object goes: a window closing from its own handler is
  // destroyed from the event loop afterwards, and only while we live.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
