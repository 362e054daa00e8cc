/*
 * Drives one clip through open, play and close on the video device, with m_device as the state: 0
 * means nothing is open. Play begins by closing the previous clip, and OnNotify either restarts a
 * looping clip through Play or closes it.
 */
#include "client/view/avi_player.h"

namespace video = plat::video;

CAviPlayer::CAviPlayer(video::VideoDevices& devices) : m_devices(devices) {}

CAviPlayer::~CAviPlayer() { Close(); }

void CAviPlayer::SetError(uint32_t code) {
  m_errorText = m_devices.ErrorText(code);
  m_error = 1;
}

int CAviPlayer::Play(video::VideoWindow* window, const std::string& file, int loop) {
  m_window = window;
  Close();
  m_file = file;
  m_loop = loop;
  uint32_t id = 0;
  uint32_t code = m_devices.Open(m_file, m_window, &id);
  if (code != video::kVideoOk) {
    SetError(code);
    return 0;
  }
  m_device = id;
  // An open that reports success but hands out id 0 counts as a failure, because 0 means no device
  // here.
  if (m_device == 0) {
    m_error = 1;
    return 0;
  }
  code = m_devices.Play(m_device, m_window);
  if (code != video::kVideoOk) {
    SetError(code);
    return 0;
  }
  m_playing = 1;
  return 1;
}

void CAviPlayer::Close() {
  if (m_device != 0) {
    const uint32_t code = m_devices.Close(m_device);
    if (code != video::kVideoOk) SetError(code);
  }
  // The device is forgotten even when closing it failed; only the error flag and text remain.
  m_playing = 0;
  m_device = 0;
}

int CAviPlayer::OnNotify(uint32_t flags, uint32_t /*device*/) {
  switch (flags) {
    case video::kNotifySuccessful:
      if (m_loop)
        Play(m_window, m_file, 1);
      else
        Close();
      break;
    case video::kNotifySuperseded:
    case video::kNotifyAborted:
      Close();
      break;
    case video::kNotifyFailure:
      // The text has to be fetched before Close, which zeroes m_device.
      if (m_device != 0) m_errorText = m_devices.FailureText(m_device);
      Close();
      m_error = 1;
      break;
    default:
      break;
  }
  return 0;
}
