// Reads the frames of one AVI clip in order, through FFmpeg. A clip whose
// frames are palette-indexed comes out as 8-bit indices with their colour
// table; any other clip (or every clip, when RGB is asked for) as RGB.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plat::video {

// Frames larger than this either way are refused when the clip opens.
constexpr int kMaxFrameSide = 4096;
// A frame is never held longer than this, whatever its time stamps say.
constexpr uint32_t kMaxFrameMs = 1000;

enum class PixelKind { kIndexed8, kRgb24 };

struct Frame {
  int width = 0;
  int height = 0;
  PixelKind kind = PixelKind::kIndexed8;
  // Rows top first without padding: width bytes (indexed) or 3 * width
  // bytes, red first (RGB).
  std::vector<uint8_t> pixels;
  // Indexed frames: 0x00RRGGBB per entry.
  std::array<uint32_t, 256> palette{};
  int number = 0;        // 0 for the first frame of the clip
  uint32_t startMs = 0;  // when it is due, from the start of the clip
  uint32_t durationMs = 0;

  int RowBytes() const { return kind == PixelKind::kIndexed8 ? width : 3 * width; }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * RowBytes(); }
  // The frame as RGB rows (a copy for RGB frames).
  std::vector<uint8_t> ToRgb() const;
};

// Why a clip could not be opened or read on.
enum class ClipError : uint32_t {
  kNone = 0,
  kNotFound,       // no such file
  kUnreadable,     // exists but cannot be read (rights, a folder, read error)
  kWrongFormat,    // not an AVI clip, or one without a video stream
  kUnsupported,    // a video codec this system cannot decode
  kTooLarge,       // frame size outside 1..kMaxFrameSide
  kDamaged,        // a frame that does not decode, a changing frame size
  kTruncated,      // the file ends before the frames its header counts
};

// A short text for a code, without the details of a particular file.
const char* ClipErrorName(ClipError e);

class Clip {
 public:
  struct Options {
    bool rgb = false;  // RGB frames even from a palette-indexed clip
  };
  enum class Step { kFrame, kEnd, kFailed };

  ~Clip();
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;

  // Null on failure, with the code and a text naming the file and the reason.
  static std::unique_ptr<Clip> Open(const std::filesystem::path& file, ClipError* error, std::string* text);
  static std::unique_ptr<Clip> Open(const std::filesystem::path& file, const Options& options, ClipError* error,
                                    std::string* text);

  int Width() const;
  int Height() const;
  bool Indexed() const;          // frames come out as kIndexed8
  int DeclaredFrames() const;    // the header's count; 0 when it has none
  uint32_t FrameIntervalMs() const;  // the nominal time between frames

  // The next frame into out (its buffers are reused). kEnd after the last
  // frame; kFailed (Error/ErrorText say why) stops the clip for good.
  Step Next(Frame& out);
  ClipError Error() const;
  const std::string& ErrorText() const;

  struct Impl;

 private:
  explicit Clip(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

}  // namespace plat::video
