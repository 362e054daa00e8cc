/*
 * Fills a player's figures from the server's shared block, owns the players of the roster and
 * turns incoming chat into display lines. MapSharedBlock has to succeed before PublishSharedBlock
 * has any effect. The own player is held apart from the list and may or may not be in it, which is
 * why the deleting code treats it separately.
 */
#include "client/core/client_game.h"

#include <algorithm>
#include <cstring>

#include "client/core/main_window_port.h"
#include "platform/shared_memory.h"

namespace {
int32_t LoadI32(const uint8_t* b, uint32_t at) {
  // Copying the bytes makes no demand on alignment; the caller keeps at + 4 within the block.
  uint32_t v;
  std::memcpy(&v, b + at, 4);
  return int32_t(v);
}
}  // namespace

CClientPlayer::CClientPlayer() = default;
CClientPlayer::~CClientPlayer() = default;

int32_t CClientPlayer::MapSharedBlock() {
  // Repeated calls keep the first mapping, while a failed open leaves it null and can be tried
  // again.
  if (m_block) return 1;
  if (m_nNumber < 1 || m_nNumber > 4) return 0;
  m_block = plat::SharedMemory::OpenReadOnly(m_sharedTag + "PlayerBlock" + std::to_string(int(m_nNumber)),
                                             playerblock::kSize);
  return m_block ? 1 : 0;
}

// Despite the name, data flows from the mapped block into this player.
void CClientPlayer::PublishSharedBlock() {
  if (!m_block) return;
  namespace o = playerblock;
  const uint8_t* b = static_cast<const uint8_t*>(m_block->Data());
  SetPopulationGain(LoadI32(b, o::kPopulationGain));
  SetPopulationLoss(LoadI32(b, o::kPopulationLoss));
  SetPopulation(LoadI32(b, o::kPopulation));
  SetTaxBase(LoadI32(b, o::kTaxBase));
  SetFunds(LoadI32(b, o::kFunds));
  SetLand(LoadI32(b, o::kLand));
  for (int id = 0; id < kPlayerTileIds; ++id) {
    SetBuildingCount(id, LoadI32(b, o::kBuildingCounts + 4 * id));
    SetBuildingCountB(id, LoadI32(b, o::kBuildingCountsB + 4 * id));
  }
  SetValueCC4(LoadI32(b, o::kSpareTotal));
  SetPowerLoad(LoadI32(b, o::kPowerLoad));
  SetPowerCapacity(LoadI32(b, o::kPowerCapacity));
  SetWaterLoad(LoadI32(b, o::kWaterLoad));
  SetPollutionTotal(LoadI32(b, o::kPollutionTotal));
  SetTrafficTotal(LoadI32(b, o::kPollutionTotal + 4));
  SetLandValueTotal(LoadI32(b, o::kPollutionTotal + 8));
  SetCrimeTotal(LoadI32(b, o::kPollutionTotal + 12));
  SetPopulationShare(LoadI32(b, o::kPopulationShare));
  for (int s = 0; s < kGraphSeries; ++s) {
    // Each series takes 208 bytes, room for 52 values: series 2, point 3 lies 2 * 208 + 12 = 428
    // bytes in.
    for (int i = 0; i < kGraphPoints; ++i) SetHistory(s, i, LoadI32(b, o::kHistory + 208 * s + 4 * i));
    SetStatistic(s, LoadI32(b, o::kStatistics + 4 * s));
  }
  for (int r = 0; r < kBudgetRows; ++r) {
    for (int m = 0; m < kBudgetMonths; ++m) {
      // A row is 12 months of 4 bytes: row 2, month 5 lies 96 + 20 = 116 bytes in.
      SetBudgetMonthA(r, m, LoadI32(b, o::kBudgetMonthA + 48 * r + 4 * m));
      SetBudgetMonthB(r, m, LoadI32(b, o::kBudgetMonthB + 48 * r + 4 * m));
    }
  }
}

CClientGame::~CClientGame() { ClearRoster(false); }

void CClientGame::SetOwnPlayer(CPlayer* player) {
  // Without this return, setting the same unlisted player again would delete it.
  if (player == m_pOwnPlayer) return;
  // The old own player goes unless the list still holds it.
  CPlayer* old = m_pOwnPlayer;
  m_pOwnPlayer = player;
  if (old != nullptr && std::find(m_pPlayers.begin(), m_pPlayers.end(), old) == m_pPlayers.end()) delete old;
}

void CClientGame::ClearRoster(bool keepOwnPlayer) {
  CPlayer* own = m_pOwnPlayer;
  const Players players = m_pPlayers;
  m_pPlayers.clear();
  m_mapByNumber.clear();
  m_mapByConnection.clear();
  for (CPlayer* p : players) {
    // The own player is skipped here and deleted at most once below, whether or not it was listed.
    if (p != own) delete p;
  }
  if (!keepOwnPlayer) {
    m_pOwnPlayer = nullptr;
    delete own;
  }
}

std::string ChatDisplayLine(const std::string& senderName, bool toEveryone, const std::string& text) {
  const std::string prefix = "> " + senderName + (toEveryone ? " says: " : " says to you: ");
  // A sender's text that already carries the prefix is not given a second one: "> Ann says: hi"
  // stays as it is.
  std::string line = text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
  for (char& c : line) {
    // The unsigned cast keeps bytes from 0x80 up, which a signed char would make negative and so
    // blank.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return prefix + line;
}

void CClientGame::OnChatLine(int32_t sender, int32_t addressee, const std::string& text) {
  CPlayer* own = m_pOwnPlayer;
  // -2 differs from the -1 for everyone, so without an own player only lines to everyone pass.
  const int32_t me = own ? int32_t(own->GetNumber()) : -2;
  if (addressee != -1 && addressee != me) return;
  if (sender == me) return;
  std::string name = "Player " + std::to_string(sender);
  // The range is tested before the narrowing, as 257 would otherwise become player 1.
  if (sender >= 1 && sender <= 4 && HasPlayer(uint8_t(sender))) name = GetPlayerByNumber(uint8_t(sender))->GetName();
  if (m_pWindow) m_pWindow->PostChatLine(sender, addressee, ChatDisplayLine(name, addressee == -1, text));
}
