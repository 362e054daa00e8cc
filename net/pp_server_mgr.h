// The server manager of the pipe link to the client on the same machine.
// Two named semaphores count the whole messages queued in each direction.
#pragma once
#include <memory>

#include "net/pipe_link.h"
#include "net/server_mgr.h"

namespace plat {
class NamedMutex;
class NamedSemaphore;
}  // namespace plat
class PPSocketConnection;

class PPServerMgr : public ServerMgr {
 public:
  // Makes the two pipes; the client's ends are for the program it starts.
  explicit PPServerMgr(const PipeLinkNames& names = PipeLinkNames());
  // Adopts the ends a client passed down (-D: the server reads, -E: the
  // server writes); descriptors that are not open pipes or sockets are refused.
  PPServerMgr(int readFd, int writeFd, const PipeLinkNames& names = PipeLinkNames());
  ~PPServerMgr() override;

  // NET_INIT_FAILED when a pipe or a named object could not be had.
  NetResult Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxConnections) override;
  void OnNetEvent(uint32_t, uint32_t) override { Poll(); }
  void Poll();
  NetResult SendMsg(uint32_t connId, RLEConnBuf* msg) override;
  uint32_t IsClosed() const override;
  uint32_t GetConnectionType() const override { return 4; }
  void RecvMsg(int) override { RecvMsg(); }
  void RecvMsg();

  // The ends the client inherits: it writes ClientWriteFd (-E) and reads
  // ClientReadFd (-D); -1 when adopted. Close them once the client started.
  int ClientWriteFd() const { return m_hClientWrite; }
  int ClientReadFd() const { return m_hClientRead; }
  void CloseClientEnds();

  // The longest a send waits for the client to drain.
  void SetSendWait(uint32_t ms);
  // The count of a semaphore, without changing it; -1 when it is missing.
  static int32_t GetSemaphoreCount(const plat::NamedSemaphore* sem);
  const plat::NamedSemaphore* InputSemaphore() const { return m_hInputSemaphore.get(); }
  const plat::NamedSemaphore* OutputSemaphore() const { return m_hOutputSemaphore.get(); }

 private:
  void CreateNamedObjects(const PipeLinkNames& names);

  std::unique_ptr<PPSocketConnection> m_pConnection;
  int m_hServerRead = -1;
  int m_hClientWrite = -1;
  int m_hClientRead = -1;
  int m_hServerWrite = -1;
  std::unique_ptr<plat::NamedMutex> m_hInputMutex;
  std::unique_ptr<plat::NamedMutex> m_hOutputMutex;
  std::unique_ptr<plat::NamedSemaphore> m_hInputSemaphore;
  std::unique_ptr<plat::NamedSemaphore> m_hOutputSemaphore;
  uint32_t m_nSendWaitMs = PIPE_LINK_WAIT_MS;
};
