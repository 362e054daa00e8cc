// Sound effects and music of the game object: effects by sound id (200..230,
// files "500.wav".."530.wav"), background songs by index, the sound and music
// switches and the open song's device. The game object holds one; the main
// window and the menu commands call it.
//
// Threads: PlaySound may be called from any thread (the switch is read
// without a lock and the output serialises the playing). Everything else is
// for the UI thread only; a song's end comes back there through the event
// loop of the output, never from the audio thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio_output.h"

class MediaTables;
namespace plat {
class Profile;
}

class GameAudio {
 public:
  static constexpr uint16_t kNoDevice = plat::kNoSongDevice;

  // The tables must outlive this object. Sound and music start on (1), no
  // song open, and no output: nothing plays until SetOutput.
  explicit GameAudio(const MediaTables& tables);
  ~GameAudio();
  GameAudio(const GameAudio&) = delete;
  GameAudio& operator=(const GameAudio&) = delete;

  // Start-up, before any other thread plays sounds. Closes an open song of
  // the old output first. Null: nothing plays.
  void SetOutput(std::unique_ptr<plat::IAudioOutput> output);
  plat::IAudioOutput* Output() const { return m_output.get(); }

  // Plays the effect of a sound id (the second argument is not used).
  // Nothing when the sound switch is 0, the id is not in the table, or the
  // file cannot be played; a new effect cuts off the one still playing.
  void PlaySound(int32_t id, int32_t unused = 0);

  // Plays the song of an index (0..count-1; larger: the last; -1: a random
  // one), closing the open one first. A song that cannot be opened or started
  // turns music off.
  void PlaySong(int32_t index);
  // Closes the song if that device is the open one.
  void StopSong(uint16_t device);
  // Music on (a random song) or off (the open song closed).
  void SetMusic(int32_t on);
  // A song notice of a device (plat::SongNotice): a finished or failed song
  // is closed and, with music on, a random next one starts. Always 0.
  int OnMciNotify(uint32_t flags, uint16_t device);

  uint8_t SoundSwitch() const { return m_sound.load(std::memory_order_relaxed); }
  void SetSoundSwitch(uint8_t on) { m_sound.store(on, std::memory_order_relaxed); }
  int32_t MusicSwitch() const { return m_music; }
  uint16_t MusicDevice() const { return m_device; }

  // Start-up: "Options"/"Sound" (default 1, its low byte) becomes the sound
  // switch and "Options"/"Music" (default 1) goes to SetMusic.
  void LoadSwitches(plat::Profile& profile);
  // Exit: the switches back to "Options"/"Music" and "Options"/"Sound".
  void SaveSwitches(plat::Profile& profile) const;

 private:
  void CloseOpenSong();
  void FailSong(const char* what, const std::string& error);

  const MediaTables& m_tables;
  std::unique_ptr<plat::IAudioOutput> m_output;
  std::atomic<uint8_t> m_sound{1};
  int32_t m_music = 1;
  uint16_t m_device = kNoDevice;
};
