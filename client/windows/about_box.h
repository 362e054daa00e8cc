// The About box: the program's picture and, in a framed area beside it, the
// credits scrolling upwards one pixel every 30 ms in an endless loop.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/ui/toolkit.h"

class CSurface;
class CDIBSurface;
class Font;
struct PaletteQuad;

// The credits, one line each.
const std::vector<std::string>& CreditLines();

class CClientAboutDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kTemplate = 100,
    kCtlCredits = 1271,
    kCtlPicture = 1272,
    kTimerMs = 30,
    kBackgroundIndex = 158,
  };
  // colours: the city view's 256; picture: bitmap 415 (null: none, the rest works).
  CClientAboutDlg(plat::EventLoop* loop, const PaletteQuad* colours, CSurface* picture);
  ~CClientAboutDlg() override;

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& p, int width, int height) override;
  // One timer tick: the next picture of the credits (public for the tests).
  void ScrollCredits();

  int Offset() const { return m_offset; }
  int TotalScroll() const { return m_total; }
  int LineHeight() const;
  bool TimerRunning() const { return m_timer != 0; }
  // The credits area's picture at the present offset, frame included.
  CDIBSurface CreditsPicture(int w, int h) const;
  // The dialog's picture: the background colour with the About picture at (0, 0).
  CDIBSurface BackgroundPicture(int w, int h) const;

 private:
  void StopTimer();

  plat::EventLoop* m_loop;
  const PaletteQuad* m_colours;
  CSurface* m_picture;
  const Font* m_font = nullptr;
  plat::ui::Dialog* m_dialog = nullptr;
  plat::EventLoop::TimerId m_timer = 0;
  int m_offset = 0;
  int m_total = 1;
  int m_w = 0, m_h = 0;
};
