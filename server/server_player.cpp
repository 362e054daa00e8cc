/*
 * Keeps the server's record of a player from seating to removal: it hands out player numbers 1 to
 * 4, holds commands until the shell runs them, and copies the player's figures into a shared
 * memory block. The number ties these together, since the default name, the tag and the block's
 * name derive from it. A block must be mapped before publishing has any effect, and loading a
 * saved player does both in that order.
 */
#include "server/server_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/stream.h"
#include "platform/shared_memory.h"

int32_t g_nStartingFunds = 20000;
bool g_bStartWithBond = false;

std::string PlayerSharedBlockName(const std::string& tag, uint8_t number) {
  return tag + "PlayerBlock" + std::to_string(number);
}

// Takes all four numbers, then gives back those not listed: {2, 4} releases 1 and 3. Listed values
// outside 1 to 4 are ignored.
void RebuildPlayerNumbers(const std::vector<uint8_t>& numbers) {
  ResetPlayerNumbers();
  for (int i = 0; i < 4; ++i) GetNextPlayerNumber();
  for (uint8_t n = 1; n <= 4; ++n) {
    if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) ReleasePlayerNumber(n);
  }
}

CServerPlayer::CServerPlayer(CGameShell* shell, int32_t connection, int32_t bonusFunds, bool seated)
    : CPlayer(uint8_t(0)), m_idConnection(connection), m_pShell(shell) {
  if (seated) {
    m_nNumber = GetNextPlayerNumber();
    NameAfterNumber();
  }
  // The sum is formed in 64 bits so that a large bonus cannot overflow before the clamp.
  m_nFunds = ClampToFunds(int64_t(g_nStartingFunds) + bonusFunds);
  ResetServerFields();
}

void CServerPlayer::NameAfterNumber() {
  char name[32];
  std::snprintf(name, sizeof(name), "player %d", int(m_nNumber));
  SetName(name);
  m_nTag = 2u * m_nNumber;
}

bool CServerPlayer::TakeSeat() {
  // A seated player keeps its number; asking again must not use up a second one.
  if (m_nNumber >= 1 && m_nNumber <= 4) return true;
  const uint8_t number = GetNextPlayerNumber();
  if (number < 1 || number > 4) return false;
  m_nNumber = number;
  NameAfterNumber();
  return true;
}

CServerPlayer::CServerPlayer(CGameShell* shell) : CPlayer(uint8_t(0)), m_pShell(shell) {
  SetName(kReturningPlayerName);
  ResetServerFields();
}

void CServerPlayer::ResetServerFields() {
  m_nPopulation = 0;
  m_nLand = 0;
  m_nTaxBase = 0;
  // Also gives the validation buffer its full size, which StoreValidation relies on when it
  // copies.
  CServerPlayer::ResetBudget();
}

CServerPlayer::~CServerPlayer() {
  m_pCommands.clear();
  UnmapSharedBlock();
  ReleasePlayerNumber(m_nNumber);
}

int32_t CServerPlayer::Logout() { return CPlayer::Logout(); }

void CServerPlayer::ResetBudget() {
  CPlayer::ResetBudget();
  m_pValidation.assign(kPlayerValidationSize, 0);
  m_nValidationLength = 0;
}

void CServerPlayer::StoreValidation(const uint8_t* data, uint32_t length) {
  // Longer data is cut to the buffer's size; after shorter data the rest stays zero, so nothing of
  // an earlier, longer block remains.
  m_nValidationLength = std::min(length, kPlayerValidationSize);
  std::fill(m_pValidation.begin(), m_pValidation.end(), 0);
  if (data != nullptr && m_nValidationLength > 0) std::memcpy(m_pValidation.data(), data, m_nValidationLength);
}

int32_t CServerPlayer::QueueCommand(std::unique_ptr<GameCmd> cmd) {
  if (cmd) m_pCommands.push_back(std::move(cmd));
  return 1;
}

// The queue still owns the command returned; the pointer dies when the command is popped and
// dropped, or purged.
GameCmd* CServerPlayer::PeekCommand() { return m_pCommands.empty() ? nullptr : m_pCommands.front().get(); }

std::unique_ptr<GameCmd> CServerPlayer::PopCommand() {
  if (m_pCommands.empty()) return nullptr;
  auto cmd = std::move(m_pCommands.front());
  m_pCommands.pop_front();
  return cmd;
}

