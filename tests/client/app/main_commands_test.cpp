// The main window's commands headless over a client core on a scripted
// link: Save City, Load Tile Set, the Options switches, Write Check, the
// disaster requests, the Cheat menu's gifts and inventions, the Budget.
#include "client/app/main_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "client/app/main_window.h"
#include "client/core/game_controller.h"
#include "client/windows/budget_window.h"
#include "client/windows/contracts.h"
#include "client/windows/ordinances.h"
#include "client/windows/transfer_funds_dlg.h"
#include "engine/player.h"
#include "engine/save_file.h"
#include "net/message_types.h"
#include "platform/byte_io.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "tests/client/core/support/core_fixture.h"
#include "tests/client/windows/support/client_resources.h"

namespace {

namespace fs = std::filesystem;
using coretest::Body;
using plat::ui::HeadlessDialog;

const fs::path kData = TESSALT_DATA_DIR;

using testui::ClientResources;

class MainCommandsTest : public coretest::CoreTest {
 protected:
  void SetUp() override {
    // Ann is player 1 on this client and Bob is player 2, the only other one. The 1000 in funds is
    // the limit that WriteCheck tests against.
    Connect();
    LogIn(1, "Ann");
    Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 5000));
    mirror().SetCityName("Saltmere");
    controller().RefreshFunds(1000);
    tk.quiet = true;
    CommandHost host;
    // The host's callbacks lead back into the fixture: dialogs and boxes go to the headless
    // toolkit, the rest only count or record. A test changes minimised or tileSetLoads afterwards
    // and the next command sees the new value, because the lambdas read the members through this.
    host.core = core.get();
    host.tk = &tk;
    host.modal = [this](int id, plat::ui::DialogHandler& h) { return tk.RunModal(id, h); };
    host.messageBox = [this](const std::string& t, const std::string& c, plat::ui::Buttons b, plat::ui::Icon i) {
      return tk.MessageBox(t, c, b, i);
    };
    host.minimised = [this] { return minimised; };
    host.endDrag = [this] { ++drags; };
    host.loadTileSet = [this](const fs::path& f) {
      tileSets.push_back(f);
      return tileSetLoads;
    };
    host.redrawAll = [this] { ++redraws; };
    host.now = [] { return 1234u; };
    host.dataDir = kData;
    commands = std::make_unique<MainCommands>(std::move(host));
  }

  // Commands the client sends at the server's next end of commands: (type, body).
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Sent() {
    // Commands wait in the client until the server ends a round, so this serves that message
    // first. An empty result therefore means that nothing was waiting, not that it was still held
    // back.
    Serve(MSG_END_OF_COMMANDS, Body().U32(0));
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
    for (const coretest::Sent& s : TakeSent()) {
      if (s.type != MSG_COMMAND_BUNDLE) continue;
      // A bundle starts with a four-byte count. Each entry then has its type at offset 0, its
      // length at offset 8 and its body from offset 12; the word at offset 4 is not looked at. A
      // 12-byte body at 4 moves the next entry to 28.
      size_t at = 4;
      for (uint32_t i = 0, n = bytes::LoadLE32(s.body.data()); i < n; ++i) {
        const uint32_t type = bytes::LoadLE32(s.body.data() + at), len = bytes::LoadLE32(s.body.data() + at + 8);
        out.push_back({type, {s.body.begin() + long(at + 12), s.body.begin() + long(at + 12 + len)}});
        at += 12 + len;
      }
    }
    return out;
  }
  // Empties the toolkit's list as well, so each call returns just the boxes shown since the call
  // before.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& m : tk.messages) out.push_back(m.caption + ": " + m.text);
    tk.messages.clear();
    return out;
  }

  // The toolkit refers to the loop, and the callbacks in commands use the toolkit, so commands
  // comes after both and is destroyed before them.
  plat::EventLoop loop;
  plat::ui::HeadlessToolkit tk{loop, ClientResources()};
  std::unique_ptr<MainCommands> commands;
  bool minimised = false;
  int drags = 0, redraws = 0;
  bool tileSetLoads = true;
  std::vector<fs::path> tileSets;
};

