/*
 * Runs programs and shell-scripted UI drivers on a private virtual X display, collects their
 * output and ends what they leave behind. Child processes come from one fork-and-exec helper,
 * which ties each to the starting thread through a death signal. A driver run writes its script
 * from the shared shell kit plus the caller's parts, brings up a display, runs the script there,
 * and then takes down the display and the script. A run needs a display that has reported its
 * number; without one the result carries a message and a failing status.
 */
#include "tests/ui_smoke/support/desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace uitest {

// The first executable match in PATH order wins. Empty and relative entries are passed over, so
// the result does not depend on the current folder and stays valid when a child is started in
// another one.
fs::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && dir[0] == '/' && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
      return fs::path(dir) / program;
  return {};
}

bool OnPath(const std::string& program) { return !FindOnPath(program).empty(); }

bool CanDrive() { return OnPath("Xvfb") && OnPath("xdotool"); }

// Compares bytes 1 to 3 of the file with "PNG"; the rest of the signature and the picture data are
// not checked.
bool IsPng(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Zeroed so that a missing or too short file leaves NUL bytes here, which compare unequal
  // instead of being read uninitialised.
  char sig[8] = {};
  in.read(sig, 8);
  return std::string(sig + 1, 3) == "PNG";
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Reading through a stream that failed to open meets the end at once, which gives the empty
  // string for a missing file.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The checks are non-fatal, so one call reports each missing step and the test goes on. A missing
// step leaves the search position alone, and the later steps are still looked for after the last
// one found.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& steps, const std::string& more) {
  size_t at = 0;
  for (const std::string& step : steps) {
    const size_t found = text.find(step, at);
    EXPECT_NE(found, std::string::npos) << step << "\n" << text << more;
    // The next search starts at the match itself, not after it: with the text "ab", the steps "ab"
    // then "a" both match at 0, and a repeated step is met by a single occurrence.
    if (found != std::string::npos) at = found;
  }
}

namespace {

// Starts args (args[0] found on the PATH) without a shell. It is sent
// `death` when this thread ends, however the test ends: asked for after the
// fork, with a check that the parent had not gone already. Its 1 and 2 go to
// `out` and `err` (/dev/null when -1); `pass` is handed on under its own
// number; with `group` it leads a process group of its own, which takes in
// what it starts.
pid_t Spawn(std::vector<std::string> args, int out, int err, int pass, int death, bool group) {
  if (args.empty()) return -1;
  // A name with a slash is taken as a path and not looked up. The child still sees args[0] as it
  // was given, since only the file handed to execv is resolved.
  const fs::path program = args[0].find('/') == std::string::npos ? FindOnPath(args[0]) : fs::path(args[0]);
  if (program.empty()) return -1;
  // Everything the child needs is made before the fork.
  const std::string file = program.string();
  // These pointers reach into the strings of args, the function's own copy, so args must not
  // change from here to the fork. The closing null is what execv needs to find the end.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return -1;
  const int to = out >= 0 ? out : null, errors = err >= 0 ? err : null;
  // Taken before the fork, so the child can compare it with its getppid(); after the fork a parent
  // already gone could no longer be told apart.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The death signal covers only a parent that ends after this call. The getppid check covers
    // one that ended between fork and prctl, when the child already has another parent. Failures
    // leave by _exit, which skips the exit handlers and stream buffers copied from the test
    // process.
    if (::prctl(PR_SET_PDEATHSIG, death) != 0 || ::getppid() != parent) ::_exit(127);
    if (group) ::setpgid(0, 0);
    // The copies made by dup2 do not carry the close-on-exec flag, so 1 and 2 survive execv while
    // the pipe and /dev/null descriptors they came from are closed by it.
    if (::dup2(to, 1) < 0 || ::dup2(errors, 2) < 0) ::_exit(127);
    // Clears close-on-exec in the child alone. The parent's descriptor keeps the flag, so other
    // programs started from there do not inherit it.
    if (pass >= 0 && ::fcntl(pass, F_SETFD, 0) != 0) ::_exit(127);
    ::execv(file.c_str(), argv.data());
    ::_exit(127);
  }
  // Either side may come first: the group is there before anything is started in it.
  if (pid > 0 && group) ::setpgid(pid, pid);
  ::close(null);
  // This is -1 when the fork failed. A failed execv is not seen here: the caller gets a valid pid
  // whose exit status is 127.
  return pid;
}

}  // namespace

// Both outputs share one descriptor. Nothing here waits for the child, so reaping it is left to
// the caller.
pid_t StartChild(const std::vector<std::string>& argv, int out) { return Spawn(argv, out, out, -1, SIGKILL, false); }

