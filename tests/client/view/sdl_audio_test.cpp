// The real sound device, on SDL's disk driver (the samples go to a file of
// the test's own) or its dummy driver.
#include "platform/audio/sdl_audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "client/view/game_audio.h"
#include "client/view/media_tables.h"
#include "platform/event_loop.h"
#include "platform/profile.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = TESSALT_DATA_DIR;

// Sets an environment variable for the test's lifetime.
struct ScopedEnv {
  // Copies the old value into a string before setenv runs, because the pointer from getenv may no
  // longer hold it afterwards. The name is kept as a bare pointer and must outlive the object; the
  // callers here pass literals.
  ScopedEnv(const char* name, const std::string& value) : name(name) {
    if (const char* old = std::getenv(name)) had = true, before = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had)
      ::setenv(name, before.c_str(), 1);
    else
      ::unsetenv(name);
  }
  const char* name;
  // Tells a variable that was unset from one set to an empty string, which the destructor has to
  // restore differently.
  bool had = false;
  std::string before;
};

// The loudest 16-bit sample the disk driver has written so far.
int Loudest(const fs::path& raw) {
  // A file that cannot be opened gives no bytes and so a result of 0, the same as pure silence.
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int loudest = 0;
  // Leaves out an odd last byte, which can occur when the file is read while the driver is still
  // writing it.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    // Joins two little-endian bytes: 0x00 0x80 becomes 0x8000, which the cast turns into -32768.
    // As v is an int, abs can return 32768, which 16 signed bits could not hold.
    const int v = static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8);
    loudest = std::max(loudest, std::abs(v));
  }
  return loudest;
}

// Member order matters: dir is built first because file needs its path, and it is destroyed last,
// after both variables are restored. Create this before opening the audio output, so that the
// variables are in place by then.
struct DiskDevice {
  DiskDevice() : driver("SDL_AUDIODRIVER", "disk"), file("SDL_DISKAUDIOFILE", (dir.path / "out.raw").string()) {}
  // Pumps the loop until the written samples pass the level, at most 15 s.
  bool WaitForSound(plat::EventLoop& loop, int level) {
    // The callback does no work; the repeating timer gives the loop an event every 20 ms, so the
    // file can be looked at again even when nothing else happens.
    const auto tick = loop.AddTimer(20, true, [] {});
    const bool heard = loop.RunUntil([&] { return Loudest(dir.path / "out.raw") > level; }, 15000);
    loop.CancelTimer(tick);
    return heard;
  }
  TempFolder dir;
  ScopedEnv driver, file;
};

TEST(SdlAudio, APlayedSoundGivesSamplesOnTheDiskDriver) {
  DiskDevice disk;
  plat::EventLoop loop;
  std::string error;
  // An empty font path will do here, since this test plays a sound and no song.
  auto out = plat::OpenSdlAudio(loop, {}, &error);
  ASSERT_TRUE(out) << error;
  const MediaTables tables(kData);
  GameAudio audio(tables);
  audio.SetOutput(std::move(out));
  // Music is set to 0 and silence is checked before PlaySound, so that the samples found later can
  // be put down to the sound.
  audio.SetMusic(0);
  EXPECT_EQ(Loudest(disk.dir.path / "out.raw"), 0);
  audio.PlaySound(205);
  EXPECT_TRUE(disk.WaitForSound(loop, 3000)) << Loudest(disk.dir.path / "out.raw");
}

TEST(SdlAudio, APlayedSongGivesSamplesOnTheDiskDriver) {
  DiskDevice disk;
  plat::EventLoop loop;
  const fs::path font = plat::FindSoundFont("");
  ASSERT_FALSE(font.empty()) << "no General MIDI sound font installed";
  std::string error;
  auto out = plat::OpenSdlAudio(loop, font, &error);
  ASSERT_TRUE(out) << error;
  const MediaTables tables(kData);
  GameAudio audio(tables);
  audio.SetOutput(std::move(out));
  audio.PlaySong(0);
  // Checked again after the wait, so that a song that starts but loses its device before it is
  // heard also fails.
  ASSERT_NE(audio.MusicDevice(), GameAudio::kNoDevice);
  EXPECT_EQ(audio.MusicSwitch(), 1);
  EXPECT_TRUE(disk.WaitForSound(loop, 1000)) << Loudest(disk.dir.path / "out.raw");
  EXPECT_NE(audio.MusicDevice(), GameAudio::kNoDevice);
}

// One short note: format 0, 96 ticks a beat, a quarter of a second.
std::vector<uint8_t> ShortSong() {
  const std::vector<uint8_t> track = {0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x30,
                                      0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
  // The track length is a four-byte big-endian field of which only the last byte is filled, so the
  // track must stay below 256 bytes; it has 15.
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                            static_cast<uint8_t>(track.size())};
  f.insert(f.end(), track.begin(), track.end());
  return f;
}

