/*
 * Copies an X display's root window into a row-major pixel array, over a connection opened and
 * closed within one call.
 */
#include "tests/ui_smoke/support/screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace uitest {

Screen GrabScreen(const std::string& display) {
  Screen s;
  ::Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return s;
  const Window root = DefaultRootWindow(dpy);
  XWindowAttributes ra;
  XGetWindowAttributes(dpy, root, &ra);
  XImage* img = XGetImage(dpy, root, 0, 0, unsigned(ra.width), unsigned(ra.height), AllPlanes, ZPixmap);
  if (img) {
    // Set only once the image exists, so a failed grab stays 0 by 0 and At() returns 0 everywhere.
    s.width = ra.width;
    s.height = ra.height;
    s.px.resize(size_t(s.width) * size_t(s.height));
    // The mask clears the bits above the 24 colour bits, which would break exact comparisons.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) s.px[size_t(y) * size_t(s.width) + size_t(x)] = uint32_t(XGetPixel(img, x, y)) & 0xFFFFFFu;
    XDestroyImage(img);
  }
  XCloseDisplay(dpy);
  return s;
}

}  // namespace uitest