// Blocks until Xvfb has reported its number or closed the pipe. On any failure the name stays
// empty, which is what Ok() tests.
VirtualDisplay::VirtualDisplay(const std::string& screen) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Only the write end reaches Xvfb; it writes the number there once it
  // takes connections. The display goes with the test, and with it every
  // window program on it.
  m_pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}, -1, -1,
                fds[1], SIGTERM, false);
  ::close(fds[1]);
  if (m_pid < 0) {
    ::close(fds[0]);
    return;
  }
  // Xvfb's answer is read up to the newline, so "42" and a newline become ":42". The parent's
  // write end had to be closed first: otherwise an Xvfb that dies without answering would leave
  // this read waiting for ever instead of giving end of file.
  std::string number;
  char ch;
  while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(fds[0]);
  if (!number.empty()) m_name = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // The guard matters: kill with -1 would signal every process this user may signal. A display
  // that started but never gave its number still has a pid, and is ended here too.
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
}

// The initial status of -1 does not decode as a normal exit, so a run that never started counts as
// failed, as does one ended by a signal.
bool RunResult::Succeeded() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

namespace {

// RunOn, with its errors in the output or dropped.
RunResult Run(const VirtualDisplay& display, const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const fs::path& folder, bool errors) {
  RunResult r;
  if (!display.Ok()) {
    r.output = "no virtual display (Xvfb did not start)\n";
    return r;
  }
  // The program is started through env, whose options must come before the assignments and those
  // before the command. env replaces itself with the program, so the pid and the exit status are
  // the program's own.
  std::vector<std::string> args = {"env", "-u", "TESSALT_HEADLESS"};
  if (!folder.empty()) args.insert(args.end(), {"-C", folder.string()});
  args.insert(args.end(), {"DISPLAY=" + display.Name(), "ASAN_OPTIONS=detect_leaks=0"});
  // After the defaults on purpose: for a name given twice the later assignment wins, so a caller
  // can replace ASAN_OPTIONS.
  args.insert(args.end(), env.begin(), env.end());
  args.insert(args.end(), argv.begin(), argv.end());
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return r;
  // In a group of its own, which the programs a driver starts join (and
  // theirs): a test that ends without it sends it SIGTERM, on which a driver
  // ends the whole group (kDriverKit); what is left when it ends goes here.
  const pid_t pid = Spawn(args, fds[1], errors ? fds[1] : -1, -1, SIGTERM, true);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return r;
  }
  // Read to the end; once the program has ended, only what is already
  // there (a program it left behind may hold the pipe until the display goes).
  bool ended = false;
  char buf[4096];
  // Suppose the program ends after 50 ms and leaves behind a child holding the pipe. The poll
  // times out at 200 ms, waitid sets ended, the next poll with timeout 0 finds nothing, and the
  // loop stops without waiting for that child.
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, ended ? 0 : 200) > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      // End of file can come while the program still runs, if it closed its outputs; the blocking
      // wait after the loop is for that case.
      if (n <= 0) break;
      r.output.append(buf, size_t(n));
      continue;
    }
    if (ended) break;
    // With WNOHANG, waitid also returns 0 when nothing has ended. The zeroed si_pid tells the two
    // apart. WNOWAIT leaves the program unreaped, so its number cannot be reused before the group
    // is killed.
    siginfo_t info{};
    ended = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
  ::close(fds[0]);
  // Its group is ended while its leader, not yet reaped, keeps the number.
  if (!ended) {
    siginfo_t info{};
    ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, &r.status, 0);
  return r;
}

}  // namespace

RunResult RunOn(const VirtualDisplay& display, const std::vector<std::string>& argv,
                const std::vector<std::string>& env, const fs::path& folder) {
  return Run(display, argv, env, folder, true);
}

// The exit status is dropped, so a failed query shows only in its text. With a display that is not
// Ok, that text is the "no virtual display" line.
std::string OutputOn(const VirtualDisplay& display, const std::vector<std::string>& argv) {
  return Run(display, argv, {}, {}, false).output;
}

// The work folder must exist already, since only the script is created in it. The result is
// declared outside the display's scope, so it outlives the display.
RunResult Drive(const Driver& driver) {
  const fs::path bin = fs::path(TESSALT_BINARY_DIR) / "bin";
  const fs::path script = driver.work / "driver.sh";
  {
    // The inner scope closes the stream, and so flushes the script, before sh opens it.
    std::ofstream f(script);
    f << kDriverKit;
    // The parts follow the kit, so they can call its functions and also replace its settings, such
    // as PATIENCE, MAIN_SIZE or cleanup.
    for (const char* part : driver.parts) f << part;
  }
  RunResult r;
  {
    VirtualDisplay display(driver.screen);
    // The arguments after the script become $1 to $5, in the order the kit's first lines read
    // them: BIN, OUT, GRAB, WORK, NAME.
    r = RunOn(display,
              {"sh", script.string(), bin.string(), TESSALT_BINARY_DIR, (bin / "xgrab").string(), driver.work.string(),
               driver.name},
              driver.env, driver.folder);
  }
  // The error code form does not throw, so a script that cannot be removed does not hide the run's
  // result.
  std::error_code ec;
  fs::remove(script, ec);
  return r;
}

