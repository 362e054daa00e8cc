// The money windows on the desktop over a grown city, for a player (or a
// script with xdotool) to use: the budget window with its books, bonds and
// advisors, then Write Check, then the cost table editor. It says on stdout
// what each window did to the player's record and what went to the server.
//   money_windows_demo DATA-FOLDER OUT-FOLDER
#include <cstdio>
#include <memory>
#include <string>

#include "client/app/main_commands.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/recording_main_window.h"
#include "client/windows/budget_window.h"
#include "client/windows/cost_database_dlg.h"
#include "engine/contract.h"
#include "engine/player.h"
#include "engine/stream.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "platform/byte_io.h"
#include "platform/event_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/wx/wx_toolkit.h"
#include "tests/client/core/support/session_links.h"
#include "tests/support/grown_city.h"

namespace {

void Say(const std::string& line) {
  std::printf("demo: %s\n", line.c_str());
  std::fflush(stdout);
}

// The link to no server: what would go out is said instead.
class SayingLink : public coretest::NullLink {
 public:
  NetResult SendMsg(RLEConnBuf* msg) override {
    if (msg == nullptr) return NET_OK;
    const uint8_t* b = msg->Body();
    if (msg->m_nType == MSG_COMMAND_BUNDLE) {
      size_t at = 4;
      for (uint32_t i = 0, n = bytes::LoadLE32(b); i < n && at + 12 <= msg->GetDataSize(); ++i) {
        const uint32_t type = bytes::LoadLE32(b + at), len = bytes::LoadLE32(b + at + 8);
        const uint8_t* body = b + at + 12;
        if (type == MSG_SET_BUDGET && len == 332) {
          Say("sent budget: taxes " + std::to_string(bytes::LoadLE32(body + 4)) + " " +
              std::to_string(bytes::LoadLE32(body + 20)) + " " + std::to_string(bytes::LoadLE32(body + 36)) +
              ", police " + std::to_string(bytes::LoadLE32(body + 4 + 16 * 5)) + ", bonds " +
              std::to_string(bytes::LoadLE32(body + 278)));
        } else if (type == MSG_TRANSFER_FUNDS && len == 12) {
          Say("sent grant of " + std::to_string(int32_t(bytes::LoadLE32(body + 8))) + " to player " +
              std::to_string(bytes::LoadLE32(body + 4)));
        } else {
          Say("sent command " + std::to_string(type));
        }
        at += 12 + len;
      }
    }
    msg->Release();
    return NET_OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: money_windows_demo DATA-FOLDER OUT-FOLDER\n");
    return 2;
  }
  const std::filesystem::path data = argv[1];
  const std::filesystem::path out = argv[2];
  std::string error;

  // Two players' districts grown for two and a half years; Alice has bonds.
  simtest::Game game;
  game.Player(1)->SetName("Alice");
  game.Player(2)->SetName("Bob");
  simtest::GrowCity(game, 30);
  game.m_city.SetCityName("Saltmere");

