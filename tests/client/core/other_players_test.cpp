// Every copy of the game holds the other players as the server holds them:
// the server of the game runs in this process, two client bots play it over
// TCP, and after each month the server's players and contracts are compared
// with what each client's month left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "engine/contract.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/server_city.h"
#include "server/game_shell.h"
#include "tests/client/core/support/bot.h"
#include "tests/server/support/host_fixture.h"

namespace {

namespace fs = std::filesystem;
using coretest::BotOptions;
using coretest::BotResult;
using coretest::PlayerView;

bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class OtherPlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("other-players-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    m_host.reset();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  BotOptions Bot(const std::string& name) {
    BotOptions o;
    o.port = m_host->ListenPort();
    o.name = name;
    o.turns = 12;
    o.script = "money";
    o.report = m_dir / (name + ".report");
    return o;
  }

  // The server's players and contracts as its month left them.
  void Sample() {
    CServerCity& city = *m_host->City();
    const int months = int(city.GetYearsElapsed()) * 12 + int(city.GetMonth());
    for (uint8_t n = 1; n <= 4; ++n) {
      CPlayer* p = m_host->Players()->FindPlayerByNumber(n);
      if (p == nullptr) continue;
      PlayerView v;
      v.months = months;
      v.number = n;
      v.funds = p->GetFunds();
      v.bonds = p->GetBondCount();
      for (int r = 0; r < 16; ++r) v.rows[size_t(r)] = p->GetBudgetFieldB(r);
      for (int i = 0; i < 11; ++i) v.rates[size_t(i)] = p->GetBudgetTableAddress()->m_rates[i];
      m_players[{months, n}] = v;

    }
    std::vector<std::string>& contracts = m_contracts[months];
    contracts.clear();
    if (city.GetContracts() != nullptr) {
      for (CContract* c : *city.GetContracts()) {
        if (c == nullptr || c->m_pTermA == nullptr || c->m_pTermB == nullptr) continue;
        contracts.push_back(coretest::ContractText(c->m_pTermA->m_nPlayer, c->m_pTermA->m_nKind,
                                                   c->m_pTermA->m_nAmount, c->m_pTermB->m_nPlayer,
                                                   c->m_pTermB->m_nKind, c->m_pTermB->m_nAmount, c->m_bValid != 0));
      }
    }
    std::sort(contracts.begin(), contracts.end());
    // What went on, for a failure's message.
    m_history += "month " + std::to_string(months) + ":";
    for (const std::string& c : contracts) m_history += " " + c + ";";
    for (uint8_t n = 1; n <= 2; ++n) {
      const auto it = m_players.find({months, n});
      if (it != m_players.end()) m_history += " funds of " + std::to_string(n) + " " + std::to_string(it->second.funds);
    }
    if (CPlayer* ann = m_host->Players()->FindPlayerByNumber(1)) {
      int plant = 0;
      for (int t = 198; t <= 207; ++t) plant += ann->GetBuildingCount(t);
      m_history += ", power plant tiles of 1 " + std::to_string(plant);
    }
    m_history += "\n";
  }

