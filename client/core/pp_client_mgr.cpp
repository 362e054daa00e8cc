/*
 * Runs the client's side of a local pipe link, in which one semaphore count stands for one whole
 * message. The constructors gather descriptors and named objects but cannot report failure, so
 * Init checks them before it hands our two pipe ends to a PPSocketConnection. From then on
 * RecvMessage and SendMsg move the data through that connection, and a failed transfer marks the
 * manager closed.
 */
#include "client/core/pp_client_mgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/pp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/named_mutex.h"
#include "platform/named_semaphore.h"

namespace {
// Resetting to -1 makes a second call harmless, so the destructor may follow Shutdown without
// closing a reused number.
void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}
}  // namespace

void PPClientMgr::CreateNamedObjects(const PipeLinkNames& names) {
  // The same order as the server: whichever side comes first makes them.
  m_hInputSemaphore = plat::NamedSemaphore::Create(names.inputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  m_hInputMutex = plat::NamedMutex::Create(names.inputMutex, false);
  m_hOutputSemaphore = plat::NamedSemaphore::Create(names.outputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  m_hOutputMutex = plat::NamedMutex::Create(names.outputMutex, false);
}

PPClientMgr::PPClientMgr(const PipeLinkNames& names) {
  CreateNamedObjects(names);
  int a[2];
  int b[2];
  // Close-on-exec: the program we start gets the server's ends by number only.
  if (::pipe2(a, O_CLOEXEC) != 0) return;
  // On failure the first pair is closed here and all four members stay at -1, which Init reports
  // as NET_INIT_FAILED.
  if (::pipe2(b, O_CLOEXEC) != 0) {
    ::close(a[0]);
    ::close(a[1]);
    return;
  }
  m_hReadA = a[0];
  m_hWriteA = a[1];
  m_hReadB = b[0];
  m_hWriteB = b[1];
  SetNonBlocking(m_hReadA);
  SetNonBlocking(m_hWriteB);
}

PPClientMgr::PPClientMgr(int readFd, int writeFd, const PipeLinkNames& names) {
  CreateNamedObjects(names);
  m_hReadA = AdoptLinkDescriptor(readFd);
  m_hWriteB = AdoptLinkDescriptor(writeFd);
}

PPClientMgr::~PPClientMgr() {
  // The connection works on the same descriptor numbers, so it goes before they are closed.
  m_pConnection.reset();
  CloseFd(&m_hReadA);
  CloseFd(&m_hWriteB);
  CloseServerEnds();
  DeleteSink();
}

void PPClientMgr::CloseServerEnds() {
  CloseFd(&m_hWriteA);
  CloseFd(&m_hReadB);
}

void PPClientMgr::SetSendWait(uint32_t ms) {
  m_nSendWaitMs = ms;
  if (m_pConnection) m_pConnection->SetWriteWait(ms);
}

int32_t PPClientMgr::GetSemaphoreCount(const plat::NamedSemaphore* sem) { return sem ? sem->Count() : -1; }

NetResult PPClientMgr::Init(ClientConnectionSink* sink, client::MainWindowPort* window) {
  m_pSink = sink;
  m_pWindow = window;
  if (m_hReadA < 0 || m_hWriteB < 0 || !m_hInputSemaphore || !m_hOutputSemaphore) {
    NetTrace("PPClientMgr::Init Error: the pipe link is not usable. \n");
    return NET_INIT_FAILED;
  }
  m_pConnection = std::make_unique<PPSocketConnection>();
  m_pConnection->SetHandles(m_hReadA, m_hWriteB);
  m_pConnection->SetWriteWait(m_nSendWaitMs);
  return NET_OK;
}

int32_t PPClientMgr::RecvMessage() {
  if (!m_pConnection || IsClosed()) return 0;
  // This pass has no sink to deliver to; only NET_GONE ends the link here, and other results fall
  // through to the count check.
  if (m_pConnection->ReadData(nullptr) == NET_GONE) {
    MarkClosed();
    return 0;
  }
  const int32_t waiting = GetSemaphoreCount(m_hOutputSemaphore.get());
  // A server that has gone may have left whole messages behind: they are read out first.
  if (waiting <= 0 && !m_pConnection->PeerHungUp()) return 0;
  if (m_pConnection->ReadData(m_pSink) != NET_OK) {
    NetTrace("PPClientMgr::RecvMsg error: Data read failure \n");
    MarkClosed();
  }
  const bool delivered = m_pConnection->LastDelivered() > 0;
  // The count drops only after a delivery, so 3 waiting becomes 2. Messages read after a hang-up
  // may have no count left, hence the test for waiting above zero.
  if (delivered && waiting > 0) m_hOutputSemaphore->Wait(0);
  if (m_pConnection->IsClosed()) MarkClosed();
  return delivered ? 1 : 0;
}

// The early exits release msg themselves; once it has gone to SendData this method does not touch
// it again.
NetResult PPClientMgr::SendMsg(RLEConnBuf* msg) {
  if (msg == nullptr) return NET_OK;
  if (!m_pConnection || IsClosed()) {
    msg->Release();
    return NET_GONE;
  }
  // The server has 199 messages unread: wait for it, but not for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nSendWaitMs);
  while (GetSemaphoreCount(m_hInputSemaphore.get()) >= PIPE_LINK_MAX_QUEUED - 1) {
    if (std::chrono::steady_clock::now() >= deadline) {
      NetTrace("PPClientMgr::SendMsg Error: the server stopped reading. \n");
      msg->Release();
      MarkClosed();
      return NET_GONE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  NetResult r = m_pConnection->SendData(msg);
  // A send can report NET_OK and still leave the connection closed, which counts as a lost link.
  if (r == NET_OK && m_pConnection->IsClosed()) r = NET_GONE;
  if (r != NET_OK) {
    NetTrace("PPClientMgr::SendMsg Error: Error while sending data. \n");
    MarkClosed();
    return r;
  }
  // Raised only after a successful send, so the server is not told of a message that failed.
  m_hInputSemaphore->Release(1);
  return NET_OK;
}

NetResult PPClientMgr::Shutdown() {
  if (m_pConnection) m_pConnection->MarkClosed();
  CloseFd(&m_hReadA);
  CloseFd(&m_hWriteB);
  CloseServerEnds();
  m_hInputSemaphore.reset();
  m_hOutputSemaphore.reset();
  DeleteSink();
  return NET_OK;
}
