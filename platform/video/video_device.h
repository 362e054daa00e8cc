// The video device: opens clips by device id, shows their frames in the
// window given at opening, paced by a clock, and tells the window given at
// playing how the play ended. Everything runs on the thread of one event loop;
// notices reach the window as posted tasks of that loop, never from inside
// the call that caused them.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/video/video_clip.h"

namespace plat {
class EventLoop;
}

namespace plat::video {

// How a play ended, as the window's notice receives it.
enum : uint32_t {
  kNotifySuccessful = 1,  // the clip has played to its end
  kNotifySuperseded = 2,  // a new play of the same device replaced it
  kNotifyAborted = 4,     // stopped before its end
  kNotifyFailure = 8,     // the clip could not be read on
};

// Result codes of the device's calls: 0 for success.
enum : uint32_t {
  kVideoOk = 0,
  kVideoNoDevice = 0x101,   // no clip is open under that id
  kVideoNoFrame = 0x102,    // the clip has no frame to show
  kVideoErrorBase = 0x200,  // + ClipError: the clip could not be opened or read
};

// The window a clip plays in (its frames) and the one that receives the
// notices (its handler for them).
class VideoWindow {
 public:
  virtual ~VideoWindow() = default;
  virtual void ShowVideoFrame(const Frame& frame) = 0;
  virtual void OnVideoNotify(uint32_t flags, uint32_t device) = 0;
};

// The time the device paces frames by, and its timers.
class FrameClock {
 public:
  using TimerId = uint64_t;
  virtual ~FrameClock() = default;
  virtual uint32_t NowMs() = 0;
  virtual TimerId After(uint32_t ms, std::function<void()> task) = 0;
  virtual void Cancel(TimerId id) = 0;
};

// The millisecond clock with the event loop's timers.
class LoopClock : public FrameClock {
 public:
  explicit LoopClock(EventLoop& loop) : m_loop(loop) {}
  uint32_t NowMs() override;
  TimerId After(uint32_t ms, std::function<void()> task) override;
  void Cancel(TimerId id) override;

 private:
  EventLoop& m_loop;
};

class VideoDevices {
 public:
  VideoDevices(EventLoop& loop, FrameClock& clock);
  ~VideoDevices();  // closes what is still open; no notices follow
  VideoDevices(const VideoDevices&) = delete;
  VideoDevices& operator=(const VideoDevices&) = delete;

  // Opens file for showing in window (which must outlive the device). On
  // success *device is a new id (never 0, never reused).
  uint32_t Open(const std::filesystem::path& file, VideoWindow* window, uint32_t* device);
  // Shows the first frame at once and the others as they fall due. With a
  // notify window, a notice follows the end of this play; a play still
  // waiting for its notice is superseded. Plays from the start.
  uint32_t Play(uint32_t device, VideoWindow* notify);
  // Stops and forgets the clip; its notices still queued are dropped.
  uint32_t Close(uint32_t device);
  // The text of the last failure with this code (a failed play's notice
  // included), naming the file; a general text when there was none.
  std::string ErrorText(uint32_t code) const;

  bool IsOpen(uint32_t device) const;
  bool IsPlaying(uint32_t device) const;
  int FramesShown(uint32_t device) const;
  // Why the device's last play ended in failure; empty when it did not.
  std::string FailureText(uint32_t device) const;

  struct Device;

 private:
  void Tick(uint32_t id);
  void Arm(Device& d);
  void PostNotice(Device& d, uint32_t flags);
  uint32_t Fail(ClipError e, const std::string& text);

  EventLoop& m_loop;
  FrameClock& m_clock;
  uint32_t m_nextId = 1;
  std::map<uint32_t, std::unique_ptr<Device>> m_devices;
  std::map<uint32_t, std::string> m_lastText;  // code -> the last detailed text
};

}  // namespace plat::video
