// Clients without windows against the real server program, headless, on a
// port of its own: over TCP, over a peer session, and over the pipe link of a
// server the client starts itself. Each client is a process of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/peer/peer_types.h"
#include "tests/client/core/support/bot.h"
#include "tests/server_e2e/support/server_process.h"

namespace {

namespace fs = std::filesystem;
using coretest::BotOptions;
using coretest::BotResult;
using coretest::TurnReport;

const fs::path kServer = fs::path(TESSALT_BINARY_DIR) / "bin" / "brackhold";

class BrackholdClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("brackhold-client-" + std::to_string(::getpid()));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    if (m_server) {
      m_server->Signal(SIGKILL);
      m_server->WaitForExit();
    }
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // The server on a port it chose; the port.
  uint16_t StartServer(bool session, std::vector<std::string> args = {"-N", "Step", "Town", "-l", "1"}) {
    m_server = std::make_unique<e2etest::ServerProcess>();
    if (session) args.insert(args.end(), {"-G", plat::peer::GuidText(plat::peer::kTcpProvider)});
    EXPECT_TRUE(m_server->Start(kServer, m_dir, args, {"TESSALT_SERVER_PORT=0", "TESSALT_HEADLESS=1"}));
    if (!session) return m_server->WaitForPort();
    EXPECT_TRUE(m_server->WaitForText("players join it there"));
    const std::string out = m_server->Output();
    const size_t at = out.find(" on port ", out.find("hosting the session"));
    return at == std::string::npos ? 0 : uint16_t(std::stoi(out.substr(at + 9)));
  }
  BotOptions Bot(const std::string& name, uint16_t port, int turns, const std::string& link = "tcp") {
    BotOptions o;
    o.link = link;
    o.port = port;
    o.name = name;
    o.turns = turns;
    o.report = m_dir / (name + ".report");
    o.serverProgram = kServer;
    return o;
  }
  static void ExpectInStep(const BotResult& r, const std::string& who, size_t turns) {
    EXPECT_EQ(r.exitStatus, 0) << who << "\n" << r.log;
    ASSERT_EQ(r.turns.size(), turns) << who << "\n" << r.log;
    size_t compared = 0;
    std::string pending;
    for (const TurnReport& t : r.turns) {
      pending += " " + std::to_string(t.pendingAtEndOfMonth);
      EXPECT_TRUE(t.mirrorEqualsServer) << who << " turn " << t.turn << "\n" << r.log;
      // Where nothing was pending the client city is the confirmed city.
      if (t.clientEqualsMirror >= 0) {
        EXPECT_EQ(t.clientEqualsMirror, 1) << who << " turn " << t.turn;
        ++compared;
      }
    }
    EXPECT_GE(compared, turns / 2) << who << ", pending at each end of month:" << pending;
    // A command that came late to the server waits a turn; at the end all are confirmed.
    EXPECT_EQ(r.turns.back().pendingAtEndOfMonth, 0u) << who;
  }

  fs::path m_dir;
  std::unique_ptr<e2etest::ServerProcess> m_server;
};

TEST_F(BrackholdClientTest, TwoClientsPlayTwentyTurnsInStep) {
  const uint16_t port = StartServer(false);
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 20);
  BotOptions bob = Bot("Bob", port, 20);
  // Bob damages a band of his mirror; it is repaired within the turn.
  bob.corruptAtTurn = 6;
  const pid_t a = coretest::StartBot(ann);
  const pid_t b = coretest::StartBot(bob);
  const BotResult ra = coretest::FinishBot(a, ann);
  const BotResult rb = coretest::FinishBot(b, bob);
  ExpectInStep(ra, "Ann", 20);
  ExpectInStep(rb, "Bob", 20);
  // The same server table in both clients for every turn they both saw,
  // matched by the server's seed of the turn (a disaster holds the month
  // over several turns).
  std::map<uint32_t, uint32_t> annTables;
  for (const TurnReport& t : ra.turns) annTables[t.turnSeed] = t.tableHash;
  int shared = 0;
  for (const TurnReport& t : rb.turns) {
    const auto it = annTables.find(t.turnSeed);
    if (it == annTables.end()) continue;
    EXPECT_EQ(it->second, t.tableHash) << "month " << t.month << " of year " << t.year;
    ++shared;
  }
  EXPECT_GE(shared, 15);
  ASSERT_GE(rb.turns.size(), 6u);
  EXPECT_GT(rb.turns[5].bandsRepaired, rb.turns[4].bandsRepaired) << "the damaged band came back\n" << rb.log;
  EXPECT_EQ(ra.turns.back().players, 2);
}