TEST_F(MainCommandsTest, SaveCityWritesANetworkSave) {
  const fs::path file = m_dir / "saved";  // the dialog adds the extension
  tk.onFile = [&](const plat::ui::FileDialogSpec& spec) -> std::optional<fs::path> {
    EXPECT_TRUE(spec.save);
    EXPECT_TRUE(spec.overwritePrompt);
    EXPECT_EQ(spec.defaultExt, "qvx");
    EXPECT_EQ(spec.defaultName, "Saltmere.qvx");
    EXPECT_EQ(spec.filter, "Tessalt Network Files (*.qvx) | *.qvx||");
    return file;
  };
  EXPECT_TRUE(commands->Run(kCmdSaveCity));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Tessalt Network Edition: Game Saved"}));
  EXPECT_EQ(GetSaveFileType((m_dir / "saved.qvx").c_str()), 3);
  EXPECT_FALSE(tk.busy());

  // Cancelled: nothing written, nothing shown.
  tk.onFile = [](const plat::ui::FileDialogSpec&) { return std::optional<fs::path>(); };
  commands->Run(kCmdSaveCity);
  EXPECT_TRUE(Boxes().empty());

  // A folder that is not there: the Part's error, and no file.
  tk.onFile = [&](const plat::ui::FileDialogSpec&) { return std::optional<fs::path>(m_dir / "gone" / "x.qvx"); };
  commands->Run(kCmdSaveCity);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this checks the beginning
  // of the text and leaves the rest open.
  EXPECT_EQ(boxes[0].rfind("File Error: File Creation Error", 0), 0u) << boxes[0];
  // The failed save must not create the missing folder either.
  EXPECT_FALSE(fs::exists(m_dir / "gone"));
}

TEST_F(MainCommandsTest, LoadTileSet) {
  tk.onFile = [&](const plat::ui::FileDialogSpec& spec) -> std::optional<fs::path> {
    EXPECT_FALSE(spec.save);
    EXPECT_EQ(spec.defaultName, "*.mif");
    EXPECT_EQ(spec.filter, "MIF Files (*.mif) | *.mif||");
    // No such file is written: the host's loadTileSet only records the path and returns
    // tileSetLoads, so the test decides whether the load succeeds.
    return m_dir / "set.mif";
  };
  commands->Run(kCmdLoadTileSet);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Tessalt Network Edition: Tileset loaded"}));
  EXPECT_EQ(redraws, 1) << "drawn at once";
  tileSetLoads = false;
  commands->Run(kCmdLoadTileSet);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"File Error: Tileset load failed!"}));
  // Still the one redraw from the first load; a failed load changes nothing that would need
  // drawing.
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(tileSets.size(), 2u);
}

TEST_F(MainCommandsTest, OptionsToggle) {
  // The starting values are read, not assumed, so the test holds for either default and checks
  // that a second run restores them.
  const bool budget = controller().AutoBudget(), go = controller().AutoGoto();
  commands->Run(kCmdAutoBudget);
  commands->Run(kCmdAutoGoto);
  EXPECT_NE(controller().AutoBudget(), budget);
  EXPECT_NE(controller().AutoGoto(), go);
  commands->Run(kCmdAutoBudget);
  commands->Run(kCmdAutoGoto);
  EXPECT_EQ(controller().AutoBudget(), budget);
  EXPECT_EQ(controller().AutoGoto(), go);
}

TEST_F(MainCommandsTest, WriteCheck) {
  // The accepted amount has to come last: it spends all 1000, and the refusals before it are
  // judged against the full sum. 1001 is one too many, and 99999999999 does not fit into 32 bits
  // yet must get the same answer.
  struct Case {
    const char* typed;
    const char* box;  // nothing: sent
  } cases[] = {
      {"-3", "No Dice: Can't send negative funds"},
      {"abc", "No Bucks: What, are you a wise guy?"},
      {"1001", "No Bucks: What, are you in Congress or something?"},
      {"99999999999", "No Bucks: What, are you in Congress or something?"},
      {"1000", nullptr},  // all of it
  };
  for (const Case& c : cases) {
    tk.onModal = [&](HeadlessDialog& d) {
      ASSERT_EQ(d.TemplateId(), CTransferFundsDlg::kTemplate);
      d.Select(CTransferFundsDlg::kRecipient, 0);
      d.SetText(CTransferFundsDlg::kAmount, c.typed);
      d.Command(plat::ui::kIdOk);
    };
    commands->Run(kCmdWriteCheck);
    const auto sent = Sent();
    if (c.box) {
      EXPECT_EQ(Boxes(), (std::vector<std::string>{c.box})) << c.typed;
      EXPECT_TRUE(sent.empty()) << c.typed;
      continue;
    }
    EXPECT_TRUE(Boxes().empty());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, uint32_t(MSG_TRANSFER_FUNDS));
    // Three little-endian words: from player 1, to player 2, and 0x03E8, which is 1000. Row 0 of
    // the recipient list was therefore Bob.
    EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0xE8, 0x03, 0, 0}));
    // The server has not answered the transfer; the client has already taken 1000 from 1000 by
    // itself.
    EXPECT_EQ(city().GetFunds(), 0) << "the funds shown at once";
  }
  // Cancel: nothing.
  tk.onModal = [](HeadlessDialog& d) { d.Command(plat::ui::kIdCancel); };
  commands->Run(kCmdWriteCheck);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(MainCommandsTest, DisasterRequests) {
  for (int id : {kCmdEarthquake, kCmdFire, kCmdFlood, kCmdHurricane}) EXPECT_TRUE(commands->Run(id));
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  // Each kind is a bit of its own, in the order of the commands above. The kind fills the first
  // byte of a 16-byte body and the rest stays zero.
  const uint8_t kinds[] = {1, 2, 4, 8};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(sent[i].first, uint32_t(MSG_DISASTER));
    std::vector<uint8_t> want(16, 0);
    want[0] = kinds[i];
    EXPECT_EQ(sent[i].second, want);
  }
  EXPECT_EQ(mirror().m_nDisastersStarted, 0u) << "the client waits for the server's notice";
}

