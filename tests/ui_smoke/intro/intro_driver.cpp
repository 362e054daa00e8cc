// Watches the client's start-up on an X display as a player would see it:
//   intro_driver OUTDIR [--click] [--server-child] [--name=PREFIX] PROGRAM [ARGS...]
// Starts PROGRAM, follows the windows it maps, writes pictures of the screen
// to OUTDIR and prints what it saw, one line each:
//   "intro: window WxH at X,Y" when the intro's window shows,
//   "intro: ended" when it goes (with --click the driver clicks into it first),
//   "splash: shown" when the main window shows its splash with no intro over it,
//   "intro seen: yes|no" at the end.
// --server-child starts PROGRAM as the server starts a client: three pipe
// ends on descriptors 3, 4 and 5 and "-E 3 -D 4 -W 5 -P <pid> -U <name>".
// Pictures are PREFIX_intro.png (the first frame), PREFIX_intro_N.png (a
// second apart while it plays) and PREFIX_splash.png (PREFIX: "fenmoor").
// Every wait is bounded (30 s in all).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>


namespace {

using Clock = std::chrono::steady_clock;

std::string NameOf(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) out = name;
  if (name) XFree(name);
  return out;
}

bool Grab(Display* d, const std::string& file) {
  Window root = DefaultRootWindow(d);
  XWindowAttributes ra;
  XGetWindowAttributes(d, root, &ra);
  XImage* img = XGetImage(d, root, 0, 0, ra.width, ra.height, AllPlanes, ZPixmap);
  if (!img) return false;
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, ra.width, ra.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<size_t>(ra.width) * 3);
  for (int y = 0; y < ra.height; ++y) {
    for (int x = 0; x < ra.width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      row[3 * x] = static_cast<unsigned char>((p & img->red_mask) >> 16);
      row[3 * x + 1] = static_cast<unsigned char>((p & img->green_mask) >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(p & img->blue_mask);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(out);
  XDestroyImage(img);
  std::printf("picture: %s\n", file.c_str());
  return true;
}

bool ScreenRect(Display* d, Window w, int* x, int* y, int* width, int* height) {
  XWindowAttributes wa;
  Window child;
  if (!XGetWindowAttributes(d, w, &wa)) return false;
  if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child)) return false;
  *width = wa.width;
  *height = wa.height;
  return true;
}

void Pause(int ms) {
  fd_set none;
  FD_ZERO(&none);
  timeval tv{0, ms * 1000};
  select(0, &none, nullptr, nullptr, &tv);
}

unsigned long PixelAt(Display* d, int x, int y) {
  XImage* img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return 0;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

// Starts args (args[0] a path, or found on the PATH) without a shell, with
// the descriptors `pass` on 3, 4, ...; it is killed when this driver ends,
// however it ends (the check of the parent covers an end before the ask).
pid_t Start(const std::vector<std::string>& args, const std::vector<int>& pass = {}) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    for (size_t i = 0; i < pass.size(); ++i)
      if (dup2(pass[i], int(3 + i)) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Runs a program to its end (xdotool).
int Run(const std::vector<std::string>& args) {
  const pid_t pid = Start(args);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: intro_driver OUTDIR [--click] [--server-child] [--name=PREFIX] PROGRAM [ARGS...]\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string outDir = argv[1];
  int i = 2;
  bool click = false, serverChild = false;
  std::string prefix = "fenmoor";
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
    if (std::strcmp(argv[i], "--click") == 0) click = true;
    if (std::strcmp(argv[i], "--server-child") == 0) serverChild = true;
    if (std::strncmp(argv[i], "--name=", 7) == 0) prefix = argv[i] + 7;
  }
  if (i >= argc) return 2;
  std::vector<std::string> args(argv + i, argv + argc);

  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "intro_driver: no display\n");
    return 1;
  }
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, False);

  std::vector<int> pass;
  int pipes[3][2] = {};
  if (serverChild) {
    for (auto& p : pipes)
      if (pipe(p) != 0) return 1;
    // The child's ends on 3, 4 and 5, as the server hands them over.
    pass = {pipes[0][0], pipes[1][1], pipes[2][1]};
    for (const char* a : {"-E", "3", "-D", "4", "-W", "5", "-P"}) args.push_back(a);
    args.push_back(std::to_string(getpid()));
    args.push_back("-U");
    args.push_back("Intro Watcher");
  }
  const pid_t child = Start(args, pass);
  if (child < 0) {
    std::fprintf(stderr, "intro_driver: cannot start %s\n", args[0].c_str());
    return 1;
  }

  Window intro = 0, mainWin = 0;
  bool introSeen = false, introOpen = false, splash = false;
  int shots = 0;
  Clock::time_point lastShot;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const int fd = ConnectionNumber(d);
  while (!splash && Clock::now() < deadline) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == MapNotify) {
        const Window w = e.xmap.window;
        const std::string name = NameOf(d, w);
        if (name == "Tessalt intro" && !introOpen) {
          intro = w;
          introSeen = introOpen = true;
          int x = 0, y = 0, width = 0, height = 0;
          ScreenRect(d, w, &x, &y, &width, &height);
          std::printf("intro: window %dx%d at %d,%d\n", width, height, x, y);
          // Let the first frames reach the screen before the picture; the
          // picture is taken when the window's centre shows the clip.
          const auto until = Clock::now() + std::chrono::seconds(5);
          while (PixelAt(d, x + width / 2, y + height / 4) == 0 && Clock::now() < until) Pause(20);
          Grab(d, outDir + "/" + prefix + "_intro.png");
          lastShot = Clock::now();
          if (click) {
            Run({"xdotool", "mousemove", std::to_string(x + width / 2), std::to_string(y + height / 2), "click", "1"});
            std::printf("intro: clicked\n");
          }
        } else if (name == "Tessalt Network Edition" && !mainWin) {
          mainWin = w;
          std::printf("main window: shown\n");
        }
      } else if ((e.type == UnmapNotify && e.xunmap.window == intro) ||
                 (e.type == DestroyNotify && e.xdestroywindow.window == intro)) {
        if (introOpen) std::printf("intro: ended\n");
        introOpen = false;
        intro = 0;
      }
    }
    // While the intro plays, a picture a second (at most four).
    if (introOpen && shots < 4 && Clock::now() - lastShot >= std::chrono::seconds(1)) {
      lastShot = Clock::now();
      Grab(d, outDir + "/" + prefix + "_intro_" + std::to_string(++shots) + ".png");
    }
    if (mainWin && !introOpen) {
      int x = 0, y = 0, width = 0, height = 0;
      if (ScreenRect(d, mainWin, &x, &y, &width, &height) && PixelAt(d, x + width / 2, y + height / 2) != 0) {
        splash = true;
        std::printf("splash: shown\n");
        Grab(d, outDir + "/" + prefix + "_splash.png");
        break;
      }
    }
    // Wait for the next event, or look at the screen again in 50 ms.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 50000};
    select(fd + 1, &set, nullptr, nullptr, &tv);
  }
  std::printf("intro seen: %s\n", introSeen ? "yes" : "no");
  kill(child, SIGTERM);
  int status = 0;
  const auto reapBy = Clock::now() + std::chrono::seconds(5);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > reapBy) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    Pause(20);
  }
  XCloseDisplay(d);
  return splash ? 0 : 1;
}
