// The pipe link to a server on this machine: two pipes, one each way, and a
// named semaphore per direction counting the whole messages written and not
// yet read. Nothing is event-driven: the update thread polls.
#pragma once
#include <memory>

#include "client/core/client_mgr.h"
#include "net/pipe_link.h"

class PPSocketConnection;
namespace plat {
class NamedMutex;
class NamedSemaphore;
}  // namespace plat

class PPClientMgr : public ClientMgr {
 public:
  // Makes the pipes for a server this client starts; the server's ends are
  // ServerWriteFd (its -E) and ServerReadFd (its -D).
  explicit PPClientMgr(const PipeLinkNames& names = PipeLinkNames());
  // Adopts the ends a server handed down: readFd (-D) and writeFd (-E).
  // Descriptors that are not open pipes or sockets are refused (Init fails).
  PPClientMgr(int readFd, int writeFd, const PipeLinkNames& names = PipeLinkNames());
  ~PPClientMgr() override;

  // NET_INIT_FAILED when a pipe end or a named object could not be had.
  NetResult Init(ClientConnectionSink* sink, client::MainWindowPort* window) override;
  NetResult Connect(const char*) override { return NET_OK; }
  int32_t OnNetEvent(uint32_t, uint32_t) override { return RecvMessage(); }
  NetResult SendMsg(RLEConnBuf* msg) override;
  NetResult Shutdown() override;
  void Poll() override { OnNetEvent(0, 0); }
  const char* GetErrorName(uint32_t) override { return nullptr; }
  int32_t RecvMsg(uint32_t) override { return 0; }
  int WaitFd() const override { return m_hReadA; }

  // Reads at most one whole message: 1 when one was delivered, else 0. A
  // read error, an implausible header or a server that has gone closes the
  // link for good.
  int32_t RecvMessage();

  int ServerWriteFd() const { return m_hWriteA; }
  int ServerReadFd() const { return m_hReadB; }
  // Closes our copies of the server's ends once the server has them.
  void CloseServerEnds();

  // How long a send waits for the server to read before the link counts as lost.
  void SetSendWait(uint32_t ms);
  // The count of a semaphore, read without changing it; -1 when it is missing.
  static int32_t GetSemaphoreCount(const plat::NamedSemaphore* sem);

 private:
  void CreateNamedObjects(const PipeLinkNames& names);

  std::unique_ptr<PPSocketConnection> m_pConnection;
  int m_hReadA = -1;   // we read the server's messages here
  int m_hWriteA = -1;  // the server's write end (-E)
  int m_hReadB = -1;   // the server's read end (-D)
  int m_hWriteB = -1;  // we write our messages here
  std::unique_ptr<plat::NamedMutex> m_hInputMutex;
  std::unique_ptr<plat::NamedMutex> m_hOutputMutex;
  std::unique_ptr<plat::NamedSemaphore> m_hInputSemaphore;   // ours to the server
  std::unique_ptr<plat::NamedSemaphore> m_hOutputSemaphore;  // the server's to us
  uint32_t m_nSendWaitMs = PIPE_LINK_WAIT_MS;
};
