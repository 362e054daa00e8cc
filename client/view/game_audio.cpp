/*
 * Plays sound effects and a chain of background songs through a replaceable output. At most one
 * song is tracked as open, by its device in m_device. When the output reports the end of a song,
 * OnMciNotify closes it and, with music on, starts a random next one. A song that cannot be opened
 * or started goes through FailSong, which switches music off and so ends the chain.
 */
#include "client/view/game_audio.h"

#include "client/view/media_tables.h"
#include "platform/crt_rand.h"
#include "platform/profile.h"
#include "platform/trace.h"

GameAudio::GameAudio(const MediaTables& tables) : m_tables(tables) {}

// Also removes the callback, which holds a pointer to this object.
GameAudio::~GameAudio() { SetOutput(nullptr); }

void GameAudio::SetOutput(std::unique_ptr<plat::IAudioOutput> output) {
  if (m_output) {
    CloseOpenSong();
    m_output->SetSongNotify({});
  }
  m_output = std::move(output);
  if (m_output)
    m_output->SetSongNotify([this](uint32_t notice, uint16_t device) { OnMciNotify(notice, device); });
}

void GameAudio::PlaySound(int32_t id, int32_t) {
  if (SoundSwitch() == 0 || !m_output) return;
  const std::string* path = m_tables.SoundPath(id);
  if (!path) return;
  m_output->PlayWave(*path);  // a file that cannot be played is no sound, and no message
}

void GameAudio::CloseOpenSong() {
  if (m_device != kNoDevice && m_output) m_output->CloseSong(m_device);
  m_device = kNoDevice;
}

void GameAudio::FailSong(const char* what, const std::string& error) {
  TRACE("%s%s ", what, error.c_str());
  CloseOpenSong();
  SetMusic(0);
}

void GameAudio::PlaySong(int32_t index) {
  const int32_t count = m_tables.SongCount();
  // rand() * count / 32767 reaches count itself for rand() = 32767; the
  // clamp below takes it back to the last song.
  if (index == -1) index = static_cast<int32_t>(int64_t{plat::CrtRand()} * count / 32767);
  if (index >= count) index = count - 1;
  const std::string* path = m_tables.SongPath(MediaTables::kFirstSongKey + index);
  // Checked before the close, so an index without a path leaves the current song playing.
  if (!path) return;
  TRACE("Playing song %s (%d) ", path->c_str(), index);
  CloseOpenSong();
  if (!m_output) return;
  std::string error;
  uint16_t device = kNoDevice;
  if (!m_output->OpenSong(*path, &device, &error) || device == kNoDevice) {
    FailSong("MIDI open error ", error);
    return;
  }
  // Stored before playing starts, so that FailSong can close this device.
  m_device = device;
  if (!m_output->PlaySong(m_device, &error)) FailSong("MIDI play error ", error);
}

void GameAudio::StopSong(uint16_t device) {
  TRACE("Stopping song (device = %d, m_device = %d) ", device, m_device);
  // A late notice from an earlier device does not close the current song.
  if (device == m_device) CloseOpenSong();
}

void GameAudio::SetMusic(int32_t on) {
  // Set before PlaySong, because a failure in there sets it back to 0.
  m_music = on;
  if (on)
    PlaySong(-1);
  else
    StopSong(m_device);
  TRACE(m_music ? "Music On " : "Music Off ");
}

int GameAudio::OnMciNotify(uint32_t flags, uint16_t device) {
  switch (flags) {
    case plat::kSongFinished:
    case plat::kSongFailed:
      TRACE("MIDI system received notifification - %s %ld ", flags == plat::kSongFinished ? "successful" : "failure",
            static_cast<long>(device));
      StopSong(device);
      if (m_music) PlaySong(-1);
      break;
    case plat::kSongSuperseded:
      TRACE("MIDI system received notifification - superseded %ld ", static_cast<long>(device));
      break;
    case plat::kSongAborted:
      TRACE("MIDI system received notifification - aborted %ld ", static_cast<long>(device));
      break;
    default:
      break;
  }
  return 0;
}

void GameAudio::LoadSwitches(plat::Profile& profile) {
  // Only the low byte counts: 256 reads as off.
  SetSoundSwitch(static_cast<uint8_t>(profile.GetInt("Options", "Sound", 1) & 0xFF));
  // With music on this starts a song at once, so the output must already be set for it to be
  // heard.
  SetMusic(profile.GetInt("Options", "Music", 1));
}

void GameAudio::SaveSwitches(plat::Profile& profile) const {
  profile.WriteInt("Options", "Music", m_music);
  profile.WriteInt("Options", "Sound", SoundSwitch());
}