// Every wait is bounded; a step that fails prints why and ends the script.
const char* const kDriverKit = R"SH(
set -u
BIN="$1"; OUT="$2"; GRAB="$3"; WORK="$4"; NAME="$5"
PID=""
# The test ended before the script (its death signal): every program the
# script started, and theirs, goes with it (the script leads their group).
trap 'cleanup; kill -KILL -$$' TERM
# Grabs until two in a row agree; tenths of a second a window is waited for.
STEADY=50; PATIENCE=300
# The size of the main window, which find_win passes over ("" for none).
MAIN_SIZE=800x600
# What a failed step ends (a driver with more programs has its own).
cleanup() { [ -z "$PID" ] || kill "$PID" 2>/dev/null; }
# The screen as the step found it is kept as NAME_failed.png.
fail() { echo "driver: FAILED $*"; "$GRAB" "$OUT/${NAME}_failed.png" 2>/dev/null; cleanup; exit 1; }
# A picture as it is this moment.
grab() { "$GRAB" "$OUT/${NAME}_$1.png" || fail "no picture $1"; }
# A picture once two grabs in a row agree: the window has finished drawing.
shot() {
  grab "$1"
  for i in $(seq "$STEADY"); do
    "$GRAB" "$OUT/${NAME}_$1.next.png" || fail "no picture $1"
    cmp -s "$OUT/${NAME}_$1.png" "$OUT/${NAME}_$1.next.png" && break
    mv "$OUT/${NAME}_$1.next.png" "$OUT/${NAME}_$1.png"; sleep 0.1
  done
  rm -f "$OUT/${NAME}_$1.next.png"; echo "driver: picture $1"
}
# The newest visible window of that name, other than the main window ($M,
# or any window of $MAIN_SIZE).
find_win() {
  for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    [ "$w" = "${M:-}" ] && continue
    if [ -n "$MAIN_SIZE" ]; then
      g=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
      [ "$g" = "$MAIN_SIZE" ] && continue
    fi
    echo "$w"
  done | tail -n 1
}
# wait_win NAME [OLD]: a window of that name other than OLD, in $W.
wait_win() {
  for i in $(seq "$PATIENCE"); do
    W=$(find_win "$1"); [ -n "$W" ] && [ "$W" != "${2:-}" ] && return 0; sleep 0.1
  done
  fail "no window \"$1\""
}
# wait_gone NAME WINDOW: that window is no longer the one of that name.
wait_gone() {
  for i in $(seq 300); do
    [ "$(find_win "$1")" != "$2" ] && return 0; sleep 0.1
  done
  fail "window \"$1\" stayed"
}
# The client's main window (800 x 600, named after the game once one runs), in $M.
main_window() {
  for i in $(seq "$PATIENCE"); do
    for w in $(xdotool search --onlyvisible --name '^Tessalt Network Edition$|[)]$' 2>/dev/null); do
      g=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
      [ "$g" = "800x600" ] && M=$w && return 0
    done
    sleep 0.1
  done
  fail "no main window"
}
# click WINDOW X Y W H in dialog units (7/4 and 15/8 pixels a unit): the
# centre of that control
click() {
  x=$(( ($2 * 7 / 4) + ($4 * 7 / 8) )); y=$(( ($3 * 15 / 8) + ($5 * 15 / 16) ))
  xdotool mousemove --window "$1" "$x" "$y" click 1
}
# The Connection Method dialog: "Internet" (the second line), OK.
internet() {
  wait_win 'Connection Method'; CM=$W
  xdotool mousemove --window "$CM" 100 42 click 1
  click "$CM" 35 140 50 14
}
# new_city TOWN [LEVEL [PICTURE]]: the client's New City dialog (the start
# dialog's Start New Game or the map editor's DONE opens it) filled in as
# player Ann: the town's name, the level (Easy, Medium or Hard; Easy is
# chosen), a picture when one is named, then DONE.
new_city() {
  wait_win 'New City'; NC=$W; echo "driver: new city"
  focus "$NC"; xdotool type --delay 20 "$1"
  click "$NC" 56 34 101 12; xdotool key ctrl+a; xdotool type --delay 20 "Ann"
  case "${2:-Easy}" in
    Easy) ;; Medium) click "$NC" 7 67 42 10;; Hard) click "$NC" 7 80 42 10;; *) fail "no level $2";;
  esac
  [ -z "${3:-}" ] || shot "$3"
  click "$NC" 22 108 50 14
}
# look WINDOW: what that window's area shows now, for wait_changed.
LOOKED=""
look() { LOOKED=$1; "$GRAB" "$WORK/${NAME}_look.png" "$1" || fail "no picture of window $1"; }
# wait_changed [PERCENT]: until the area last looked at shows something else
# in more than PERCENT % of its pixels (0, the default: in any). What a step
# that changes only pixels waits for; a view whose water turns by itself
# wants a share its turning never reaches.
wait_changed() {
  for i in $(seq "$PATIENCE"); do
    "$GRAB" -d "$WORK/${NAME}_look.png" "${1:-0}" "$LOOKED"
    case $? in 0) return 0;; 3) sleep 0.1;; *) fail "no picture of window $LOOKED";; esac
  done
  fail "window $LOOKED stayed as it was"
}
# focus WINDOW: the keys go to that window.
focus() {
  xdotool windowfocus "$1" 2>/dev/null
  for i in $(seq 50); do [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0; sleep 0.1; done
  fail "window $1 did not take the keys"
}
# move WINDOW X Y: the window is there.
move() {
  xdotool windowmove "$1" "$2" "$3"
  for i in $(seq 50); do
    [ "$(xdotool getwindowgeometry "$1" | sed -n 's/.*Position: \([-0-9]*,[-0-9]*\).*/\1/p')" = "$2,$3" ] && return 0
    sleep 0.1
  done
  fail "window $1 did not move to $2,$3"
}
# The visible windows.
shown() { xdotool search --onlyvisible --name '' 2>/dev/null; }
# popup COMMAND...: runs the command (a click, a key) until a window shows
# that was not on the screen before (a menu, a list's drop-down), in $POP.
POP=""
popup() {
  before=" $(shown | tr '\n' ' ') "
  "$@"
  for i in $(seq 50); do
    for w in $(shown); do
      case "$before" in *" $w "*) continue;; esac
      # Not the toolkit's one-pixel companion of a window.
      xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 1x1$' && continue
      POP=$w; return 0
    done
    sleep 0.1
  done
  fail "nothing popped up after: $*"
}
# popped: until the pop-up is gone (its item chosen).
popped() {
  for i in $(seq 50); do shown | grep -qx "$POP" || return 0; sleep 0.1; done
  fail "the pop-up $POP stayed"
}
# How often the program has said this (a fixed string) into $LOG;
# wait_said TEXT N [TENTHS]: until it has said it more than N times.
said() { grep -cF "$1" "$LOG" 2>/dev/null || true; }
wait_said() {
  for i in $(seq "${3:-100}"); do [ "$(said "$1")" -gt "$2" ] && return 0; sleep 0.1; done
  fail "never said \"$1\""
}
)SH";

