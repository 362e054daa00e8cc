// What the application and the main window ask of the game's sound and
// music: the two switches that the profile keeps, turning music on and off,
// and the end of a song. The player of the game object stands behind it; the
// plain form below only keeps the switches.
#pragma once
#include <cstdint>

class ClientAudio {
 public:
  virtual ~ClientAudio() = default;
  virtual uint8_t SoundSwitch() const { return m_sound; }
  virtual void SetSoundSwitch(uint8_t on) { m_sound = on ? 1 : 0; }
  virtual int32_t MusicSwitch() const { return m_music; }
  // On: starts a random song; off: stops the open one.
  virtual void SetMusic(int32_t on) { m_music = on ? 1 : 0; }
  virtual void PlaySound(int32_t /*id*/) {}

 protected:
  uint8_t m_sound = 1;
  int32_t m_music = 1;
};
