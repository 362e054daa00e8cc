// Whole games against the real headless server: four clients built on the
// client core, each a process of its own, play the long game a person would
// (tools, taxes, contracts, grants, chat, votes) and the faults a real game
// meets: damaged mirrors, clients killed or stuck, the server killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/client/core/support/bot.h"
#include "tests/server_e2e/support/server_process.h"
#include "tests/support/grown_save.h"

namespace {

namespace fs = std::filesystem;
using coretest::BotOptions;
using coretest::BotResult;
using coretest::PlayerView;
using coretest::TurnReport;

const fs::path kServer = fs::path(TESSALT_BINARY_DIR) / "bin" / "brackhold";
const std::vector<std::string> kNames = {"Ann", "Bob", "Cyd", "Dee"};

class WholeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("whole-game-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    StopServer();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // The server on a port it chose (the shortest input window); the port.
  uint16_t StartServer(std::vector<std::string> args = {"-N", "Whole", "Town", "-l", "1"}) {
    m_server = std::make_unique<e2etest::ServerProcess>();
    std::vector<std::string> env = {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1"};
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer keeps freed memory back (256 MiB by default), which would
    // show as growth of the server's resident size: a small quarantine fills
    // within the first turns.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":quarantine_size_mb=1");
#endif
    EXPECT_TRUE(m_server->Start(kServer, m_dir, args, env));
    return m_server->WaitForPort();
  }
  void StopServer() {
    if (!m_server) return;
    m_server->Signal(SIGKILL);
    m_server->WaitForExit();
    m_server.reset();
  }
  BotOptions Bot(const std::string& name, uint16_t port, int turns) {
    BotOptions o;
    o.link = "tcp";
    o.port = port;
    o.name = name;
    o.turns = turns;
    o.script = "whole";
    o.report = m_dir / (name + ".report");
    return o;
  }
  // Every turn the mirror was the server's city, and with nothing pending
  // the client city was the mirror; nothing was left pending at the end.
  static void ExpectInStep(const BotResult& r, const std::string& who, size_t turns) {
    EXPECT_EQ(r.exitStatus, 0) << who << "\n" << r.log;
    ASSERT_EQ(r.turns.size(), turns) << who << "\n" << r.log;
    size_t compared = 0;
    for (const TurnReport& t : r.turns) {
      EXPECT_TRUE(t.mirrorEqualsServer) << who << " turn " << t.turn << "\n" << r.log;
      if (t.clientEqualsMirror >= 0) {
        EXPECT_EQ(t.clientEqualsMirror, 1) << who << " turn " << t.turn;
        ++compared;
      }
    }
    EXPECT_GE(compared, turns / 4) << who;
    EXPECT_EQ(r.turns.back().pendingAtEndOfMonth, 0u) << who << "\n" << r.log;
  }
  // The server's band table was the same in every client for every turn
  // they shared, and so were the police and fire maps, which no band covers.
  // Turns are matched by the server's seed of the turn, not by the month:
  // while a disaster runs the month stays over several turns.
  static void ExpectSameTables(const std::vector<BotResult>& results, int atLeast) {
    std::map<uint32_t, const TurnReport*> first;
    for (const TurnReport& t : results[0].turns) first[t.turnSeed] = &t;
    for (size_t i = 1; i < results.size(); ++i) {
      int shared = 0;
      for (const TurnReport& t : results[i].turns) {
        const auto it = first.find(t.turnSeed);
        if (it == first.end()) continue;
        EXPECT_EQ(it->second->tableHash, t.tableHash) << kNames[i] << ": month " << t.month << " of year " << t.year;
        EXPECT_EQ(it->second->serviceMapsHash, t.serviceMapsHash)
            << kNames[i] << "'s police and fire maps: month " << t.month << " of year " << t.year;
        ++shared;
      }
      EXPECT_GE(shared, atLeast) << kNames[i];
    }
  }

  // After every turn's month (turns matched by the server's seed of the turn)
  // every copy held the same of each other player (his
  // funds, budget rows, rates and bonds, as his turn's record gave them and
  // the month changed them) and the same contracts, valid or not.
  static void ExpectSamePlayers(const std::vector<BotResult>& results, int atLeast) {
    std::map<std::pair<uint32_t, int>, std::pair<size_t, PlayerView>> first;
    std::map<uint32_t, std::pair<size_t, std::vector<std::string>>> contracts;
    int compared = 0;
    for (size_t i = 0; i < results.size(); ++i) {
      for (const PlayerView& v : results[i].players) {
        if (v.own) continue;  // its budget rows are its own choice until the server answers
        const auto [it, fresh] = first.try_emplace({v.turnSeed, v.number}, i, v);
        if (fresh) continue;
        const PlayerView& w = it->second.second;
        const std::string what = kNames[i] + " and " + kNames[it->second.first] + " on player " +
                                 std::to_string(v.number) + " after month " + std::to_string(v.months);
        EXPECT_EQ(v.funds, w.funds) << what;
        EXPECT_EQ(v.rows, w.rows) << what;
        EXPECT_EQ(v.rates, w.rates) << what;
        EXPECT_EQ(v.bonds, w.bonds) << what;
        ++compared;
      }
      for (const coretest::ContractView& c : results[i].contracts) {
        const auto [it, fresh] = contracts.try_emplace(c.turnSeed, i, c.contracts);
        if (!fresh) {
          EXPECT_EQ(c.contracts, it->second.second)
              << kNames[i] << " and " << kNames[it->second.first] << " after month " << c.months;
        }
      }
    }
    EXPECT_GE(compared, atLeast);
  }

  fs::path m_dir;
  std::unique_ptr<e2etest::ServerProcess> m_server;
};

TEST_F(WholeGameTest, FourPlayersPlayTwoHundredMonthsInStep) {
  constexpr int kTurns = 200;
  const uint16_t port = StartServer();
  ASSERT_NE(port, 0);
  std::vector<BotOptions> bots;
  std::vector<pid_t> pids;
  for (const std::string& name : kNames) {
    bots.push_back(Bot(name, port, kTurns));
    // Ann watches the server's memory.
    if (bots.size() == 1) bots.back().serverPid = m_server->Pid();
    pids.push_back(coretest::StartBot(bots.back()));
  }
  std::vector<BotResult> results;
  for (size_t i = 0; i < bots.size(); ++i) results.push_back(coretest::FinishBot(pids[i], bots[i], 4 * kTurns + 200));

  for (size_t i = 0; i < results.size(); ++i) {
    const BotResult& r = results[i];
    ExpectInStep(r, kNames[i], kTurns);
    if (r.turns.size() != size_t(kTurns)) continue;
    std::cout << kNames[i] << ": " << r.log;
    // The copies agreed by themselves: no band was ever sent again.
    EXPECT_EQ(r.turns.back().bandsRepaired, 0u) << kNames[i] << "\n" << r.log;
    EXPECT_EQ(r.turns.back().players, 4) << kNames[i];
    // The others' chat arrived.
    EXPECT_GT(r.turns.back().chatLines, size_t(kTurns / 5)) << kNames[i];
    size_t most = 0;
    for (const TurnReport& t : r.turns) most = std::max(most, t.maxPending);
    // Pending commands are a turn's worth at most, however long the game.
    EXPECT_LE(most, 30u) << kNames[i];
    // Memory stays flat: from turn 20 to the end what a client has in use
    // grows by less than 1 MiB, its resident size and the server's by less
    // than 16 MiB (the allocators' caches and the sanitizer's quarantine).
    const TurnReport& early = r.turns[19];
    const TurnReport& late = r.turns.back();
    std::cout << kNames[i] << ": resident " << early.residentKb << " -> " << late.residentKb << " KiB, heap "
              << early.heapBytes << " -> " << late.heapBytes << " bytes\n";
    EXPECT_LT(late.heapBytes - early.heapBytes, 1L << 20) << kNames[i];
    EXPECT_LT(late.residentKb - early.residentKb, 16L << 10) << kNames[i];
    if (i == 0) {
      std::cout << "server: resident " << early.serverResidentKb << " -> " << late.serverResidentKb << " KiB\n";
      EXPECT_GT(early.serverResidentKb, 0);
      EXPECT_LT(late.serverResidentKb - early.serverResidentKb, 16L << 10);
    }
  }
  ExpectSameTables(results, kTurns - 10);
  ExpectSamePlayers(results, kTurns);
}

}  // namespace

namespace {

// A band of Bob's mirror damaged at the start of every month from the third
// on (a different band each time): each is found at that month's check and
// sent again before the turn ends, and Ann, untouched, needs nothing.
TEST_F(WholeGameTest, ABandDamagedEveryTurnIsRepairedEveryTurn) {
  const uint16_t port = StartServer();
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 10), bob = Bot("Bob", port, 10);
  bob.corruptAtTurn = 3;
  bob.corruptEachTurn = true;
  const pid_t a = coretest::StartBot(ann), b = coretest::StartBot(bob);
  const BotResult ra = coretest::FinishBot(a, ann), rb = coretest::FinishBot(b, bob);
  ExpectInStep(ra, "Ann", 10);
  ExpectInStep(rb, "Bob", 10);
  ASSERT_EQ(rb.turns.size(), 10u);
  for (size_t t = 2; t < rb.turns.size(); ++t) {
    EXPECT_GT(rb.turns[t].bandsRepaired, rb.turns[t - 1].bandsRepaired) << "turn " << t + 1 << "\n" << rb.log;
  }
  EXPECT_EQ(rb.turns[1].bandsRepaired, 0u) << rb.log;
  ASSERT_FALSE(ra.turns.empty());
  EXPECT_EQ(ra.turns.back().bandsRepaired, 0u) << ra.log;
  ExpectSameTables({ra, rb}, 8);
}

// A flood stops the calendar while it runs (the month stays over several
// turns while the water spreads): each turn is still compared with the same
// turn of the other player, and the copies stay in step.
TEST_F(WholeGameTest, TurnsWhileAFloodStopsTheCalendarAreComparedTurnByTurn) {
  const uint16_t port = StartServer();
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 10), bob = Bot("Bob", port, 10);
  ann.script = bob.script = "";
  ann.floodAtTurn = 2;
  const pid_t a = coretest::StartBot(ann), b = coretest::StartBot(bob);
  const BotResult ra = coretest::FinishBot(a, ann), rb = coretest::FinishBot(b, bob);
  ExpectInStep(ra, "Ann", 10);
  ExpectInStep(rb, "Bob", 10);
  for (const BotResult* r : {&ra, &rb}) EXPECT_EQ(r->turns.back().bandsRepaired, 0u) << r->log;
  // The calendar stood still over turns in which the city changed.
  int stillTurns = 0;
  for (size_t t = 1; t < rb.turns.size(); ++t) {
    const TurnReport &before = rb.turns[t - 1], &now = rb.turns[t];
    if (now.month == before.month && now.year == before.year && now.tableHash != before.tableHash) ++stillTurns;
  }
  EXPECT_GE(stillTurns, 2) << rb.log;
  ExpectSameTables({ra, rb}, 8);
}

