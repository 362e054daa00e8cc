#include "client/view/game_audio.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "client/view/media_tables.h"
#include "platform/crt_rand.h"
#include "platform/event_loop.h"
#include "platform/profile.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = TESSALT_DATA_DIR;

struct Rig {
  explicit Rig(const fs::path& data = kData) : tables(data), audio(tables) {
    auto out = std::make_unique<plat::SilentAudioOutput>(loop);
    output = out.get();
    audio.SetOutput(std::move(out));
  }
  // Runs what the output posted.
  void Pump() {
    while (loop.PumpOnce(0)) {
    }
  }
  plat::EventLoop loop;
  MediaTables tables;
  GameAudio audio;
  plat::SilentAudioOutput* output;
};

// The generator state whose next draw is r (the draw keeps bits 16-30).
uint32_t SeedBefore(int32_t r) {
  uint32_t inv = 214013u;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inv *= 2u - 214013u * inv;
  return ((static_cast<uint32_t>(r) << 16) - 2531011u) * inv;
}

TEST(GameAudio, SoundIdsPlayTheirFilesWhileTheSwitchIsOn) {
  Rig r;
  r.audio.SetMusic(0);
  for (int32_t id : {199, 200, 215, 230, 231, -1}) r.audio.PlaySound(id, 0);
  const std::vector<std::string> want = {*r.tables.SoundPath(200), *r.tables.SoundPath(215), *r.tables.SoundPath(230)};
  EXPECT_EQ(r.output->PlayedWaves(), want);
  EXPECT_EQ(fs::path(want[0]).filename(), "500.wav");

  r.audio.SetSoundSwitch(0);
  for (int32_t id = 199; id <= 231; ++id) r.audio.PlaySound(id);
  EXPECT_EQ(r.output->PlayedWaves().size(), 3u);
  r.audio.SetSoundSwitch(1);
  r.audio.PlaySound(205);
  EXPECT_EQ(r.output->PlayedWaves().size(), 4u);
}

TEST(GameAudio, SoundsPlayFromAnyThread) {
  Rig r;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&r, i] {
      for (int k = 0; k < 50; ++k) r.audio.PlaySound(200 + (i * 7 + k) % 31);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(r.output->PlayedWaves().size(), 200u);
}

TEST(GameAudio, AMissingWaveFileIsNoSoundAndNoMessage) {
  TempFolder dir;
  Rig r(dir.path);
  r.audio.PlaySound(200);
  EXPECT_TRUE(r.output->PlayedWaves().empty());
}

TEST(GameAudio, SongIndexesAreClampedAndRandomSongsStayInTheTable) {
  Rig r;
  r.audio.SetMusic(0);
  ASSERT_EQ(r.tables.SongCount(), 3);
  struct Case {
    int32_t index;
    int32_t key;  // 0: nothing plays
  };
  const Case cases[] = {{0, 100}, {2, 102}, {3, 102}, {8, 102}, {-2, 0}, {-100, 0}};
  for (const auto& c : cases) {
    const size_t before = r.output->OpenedSongs().size();
    r.audio.PlaySong(c.index);
    const auto opened = r.output->OpenedSongs();
    if (c.key == 0) {
      EXPECT_EQ(opened.size(), before) << c.index;
    } else {
      ASSERT_EQ(opened.size(), before + 1) << c.index;
      EXPECT_EQ(opened.back(), *r.tables.SongPath(c.key)) << c.index;
      EXPECT_EQ(r.audio.MusicDevice(), r.output->OpenDevice());
      EXPECT_TRUE(r.output->SongPlaying());
    }
  }
  // rand() = 32767 gives index 3 = count: the last song. 0 gives the first.
  for (const auto& [draw, key] : {std::pair{32767, 102}, {0, 100}, {16384, 101}}) {
    plat::CrtSrand(SeedBefore(draw));
    r.audio.PlaySong(-1);
    EXPECT_EQ(r.output->OpenedSongs().back(), *r.tables.SongPath(key)) << draw;
  }
  plat::CrtSrand(1);
  for (int i = 0; i < 200; ++i) r.audio.PlaySong(-1);
  const auto opened = r.output->OpenedSongs();
  const std::set<std::string> seen(opened.begin(), opened.end());
  EXPECT_EQ(seen.size(), 3u);
}

TEST(GameAudio, ANewSongClosesTheOpenOne) {
  Rig r;  // music on from the start: a random song opens at once
  r.audio.SetMusic(1);
  const uint16_t first = r.audio.MusicDevice();
  ASSERT_NE(first, GameAudio::kNoDevice);
  r.audio.PlaySong(1);
  EXPECT_NE(r.audio.MusicDevice(), first);
  EXPECT_EQ(r.audio.MusicDevice(), r.output->OpenDevice());
  r.audio.SetMusic(0);
  EXPECT_EQ(r.audio.MusicDevice(), GameAudio::kNoDevice);
  EXPECT_EQ(r.output->OpenDevice(), plat::kNoSongDevice);
  EXPECT_EQ(r.audio.MusicSwitch(), 0);
  r.Pump();  // the aborted notice of the closed song changes nothing
  EXPECT_EQ(r.audio.MusicDevice(), GameAudio::kNoDevice);
}