TEST_F(BrackholdClientTest, OneOfEveryCommandKindKeepsTheCopiesInStep) {
  const uint16_t port = StartServer(false);
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 5);
  BotOptions bob = Bot("Bob", port, 5);
  ann.script = bob.script = "every";
  const pid_t a = coretest::StartBot(ann);
  const pid_t b = coretest::StartBot(bob);
  const BotResult ra = coretest::FinishBot(a, ann);
  const BotResult rb = coretest::FinishBot(b, bob);
  ExpectInStep(ra, "Ann", 5);
  ExpectInStep(rb, "Bob", 5);
  for (const BotResult* r : {&ra, &rb}) {
    ASSERT_FALSE(r->turns.empty());
    // The sale (stated at its negative refund, as the land tool sends it) was executed.
    EXPECT_NE(r->log.find("sold land's owner 0\n"), std::string::npos) << r->log;
    // Every month's step gave the server's city: no band was sent again (the
    // budget each sends is not the one its player keeps, as when the server
    // clamps it, and the month runs on the server's).
    EXPECT_EQ(r->turns.back().bandsRepaired, 0u) << r->log;
  }
}

// The client's own save of the game is a game the server loads: the city, its
// month and its player come back, and the player plays on in step.
TEST_F(BrackholdClientTest, AGameSavedByTheClientLoadsInTheServer) {
  uint16_t port = StartServer(false);
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 6);
  ann.saveAs = m_dir / "kept.qvx";
  const BotResult saved = coretest::FinishBot(coretest::StartBot(ann), ann);
  ExpectInStep(saved, "Ann", 6);
  const size_t at = saved.log.find("saved ");
  ASSERT_NE(at, std::string::npos) << saved.log;
  int month = -1, year = -1;
  std::istringstream(saved.log.substr(at + 6)) >> month >> year;
  m_server->Signal(SIGKILL);
  m_server->WaitForExit();

  port = StartServer(false, {"-s", ann.saveAs.string()});
  ASSERT_NE(port, 0);
  EXPECT_NE(m_server->Output().find("serving \"Step Town\""), std::string::npos) << m_server->Output();
  BotOptions again = Bot("Ann", port, 3);
  again.report = m_dir / "again.report";
  const BotResult played = coretest::FinishBot(coretest::StartBot(again), again);
  ExpectInStep(played, "Ann again", 3);
  ASSERT_FALSE(played.turns.empty());
  // The loaded game goes on from the saved month (a month or two later by now).
  const int savedMonths = year * 12 + month, firstMonths = played.turns[0].year * 12 + played.turns[0].month;
  EXPECT_GE(firstMonths, savedMonths);
  EXPECT_LE(firstMonths, savedMonths + 3);
  EXPECT_EQ(played.turns.back().players, 1);
}

TEST_F(BrackholdClientTest, AClientKilledMidTurnLeavesTheOthersPlaying) {
  const uint16_t port = StartServer(false);
  ASSERT_NE(port, 0);
  BotOptions ann = Bot("Ann", port, 8);
  BotOptions bob = Bot("Bob", port, 8);
  // Whoever holds number 1 dies at its start of month: its exchange comes
  // first, after the server applied its commands of the turn, and the other
  // must still be told of them.
  ann.dieAtTurn = bob.dieAtTurn = 3;
  ann.dieAsNumber = bob.dieAsNumber = 1;
  const pid_t a = coretest::StartBot(ann);
  const pid_t b = coretest::StartBot(bob);
  const BotResult ra = coretest::FinishBot(a, ann);
  const BotResult rb = coretest::FinishBot(b, bob);
  const bool annDied = WIFSIGNALED(ra.exitStatus);
  const BotResult& dead = annDied ? ra : rb;
  const BotResult& alive = annDied ? rb : ra;
  ASSERT_TRUE(WIFSIGNALED(dead.exitStatus)) << ra.log << rb.log;
  EXPECT_EQ(WTERMSIG(dead.exitStatus), SIGKILL);
  ExpectInStep(alive, annDied ? "Bob" : "Ann", 8);
  EXPECT_EQ(::kill(m_server->Pid(), 0), 0) << "the server still runs";
}

TEST_F(BrackholdClientTest, AClientJoinsAPeerSession) {
  const uint16_t port = StartServer(true);
  ASSERT_NE(port, 0);
  BotOptions cyd = Bot("Cyd", port, 4, "peer");
  const BotResult r = coretest::FinishBot(coretest::StartBot(cyd), cyd);
  ExpectInStep(r, "Cyd", 4);
}

TEST_F(BrackholdClientTest, AClientStartsItsServerOverThePipeLink) {
  BotOptions dee = Bot("Dee", 0, 4, "pipe");
  const BotResult r = coretest::FinishBot(coretest::StartBot(dee), dee);
  ExpectInStep(r, "Dee", 4);
}

}  // namespace
