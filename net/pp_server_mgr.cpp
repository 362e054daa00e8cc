/*
 * Runs the server's side of a two-pipe link to one client, pairing each direction with a named
 * semaphore that counts whole messages. The constructors obtain the descriptors, Init lends them
 * to a PPSocketConnection, and from then on RecvMsg passes at most one message per call to the
 * sink, while SendMsg writes one and then raises the output count. Without a successful Init,
 * RecvMsg returns at once and SendMsg gives NET_GONE.
 */
#include "net/pp_server_mgr.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/pp_socket_connection.h"
#include "net/rle_conn_buf.h"
#include "platform/named_mutex.h"
#include "platform/named_semaphore.h"

namespace {
void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}
}  // namespace

void PPServerMgr::CreateNamedObjects(const PipeLinkNames& names) {
  m_hInputSemaphore = plat::NamedSemaphore::Create(names.inputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  m_hInputMutex = plat::NamedMutex::Create(names.inputMutex, false);
  m_hOutputSemaphore = plat::NamedSemaphore::Create(names.outputSemaphore, 0, PIPE_LINK_MAX_QUEUED);
  m_hOutputMutex = plat::NamedMutex::Create(names.outputMutex, false);
}

PPServerMgr::PPServerMgr(const PipeLinkNames& names) {
  CreateNamedObjects(names);
  int toServer[2];
  int toClient[2];
  // If either pipe cannot be made, all four descriptors stay -1, which Init later turns into
  // NET_INIT_FAILED.
  if (::pipe2(toServer, O_CLOEXEC) != 0) return;
  if (::pipe2(toClient, O_CLOEXEC) != 0) {
    ::close(toServer[0]);
    ::close(toServer[1]);
    return;
  }
  m_hServerRead = toServer[0];
  m_hClientWrite = toServer[1];
  m_hClientRead = toClient[0];
  m_hServerWrite = toClient[1];
  SetNonBlocking(m_hServerRead);
  SetNonBlocking(m_hServerWrite);
}

PPServerMgr::PPServerMgr(int readFd, int writeFd, const PipeLinkNames& names) {
  CreateNamedObjects(names);
  m_hServerRead = AdoptLinkDescriptor(readFd);
  m_hServerWrite = AdoptLinkDescriptor(writeFd);
}

PPServerMgr::~PPServerMgr() {
  // The connection uses these descriptors without owning them, so it goes before they are closed.
  m_pConnection.reset();
  CloseFd(&m_hServerRead);
  CloseFd(&m_hServerWrite);
  CloseClientEnds();
}

void PPServerMgr::CloseClientEnds() {
  CloseFd(&m_hClientWrite);
  CloseFd(&m_hClientRead);
}

void PPServerMgr::SetSendWait(uint32_t ms) {
  m_nSendWaitMs = ms;
  if (m_pConnection) m_pConnection->SetWriteWait(ms);
}

NetResult PPServerMgr::Init(NetWatcher* watcher, INetEventSink* sink, uint32_t maxConnections) {
  m_hWnd = watcher;
  m_pSink = sink;
  m_nMaxConnections = maxConnections;
  if (m_hServerRead < 0 || m_hServerWrite < 0 || !m_hInputSemaphore || !m_hOutputSemaphore) {
    NetTrace("PPServerMgr::Init Error: the pipe link is not usable. \n");
    return NET_INIT_FAILED;
  }
  m_pConnection = std::make_unique<PPSocketConnection>();
  m_pConnection->SetHandles(m_hServerRead, m_hServerWrite);
  m_pConnection->SetWriteWait(m_nSendWaitMs);
  return NET_OK;
}

int32_t PPServerMgr::GetSemaphoreCount(const plat::NamedSemaphore* sem) {
  return sem == nullptr ? -1 : sem->Count();
}

uint32_t PPServerMgr::IsClosed() const { return m_pConnection ? m_pConnection->IsClosed() : 1; }

void PPServerMgr::Poll() { RecvMsg(); }

void PPServerMgr::RecvMsg() {
  if (!m_pConnection) return;
  // A null sink only probes, which also refreshes the PeerHungUp answer used below. A closed link
  // answers NET_GONE on each later poll, so the event is then reported again.
  if (m_pConnection->ReadData(nullptr) == NET_GONE) {
    Report(NET_EVENT_GONE, NET_PIPE_CONN_ID);
    return;
  }
  int32_t count = GetSemaphoreCount(m_hInputSemaphore.get());
  // A client that has gone may have left whole messages behind: read them out.
  if (count <= 0 && !m_pConnection->PeerHungUp()) return;
  if (m_pConnection->ReadData(m_pSink) != NET_OK) {
    NetTrace("PPServerMgr::RecvMsg error: Data read failure \n");
  }
  // Takes one count for one delivered message. A call that got only part of a message leaves the
  // count alone, so the next poll tries again.
  if (m_pConnection->LastDelivered() > 0 && count > 0) m_hInputSemaphore->Wait(0);
  if (m_pConnection->IsClosed()) Report(NET_EVENT_GONE, NET_PIPE_CONN_ID);
}

NetResult PPServerMgr::SendMsg(uint32_t connId, RLEConnBuf* msg) {
  if (msg == nullptr) return NET_OK;
  if (!m_pConnection) {
    msg->Release();
    return NET_GONE;
  }
  msg->m_nConnID = connId;
  NetResult r = m_pConnection->SendData(msg);
  // WriteQueue returns NET_OK even when the peer has vanished and only marks the link closed, so
  // the flag is checked too.
  if (r == NET_OK && m_pConnection->IsClosed()) r = NET_GONE;
  if (r != NET_OK) {
    NetTrace("PPServerMgr::SendMsg Error: Error while sending data. \n");
    return r;
  }
  // Wait for the client to consume, but not for ever: a client that stopped
  // reading is treated as gone.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nSendWaitMs);
  // The message is in the pipe before it is counted. Waiting one short of the maximum leaves room
  // for the Release below: with a maximum of 10, a count of 9 waits and a count of 8 goes on to 9.
  // This deadline comes on top of the one inside SendData, so with SetSendWait(200) a call can
  // take about 400 ms.
  while (GetSemaphoreCount(m_hOutputSemaphore.get()) >= PIPE_LINK_MAX_QUEUED - 1) {
    if (std::chrono::steady_clock::now() >= deadline) {
      NetTrace("PPServerMgr::SendMsg Error: the client stopped reading. \n");
      m_pConnection->MarkClosed();
      return NET_GONE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_hOutputSemaphore->Release(1);
  return NET_OK;
}
