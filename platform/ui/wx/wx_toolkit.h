// The desktop backend of the windowing layer (GTK 3).
#pragma once
#include <memory>

#include "platform/ui/toolkit.h"

namespace plat::ui {

// Starts the window system for this process; null when there is no display.
// The loop keeps running inside every modal dialog and message box.
std::unique_ptr<Toolkit> CreateDesktopToolkit(EventLoop& loop, const Resources& res, int argc, char** argv);

}  // namespace plat::ui