// Drive does not add this by itself; a driver names it in its parts. origin or centred must set X0
// and Y0 before the clicks, which use screen positions. For a 200 by 100 unit dialog over an 800
// by 600 window at 100,50, centred gives X0 = 100 + (800 - 350) / 2 = 325 and Y0 = 50 + (600 -
// 187) / 2 = 256. Then click_at 7 80 42 10 lands at 325 + 12 + 36 = 373 and 256 + 150 + 9 = 415,
// each division rounding down.
const char* const kOriginKit = R"SH(
# The top-left corner X0 Y0 of a window, and its size W0 H0.
origin() { eval "$(xdotool getwindowgeometry --shell "$1")"; X0=$X; Y0=$Y; W0=$WIDTH; H0=$HEIGHT; }
# A dialog of W H dialog units centred on the window at BX BY, BW by BH pixels.
centred() { X0=$(( BX + (BW - $1 * 7 / 4) / 2 )); Y0=$(( BY + (BH - $2 * 15 / 8) / 2 )); }
# click_at X Y W H in dialog units of the dialog at X0 Y0: the centre of that control
click_at() { xdotool mousemove $(( X0 + $1 * 7 / 4 + $3 * 7 / 8 )) $(( Y0 + $2 * 15 / 8 + $4 * 15 / 16 )) click 1; }
# The up arrow of an arrows control at X Y.
up() { xdotool mousemove $(( X0 + $1 * 7 / 4 + 7 )) $(( Y0 + $2 * 15 / 8 + 5 )) click 1; }
# A 24 by 20 picture button at X Y.
picture() { xdotool mousemove $(( X0 + $1 * 7 / 4 + 12 )) $(( Y0 + $2 * 15 / 8 + 10 )) click 1; }
)SH";

}  // namespace uitest
