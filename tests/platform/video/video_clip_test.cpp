/*
 * Decodes small clips made on the spot and checks the pixels, times and errors that come back. A
 * test opens a clip and calls Next until it reports the end or a failure, reusing one Frame for
 * the results. ReadAll wraps that path for the tests of bad input and gathers errors from opening
 * and from reading into one result. Each test writes into its own TempDir.
 */
#include "platform/video/video_clip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "tests/support/video_fixtures.h"

namespace {

namespace fs = std::filesystem;
using plat::video::Clip;
using plat::video::ClipError;
using plat::video::Frame;
using testvideo::TempDir;

// Reads a clip to its end: the frames read, and how it stopped.
struct ReadResult {
  bool opened = false;
  ClipError error = ClipError::kNone;
  std::string text;
  int frames = 0;
};

// A failed opening fills error and text directly; a failure while reading is fetched from the clip
// afterwards. Reading to a proper end leaves error as Open left it, and frames counts those
// delivered before the stop.
ReadResult ReadAll(const fs::path& file) {
  ReadResult r;
  auto clip = Clip::Open(file, &r.error, &r.text);
  if (!clip) return r;
  r.opened = true;
  Frame f;
  Clip::Step s;
  while ((s = clip->Next(f)) == Clip::Step::kFrame) ++r.frames;
  if (s == Clip::Step::kFailed) {
    r.error = clip->Error();
    r.text = clip->ErrorText();
    // Failing is for good.
    EXPECT_EQ(clip->Next(f), Clip::Step::kFailed);
  }
  return r;
}

TEST(VideoClip, IndexedClipComesBackExactlyWithItsTimes) {
  TempDir dir;
  // Five frames at 25 per second, 50 by 30 pixels, so each lasts 1000 / 25 = 40 ms.
  const auto file = testvideo::MakeClip(dir / "c.avi", 5, 25, 50, 30);
  auto clip = Clip::Open(file, nullptr, nullptr);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Width(), 50);
  EXPECT_EQ(clip->Height(), 30);
  EXPECT_EQ(clip->DeclaredFrames(), 5);
  EXPECT_EQ(clip->FrameIntervalMs(), 40u);
  const auto pal = testvideo::TestPalette();
  Frame f;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(clip->Next(f), Clip::Step::kFrame);
    EXPECT_EQ(f.number, i);
    EXPECT_EQ(f.startMs, 40u * i);
    EXPECT_EQ(f.durationMs, 40u);
    EXPECT_EQ(f.pixels, testvideo::TestPicture(50, 30, i));
    for (int k : {0, 1, 128, 255}) EXPECT_EQ(f.palette[k], uint32_t(pal[k].r) << 16 | uint32_t(pal[k].g) << 8 | pal[k].b);
  }
  EXPECT_EQ(clip->Next(f), Clip::Step::kEnd);
  // Asking again after the end gives the end again, not an error.
  EXPECT_EQ(clip->Next(f), Clip::Step::kEnd);
}

// A clip of another codec, with RGB frames, comes out as RGB.
TEST(VideoClip, RgbClipDecodesToRgbFrames) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> px(32 * 16 * 3);
    // The cast wraps the value at 256. The same byte differs by 40 from one frame to the next, so
    // a repeated or swapped frame would show.
    for (size_t k = 0; k < px.size(); ++k) px[k] = static_cast<uint8_t>(k * 5 + i * 40);
    frames.push_back(px);
  }
  assetgen::AviSpec spec;
  spec.width = 32;
  spec.height = 16;
  spec.fps = 5;
  spec.codec = "ffv1";  // lossless, stored as planar RGB
  std::string error;
  ASSERT_TRUE(assetgen::WriteRgbAvi(dir / "rgb.avi", spec, frames, &error)) << error;
  auto clip = Clip::Open(dir / "rgb.avi", nullptr, nullptr);
  ASSERT_TRUE(clip);
  EXPECT_FALSE(clip->Indexed());
  Frame f;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(clip->Next(f), Clip::Step::kFrame);
    EXPECT_EQ(f.kind, plat::video::PixelKind::kRgb24);
    // 1000 / 5 = 200 ms per frame.
    EXPECT_EQ(f.startMs, 200u * i);
    EXPECT_EQ(f.pixels, frames[i]) << "frame " << i;
  }
  EXPECT_EQ(clip->Next(f), Clip::Step::kEnd);
}

