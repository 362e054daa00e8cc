// Writes a picture of the whole X screen, or of one window, to a PNG file;
// or tells whether the screen (or the window) is no longer what such a
// picture shows:
//   xgrab FILE [WINDOW-ID]
//   xgrab -d FILE PERCENT [WINDOW-ID]   exit 0: more than PERCENT % of the
//                                        pixels differ; 3: not; else no picture
// The checks of the programs' windows use it to see what a player sees and to
// wait for a click's effect that shows only in the pixels.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSame = 3;

// The area's pixels, three bytes each, rows from the top.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool GrabArea(Display* dpy, const char* window, Picture* pic) {
  Window root = DefaultRootWindow(dpy);
  int x = 0, y = 0;
  XWindowAttributes ra;
  XGetWindowAttributes(dpy, root, &ra);
  unsigned w = static_cast<unsigned>(ra.width);
  unsigned h = static_cast<unsigned>(ra.height);
  if (window) {
    // The window's area of the screen, so that what covers it shows too.
    const Window win = static_cast<Window>(std::strtoul(window, nullptr, 0));
    XWindowAttributes wa;
    Window child;
    if (!XGetWindowAttributes(dpy, win, &wa) || !XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &child)) {
      std::fprintf(stderr, "xgrab: no window %s\n", window);
      return false;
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
    return false;
  }
  pic->width = w;
  pic->height = h;
  pic->rgb.resize(static_cast<size_t>(w) * h * 3);
  unsigned char* p = pic->rgb.data();
  for (unsigned yy = 0; yy < h; ++yy)
    for (unsigned xx = 0; xx < w; ++xx, p += 3) {
      const unsigned long px = XGetPixel(img, static_cast<int>(xx), static_cast<int>(yy));
      p[0] = static_cast<unsigned char>((px & img->red_mask) >> 16);
      p[1] = static_cast<unsigned char>((px & img->green_mask) >> 8);
      p[2] = static_cast<unsigned char>(px & img->blue_mask);
    }
  XDestroyImage(img);
  return true;
}

bool WritePng(const char* file, const Picture& pic) {
  FILE* out = std::fopen(file, "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, pic.width, pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (unsigned y = 0; y < pic.height; ++y) png_write_row(png, pic.rgb.data() + static_cast<size_t>(y) * pic.width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(out) == 0;
}

bool ReadPng(const char* file, Picture* pic) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file)) {
    std::fprintf(stderr, "xgrab: cannot read %s\n", file);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  pic->width = image.width;
  pic->height = image.height;
  pic->rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pic->rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "xgrab: cannot read %s\n", file);
    png_image_free(&image);
    return false;
  }
  return true;
}

// The share of pixels that differ, in percent; 100 when the sizes differ.
double DifferingPercent(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return 100.0;
  const size_t n = static_cast<size_t>(a.width) * a.height;
  if (n == 0) return 0.0;
  size_t differ = 0;
  for (size_t i = 0; i < n; ++i) differ += std::memcmp(&a.rgb[3 * i], &b.rgb[3 * i], 3) != 0;
  return 100.0 * static_cast<double>(differ) / static_cast<double>(n);
}

}  // namespace

int main(int argc, char** argv) {
  const bool compare = argc > 1 && std::strcmp(argv[1], "-d") == 0;
  if (argc < 2 || (compare && argc < 4)) {
    std::fprintf(stderr, "usage: xgrab FILE [WINDOW-ID]\n       xgrab -d FILE PERCENT [WINDOW-ID]\n");
    return 2;
  }
  char* end = nullptr;
  const double percent = compare ? std::strtod(argv[3], &end) : 0.0;
  if (compare && (end == argv[3] || *end || percent < 0 || percent >= 100)) {
    std::fprintf(stderr, "xgrab: a percentage from 0 to below 100, not %s\n", argv[3]);
    return 2;
  }
  const char* window = compare ? (argc > 4 ? argv[4] : nullptr) : (argc > 2 ? argv[2] : nullptr);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xgrab: no display\n");
    return 1;
  }
  Picture now;
  const bool grabbed = GrabArea(dpy, window, &now);
  XCloseDisplay(dpy);
  if (!grabbed) return 1;
  if (!compare) return WritePng(argv[1], now) ? 0 : 1;
  Picture before;
  if (!ReadPng(argv[2], &before)) return 1;
  return DifferingPercent(before, now) > percent ? 0 : kSame;
}
