/*
 * Builds a command record from a received message, checking opcode and parameters before it takes
 * a copy of the bytes.
 */
#include "net/containers/game_cmd.h"

#include <cstring>
#include <new>

#include "platform/trace.h"

GameCmd::GameCmd(int32_t aOpCode, uint32_t timestamp, uint32_t id, int32_t aParamLen,
                 const uint8_t* aParam, bool eligible, bool enabled)
    : m_nTimeStamp(timestamp), m_nID(id), m_bEnabled(enabled ? 1 : 0), m_bEligible(eligible ? 1 : 0) {
  // A refused record keeps its time stamp, id and flags, but its opcode stays LAST_VALID_OPCODE,
  // which is what makes Valid() false.
  if (aOpCode < 0 || aOpCode >= LAST_VALID_OPCODE || aParamLen < 0 ||
      (aParamLen > 0 && aParam == nullptr)) {
    TRACE("GameCmd::GameCmd Error: refused opcode %d with %d parameter bytes\n", aOpCode, aParamLen);
    return;
  }
  m_nOpCode = aOpCode;
  if (aParamLen > 0) {
    m_pParam.reset(new (std::nothrow) uint8_t[size_t(aParamLen)]);
    if (!m_pParam) plat::OutOfMemory();
    std::memcpy(m_pParam.get(), aParam, size_t(aParamLen));
    m_nParamLen = aParamLen;
  }
}