// Every way a clip can be bad gives a clear error that names the file, and
// no crash: either at opening or, after the frames that are whole, at the
// first that is not.
TEST(VideoClip, BadFilesFailClearly) {
  TempDir dir;
  const auto good = testvideo::MakeClip(dir / "good.avi", 12, 10, 64, 48);
  const auto bytes = testvideo::ReadBytes(good);
  auto write = [&](const std::string& name, const std::vector<char>& b) {
    testvideo::WriteBytes(dir / name, b);
    return dir / name;
  };

  struct Case {
    const char* name;
    std::function<fs::path()> make;
    // Tells the two kinds of failure apart: false means that Open itself refuses the file, true
    // that the error comes later from Next.
    bool opens;
    ClipError error;
    // An upper bound, since a damaged clip may stop earlier than its last whole frame.
    int maxFrames;
  };
  // Nobody writes to the pipe, so an ordinary blocking open for reading would hang there; it has
  // to be refused without waiting. The clip cut in its last frame still opens and may deliver at
  // most 11 of its 12 frames.
  const Case cases[] = {
      {"missing", [&] { return dir / "none.avi"; }, false, ClipError::kNotFound, 0},
      {"folder", [&] { fs::create_directory(dir / "sub.avi"); return dir / "sub.avi"; }, false, ClipError::kUnreadable, 0},
      {"pipe", [&] { ::mkfifo((dir / "fifo.avi").c_str(), 0600); return dir / "fifo.avi"; }, false,
       ClipError::kUnreadable, 0},
      {"empty", [&] { return write("empty.avi", {}); }, false, ClipError::kWrongFormat, 0},
      {"text", [&] { return write("text.avi", {'h', 'e', 'l', 'l', 'o', '\n'}); }, false, ClipError::kWrongFormat, 0},
      {"a sound", [&] { return fs::path(TESSALT_DATA_DIR) / "sounds" / "500.wav"; }, false, ClipError::kWrongFormat, 0},
      {"header only", [&] { return testvideo::Truncated(good, dir / "head.avi", 200); }, false, ClipError::kTruncated, 0},
      {"unknown codec",
       [&] {
         // Works on a copy, because the later cases still use the size of bytes. The codec's name
         // is replaced in both spellings wherever it occurs, leaving a well-formed file that no
         // decoder claims.
         auto b = bytes;
         for (size_t i = 0; i + 4 <= b.size(); ++i)
           if (std::memcmp(&b[i], "ZMBV", 4) == 0 || std::memcmp(&b[i], "zmbv", 4) == 0) std::memcpy(&b[i], "QQQQ", 4);
         return write("codec.avi", b);
       },
       false, ClipError::kUnsupported, 0},
      {"cut in the last frame", [&] { return testvideo::CutInLastFrame(good, dir / "cut1.avi"); }, true,
       ClipError::kTruncated, 11},
      {"cut in half", [&] { return testvideo::Truncated(good, dir / "cut2.avi", bytes.size() / 2); }, false,
       ClipError::kTruncated, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad file is made here, when its case runs, not when the table is built.
    const fs::path file = c.make();
    const ReadResult r = ReadAll(file);
    EXPECT_EQ(r.opened, c.opens);
    EXPECT_EQ(r.error, c.error) << r.text;
    EXPECT_LE(r.frames, c.maxFrames);
    EXPECT_NE(r.text.find(file.string()), std::string::npos) << r.text;
  }
}

TEST(VideoClip, FramesTooLargeAreRefusedAtOpening) {
  TempDir dir;
  // Just 16 pixels over the limit and two rows high, so the side is what is refused while the file
  // stays small.
  const int w = plat::video::kMaxFrameSide + 16;
  std::vector<std::vector<uint8_t>> frames{std::vector<uint8_t>(static_cast<size_t>(w) * 2, 7)};
  assetgen::AviSpec spec;
  spec.width = w;
  spec.height = 2;
  std::string error;
  // The writer has to accept this size, or the refusal below would prove nothing about reading.
  ASSERT_TRUE(assetgen::WriteIndexedAvi(dir / "wide.avi", spec, testvideo::TestPalette(), frames, &error)) << error;
  const ReadResult r = ReadAll(dir / "wide.avi");
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(r.error, ClipError::kTooLarge);
  // The message gives the size found, so a user can see why the clip was refused.
  EXPECT_NE(r.text.find(std::to_string(w) + "x2"), std::string::npos) << r.text;
}

}  // namespace