  ClientCoreConfig config;
  config.costs = CostTable::Shipped();
  config.hostilesPath = data / "hostiles.db";
  config.news.folder = out / "news";
  std::filesystem::create_directories(config.news.folder);
  client::RecordingMainWindow window;
  ClientCore core(&window, config);
  if (!core.Ready()) {
    std::fprintf(stderr, "money_windows_demo: %s\n", core.Error().c_str());
    return 1;
  }
  {
    // The grown city and its players, as a download brings them.
    MemoryStream s;
    game.m_city.Serialize(0, &s);
    s.Rewind();
    std::lock_guard<std::recursive_mutex> city(core.CityLock());
    std::lock_guard<std::recursive_mutex> mirror(core.Mirror().Mutex());
    if (!core.Mirror().Serialize(1, &s)) return 1;
    core.Mirror().CopyToLocal();
    for (int n = 1; n <= 2; ++n) {
      MemoryStream ps;
      game.Player(n)->Serialize(0, &ps);
      ps.Rewind();
      auto* p = new CClientPlayer;
      p->Serialize(1, &ps);
      // The month's census, as the client's own simulation keeps it.
      for (int id = 0; id < kPlayerTileIds; ++id) p->SetBuildingCount(id, game.Player(n)->GetBuildingCount(id));
      p->SetRow14Extra(game.Player(n)->GetRow14Extra());
      core.Game().AddPlayer(p);
      core.Game().MapPlayerNumber(uint8_t(n), p);
      if (n == 1) core.Game().SetOwnPlayer(p);
      p->Login();
    }
  }
  g_pPlayerList = &core.Game();
  // The contract in force, as the month's validation found it.
  if (auto* contracts = core.Mirror().GetContracts())
    for (CContract* c : *contracts) c->m_bValid = 1;
  core.SetPlayerNumber(1);
  CPlayer* alice = core.Game().OwnPlayer();
  alice->SetBondCount(3);
  for (int i = 0; i < 3; ++i) alice->SetBond(i, 6 + i);
  alice->SetBondAux(6 + 7 + 8);
  alice->SetBudgetFieldA(4, 3);
  alice->SetBudgetFieldB(4, 70000);
  core.City().SetFunds(alice->GetFunds());
  coretest::StartSessionOn<SayingLink>(core, &window);
  Say("funds " + std::to_string(alice->GetFunds()) + ", taxes " + std::to_string(alice->GetBudgetFieldB(0)));

  plat::EventLoop loop;
  plat::ui::Resources res;
  if (!res.LoadFile(data / "ui" / "client.ui", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv);
  if (!tk) {
    std::fprintf(stderr, "money_windows_demo: no display\n");
    return 1;
  }

  // The windows open one after another, each when the one before has closed.
  CommandHost host;
  host.core = &core;
  host.tk = tk.get();
  host.modal = [&](int id, plat::ui::DialogHandler& h) {
    Say("window " + std::to_string(id) + " open");
    const int r = tk->RunModal(id, h);
    Say("window " + std::to_string(id) + " closed with " + std::to_string(r));
    return r;
  };
  host.messageBox = [&](const std::string& t, const std::string& c, plat::ui::Buttons b, plat::ui::Icon i) {
    Say("box \"" + c + "\": " + t);
    return tk->MessageBox(t, c, b, i);
  };
  host.ordinances = [] { Say("ordinances command"); };
  host.dataDir = data;
  MainCommands commands(host);
  std::unique_ptr<CCostDatabaseDlg> costs;
  loop.Post([&] {
    commands.Budget();
    core.Controller().SendQueuedCommands();
    Say("after the budget: funds " + std::to_string(alice->GetFunds()) + ", taxes " +
        std::to_string(alice->GetBudgetFieldB(0)) + ", bonds " + std::to_string(alice->GetBondCount()));
    commands.WriteCheck();
    core.Controller().SendQueuedCommands();
    Say("after the check: shown funds " + std::to_string(core.City().GetFunds()));
    // The cost table editor, modeless, until it is hidden.
    costs = std::make_unique<CCostDatabaseDlg>();
    costs->SetCostTable(&core.City().Costs());
    costs->SetFolder(out);
    costs->SetMessageBox([&](const std::string& t, const std::string& c, plat::ui::Buttons b) {
      Say("box \"" + c + "\": " + t);
      return tk->MessageBox(t, c, b, plat::ui::Icon::kNone);
    });
    costs->Create(*tk, nullptr);
    costs->Show(true);
    Say("window 133 open");
    loop.AddTimer(100, true, [&] {
      if (!costs || costs->IsVisible()) return;
      Say("window 133 closed, Coal costs " + std::to_string(core.City().Costs().Get(CostKey(27, 207))));
      costs.reset();
      loop.Quit(0);
    });
  });
  const int code = tk->Run();
  core.EndSession();
  return code;
}
