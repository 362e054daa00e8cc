/*
 * Default behaviour for managers that do not override it: Broadcast releases the message without
 * sending it, and no queued messages are reported.
 */
#include "net/server_mgr.h"

#include "net/rle_conn_buf.h"

NetResult ServerMgr::Broadcast(RLEConnBuf* msg) {
  if (msg == nullptr) return NET_BAD_ARG;
  msg->Release();
  return NET_OK;
}

NetResult ServerMgr::GetNumQueuedSendMsg(uint32_t, uint32_t* count) {
  if (count != nullptr) *count = 0;
  return NET_OK;
}

uint32_t ServerMgr::EnumServiceProviders(ProviderInfo* info) {
  if (info != nullptr) {
    info->kind = 1;
    info->name[0] = '\0';
  }
  return 1;
}
