// One player command as the server keeps it from arrival to execution.
#pragma once
#include <cstdint>
#include <memory>

#include "net/message_types.h"

class GameCmd {
 public:
  // The none-command.
  GameCmd() = default;
  // aOpCode must be below LAST_VALID_OPCODE, aParamLen not negative and aParam
  // given when aParamLen is above 0; otherwise the record stays the
  // none-command (Valid() is false). The parameter bytes are copied.
  GameCmd(int32_t aOpCode, uint32_t timestamp, uint32_t id, int32_t aParamLen, const uint8_t* aParam,
          bool eligible, bool enabled);
  GameCmd(const GameCmd&) = delete;
  GameCmd& operator=(const GameCmd&) = delete;

  bool Valid() const { return m_nOpCode >= 0 && m_nOpCode < LAST_VALID_OPCODE; }
  const uint8_t* Param() const { return m_pParam.get(); }

  int32_t m_nOpCode = LAST_VALID_OPCODE;
  uint32_t m_nTimeStamp = 0;
  uint32_t m_nID = 0;
  uint32_t m_bDone = 0;
  uint32_t m_bEnabled = 1;
  uint32_t m_bEligible = 0;
  int32_t m_nParamLen = 0;

 private:
  std::unique_ptr<uint8_t[]> m_pParam;
};