// One player killed in the middle of a turn, another while its city comes
// down: the others play on in step, and the one killed in its download
// comes back to its seat and plays.
TEST_F(WholeGameTest, PlayersKilledMidTurnAndMidDownloadLeaveTheOthersPlaying) {
  const uint16_t port = StartServer();
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 12), bob = Bot("Bob", port, 12), cyd = Bot("Cyd", port, 12), dee = Bot("Dee", port, 12);
  bob.dieAtTurn = 4;
  dee.dieInDownload = true;
  const pid_t a = coretest::StartBot(ann), b = coretest::StartBot(bob), c = coretest::StartBot(cyd);
  const pid_t d = coretest::StartBot(dee);
  const BotResult rd = coretest::FinishBot(d, dee);
  ASSERT_TRUE(WIFSIGNALED(rd.exitStatus)) << rd.log;
  EXPECT_NE(rd.log.find("dying in the download"), std::string::npos) << rd.log;
  const BotResult rb = coretest::FinishBot(b, bob);
  ASSERT_TRUE(WIFSIGNALED(rb.exitStatus)) << rb.log;
  EXPECT_EQ(WTERMSIG(rb.exitStatus), SIGKILL);
  BotOptions again = Bot("Dee", port, 4);
  again.report = m_dir / "again.report";
  const BotResult re = coretest::FinishBot(coretest::StartBot(again), again);
  ExpectInStep(re, "Dee again", 4);
  const BotResult ra = coretest::FinishBot(a, ann), rc = coretest::FinishBot(c, cyd);
  ExpectInStep(ra, "Ann", 12);
  ExpectInStep(rc, "Cyd", 12);
  EXPECT_EQ(::kill(m_server->Pid(), 0), 0) << "the server still runs";
}

