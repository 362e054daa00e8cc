// A game hosted as a peer session (-G with our provider): a scripted peer
// finds the session by the city's name, joins, logs in and plays through it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "platform/peer/peer_types.h"
#include "server/server_options.h"
#include "server/server_player.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server/support/script_peer.h"

namespace {

using hosttest::Msg;
using hosttest::ScriptPeer;

// -N takes both words, and the session announces them joined, as "Tessalt - Fen Hollow"; the join
// below must ask for exactly that text.
std::unique_ptr<ServerOptions> SessionOptions(const std::string& provider) {
  auto o = std::make_unique<ServerOptions>();
  CServerCommandLineInfo::Parse({"-G", provider, "-N", "Fen", "Hollow"}, o.get());
  return o;
}

HostConfig SessionConfig() {
  HostConfig config = hosttest::TestConfig();
  config.peerAddress.listenAddress = "127.0.0.1";
  // Port 0 asks for a free port, so the test reads the real one from ListenPort().
  config.peerAddress.port = 0;
  return config;
}

TEST(SessionGameTest, PeerJoinsTheCitySessionLogsInAndPlaysATurn) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op, SessionOptions(plat::peer::GuidText(plat::peer::kTcpProvider)), SessionConfig());
  ASSERT_TRUE(host) << (op.messages.empty() ? "" : op.messages.back());
  ASSERT_NE(host->ListenPort(), 0);

  // The script thread sets these flags while this thread polls done, hence the atomics; reply and
  // the transcript are plain and are read only after the join.
  std::atomic<bool> joined{false}, loggedIn{false}, played{false}, done{false};
  Msg reply;
  ScriptPeer peer;
  std::thread script([&] {
    // These calls block until the host answers, and the host's shell moves only inside RunUntil on
    // the other thread. A failed step skips the rest but still reaches done, so the run ends
    // early.
    joined = peer.JoinSession(host->ListenPort(), "Tessalt - Fen Hollow");
    if (joined) loggedIn = peer.Login("Ann", &reply);
    if (loggedIn) {
      played = true;
      for (int i = 0; i < 3 && played; ++i) played = peer.WaitFor(MSG_END_EOM_UPDATE);
    }
    done = true;
  });
  const bool finished = hosttest::RunUntil(*host, [&] { return done.load(); });
  // Joined before the assertions, because ASSERT returns from the test and destroying a joinable
  // std::thread terminates the program.
  script.join();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(joined);
  ASSERT_TRUE(loggedIn);
  EXPECT_TRUE(played);
  EXPECT_EQ(reply.body[4], 1);  // player number

  // A whole turn reached the peer in order, its own band table among it.
  const std::vector<Msg>& t = peer.transcript;
  // Skips the login traffic. With no such message turn ends at t.size(), and the size check below
  // fails before anything is indexed past the end.
  size_t turn = 0;
  while (turn < t.size() && t[turn].type != MSG_END_OF_COMMANDS) ++turn;
  const std::vector<uint32_t> expected = {MSG_END_OF_COMMANDS, MSG_CITY_INFO,   MSG_PLAYER_INFO,
                                          MSG_START_EOM_UPDATE, MSG_PLAYER_NUMBER, MSG_END_RESEND,
                                          MSG_SIMULATE_STEP,    MSG_CITY_CHECK,  MSG_END_EOM_UPDATE};
  ASSERT_GE(t.size(), turn + expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t[turn + i].type, expected[i]) << i;

  // Leaving the session logs the player out on the server.
  CPlayer* ann = host->Players()->GetPlayerByNumber(1);
  ASSERT_NE(ann, nullptr);
  EXPECT_TRUE(ann->IsLoggedIn());
  peer.Close();
  // The shell has to keep running for the logout to be handled, so this polls instead of checking
  // once.
  EXPECT_TRUE(hosttest::RunUntil(*host, [&] { return !ann->IsLoggedIn(); }));
}

TEST(SessionGameTest, UnknownProviderRefusesTheGame) {
  hosttest::RecordingOperator op;
  auto host = hosttest::MakeHost(&op, SessionOptions("12345678-9abc-def0-1234-56789abcdef0"), SessionConfig());
  EXPECT_FALSE(host);
  // An ASSERT, since back() on an empty vector is undefined.
  ASSERT_FALSE(op.messages.empty());
  EXPECT_EQ(op.messages.back(), "Failed to initialize DirectPlay");
}

}  // namespace
