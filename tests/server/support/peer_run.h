// A scripted peer that plays on a thread of its own while the test runs the
// shell's turns on its thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "net/message_types.h"
#include "server/game_host.h"
#include "tests/server/support/script_peer.h"

namespace hosttest {

class PeerRun {
 public:
  // What the peer does once its script has played its part.
  enum class After { kStop, kAnswerUntilJoined };
  // Connects to the host (from the local address `from`, 0: any) and runs
  // the script once connected. With kAnswerUntilJoined it then goes on
  // reading and answering, as a client does, until the test joins it: a peer
  // that stopped reading while the others still play would be timed out, and
  // the others told of it.
  PeerRun(GameHost& host, std::function<void(ScriptPeer&)> script, uint32_t from = 0, After after = After::kStop) {
    m_thread = std::thread([this, &host, script, from, after] {
      if (m_peer.Connect(host.ListenPort(), from)) script(m_peer);
      m_done = true;
      Msg m;
      if (after == After::kAnswerUntilJoined)
        while (!m_stop && !m_peer.closed) m_peer.Receive(&m, 50);
    });
  }
  ~PeerRun() { Join(); }
  bool Done() const { return m_done; }
  void Join() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  ScriptPeer& Peer() { return m_peer; }

 private:
  ScriptPeer m_peer;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Receives through n whole turns (each ends with the end-of-turn exchange).
inline bool PlayTurns(ScriptPeer& peer, int n) {
  for (int i = 0; i < n; ++i) {
    if (!peer.WaitFor(MSG_END_EOM_UPDATE)) return false;
  }
  return true;
}

}  // namespace hosttest
