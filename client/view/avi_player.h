// Plays one AVI clip in a window through the video device: the clip's frames
// go to that window, and so do the device's notices, which the window hands
// back through OnNotify. The player shows no message of its own; it keeps a
// flag that says whether anything went wrong, and the reason's text.
#pragma once
#include <cstdint>
#include <string>

#include "platform/video/video_device.h"

class CAviPlayer {
 public:
  explicit CAviPlayer(plat::video::VideoDevices& devices);
  // Closes a clip its owner left open: the device would go on showing frames
  // in a window that may be gone.
  ~CAviPlayer();
  CAviPlayer(const CAviPlayer&) = delete;
  CAviPlayer& operator=(const CAviPlayer&) = delete;

  // 1 when the clip plays, 0 on failure (the error flag is then set).
  int Play(plat::video::VideoWindow* window, const std::string& file, int loop);
  // The window's handler for the device's notices passes them on here.
  int OnNotify(uint32_t flags, uint32_t device);
  void Close();

  uint32_t Device() const { return m_device; }
  plat::video::VideoWindow* Window() const { return m_window; }
  const std::string& File() const { return m_file; }
  int Loop() const { return m_loop; }
  int Playing() const { return m_playing; }
  int Error() const { return m_error; }
  // Why the last failure happened; the text is shown nowhere by the player.
  const std::string& ErrorText() const { return m_errorText; }

 private:
  void SetError(uint32_t code);

  plat::video::VideoDevices& m_devices;
  uint32_t m_device = 0;
  plat::video::VideoWindow* m_window = nullptr;
  std::string m_file;
  int m_loop = 0;
  int m_playing = 0;
  int m_error = 0;  // never cleared
  std::string m_errorText;
};
