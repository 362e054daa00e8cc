// Writes a picture of the whole X screen, or of one window, to a PNG file:
//   xgrab FILE [WINDOW-ID]
// The checks of the programs' windows use it to see what a player sees.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xgrab FILE [WINDOW-ID]\n");
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xgrab: no display\n");
    return 1;
  }
  Window root = DefaultRootWindow(dpy);
  int x = 0, y = 0;
  unsigned w = 0, h = 0;
  XWindowAttributes ra;
  XGetWindowAttributes(dpy, root, &ra);
  w = static_cast<unsigned>(ra.width);
  h = static_cast<unsigned>(ra.height);
  if (argc > 2) {
    // The window's area of the screen, so that what covers it shows too.
    const Window win = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
    XWindowAttributes wa;
    Window child;
    if (!XGetWindowAttributes(dpy, win, &wa) ||
        !XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &child)) {
      std::fprintf(stderr, "xgrab: no window %s\n", argv[2]);
      return 1;
    }
    w = static_cast<unsigned>(wa.width);
    h = static_cast<unsigned>(wa.height);
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > static_cast<unsigned>(ra.width)) w = ra.width - x;
    if (y + h > static_cast<unsigned>(ra.height)) h = ra.height - y;
  }
  XImage* img = XGetImage(dpy, root, x, y, w, h, AllPlanes, ZPixmap);
  if (!img) {
    std::fprintf(stderr, "xgrab: cannot read the screen\n");
    return 1;
  }
  FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(out);
    return 1;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (unsigned yy = 0; yy < h; ++yy) {
    for (unsigned xx = 0; xx < w; ++xx) {
      const unsigned long p = XGetPixel(img, static_cast<int>(xx), static_cast<int>(yy));
      row[3 * xx] = static_cast<unsigned char>((p & img->red_mask) >> 16);
      row[3 * xx + 1] = static_cast<unsigned char>((p & img->green_mask) >> 8);
      row[3 * xx + 2] = static_cast<unsigned char>(p & img->blue_mask);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  XDestroyImage(img);
  XCloseDisplay(dpy);
  return 0;
}
