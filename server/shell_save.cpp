// Saved games: the game image (players, city, simulator), compressed behind a
// 44-byte header. A save replaces the old file only once the new one is
// complete on disk; a load checks every count before it trusts it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "engine/lzari.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "server/command_check.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "server/shell_simulator.h"
#include "platform/atomic_file.h"

namespace {


// A save is outside input: the budget's rates get the ranges a SetBudget
// command is held to (funds are clamped by the record itself). The bonds row
// has no rate of its own: it is 10000 x the average rate of the player's
// bonds, and the ordinances row's rate is 1, as a budget leaves them.
void ClampLoadedBudget(CPlayer* p) {
  BudgetTable* table = p->GetBudgetTableAddress();
  for (int row = 0; row < kBudgetRows; ++row) {
    const int32_t rate = int32_t(table->m_rows[row].fieldB);
    table->m_rows[row].fieldB = uint32_t(std::clamp(rate, 0, row < 3 ? 20 : 100));
  }
  for (int16_t& rate : table->m_rates) rate = int16_t(std::clamp<int>(rate, 0, 100));
  const int32_t bonds = std::clamp(p->GetBondCount(), 0, kPlayerBonds);
  int64_t sum = 0;
  for (int i = 0; i < bonds; ++i) sum += p->GetBond(i);
  table->m_rows[3].fieldB = DefaultBudgetRowValue(3);
  table->m_rows[4].fieldB = bonds > 0 ? uint32_t(int32_t(sum * 10000 / bonds)) : 0;
  p->SetBondAux(int32_t(sum));
}

}  // namespace

int32_t CGameShell::SerializeGame(int32_t reading, DataStream* stream) {
  if (!reading) {
    uint8_t count[4];
    bytes::StoreLE32(count, g_pPlayerList->SwapLong(g_pPlayerList->GetPlayerCount()));
    if (stream->Write(count, 4) != 4) return 0;
    for (CServerPlayer* p : Players()) {
      if (!p->Serialize(0, stream)) return 0;
    }
    if (!m_pCity->Serialize(0, stream)) return 0;
    return m_pSimulator->Serialize(0, stream);
  }
  uint8_t count[4];
  if (stream->Read(count, 4) != 4) return 0;
  const int32_t n = int32_t(g_pPlayerList->SwapLong(bytes::LoadLE32(count)));
  if (n < 0 || n > 4) return 0;
  std::set<uint8_t> numbers;
  for (int32_t i = 0; i < n; ++i) {
    auto p = std::make_unique<CServerPlayer>(this);
    p->SetSharedBlockTag(m_sharedTag);
    if (!p->Serialize(1, stream)) return 0;
    ClampLoadedBudget(p.get());
    const uint8_t number = p->GetNumber();
    if (number < 1 || number > 4 || !numbers.insert(number).second) return 0;
    p->Logout();
    CServerPlayer* raw = p.release();
    g_pPlayerList->AddPlayer(raw);
    g_pPlayerList->MapPlayerNumber(number, raw);
  }
  RebuildPlayerNumbers(std::vector<uint8_t>(numbers.begin(), numbers.end()));
  if (!m_pCity->Serialize(1, stream)) return 0;
  return m_pSimulator->Serialize(1, stream);
}

void CGameShell::ReportSaveFailure(const std::string& why) {
  m_bLastSaveFailed = true;
  m_pOperator->SetStatusText("");
  m_pOperator->ShowMessage("Game NOT Saved: " + why);
}

bool CGameShell::SaveGame() {
  if (m_pszSaveFile.empty()) return false;
  const auto header = SaveFileHeader(uint32_t(std::time(nullptr)));
  m_pOperator->SetStatusText("Saving...");
  m_bSaveRequested = 0;

  std::vector<uint8_t> bytes;
  {
    MemoryStream image;
    MemoryStream packed;
    if (!SerializeGame(0, &image)) {
      ReportSaveFailure("the game could not be written out");
      return false;
    }
    image.Rewind();
    uint32_t length = 0;
    if (LzariEncode(&image, &packed, &length) != LZARI_OK) {
      ReportSaveFailure("the game could not be compressed");
      return false;
    }
    bytes.resize(packed.Length());
    packed.Rewind();
    if (packed.Read(bytes.data(), uint32_t(bytes.size())) != bytes.size()) {
      ReportSaveFailure("the game could not be compressed");
      return false;
    }
  }

  bytes.insert(bytes.begin(), header.begin(), header.end());
  std::string why;
  if (!plat::WriteFileAtomic(m_pszSaveFile, bytes.data(), bytes.size(), &why)) {
    ReportSaveFailure(why);
    return false;
  }
  m_bLastSaveFailed = false;
  m_pOperator->SetStatusText("");
  m_pOperator->ShowMessage("Game saved as " + m_pszSaveFile);
  return true;
}

bool CGameShell::LoadNetworkSave(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    m_pOperator->ShowMessage("Could not open saved city");
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof(block), f)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
    if (bytes.size() > kMaxGameImage) break;
  }
  std::fclose(f);
  bool ok = bytes.size() >= kSaveHeaderSize && bytes.size() <= kMaxGameImage;
  if (ok) {
    MemoryStream packed;
    MemoryStream image;
    packed.Write(bytes.data() + kSaveHeaderSize, uint32_t(bytes.size() - kSaveHeaderSize));
    packed.Rewind();
    ok = LzariDecode(&packed, &image, kMaxGameImage) == LZARI_OK;
    image.Rewind();
    ok = ok && SerializeGame(1, &image) == 1;
  }
  if (!ok) {
    // The tag says it is a network save: it is damaged, not of a kind unknown.
    m_pOperator->ShowMessage("The saved game \"" + path + "\" is damaged or cut short, Load Abandoned");
    SetSaveFileName("");
    return false;
  }
  m_pOperator->SetStatusText("");
  SetSaveFileName(path.c_str());
  m_pSimulator->SetCycle(m_pSimulator->GetCycle() - m_pSimulator->GetCycle() % kCyclesPerMonth);
  return true;
}
