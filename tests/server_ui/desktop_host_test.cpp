// The window's view of the real game: the Connection Method choice reaches
// the game start.
#include "server/ui/desktop_host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "net/dp_server_mgr.h"
#include "platform/event_loop.h"
#include "platform/peer/peer_types.h"
#include "platform/ui/headless.h"
#include "server/ui/server_dialog.h"
#include "server/ui/server_dialogs.h"
#include "tests/server/support/host_fixture.h"
#include "tests/server_ui/support/fake_host.h"

using namespace srvui;
using plat::ui::HeadlessDialog;
using plat::ui::kIdOk;

namespace {

// Each case goes the whole way: parse the arguments, pick an entry in the dialog, pass the choice
// to the host and prepare the game. The -G cases show that the dialog's choice wins over the
// provider named on the command line.
TEST(DesktopHostTest, ChosenConnectionMethodDecidesHowTheGameIsHosted) {
  const std::string ours = plat::peer::GuidText(plat::peer::kTcpProvider);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int entry;  // the list is sorted providers, then "Internet"
    bool session;
  };
  const Case cases[] = {
      {"our provider", {}, 0, true},
      {"the Internet", {}, 1, false},
      {"the Internet after -G", {"-G", ours}, 1, false},
      {"our provider after -G", {"-G", ours}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::EventLoop loop;
    plat::ui::HeadlessToolkit tk(loop, ServerResources());
    tk.quiet = true;
    auto owned = std::make_unique<ServerOptions>();
    CServerCommandLineInfo::Parse(c.args, owned.get());
    // The game takes over the ownership below, but DesktopHost works on the same options, so the
    // plain pointer is kept before the move.
    ServerOptions* options = owned.get();
    HostConfig config = hosttest::TestConfig();
    config.peerAddress.listenAddress = "127.0.0.1";
    // Port 0 lets the system choose a free port, so the test can't collide with another server;
    // ListenPort tells the chosen one.
    config.peerAddress.port = 0;
    hosttest::RecordingOperator op;
    ::GameHost game(std::move(owned), &op, config);
    DesktopHost host(game, options);

    const std::vector<PeerProvider> providers = host.PeerProviders();
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, plat::peer::kTcpProviderName);
    ConnectionMethodDialog conn(tk, providers);
    tk.onModal = [&](HeadlessDialog& d) {
      d.Select(ConnectionMethodDialog::kCtlList, c.entry);
      d.Command(kIdOk);
    };
    ASSERT_EQ(tk.RunModal(kDlgConnection, conn), kIdOk);
    host.SetProvider(conn.SelectedProvider());
    host.SetNewGameOptions("Marsh End", 1900, 0);

    ASSERT_TRUE(game.PrepareGame()) << (op.messages.empty() ? "" : op.messages.back());
    // Only our provider opens a session. With the Internet entry there is none, yet the game must
    // still listen, as the port check after this shows.
    ASSERT_EQ(game.Session() != nullptr, c.session);
    if (c.session) {
      EXPECT_STREQ(game.Session()->Description().name, "Tessalt - Marsh End");
      EXPECT_TRUE(game.Session()->IsOpen());
    }
    EXPECT_NE(game.ListenPort(), 0);
    game.EndGame();
  }
}

}  // namespace
