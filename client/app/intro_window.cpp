/*
 * Plays a clip in a window that starts hidden, pumping events until the intro ends or the program
 * quits. One object sits between the two sides: the dialog gives it pictures and the end signal,
 * and the frame gives it paint, mouse, key and close events, which it turns into calls on the
 * dialog. Pictures are converted to a 256-colour form and the last one is kept for repaints. The
 * frame and dialog pointers must be set before OnInitDialog, which can already end the intro.
 */
#include "client/app/intro_window.h"

#include <cstdio>
#include <memory>

#include "client/app/client_app.h"
#include "client/app/main_window.h"

#include "client/windows/intro_dialog.h"
#include "platform/event_loop.h"
#include "platform/video/video_device.h"

namespace ui = plat::ui;
namespace video = plat::video;

ui::IndexedFrame ToViewFrame(const video::Frame& f) {
  ui::IndexedFrame out;
  out.width = f.width;
  out.height = f.height;
  if (f.kind == video::PixelKind::kIndexed8) {
    out.pixels = f.pixels;
    for (int i = 0; i < 256; ++i)
      out.colours[i] = {static_cast<uint8_t>(f.palette[i] >> 16), static_cast<uint8_t>(f.palette[i] >> 8),
                        static_cast<uint8_t>(f.palette[i])};
    return out;
  }
  // A fixed table matches the 3-3-2 packing below, each channel stretched to 0..255. The bytes
  // 200, 100, 50 give 6, 3 and 0, so index 6*32 + 3*4 + 0 = 204, and entry 204 is the colour 218,
  // 109, 0.
  for (int i = 0; i < 256; ++i)
    out.colours[i] = {static_cast<uint8_t>((i >> 5) * 255 / 7), static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7),
                      static_cast<uint8_t>((i & 3) * 255 / 3)};
  const size_t n = static_cast<size_t>(f.width) * f.height;
  out.pixels.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = f.pixels.data() + 3 * i;
    out.pixels[i] = static_cast<uint8_t>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | (p[2] >> 6));
  }
  return out;
}

namespace {

class IntroFrameWindow : public IntroWindow, public ui::FrameHandler {
 public:
  ui::Frame* frame = nullptr;
  CIntroDlg* dlg = nullptr;
  bool ended = false;
  int frames = 0;

  void PlaceCentred(int, int) override {
    if (frame) frame->CentreOnScreen();
  }
  void ShowFrame(const video::Frame& f) override {
    m_last = ToViewFrame(f);
    ++frames;
    if (frame) frame->Presenter()->Present(m_last);
  }
  // Only sets a flag, which RunIntroWindow reads between pumps, so the dialog is not destroyed in
  // the middle of its own call.
  void End(int) override { ended = true; }

  void OnPaint(ui::Frame& f) override {
    // A width of 0 means no picture has arrived yet, so there is nothing to repaint.
    if (m_last.width > 0) f.Presenter()->Present(m_last);
  }
  void OnMouse(ui::Frame&, const ui::MouseEvent& e) override {
    if (e.kind == ui::MouseKind::kLeftDown && dlg) dlg->OnLButtonDown();
  }
  void OnKey(ui::Frame&, const ui::KeyEvent& e) override {
    if (e.key == ui::kKeyEscape && dlg) dlg->OnCancel();
  }
  void OnClose(ui::Frame&) override {
    if (dlg) dlg->OnCancel();
  }

 private:
  ui::IndexedFrame m_last;
};

}  // namespace

IntroOutcome RunIntroWindow(ui::Toolkit& tk, ui::Frame* parent, const std::filesystem::path& file) {
  IntroOutcome out;
  IntroFrameWindow window;
  int sw = 0, sh = 0;
  tk.ScreenSize(&sw, &sh);
  ui::FrameSpec spec;
  spec.title = "Tessalt intro";
  spec.rect = {(sw - CIntroDlg::kWidth) / 2, (sh - CIntroDlg::kHeight) / 2, (sw + CIntroDlg::kWidth) / 2,
               (sh + CIntroDlg::kHeight) / 2};
  spec.visible = false;
  spec.resizable = false;
  spec.borderless = true;
  spec.parent = parent;
  auto frame = tk.CreateFrame(spec, window);
  if (!frame) {
    out.failure = "the intro's window cannot be made";
    return out;
  }
  plat::EventLoop& loop = tk.Loop();
  video::LoopClock clock(loop);
  video::VideoDevices devices(loop, clock);
  CIntroDlg dlg(window, devices, file);
  window.frame = frame.get();
  window.dlg = &dlg;
  dlg.OnInitDialog();
  // A clip that cannot be played has ended the intro already: the window
  // never shows.
  if (!window.ended) {
    frame->Show(true);
    out.shown = true;
    frame->SetFocus();
    while (!window.ended && !loop.QuitRequested()) tk.Pump(100);
    if (!window.ended) dlg.EndVideo();  // the program is ending
  }
  // The window object was declared first and so outlives the dialog and the frame. With both
  // pointers cleared, an event arriving during their destruction does nothing.
  window.dlg = nullptr;
  window.frame = nullptr;
  out.frames = window.frames;
  out.failure = dlg.Failure();
  return out;
}

void CMainWindow::RunIntro() {
  const ClientConfig& c = m_app.Config();
  const IntroOutcome out = RunIntroWindow(m_tk, m_frame.get(), c.introClip.empty() ? c.dataFolder / "intro.avi" : c.introClip);
  // Nothing is shown to the player; the reason goes to the log.
  if (!out.failure.empty()) std::fprintf(stderr, "fenmoor: intro: %s\n", out.failure.c_str());
}
