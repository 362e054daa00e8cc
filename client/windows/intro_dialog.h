// The intro: plays "intro.avi" once in a borderless 640 x 400 window centred
// on the screen, and ends when the clip has played, on a click, on Escape, or
// at once when the clip cannot be played. This is the dialog's logic; the
// toolkit side (IntroWindow) places the window, paints the frames and calls
// the handlers below.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "client/view/avi_player.h"
#include "platform/video/video_device.h"

// What the intro asks of its window.
class IntroWindow {
 public:
  virtual ~IntroWindow() = default;
  // Gives the window this size and centres it on the screen.
  virtual void PlaceCentred(int width, int height) = 0;
  // The clip's current picture, drawn at the window's top left.
  virtual void ShowFrame(const plat::video::Frame& frame) = 0;
  // Ends the window's modal loop with this result.
  virtual void End(int result) = 0;
};

class CIntroDlg : private plat::video::VideoWindow {
 public:
  static constexpr int kTemplateId = 416;
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 400;
  static constexpr int kResult = 1;

  // file: relative names are taken from the current folder.
  CIntroDlg(IntroWindow& window, plat::video::VideoDevices& devices, std::filesystem::path file = "intro.avi");
  ~CIntroDlg() override;

  int OnInitDialog();  // returns 1
  int OnMciNotify(uint32_t code, uint32_t device);
  void OnLButtonDown();
  void OnCancel();  // Escape
  void EndVideo();

  bool HasPlayer() const { return m_player != nullptr; }
  bool Ended() const { return m_ended; }
  // Why the clip did not play to its end; empty when it did (or was cut short
  // by the user).
  const std::string& Failure() const { return m_failure; }

 private:
  void ShowVideoFrame(const plat::video::Frame& frame) override;
  void OnVideoNotify(uint32_t flags, uint32_t device) override;

  IntroWindow& m_window;
  plat::video::VideoDevices& m_devices;
  std::filesystem::path m_file;
  std::unique_ptr<CAviPlayer> m_player;  // while the clip plays
  bool m_ended = false;
  std::string m_failure;
};