  // Runs the game until both bots have ended, sampling after every month.
  bool Play(pid_t a, pid_t b) {
    CGameShell& shell = *m_host->Shell();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!(Ended(a) && Ended(b))) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      const int32_t before = shell.State();
      shell.RunState();
      if (before == kStateSimulate && shell.State() == kStateUpdatePlayers) Sample();
    }
    return true;
  }

  // Each month the bot saw: every player's funds, the others' budgets, and
  // the contracts, as the server had them after the same month.
  void ExpectAsOnTheServer(const BotResult& r, const std::string& who) {
    EXPECT_EQ(r.exitStatus, 0) << who << "\n" << r.log;
    int others = 0;
    for (const PlayerView& v : r.players) {
      const auto it = m_players.find({v.months, v.number});
      if (it == m_players.end()) continue;
      const PlayerView& s = it->second;
      const std::string what = who + "'s view of player " + std::to_string(v.number) + " after month " +
                               std::to_string(v.months);
      EXPECT_EQ(v.funds, s.funds) << what;
      // The own player's budget rows are this client's choice until the server answers.
      if (v.own) continue;
      ++others;
      EXPECT_EQ(v.rows, s.rows) << what;
      EXPECT_EQ(v.rates, s.rates) << what;
      EXPECT_EQ(v.bonds, s.bonds) << what;
    }
    EXPECT_GE(others, 5) << who << "\n" << r.log;
    int compared = 0;
    for (const coretest::ContractView& v : r.contracts) {
      const auto it = m_contracts.find(v.months);
      if (it == m_contracts.end()) continue;
      ++compared;
      EXPECT_EQ(v.contracts, it->second) << who << " after month " << v.months;
    }
    EXPECT_GE(compared, 5) << who;
  }

  fs::path m_dir;
  hosttest::RecordingOperator m_op;
  std::unique_ptr<GameHost> m_host;
  std::map<std::pair<int, int>, PlayerView> m_players;
  std::map<int, std::vector<std::string>> m_contracts;
  std::string m_history;
};

// Ann supplies power to Bob for money; Bob gives most of his money to Ann
// and asks for tax rates the server clamps. His record on Ann's machine, his
// grant and his budget were taken as relayed (the grant counted a second
// time, the budget unclamped): the contract then stood there while it failed
// on the server, and the copies parted.
TEST_F(OtherPlayersTest, EveryCopyHoldsTheServersPlayersAndContractsAfterEachMonth) {
  // The server program's month, with its newspaper.
  HostConfig config = hosttest::TestConfig();
  config.engineSimulator = true;
  config.newspaperFolder = m_dir / "news";
  fs::create_directories(config.newspaperFolder);
  // Low dry land without trees: the power plant stands where it is put.
  auto options = std::make_unique<ServerOptions>();
  options->m_bCoast = options->m_bRiver = 0;
  options->m_nHills = options->m_nWater = options->m_nTrees = 0;
  m_host = hosttest::MakeHost(&m_op, std::move(options), config);
  ASSERT_TRUE(m_host) << (m_op.messages.empty() ? "" : m_op.messages.back());

  // Ann is player 1, Bob player 2.
  BotOptions ann = Bot("Ann");
  const pid_t a = coretest::StartBot(ann);
  ASSERT_TRUE(hosttest::RunUntil(*m_host, [&] {
    CPlayer* p = m_host->Players()->FindPlayerByNumber(1);
    return (p != nullptr && p->IsLoggedIn()) || Ended(a);
  }));
  BotOptions bob = Bot("Bob");
  const pid_t b = coretest::StartBot(bob);
  const bool played = Play(a, b);
  const BotResult ra = coretest::FinishBot(a, ann, played ? 10 : 1);
  const BotResult rb = coretest::FinishBot(b, bob, played ? 10 : 1);
  ASSERT_TRUE(played) << ra.log << rb.log;

  // The game went as scripted: the contract held, then Bob could no longer pay.
  const std::string held = coretest::ContractText(2, kContractMoney, coretest::kMoneyContractAmount, 1,
                                                  kContractPower, 0, true);
  const std::string failed = held.substr(0, held.rfind(' ')) + " invalid";
  int heldAt = -1, failedAt = -1;
  for (const auto& [months, contracts] : m_contracts) {
    if (std::find(contracts.begin(), contracts.end(), held) != contracts.end() && heldAt < 0) heldAt = months;
    if (std::find(contracts.begin(), contracts.end(), failed) != contracts.end() && heldAt >= 0) failedAt = months;
  }
  ASSERT_GE(heldAt, 0) << m_history << ra.log << rb.log;
  ASSERT_GT(failedAt, heldAt) << m_history << ra.log << rb.log;

  ExpectAsOnTheServer(ra, "Ann");
  ExpectAsOnTheServer(rb, "Bob");
}

}  // namespace
