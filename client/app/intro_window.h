// The intro on the screen: a borderless window of its own in which the intro
// dialog's logic (CIntroDlg) plays the clip; the step returns when the intro
// has ended. A clip that cannot be played ends it before the window shows.
#pragma once
#include <filesystem>
#include <string>

#include "platform/ui/toolkit.h"
#include "platform/video/video_clip.h"

struct IntroOutcome {
  bool shown = false;    // the window was on the screen
  int frames = 0;        // frames put on it
  std::string failure;   // why the clip did not play; empty when it did
};

IntroOutcome RunIntroWindow(plat::ui::Toolkit& tk, plat::ui::Frame* parent, const std::filesystem::path& file);

// A decoded frame as the window's view shows it: indexed frames as they are,
// RGB frames reduced to 3-3-2 colours.
plat::ui::IndexedFrame ToViewFrame(const plat::video::Frame& frame);
