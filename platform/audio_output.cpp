/*
 * A sound output that only records requests and keeps the state of one open song. Opening a song
 * assigns a device number, playing marks it as playing, and closing or finishing it posts a notice
 * to the event loop. The mutex guards the lists and song state; the notify function and the alive
 * flag sit in a shared block that posted notices keep alive.
 */
#include "platform/audio_output.h"

#include <cstring>
#include <fstream>

#include "platform/event_loop.h"

namespace plat {

// For example 0 gives 1 and 5 gives 6, while both 65534 and 65535 give 1, so neither 0 nor
// kNoSongDevice is handed out.
uint16_t NextSongDevice(uint16_t last) { return last >= kNoSongDevice - 1 ? 1 : static_cast<uint16_t>(last + 1); }

// What a posted notice needs: it runs later on the loop's thread and must
// find out whether the output is still there.
struct SilentAudioOutput::Shared {
  SongNotify notify;
  bool alive = true;
};

SilentAudioOutput::SilentAudioOutput(EventLoop& loop) : m_loop(loop), m_shared(std::make_shared<Shared>()) {}

// Notices still queued in the loop hold the block, see the flag cleared and do nothing.
SilentAudioOutput::~SilentAudioOutput() { m_shared->alive = false; }

namespace {
bool Readable(const std::string& path, const char* magic) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char head[4] = {};
  if (!magic) return true;
  // A file shorter than four bytes fails the read and counts as unreadable.
  return in.read(head, 4) && std::memcmp(head, magic, 4) == 0;
}
}  // namespace

bool SilentAudioOutput::PlayWave(const std::string& path) {
  if (!Readable(path, "RIFF")) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waves.push_back(path);
  return true;
}

bool SilentAudioOutput::OpenSong(const std::string& path, uint16_t* device, std::string* error) {
  if (!Readable(path, "MThd")) {
    if (error) *error = "not a MIDI file: " + path;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_songs.push_back(path);
  m_device = m_lastDevice = NextSongDevice(m_lastDevice);
  m_playing = false;
  *device = m_device;
  return true;
}

bool SilentAudioOutput::PlaySong(uint16_t device, std::string* error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // With no song open m_device equals kNoSongDevice, so the second test stops that number from
  // matching.
  if (device != m_device || device == kNoSongDevice) {
    if (error) *error = "no such song device";
    return false;
  }
  m_playing = true;
  return true;
}

void SilentAudioOutput::CloseSong(uint16_t device) {
  bool aborted = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (device != m_device || device == kNoSongDevice) return;
    // Read before the reset below, since only a song still playing earns an aborted notice.
    aborted = m_playing;
    m_device = kNoSongDevice;
    m_playing = false;
  }
  if (aborted) {
    std::shared_ptr<Shared> shared = m_shared;
    m_loop.Post([shared, device] {
      if (shared->alive && shared->notify) shared->notify(kSongAborted, device);
    });
  }
}

void SilentAudioOutput::SetSongNotify(SongNotify notify) { m_shared->notify = std::move(notify); }

std::vector<std::string> SilentAudioOutput::PlayedWaves() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waves;
}

std::vector<std::string> SilentAudioOutput::OpenedSongs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_songs;
}

uint16_t SilentAudioOutput::OpenDevice() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_device;
}

bool SilentAudioOutput::SongPlaying() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_playing;
}

void SilentAudioOutput::FinishSong(uint32_t notice) {
  uint16_t device;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A second call, or one after CloseSong, posts nothing, so a song's end is reported once.
    if (!m_playing) return;
    m_playing = false;  // the device stays open until closed, as a sequencer's does
    device = m_device;
  }
  std::shared_ptr<Shared> shared = m_shared;
  m_loop.Post([shared, device, notice] {
    if (shared->alive && shared->notify) shared->notify(notice, device);
  });
}

}  // namespace plat