TEST_F(MainCommandsTest, GiftsAndInventions) {
  // A year that neither command would set, so it shows which of the two touches the inventions:
  // the gifts must leave it at 2100, the inventions must bring it to 0.
  mirror().SetInventionYear(3, 2100);
  commands->Run(kCmdAddAllGifts);
  EXPECT_EQ(mirror().GetGrowthLevel(), 6);
  EXPECT_EQ(mirror().GetInventionYear(3), 2100);
  commands->Run(kCmdAddAllInventions);
  for (int i = 0; i < kInventions; ++i) EXPECT_EQ(mirror().GetInventionYear(i), 0) << i;
}

TEST_F(MainCommandsTest, BudgetOpensUnlessMinimised) {
  tk.onModal = [](HeadlessDialog& d) { d.Close(); };
  commands->Run(kCmdBudget);
  EXPECT_EQ(tk.modalsShown, (std::vector<int>{budgetwin::kTemplate}));
  EXPECT_EQ(drags, 1) << "a drag ends first";
  minimised = true;
  commands->Run(kCmdBudget);
  // The count stays at one, from the first run: a minimised window opens no second budget.
  EXPECT_EQ(tk.modalsShown.size(), 1u);
  EXPECT_FALSE(commands->Run(kCmdHelp)) << "not one of these commands";
}

TEST_F(MainCommandsTest, OrdinancesStartFromThoseInForce) {
  mirror().SetCityFlags(0x21);  // ordinances 0 and 5
  std::vector<bool> checked;
  tk.onModal = [&](HeadlessDialog& d) {
    ASSERT_EQ(d.TemplateId(), ordinances::COrdinancesDlg::kTemplate);
    // The boxes are read before one is clicked, so checked holds what the dialog started with and
    // not the player's change.
    for (int i = 0; i < ordinances::kCount; ++i) checked.push_back(d.GetCheck(ordinances::BoxOf(i)));
    d.Command(ordinances::BoxOf(1));
    d.Command(plat::ui::kIdOk);
  };
  commands->Run(kCmdOrdinances);
  std::vector<bool> want(ordinances::kCount, false);
  want[0] = want[5] = true;
  EXPECT_EQ(checked, want);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, uint32_t(MSG_PROPOSE_ORDINANCES));
  // The proposal carries the whole set, not just the change: 0x21 with bit 1 added for ordinance 1
  // gives 0x23.
  EXPECT_EQ(sent[0].second, (std::vector<uint8_t>{0x23, 0, 0, 0}));
}

TEST_F(MainCommandsTest, ContractsWithoutAContractAndAProposalCancelled) {
  commands->Run(kCmdShowContracts);
  // With nothing to list, a message box takes the place of the dialog, so no modal template is
  // recorded.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Tessalt Network Edition: There are currently no contracts between players"}));
  EXPECT_TRUE(tk.modalsShown.empty());
  tk.onModal = [](HeadlessDialog& d) { d.Command(plat::ui::kIdCancel); };
  commands->Run(kCmdProposeContract);
  EXPECT_EQ(tk.modalsShown, (std::vector<int>{contracts::CProposeContractDlg::kTemplate}));
  // The proposal dialog did open, but cancelling it leaves no command for the next bundle.
  EXPECT_TRUE(Sent().empty());
}

TEST(SaveFileNameTest, FromTheLastNameOrTheCity) {
  // A wildcard pattern is no name to reuse, so the city's name is taken. A real last file wins
  // over the city but loses its folder, and with both empty a fixed name remains.
  EXPECT_EQ(SaveFileName("*.qvx", "Saltmere"), "Saltmere.qvx");
  EXPECT_EQ(SaveFileName("/home/a/old game.qvx", "Saltmere"), "old game.qvx");
  EXPECT_EQ(SaveFileName("", ""), "city.qvx");
}

}  // namespace
