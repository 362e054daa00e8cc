// The sound device of a program: short wave effects on one channel, and one
// MIDI song at a time whose end is reported on the UI thread. The desktop
// plays through SDL2_mixer (platform/audio/sdl_audio.h); the silent output
// here plays nothing and records what it was asked to play.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

class EventLoop;

// Song notices, as the sequencer reports them.
enum SongNotice : uint32_t {
  kSongFinished = 1,    // played to its end
  kSongSuperseded = 2,
  kSongAborted = 4,     // closed before its end
  kSongFailed = 8,
};

// Song devices are numbered 1..65534; 65535 is "none".
constexpr uint16_t kNoSongDevice = 65535;

class IAudioOutput {
 public:
  // Runs on the thread of the event loop the output was made with.
  using SongNotify = std::function<void(uint32_t notice, uint16_t device)>;

  virtual ~IAudioOutput() = default;

  // Any thread. Plays the wave file at once on the one effects channel,
  // cutting off the sound still playing there. False when it cannot be read
  // or played (nothing else happens).
  virtual bool PlayWave(const std::string& path) = 0;

  // UI thread. Opens a song and gives its device number; false with *error
  // when the file cannot be opened as a song.
  virtual bool OpenSong(const std::string& path, uint16_t* device, std::string* error) = 0;
  // UI thread. Starts the open song; its end is reported once, through the
  // event loop, as kSongFinished (or kSongFailed). False with *error when it
  // cannot start.
  virtual bool PlaySong(uint16_t device, std::string* error) = 0;
  // UI thread. Closes the song if that device is open; a song that was still
  // playing is reported as kSongAborted.
  virtual void CloseSong(uint16_t device) = 0;

  // UI thread. Where the song notices go; an empty function drops them.
  virtual void SetSongNotify(SongNotify notify) = 0;
};

// Plays nothing. A song "plays" until FinishSong, which reports its end
// through the event loop as the real device does. Wave and song files are
// opened to check that they exist (songs must start with "MThd"), so a
// missing file fails here as it would on a device.
class SilentAudioOutput final : public IAudioOutput {
 public:
  // loop: where the song notices are posted; it must outlive the output.
  explicit SilentAudioOutput(EventLoop& loop);
  ~SilentAudioOutput() override;

  bool PlayWave(const std::string& path) override;
  bool OpenSong(const std::string& path, uint16_t* device, std::string* error) override;
  bool PlaySong(uint16_t device, std::string* error) override;
  void CloseSong(uint16_t device) override;
  void SetSongNotify(SongNotify notify) override;

  // What was asked for, for tests.
  std::vector<std::string> PlayedWaves() const;  // every wave played, in order
  std::vector<std::string> OpenedSongs() const;  // every song opened, in order
  uint16_t OpenDevice() const;                   // kNoSongDevice when none
  bool SongPlaying() const;
  // Ends the playing song as a device would: the notice is posted to the loop.
  void FinishSong(uint32_t notice = kSongFinished);

 private:
  struct Shared;
  EventLoop& m_loop;
  std::shared_ptr<Shared> m_shared;
  mutable std::mutex m_mutex;  // the waves list (PlayWave runs on any thread)
  std::vector<std::string> m_waves;
  std::vector<std::string> m_songs;
  uint16_t m_device = kNoSongDevice;
  uint16_t m_lastDevice = 0;
  bool m_playing = false;
};

// The next song device number after last (1..65534, wrapping).
uint16_t NextSongDevice(uint16_t last);

}  // namespace plat
