// A scripted protocol peer: a client of the game over real TCP on loopback,
// or a joiner of the game's peer session (one framed message per datagram,
// to and from the server's player 1), that speaks raw messages, acknowledges
// what a client acknowledges and keeps a transcript of everything it received.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/peer/peer_session.h"

namespace hosttest {

struct Msg {
  uint32_t type = 0;
  uint32_t id = 0;
  std::vector<uint8_t> body;
};

class ScriptPeer {
 public:
  ~ScriptPeer();
  // From 127.0.0.1, or from another loopback address (host order) when given.
  bool Connect(uint16_t port, uint32_t from = 0);
  // Finds the session of that name at 127.0.0.1:port and joins it with a
  // player of its own.
  bool JoinSession(uint16_t port, const std::string& sessionName);
  void Close();
  bool Send(uint32_t type, const std::vector<uint8_t>& body, uint32_t id = 0xFFFFFFFFu);
  // The next message, acknowledged as a client would; false on time-out or a closed link.
  bool Receive(Msg* out, int timeoutMs = 20000);
  // Receives until a message of this type; false when the link ends first.
  bool WaitFor(uint32_t type, Msg* out = nullptr, int timeoutMs = 20000);
  // Sends the login and waits for the reply (true) or a Logout notice (false).
  bool Login(const std::string& name, Msg* reply = nullptr);
  // Commands sent when the server asks for them (its end-of-commands message).
  void QueueCommand(uint32_t type, const std::vector<uint8_t>& body, uint32_t id);

  std::vector<Msg> transcript;
  bool acknowledge = true;
  bool closed = false;

 private:
  // Reads until the inbox holds n bytes.
  bool Fill(size_t n, int timeoutMs);
  bool ReadDatagram(Msg* out, int timeoutMs);
  int m_fd = -1;
  std::vector<uint8_t> m_inbox;  // bytes read and not yet taken as a message
  std::unique_ptr<plat::peer::PeerSession> m_session;
  plat::peer::PlayerId m_player = 0;
  std::shared_ptr<plat::peer::ReceiveEvent> m_event;
  struct Queued {
    uint32_t type;
    std::vector<uint8_t> body;
    uint32_t id;
  };
  std::vector<Queued> m_queued;
};

uint32_t U32At(const std::vector<uint8_t>& b, size_t at);

}  // namespace hosttest