void CServerPlayer::PurgeCommands() {
  m_pCommands.remove_if([](const std::unique_ptr<GameCmd>& c) { return c->m_bDone != 0; });
  // Commands left over become eligible here, so the next ApplyCommands no longer skips them.
  for (auto& c : m_pCommands) c->m_bEligible = 1;
}

int32_t CServerPlayer::Serialize(int32_t reading, DataStream* stream) {
  const int32_t ok = CPlayer::Serialize(reading, stream);
  if (reading && ok) {
    m_tLogin = m_tLastHeard = std::time(nullptr);
    ClearFlagBit0();
    // Mapping waits until the base class has read the record, because the block's name contains
    // the player number.
    MapSharedBlock();
    PublishSharedBlock();
    Logout();
  }
  return ok;
}

int32_t CServerPlayer::MapSharedBlock() {
  m_block.reset();
  m_pSharedBlock = nullptr;
  if (m_nNumber < 1 || m_nNumber > 4) return 1;
  m_block = plat::SharedMemory::Create(PlayerSharedBlockName(m_sharedTag, m_nNumber), kPlayerSharedBlockSize);
  if (m_block) m_pSharedBlock = m_block->Data();
  // Returns 1 even without a block; the null pointer then makes PublishSharedBlock do nothing.
  return 1;
}

int32_t CServerPlayer::UnmapSharedBlock() {
  m_block.reset();
  m_pSharedBlock = nullptr;
  return 1;
}

const uint8_t* CServerPlayer::SharedBlock() const { return static_cast<const uint8_t*>(m_pSharedBlock); }

void CServerPlayer::PublishSharedBlock() {
  if (m_pSharedBlock == nullptr) return;
  auto* b = static_cast<uint8_t*>(m_pSharedBlock);
  auto put = [b](uint32_t offset, int32_t value) {
    const uint32_t v = uint32_t(value);
    // Low byte first whatever the host's order: 20000 (0x4E20) is stored as 20 4E 00 00.
    for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(v >> (8 * i));
  };
  put(0x0000, GetPopulationGain());
  put(0x0004, GetPopulationLoss());
  put(0x0008, GetPopulation());
  put(0x000C, GetTaxBase());
  put(0x0010, GetFunds());
  put(0x0014, GetLand());
  for (int id = 0; id < 256; ++id) {
    // 256 counts of 4 bytes fill 0x400, so the second table starts at 0x0418 and ends where 0x0818
    // begins.
    put(0x0018 + 4 * id, GetBuildingCount(id));
    put(0x0418 + 4 * id, GetBuildingCountB(id));
  }
  put(0x0818, GetExpenseTotalA());
  put(0x081C, GetExpenseTotalB());
  put(0x0820, GetExpenseTotalC());
  put(0x0824, GetSpareTotal());
  put(0x0828, GetPowerLoad());
  put(0x082C, GetPowerCapacity());
  put(0x0830, GetWaterLoad());
  std::memset(b + 0x0834, 0, 12);
  put(0x0840, GetPollutionTotal());
  put(0x0844, GetTrafficTotal());
  put(0x0848, GetLandValueTotal());
  put(0x084C, GetCrimeTotal());
  put(0x0850, GetPopulationShare());
  for (int s = 0; s < kGraphSeries; ++s) {
    // A series takes 208 bytes, room for 52 points.
    for (int i = 0; i < kGraphPoints; ++i) put(0x0854 + 208 * s + 4 * i, GetHistory(s, i));
    put(0x1554 + 4 * s, GetStatistic(s));
  }
  for (int r = 0; r < kBudgetRows; ++r) {
    for (int m = 0; m < kBudgetMonths; ++m) {
      put(0x1594 + 48 * r + 4 * m, GetBudgetMonthA(r, m));
      // Rows are 48 bytes, twelve months of 4. Sixteen rows from 0x1894 end at 7060, exactly the
      // block's size, so a larger table needs a larger block.
      put(0x1894 + 48 * r + 4 * m, GetBudgetMonthB(r, m));
    }
  }
}

std::string CServerPlayer::GetLastLoginText() const {
  char buffer[64] = {};
  struct tm local {};
  const time_t t = m_tLogin;
  if (localtime_r(&t, &local) == nullptr) return "";
  std::strftime(buffer, sizeof(buffer), "%a %b %e %H:%M:%S %Y", &local);
  return buffer;
}
