#include "client/windows/intro_dialog.h"

namespace video = plat::video;

CIntroDlg::CIntroDlg(IntroWindow& window, video::VideoDevices& devices, std::filesystem::path file)
    : m_window(window), m_devices(devices), m_file(std::move(file)) {}

CIntroDlg::~CIntroDlg() {
  if (m_player) m_player->Close();
}

int CIntroDlg::OnInitDialog() {
  m_window.PlaceCentred(kWidth, kHeight);
  m_player = std::make_unique<CAviPlayer>(m_devices);
  if (!m_player->Play(this, m_file.string(), 0)) {
    m_failure = m_player->ErrorText();
    EndVideo();
  }
  return 1;
}

void CIntroDlg::EndVideo() {
  if (m_player) {
    m_player->Close();
    m_player.reset();
  }
  if (!m_ended) {
    m_ended = true;
    m_window.End(kResult);
  }
}

int CIntroDlg::OnMciNotify(uint32_t code, uint32_t device) {
  if (!m_player) return 0;
  m_player->OnNotify(code, device);
  // A play that was superseded, aborted or failed leaves the player closed
  // as well: the intro ends then too, or it would sit on a still picture.
  if (code == video::kNotifySuccessful || !m_player->Playing()) {
    if (m_player->Error() && m_failure.empty()) m_failure = m_player->ErrorText();
    EndVideo();
  }
  return 0;
}

void CIntroDlg::OnLButtonDown() {
  if (m_player) EndVideo();
}

void CIntroDlg::OnCancel() {
  if (m_player) EndVideo();
}

void CIntroDlg::ShowVideoFrame(const video::Frame& frame) { m_window.ShowFrame(frame); }

void CIntroDlg::OnVideoNotify(uint32_t flags, uint32_t device) { OnMciNotify(flags, device); }