TEST(SdlAudio, TheEndOfASongIsReportedOnTheLoopThread) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  TempFolder dir;
  const fs::path song = dir.Write("short.mid", ShortSong());
  plat::EventLoop loop;
  std::string error;
  auto out = plat::OpenSdlAudio(loop, plat::FindSoundFont(""), &error);
  ASSERT_TRUE(out) << error;
  // One device per process.
  std::string second;
  EXPECT_FALSE(plat::OpenSdlAudio(loop, {}, &second));
  EXPECT_FALSE(second.empty());

  struct Notice {
    uint32_t flags;
    uint16_t device;
    std::thread::id thread;
  };
  std::vector<Notice> notices;
  // Appends without a lock, which works only if the callback runs on the thread that reads the
  // list; the stored thread id lets the test check just that.
  out->SetSongNotify([&](uint32_t flags, uint16_t device) {
    notices.push_back({flags, device, std::this_thread::get_id()});
  });
  // Starts as the no-device value, so that the check after OpenSong proves a real number was
  // stored.
  uint16_t device = plat::kNoSongDevice;
  ASSERT_TRUE(out->OpenSong(song.string(), &device, &error)) << error;
  ASSERT_NE(device, plat::kNoSongDevice);
  ASSERT_TRUE(out->PlaySong(device, &error)) << error;
  ASSERT_TRUE(loop.RunUntil([&] { return !notices.empty(); }, 15000));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].flags, plat::kSongFinished);
  EXPECT_EQ(notices[0].device, device);
  EXPECT_EQ(notices[0].thread, std::this_thread::get_id());

  // Closing a song that still plays reports it aborted; a closed song, or
  // another device, reports nothing.
  notices.clear();
  const fs::path longSong = kData / "sounds" / "harbour.mid";
  ASSERT_TRUE(out->OpenSong(longSong.string(), &device, &error)) << error;
  ASSERT_TRUE(out->PlaySong(device, &error)) << error;
  // Three closes but one notice: device + 1 is not the open song, and the last call finds the song
  // already closed. The exact count below would show an extra notice.
  out->CloseSong(static_cast<uint16_t>(device + 1));
  out->CloseSong(device);
  out->CloseSong(device);
  ASSERT_TRUE(loop.RunUntil([&] { return !notices.empty(); }, 5000));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].flags, plat::kSongAborted);
  EXPECT_EQ(notices[0].device, device);
  EXPECT_FALSE(out->PlaySong(device, &error));

  // Neither a missing file nor one that is not a song opens.
  EXPECT_FALSE(out->OpenSong((dir.path / "none.mid").string(), &device, &error));
  const fs::path wave = kData / "sounds" / "500.wav";
  EXPECT_FALSE(out->PlayWave((dir.path / "none.wav").string()));
  EXPECT_TRUE(out->PlayWave(wave.string()));
}

TEST(SdlAudio, TheSoundFontComesFromTheSettingOrThePackage) {
  TempFolder dir;
  // Four bytes are no usable sound font, but this test only asks which path is chosen and never
  // loads it.
  const fs::path mine = dir.Write("my font.sf2", {'R', 'I', 'F', 'F'});
  const fs::path packaged = plat::FindSoundFont("");
  ASSERT_FALSE(packaged.empty());
  EXPECT_TRUE(fs::is_regular_file(packaged));
  EXPECT_EQ(plat::FindSoundFont(mine.string()), mine);
  EXPECT_EQ(plat::FindSoundFont((dir.path / "missing.sf2").string()), packaged);
  // The mixer splits its list at ';': such a name is not used.
  const fs::path split = dir.Write("a;b.sf2", {'R', 'I', 'F', 'F'});
  EXPECT_EQ(plat::FindSoundFont(split.string()), packaged);
  plat::Profile profile(dir.path / "profile.ini");
  // Nothing has been written to the profile yet, so this gives the same fallback as an empty
  // setting.
  EXPECT_EQ(plat::FindSoundFont(profile), packaged);
  ASSERT_TRUE(profile.WriteString("Paths", "Sound Font", mine.string()));
  EXPECT_EQ(plat::FindSoundFont(profile), mine);
}

TEST(SdlAudio, HeadlessTheOutputIsSilent) {
  ScopedEnv headless("TESSALT_HEADLESS", "1");
  TempFolder dir;
  plat::Profile profile(dir.path / "profile.ini");
  plat::EventLoop loop;
  std::string why;
  auto out = plat::OpenAudioOutput(loop, profile, &why);
  ASSERT_TRUE(out);
  // The cast checks the class itself, since a non-null output alone could also be a real device.
  EXPECT_NE(dynamic_cast<plat::SilentAudioOutput*>(out.get()), nullptr);
}

}  // namespace
