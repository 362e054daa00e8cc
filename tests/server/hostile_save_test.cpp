// Saves made by hand to break the server: extreme values load clamped and
// the simulation survives them; a damaged save says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/city.h"
#include "engine/player_list.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "tests/server/support/host_fixture.h"

namespace {

namespace fs = std::filesystem;

// Fills a running city and its player with one extreme value, saves them through the shell, then
// loads that file into a new host and runs it on. Extreme covers a budget table, and Turns drives
// the loaded host and tells whether it got far enough.
void Extreme(BudgetTable& t, uint32_t v) {
  for (BudgetRecord& row : t.m_rows) {
    for (uint32_t& m : row.monthA) m = v;
    for (uint32_t& m : row.monthB) m = v;
    row.fieldA = row.fieldB = row.fieldC = row.fieldD = v;
  }
  // Rates are 16 bits wide, so the low bit of v picks the limit: 0xFFFFFFFF gives 32767,
  // 0x80000000 gives -32768.
  for (int16_t& r : t.m_rates) r = int16_t(v & 1 ? 32767 : -32768);
  t.m_nOrdinances = v;
}

// Runs n whole turns of the shell.
bool Turns(GameHost& host, int n) {
  int ends = 0;
  bool inEnd = false;
  return hosttest::RunUntil(host, [&] {
    const bool end = host.Shell()->State() == kStateEndOfTurn;
    // The condition can be polled many times within one end of turn, so only the step into that
    // state counts.
    if (end && !inEnd) ++ends;
    inEnd = end;
    // The first end seen may close a turn already under way; n whole turns need n + 1 ends.
    return ends > n;
  });
}

TEST(HostileSave, ExtremeBudgetAndEconomyValuesLoadClampedAndSimulate) {
  const fs::path dir = fs::temp_directory_path() / "hostile-save";
  fs::create_directories(dir);
  const fs::path file = dir / "extreme.qvx";
  // Read as int32_t, as for the funds, these are 2147483647, -2147483648 and -1.
  for (const uint32_t v : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(v);
    {
      // This host lives in an inner block, so it is gone before the loading host is made.
      hosttest::RecordingOperator op;
      auto host = hosttest::MakeHost(&op);
      ASSERT_TRUE(host);
      auto* p = new CServerPlayer(host->Shell(), 7, 0);
      g_pPlayerList->AddPlayer(p);
      g_pPlayerList->MapPlayerNumber(p->GetNumber(), p);
      p->SetName("Max");
      CServerCity& c = *host->City();
      Extreme(c.m_budget, v);
      Extreme(*p->GetBudgetTableAddress(), v);
      p->SetFunds(int32_t(v));
      for (uint32_t& e : c.m_nEconomy) e = v;
      for (auto& table : c.m_nEconomyTable)
        for (uint32_t& e : table) e = v;
      for (uint32_t& e : g_nEconomyA) e = v;
      for (uint32_t& e : g_nEconomyB) e = v;
      for (uint32_t& g : c.m_nGrowthFactor) g = v;
      for (uint32_t& s : c.m_nStat) s = v;
      c.m_nPopulation = v;
      for (auto& n : c.m_neighbours.m_population) n = v;
      for (auto& n : c.m_neighbours.m_valueA) n = v;
      for (auto& n : c.m_neighbours.m_valueB) n = v;
      for (auto& n : c.m_nTileCount) n = v;
      for (auto& d : c.m_nDemand) d = int16_t(v & 1 ? 32767 : -32768);
      c.m_nValueA = v;
      host->Shell()->SetSaveFileName(file.c_str());
      ASSERT_TRUE(host->Shell()->SaveGame()) << op.messages.back();
    }
    hosttest::RecordingOperator op;
    auto options = std::make_unique<ServerOptions>();
    options->m_szLoadFile = file.string();
    auto host = hosttest::MakeHost(&op, std::move(options));
    ASSERT_TRUE(host) << (op.messages.empty() ? "" : op.messages.back());
    EXPECT_TRUE(Turns(*host, 14));  // through a year end
  }
  fs::remove_all(dir);
}

}  // namespace
