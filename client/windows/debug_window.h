// The "Debug Probe" window: a hidden frame that the application makes at
// start-up. Nothing reaches its list; its console comes later.
#pragma once
#include <memory>

#include "platform/ui/toolkit.h"

class CDebugWindow : public plat::ui::FrameHandler {
 public:
  static constexpr const char* kTitle = "Debug Probe";
  // A frame of (0, 0, 320, 480), not visible, over the parent.
  bool Create(plat::ui::Toolkit& tk, plat::ui::Frame* parent) {
    plat::ui::FrameSpec spec;
    spec.title = kTitle;
    spec.rect = plat::ui::Rect{0, 0, 320, 480};
    spec.visible = false;
    spec.parent = parent;
    m_frame = tk.CreateFrame(spec, *this);
    return m_frame != nullptr;
  }
  // Closing only hides it: the application keeps the object.
  void OnClose(plat::ui::Frame& f) override { f.Show(false); }
  plat::ui::Frame* Window() const { return m_frame.get(); }
  void Print(const char*) {}

 private:
  std::unique_ptr<plat::ui::Frame> m_frame;
};
