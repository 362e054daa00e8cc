/*
 * Keeps a dialog ready at all times and gives it a window only while the player has it open. The
 * setters store what the dialog needs in m_links, and Rebuild makes a new dialog from them.
 * Closing goes through the dialog, whose onClosed hands the window to m_closing for destruction
 * from the event loop. A window must be destroyed before its dialog, which sets the order in the
 * destructor and in Rebuild.
 */
#include "client/windows/info_window.h"

#include "client/view/city_view.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/ui/toolkit.h"

CInfoWindow::CInfoWindow(plat::ui::Toolkit& tk, plat::ui::Frame* parent, CCityView* view,
                         const PaletteQuad* paletteData, CCity* mirrorCity)
    : m_tk(tk), m_parent(parent), m_view(view) {
  m_links.city = mirrorCity;
  m_links.view = view ? &view->State() : nullptr;
  m_links.colours = paletteData;
  m_links.dataDir = plat::DataDir();
  Rebuild();
}

CInfoWindow::~CInfoWindow() {
  *m_alive = false;
  // The windows go before the dialog that handles them.
  m_closing.clear();
  m_window.reset();
}

void CInfoWindow::SetGame(PlayerList* game, std::function<CPlayer*()> ownPlayer) {
  m_links.game = game;
  m_links.ownPlayer = std::move(ownPlayer);
  // An open window is still handled by the present dialog, so that dialog stays; the next Open
  // rebuilds it with the new links.
  if (!m_window) Rebuild();
}

void CInfoWindow::SetBudgetChanged(std::function<void(CPlayer&)> changed) {
  m_links.budgetChanged = std::move(changed);
  if (!m_window) Rebuild();
}

void CInfoWindow::SetViewChanged(std::function<void()> changed) {
  m_links.viewChanged = std::move(changed);
  if (!m_window) Rebuild();
}

void CInfoWindow::SetMonthLocks(std::recursive_mutex* mirror, std::recursive_mutex* aux) {
  m_links.mirrorLock = mirror;
  m_links.auxLock = aux;
  if (!m_window) Rebuild();
}

void CInfoWindow::Rebuild() {
  m_closing.clear();
  m_dialog = std::make_unique<infowin::CInfoDialog>(m_links);
  m_dialog->onClosed = [this] {
    // Often called from the window's own handler: the window is destroyed
    // once that handler has returned.
    if (!m_window) return;
    // The move leaves m_window null, so HasWindow is false at once and a Toggle can open a new
    // window before the old one is destroyed.
    m_closing.push_back(std::move(m_window));
    m_tk.Loop().Post([this, alive = std::weak_ptr<bool>(m_alive)] {
      if (alive.lock()) m_closing.clear();
    });
  };
}

void CInfoWindow::Toggle() {
  if (HasWindow()) {
    Close();
  } else {
    Open();
  }
}

void CInfoWindow::Open() {
  if (m_window) return;
  m_closing.clear();
  Rebuild();
  m_window = m_tk.CreateModeless(infowin::kTemplate, *m_dialog, m_parent);
  if (m_window) m_window->SetVisible(true);
}

void CInfoWindow::Close() {
  if (m_window) m_dialog->Close();
}

void CInfoWindow::Invalidate() {
  if (m_window) m_dialog->Repaint();
}

void CInfoWindow::RefreshIfVisible() {
  if (m_window) m_dialog->RefreshIfVisible();
}
