// Test clips and a hand-driven clock for the video device and its users.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/video/video_device.h"
#include "tools/assetgen/avi_writer.h"
#include "tools/assetgen/palette.h"

namespace testvideo {

namespace fs = std::filesystem;

// Time moves only when the test says; due timers run in time order.
class ManualClock : public plat::video::FrameClock {
 public:
  uint32_t NowMs() override { return m_now; }
  TimerId After(uint32_t ms, std::function<void()> task) override {
    const TimerId id = ++m_last;
    m_timers[id] = {m_now + ms, std::move(task)};
    return id;
  }
  void Cancel(TimerId id) override { m_timers.erase(id); }
  // Moves time on by ms, running every timer that falls due on the way.
  void Advance(uint32_t ms) {
    const uint32_t end = m_now + ms;
    for (;;) {
      auto next = m_timers.end();
      for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
      if (next == m_timers.end()) break;
      m_now = std::max(m_now, next->second.due);
      auto task = std::move(next->second.task);
      m_timers.erase(next);
      task();
    }
    m_now = end;
  }
  // Time passes without any timer running (the thread was busy).
  void Stall(uint32_t ms) { m_now += ms; }
  size_t Pending() const { return m_timers.size(); }

 private:
  struct Timer {
    uint32_t due;
    std::function<void()> task;
  };
  uint32_t m_now = 1000;
  TimerId m_last = 0;
  std::map<TimerId, Timer> m_timers;
};

// A folder of its own, removed with everything in it.
struct TempDir {
  fs::path path;
  TempDir() {
    static int n = 0;
    path = fs::temp_directory_path() / ("tessalt_video_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path operator/(const std::string& name) const { return path / name; }
};

// Frame i of an indexed test clip: its number in the first pixel, then a
// pattern that differs from frame to frame.
inline std::vector<uint8_t> TestPicture(int w, int h, int i) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + 3 * y + 17 * i) & 0xFF);
  px[0] = static_cast<uint8_t>(i);
  return px;
}

inline std::array<assetgen::Rgb, 256> TestPalette() {
  std::array<assetgen::Rgb, 256> p{};
  for (int i = 0; i < 256; ++i) p[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)};
  return p;
}

// An indexed ZMBV clip of frames pictures at fps.
inline fs::path MakeClip(const fs::path& file, int frames, int fps = 10, int w = 64, int h = 48) {
  std::vector<std::vector<uint8_t>> pics;
  for (int i = 0; i < frames; ++i) pics.push_back(TestPicture(w, h, i));
  assetgen::AviSpec spec;
  spec.width = w;
  spec.height = h;
  spec.fps = fps;
  std::string error;
  if (!assetgen::WriteIndexedAvi(file, spec, TestPalette(), pics, &error)) throw std::runtime_error(error);
  return file;
}

inline std::vector<char> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& file, const std::vector<char>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A copy of a clip cut to its first `keep` bytes.
inline fs::path Truncated(const fs::path& clip, const fs::path& out, size_t keep) {
  auto bytes = ReadBytes(clip);
  bytes.resize(std::min(keep, bytes.size()));
  WriteBytes(out, bytes);
  return out;
}

// A copy of a clip cut a few bytes into its last frame (the index after it gone).
inline fs::path CutInLastFrame(const fs::path& clip, const fs::path& out) {
  const auto bytes = ReadBytes(clip);
  const std::string text(bytes.begin(), bytes.end());
  const auto last = text.rfind("00dc", text.find("idx1"));
  if (last == std::string::npos) throw std::runtime_error("no frame in " + clip.string());
  return Truncated(clip, out, last + 12);
}

// A window that records what the device gives it.
struct RecordingWindow : plat::video::VideoWindow {
  std::vector<int> frames;  // numbers of the frames shown
  std::vector<uint8_t> lastFirstPixel;
  std::vector<std::pair<uint32_t, uint32_t>> notices;  // (flags, device)
  std::function<void(uint32_t, uint32_t)> onNotice;
  std::function<void(const plat::video::Frame&)> onFrame;
  void ShowVideoFrame(const plat::video::Frame& f) override {
    frames.push_back(f.number);
    lastFirstPixel.push_back(f.pixels.empty() ? 0 : f.pixels[0]);
    if (onFrame) onFrame(f);
  }
  void OnVideoNotify(uint32_t flags, uint32_t device) override {
    notices.push_back({flags, device});
    if (onNotice) onNotice(flags, device);
  }
};

}  // namespace testvideo