TEST(GameAudio, AFinishedSongIsFollowedByANextOneOnTheLoopThread) {
  Rig r;
  r.audio.SetMusic(1);
  const uint16_t first = r.audio.MusicDevice();
  ASSERT_NE(first, GameAudio::kNoDevice);
  // The device reports the end from its own thread; the game hears of it
  // only when the loop runs.
  std::thread([&r] { r.output->FinishSong(); }).join();
  EXPECT_EQ(r.audio.MusicDevice(), first);
  r.Pump();
  EXPECT_NE(r.audio.MusicDevice(), first);
  EXPECT_NE(r.audio.MusicDevice(), GameAudio::kNoDevice);
  EXPECT_TRUE(r.output->SongPlaying());
  EXPECT_EQ(r.output->OpenedSongs().size(), 2u);

  // A failed song is handled the same way; with music off nothing follows.
  r.output->FinishSong(plat::kSongFailed);
  r.Pump();
  EXPECT_EQ(r.output->OpenedSongs().size(), 3u);
  r.audio.SetMusic(0);
  r.audio.PlaySong(0);
  r.output->FinishSong();
  r.Pump();
  EXPECT_EQ(r.audio.MusicDevice(), GameAudio::kNoDevice);
  EXPECT_EQ(r.output->OpenedSongs().size(), 4u);
}

TEST(GameAudio, NoticesOfAnotherDevice) {
  Rig r;
  r.audio.SetMusic(0);
  r.audio.PlaySong(0);
  const uint16_t open = r.audio.MusicDevice();
  const uint16_t stale = static_cast<uint16_t>(open + 7);
  // Aborted, superseded and unknown notices only trace.
  for (uint32_t flags : {4u, 2u, 0u, 3u, 16u}) {
    EXPECT_EQ(r.audio.OnMciNotify(flags, open), 0);
    EXPECT_EQ(r.audio.MusicDevice(), open) << flags;
  }
  // Success of another device does not close the open song, and with music
  // off nothing else happens.
  EXPECT_EQ(r.audio.OnMciNotify(plat::kSongFinished, stale), 0);
  EXPECT_EQ(r.audio.MusicDevice(), open);
  EXPECT_EQ(r.output->OpenDevice(), open);
  // With music on the new random song still replaces the open one.
  r.audio.SetMusic(1);
  const uint16_t now = r.audio.MusicDevice();
  const size_t opened = r.output->OpenedSongs().size();
  r.audio.OnMciNotify(plat::kSongFinished, stale);
  EXPECT_NE(r.audio.MusicDevice(), now);
  EXPECT_EQ(r.output->OpenedSongs().size(), opened + 1);
}

TEST(GameAudio, WithoutSongsMusicStaysOnAndPlaysNothing) {
  TempFolder dir;
  Rig r(dir.path);
  r.audio.SetMusic(1);
  EXPECT_EQ(r.audio.MusicSwitch(), 1);
  EXPECT_EQ(r.audio.MusicDevice(), GameAudio::kNoDevice);
  EXPECT_TRUE(r.output->OpenedSongs().empty());
}

TEST(GameAudio, ASongThatCannotBeOpenedTurnsMusicOff) {
  TempFolder dir;
  dir.Write("sounds/broken.mid", {'R', 'I', 'F', 'F', 0, 0});
  Rig r(dir.path);
  ASSERT_EQ(r.tables.SongCount(), 1);
  r.audio.SetMusic(1);
  EXPECT_EQ(r.audio.MusicSwitch(), 0);
  EXPECT_EQ(r.audio.MusicDevice(), GameAudio::kNoDevice);
  // Without an output nothing plays, and nothing fails.
  GameAudio quiet(r.tables);
  quiet.PlaySound(200);
  quiet.SetMusic(1);
  EXPECT_EQ(quiet.MusicSwitch(), 1);
  EXPECT_EQ(quiet.MusicDevice(), GameAudio::kNoDevice);
}

TEST(GameAudio, TheProfileSwitchesSoundAndMusic) {
  TempFolder dir;
  plat::Profile profile(dir.path / "profile.ini");
  struct Case {
    const char* sound;  // null: not in the profile
    const char* music;
    uint8_t soundSwitch;
    int32_t musicSwitch;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1, 1}, {"0", "0", 0, 0}, {"1", "0", 1, 0}, {"0", "1", 0, 1},
      {"257", "0", 1, 0},  // the low byte
      {"256", "0", 0, 0},   {"x", "y", 1, 1},
  };
  for (const auto& c : cases) {
    fs::remove(dir.path / "profile.ini");
    if (c.sound) {
      ASSERT_TRUE(profile.WriteString("Options", "Sound", c.sound));
    }
    if (c.music) {
      ASSERT_TRUE(profile.WriteString("Options", "Music", c.music));
    }
    Rig r;
    r.audio.LoadSwitches(profile);
    EXPECT_EQ(r.audio.SoundSwitch(), c.soundSwitch) << (c.sound ? c.sound : "-");
    EXPECT_EQ(r.audio.MusicSwitch(), c.musicSwitch) << (c.music ? c.music : "-");
    EXPECT_EQ(r.audio.MusicDevice() != GameAudio::kNoDevice, c.musicSwitch != 0);
  }
  // At exit the switches go back, music first.
  Rig r;
  r.audio.SetSoundSwitch(0);
  r.audio.SetMusic(1);
  r.audio.SaveSwitches(profile);
  EXPECT_EQ(profile.GetInt("Options", "Sound", 7), 0);
  EXPECT_EQ(profile.GetInt("Options", "Music", 7), 1);
}

}  // namespace