// A client that stops reading in the middle of a turn: its socket fills,
// and the game goes on for the others at their pace.
TEST_F(WholeGameTest, AClientThatStopsReadingDoesNotStopTheGame) {
  const uint16_t port = StartServer();
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 10), bob = Bot("Bob", port, 10), dee = Bot("Dee", port, 10);
  dee.stopReadingAtTurn = 3;
  const pid_t a = coretest::StartBot(ann), b = coretest::StartBot(bob), d = coretest::StartBot(dee);
  const BotResult ra = coretest::FinishBot(a, ann), rb = coretest::FinishBot(b, bob);
  ExpectInStep(ra, "Ann", 10);
  ExpectInStep(rb, "Bob", 10);
  // Dee never ends by itself.
  ::kill(d, SIGKILL);
  const BotResult rd = coretest::FinishBot(d, dee);
  EXPECT_NE(rd.log.find("stopped reading"), std::string::npos) << rd.log;
  EXPECT_EQ(::kill(m_server->Pid(), 0), 0) << "the server still runs";
}

// The server killed in the middle of a turn: every client sees its link end
// and stops at once; the game the server saved before loads in a new server
// and is played on from its month.
TEST_F(WholeGameTest, TheServerKilledMidTurnEndsTheGameAndItsLastSaveLoads) {
  const uint16_t port = StartServer();
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 12), bob = Bot("Bob", port, 12);
  ann.killServerAtTurn = 6;
  ann.serverPid = m_server->Pid();
  const pid_t a = coretest::StartBot(ann), b = coretest::StartBot(bob);
  // The operator's save, at the end of this turn, long before the kill.
  ASSERT_TRUE(m_server->Signal(SIGUSR1));
  const auto start = std::chrono::steady_clock::now();
  const BotResult ra = coretest::FinishBot(a, ann, 120), rb = coretest::FinishBot(b, bob, 120);
  for (const auto& [r, who] : {std::pair{&ra, "Ann"}, std::pair{&rb, "Bob"}}) {
    // Not out of time: the end of the link itself.
    ASSERT_TRUE(WIFEXITED(r->exitStatus)) << who << "\n" << r->log;
    EXPECT_EQ(WEXITSTATUS(r->exitStatus), 6) << who << "\n" << r->log;
    EXPECT_NE(r->log.find("link lost at turn 5"), std::string::npos) << who << "\n" << r->log;
    for (const TurnReport& t : r->turns) EXPECT_TRUE(t.mirrorEqualsServer) << who << " turn " << t.turn;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_NE(m_server->WaitForExit(), -1);
  const fs::path save = m_dir / "Whole Town.qvx";
  ASSERT_TRUE(fs::exists(save)) << m_server->Output();
  m_server.reset();

  const uint16_t again = StartServer({"-s", save.string(), "-l", "1"});
  ASSERT_NE(again, 0);
  BotOptions back = Bot("Ann", again, 3);
  back.report = m_dir / "back.report";
  const BotResult r = coretest::FinishBot(coretest::StartBot(back), back);
  ExpectInStep(r, "Ann again", 3);
  ASSERT_FALSE(r.turns.empty());
  // The saved game was at most a turn or two old when the server was killed.
  ASSERT_FALSE(ra.turns.empty());
  const int lastPlayed = ra.turns.back().year * 12 + ra.turns.back().month;
  const int first = r.turns[0].year * 12 + r.turns[0].month;
  EXPECT_LE(first, lastPlayed + 1);
  EXPECT_GE(first, 1);
}

}  // namespace

