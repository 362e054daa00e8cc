/*
 * Passes each complete message from the link to the controller, or releases it when there is none,
 * and picks the server's TCP port from the environment or the default.
 */
#include "client/core/client_mgr.h"

#include <cerrno>
#include <cstdlib>

#include "client/core/game_controller.h"
#include "net/rle_conn_buf.h"

uint32_t ClientConnectionSink::OnEvent(uint32_t, uint32_t code, uint32_t, RLEConnBuf* msg) {
  if (code != NET_EVENT_MESSAGE || msg == nullptr) return 0;
  if (m_pController != nullptr) {
    m_pController->EnqueueReceived(msg);
  } else {
    msg->Release();
  }
  return 0;
}

ClientMgr::~ClientMgr() = default;

void ClientMgr::DeleteSink() {
  delete m_pSink;
  m_pSink = nullptr;
}

uint16_t ClientServerPort() {
  const char* text = std::getenv("TESSALT_SERVER_PORT");
  // strtol would also accept leading blanks or a sign, so the first character must be a digit:
  // "+80" gives the default port.
  if (text == nullptr || *text < '0' || *text > '9') return NET_TCP_PORT;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1 || v > 65535) return NET_TCP_PORT;
  return uint16_t(v);
}
