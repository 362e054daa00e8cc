/*
 * Plays open clips by device id, with one frame on show and one read ahead for each device. Play
 * shows the first frame and arms a timer; Tick moves on to the frame now due and arms the timer
 * again, until the clip runs out and a notice is posted. Timers carry the id and not a pointer, so
 * a tick for a closed device finds nothing and ends. ShowVideoFrame runs window code that may
 * close or replay the device, so the state is checked again after it returns.
 */
#include "platform/video/video_device.h"

#include "platform/clock.h"
#include "platform/event_loop.h"

namespace plat::video {

uint32_t LoopClock::NowMs() { return MilliClock(); }

FrameClock::TimerId LoopClock::After(uint32_t ms, std::function<void()> task) {
  return m_loop.AddTimer(ms, false, std::move(task));
}

void LoopClock::Cancel(TimerId id) { m_loop.CancelTimer(id); }

struct VideoDevices::Device {
  uint32_t id = 0;
  std::filesystem::path file;
  VideoWindow* window = nullptr;
  std::unique_ptr<Clip> clip;
  bool fresh = true;             // no frame read yet: plays from the start without reopening
  VideoWindow* notify = nullptr;  // the play waiting for its notice
  bool playing = false;
  uint32_t startMs = 0;  // clock time of the clip's time 0
  Frame shown;
  // Swaps places with shown as the clip advances, so the pixel buffers go round. It holds a frame
  // to show only while haveNext is set.
  Frame next;
  bool haveNext = false;
  bool failed = false;  // reading on failed after the frame shown
  std::string failureText;
  int framesShown = 0;
  FrameClock::TimerId timer = 0;
  // Cleared when the device closes: queued notices check it.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

VideoDevices::VideoDevices(EventLoop& loop, FrameClock& clock) : m_loop(loop), m_clock(clock) {}

// Timers are cancelled because their tasks hold this object's pointer. Clearing alive makes
// notices still in the loop do nothing when they run.
VideoDevices::~VideoDevices() {
  for (auto& [id, d] : m_devices) {
    if (d->timer) m_clock.Cancel(d->timer);
    *d->alive = false;
  }
}

// Clip errors become codes above 0x200, so kTruncated (7) comes out as 0x207. One text is kept per
// code: a later failure of the same kind replaces it, whatever the device.
uint32_t VideoDevices::Fail(ClipError e, const std::string& text) {
  const uint32_t code = kVideoErrorBase + static_cast<uint32_t>(e);
  m_lastText[code] = text;
  return code;
}

std::string VideoDevices::ErrorText(uint32_t code) const {
  if (auto it = m_lastText.find(code); it != m_lastText.end()) return it->second;
  if (code == kVideoOk) return "no error";
  if (code == kVideoNoDevice) return "no clip is open under that device id";
  if (code == kVideoNoFrame) return "the clip has no frames";
  if (code > kVideoErrorBase && code <= kVideoErrorBase + static_cast<uint32_t>(ClipError::kTruncated))
    return ClipErrorName(static_cast<ClipError>(code - kVideoErrorBase));
  return "unknown video error " + std::to_string(code);
}

uint32_t VideoDevices::Open(const std::filesystem::path& file, VideoWindow* window, uint32_t* device) {
  if (device) *device = 0;
  ClipError e = ClipError::kNone;
  std::string text;
  auto clip = Clip::Open(file, &e, &text);
  if (!clip) return Fail(e, text);
  auto d = std::make_unique<Device>();
  d->id = m_nextId++;
  // Zero means no device, so the counter skips it when it wraps.
  if (m_nextId == 0) m_nextId = 1;
  d->file = file;
  d->window = window;
  d->clip = std::move(clip);
  const uint32_t id = d->id;
  m_devices[id] = std::move(d);
  if (device) *device = id;
  return kVideoOk;
}

// The earlier play is ended first, so a failed reopening leaves the device stopped but still open.
uint32_t VideoDevices::Play(uint32_t id, VideoWindow* notify) {
  auto it = m_devices.find(id);
  if (it == m_devices.end()) return kVideoNoDevice;
  Device& d = *it->second;
  if (d.timer) m_clock.Cancel(d.timer);
  d.timer = 0;
  PostNotice(d, kNotifySuperseded);
  d.playing = false;
  // A clip reads forward only, so going back to the start means opening the file again, unless
  // nothing has been read since Open.
  if (!d.fresh) {
    ClipError e = ClipError::kNone;
    std::string text;
    auto clip = Clip::Open(d.file, &e, &text);
    if (!clip) return Fail(e, text);
    d.clip = std::move(clip);
  }
  d.fresh = false;
  switch (d.clip->Next(d.shown)) {
    case Clip::Step::kFrame: break;
    case Clip::Step::kEnd:
      m_lastText[kVideoNoFrame] = d.file.string() + ": the clip has no frames";
      return kVideoNoFrame;
    case Clip::Step::kFailed: return Fail(d.clip->Error(), d.clip->ErrorText());
  }
  // Puts the clip's time 0 where the first frame is due right now: at clock 5000 with a first
  // frame stamped 40, startMs is 4960.
  d.startMs = m_clock.NowMs() - d.shown.startMs;
  d.haveNext = false;
  d.failed = false;
  d.framesShown = 0;
  d.failureText.clear();
  // A failure on the second frame does not fail the call: the first is still shown for its time,
  // and Tick reports the failure afterwards.
  const Clip::Step s = d.clip->Next(d.next);
  d.haveNext = s == Clip::Step::kFrame;
  d.failed = s == Clip::Step::kFailed;
  // Set before the window is called, so that a Play or Close from inside ShowVideoFrame finds this
  // play already running.
  d.notify = notify;
  d.playing = true;
  ++d.framesShown;
  if (d.window) d.window->ShowVideoFrame(d.shown);
  // The window may have closed the device while showing the frame.
  if (m_devices.count(id) && d.playing && !d.timer) Arm(d);
  return kVideoOk;
}

// Waits for the next frame's start or, with none left, for the end of the one on show. With 65 ms
// gone and a frame due at 80 the delay is 15; a late frame gets 0, where the bare unsigned
// difference would wrap to a huge wait.
void VideoDevices::Arm(Device& d) {
  const uint32_t due = d.haveNext ? d.next.startMs : d.shown.startMs + d.shown.durationMs;
  const uint32_t elapsed = m_clock.NowMs() - d.startMs;
  const uint32_t delay = due > elapsed ? due - elapsed : 0;
  const uint32_t id = d.id;
  d.timer = m_clock.After(delay, [this, id] { Tick(id); });
}

void VideoDevices::Tick(uint32_t id) {
  auto it = m_devices.find(id);
  if (it == m_devices.end()) return;
  Device& d = *it->second;
  d.timer = 0;
  if (!d.playing) return;
  const uint32_t elapsed = m_clock.NowMs() - d.startMs;
  // Frames that fell due together: only the last of them is shown.
  bool advanced = false;
  // At 130 ms with frames due at 40, 80 and 120, the loop passes through all three, and the window
  // gets the one from 120, counted once in framesShown.
  while (d.haveNext && d.next.startMs <= elapsed) {
    std::swap(d.shown, d.next);
    advanced = true;
    const Clip::Step s = d.clip->Next(d.next);
    d.haveNext = s == Clip::Step::kFrame;
    d.failed = s == Clip::Step::kFailed;
  }
  if (advanced) {
    ++d.framesShown;
    if (d.window) d.window->ShowVideoFrame(d.shown);
    // The window may have closed the device, or played it again.
    if (!m_devices.count(id) || !d.playing || d.timer) return;
  }
  // The last frame keeps its full duration before the play ends, also when reading on has failed.
  if (!d.haveNext && elapsed >= d.shown.startMs + d.shown.durationMs) {
    d.playing = false;
    if (d.failed) {
      Fail(d.clip->Error(), d.clip->ErrorText());
      d.failureText = d.clip->ErrorText();
    }
    PostNotice(d, d.failed ? kNotifyFailure : kNotifySuccessful);
    return;
  }
  Arm(d);
}

// Clearing notify first means a play gives at most one notice. The task takes its own share of
// alive, because the Device may be gone by the time it runs.
void VideoDevices::PostNotice(Device& d, uint32_t flags) {
  VideoWindow* w = d.notify;
  d.notify = nullptr;
  if (!w) return;
  m_loop.Post([alive = d.alive, w, flags, id = d.id] {
    if (*alive) w->OnVideoNotify(flags, id);
  });
}

uint32_t VideoDevices::Close(uint32_t id) {
  auto it = m_devices.find(id);
  if (it == m_devices.end()) return kVideoNoDevice;
  Device& d = *it->second;
  if (d.timer) m_clock.Cancel(d.timer);
  *d.alive = false;
  m_devices.erase(it);
  return kVideoOk;
}

bool VideoDevices::IsOpen(uint32_t id) const { return m_devices.count(id) != 0; }

bool VideoDevices::IsPlaying(uint32_t id) const {
  auto it = m_devices.find(id);
  return it != m_devices.end() && it->second->playing;
}

int VideoDevices::FramesShown(uint32_t id) const {
  auto it = m_devices.find(id);
  return it == m_devices.end() ? 0 : it->second->framesShown;
}

}  // namespace plat::video

namespace plat::video {
// The text stays until a later play has read its first frame; an unknown id gives an empty text
// too.
std::string VideoDevices::FailureText(uint32_t id) const {
  auto it = m_devices.find(id);
  return it == m_devices.end() ? std::string() : it->second->failureText;
}
}  // namespace plat::video