namespace {

// Players who join a grown saved game one month after another (the saved
// player first, then three new ones; the save's contract names the second
// before he is in the game): every month each one's city is the server's,
// with no band sent again.
TEST_F(WholeGameTest, PlayersWhoJoinAGrownGameLaterAreInStepEveryMonth) {
  const fs::path save = m_dir / "grown.qvx";
  ASSERT_TRUE(testsupport::WriteGrownSave(save));
  const uint16_t port = StartServer({"-s", save.string(), "-l", "1"});
  ASSERT_NE(port, 0);
  constexpr int kTurns = 10;
  std::vector<BotOptions> bots;
  std::vector<pid_t> pids;
  for (size_t i = 0; i < kNames.size(); ++i) {
    // Quiet players: the month alone must agree.
    BotOptions o = Bot(kNames[i], port, kTurns + int(kNames.size() - 1 - i));
    o.script.clear();
    o.quietTurns = o.turns;
    if (i > 0 && !coretest::WaitForTurns(pids.back(), bots.back(), 1)) {
      ADD_FAILURE() << bots.back().name << " played no month";
      break;
    }
    bots.push_back(o);
    pids.push_back(coretest::StartBot(o));
  }
  std::vector<BotResult> results;
  for (size_t i = 0; i < bots.size(); ++i) results.push_back(coretest::FinishBot(pids[i], bots[i]));
  ASSERT_EQ(results.size(), kNames.size());
  for (size_t i = 0; i < results.size(); ++i) {
    ExpectInStep(results[i], kNames[i], size_t(bots[i].turns));
    ASSERT_FALSE(results[i].turns.empty()) << kNames[i];
    EXPECT_EQ(results[i].turns.back().bandsRepaired, 0u) << kNames[i] << "\n" << results[i].log;
  }
  ExpectSameTables(results, kTurns - 1);
}

}  // namespace
