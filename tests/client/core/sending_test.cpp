// Command numbering, the pending list, bundles and the small senders.
#include <cstring>

#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::Body;
using coretest::CoreTest;
using coretest::Sent;

// Copies the four bytes out because a value in a bundle need not be aligned. The bytes are read in
// the machine's own order, and the caller must make sure that at + 4 does not pass the end.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class SendingTest : public CoreTest {
 protected:
  void SetUp() override {
    Connect();
    LogIn(1);
  }
  // Four bytes of cost and five 16-bit fields: 4 + 5 * 2 = 14 bytes, the body size the tests pass
  // with road and wire commands.
  std::vector<uint8_t> Command14(int32_t cost = 5) { return Body().I32(cost).I16(3).I16(4).I16(5).I16(6).I16(0); }
  // The bundle's records: (type, id, length).
  static std::vector<std::array<uint32_t, 3>> Records(const std::vector<uint8_t>& bundle) {
    // A bundle is a 32-bit count followed by records, each with a 12-byte header (type, id,
    // length) and then its body. The length has to be read before the walk can step to the next
    // record.
    std::vector<std::array<uint32_t, 3>> out;
    const uint32_t n = U32At(bundle, 0);
    size_t at = 4;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t len = U32At(bundle, at + 8);
      out.push_back({U32At(bundle, at), U32At(bundle, at + 4), len});
      at += 12 + len;
    }
    // The walk must end on the last byte, so a wrong count, a wrong length or bytes left over fail
    // here. Three 14-byte commands give 4 + 3 * 26 = 82.
    EXPECT_EQ(at, bundle.size());
    return out;
  }
};

TEST_F(SendingTest, BundlesPackTheQueueUpTo490Bytes) {
  struct Case {
    const char* what;
    std::vector<uint32_t> bodies;  // queued body sizes; 332 is a budget
    // Sizes include the count and the headers. A budget takes 12 + 332 = 344 bytes, so a budget
    // and a command make 374, while two budgets would need 692 and pass the limit of 490.
    std::vector<uint32_t> bundleSizes;
    // Expected when something stayed in the queue: the client then sends an end of commands of its
    // own along with the bundle.
    bool endOfCommands;
  } cases[] = {
      {"three 14-byte commands", {14, 14, 14}, {4 + 3 * 26}, false},
      {"a budget and a command", {332, 14}, {4 + 344 + 26}, false},
      {"two budgets: the second waits", {332, 332}, {4 + 344}, true},
      {"an empty queue sends nothing", {}, {}, false},
  };
  for (const Case& c : cases) {
    for (uint32_t size : c.bodies) {
      std::vector<uint8_t> body(size, 1);
      // The size alone picks the opcode here. A result of zero or more is the command's id, and -1
      // would mean it was refused.
      ASSERT_GE(controller().SendCommand(size == 332 ? MSG_SET_BUDGET : MSG_ADD_ROAD, size, body.data()), 0);
    }
    EXPECT_TRUE(TakeSent().empty()) << c.what << ": queued commands wait for the server";
    Serve(MSG_END_OF_COMMANDS, Body().U32(0));
    std::vector<uint32_t> bundles;
    bool end = false;
    for (const Sent& s : TakeSent()) {
      if (s.type == MSG_COMMAND_BUNDLE) {
        bundles.push_back(uint32_t(s.body.size()));
        // The bundle has no id of its own. The ids of the commands travel in the record headers.
        EXPECT_EQ(s.id, -1);
        Records(s.body);
      }
      if (s.type == MSG_END_OF_COMMANDS) end = true;
    }
    EXPECT_EQ(bundles, c.bundleSizes) << c.what;
    EXPECT_EQ(end, c.endOfCommands) << c.what;
    // What was left leaves at the next end of commands.
    Serve(MSG_END_OF_COMMANDS, Body().U32(0));
    // Throws away the remainder so that the next case starts with an empty queue and nothing
    // recorded.
    TakeSent();
  }
  EXPECT_EQ(controller().QueuedCount(), 0u);
}

TEST_F(SendingTest, IdsRiseFromOneCounterAndAreKeptPending) {
  const int32_t first = controller().SendCommand(MSG_ADD_ROAD, 14, Command14().data());
  const int32_t second = controller().SendCommand(MSG_ADD_WIRE, 14, Command14().data());
  EXPECT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  // Both commands are pending as soon as they are queued, before any bundle has left.
  EXPECT_EQ(core->Pending().Count(), 2u);
  Serve(MSG_END_OF_COMMANDS, Body().U32(0));
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  const auto records = Records(sent[0].body);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (std::array<uint32_t, 3>{MSG_ADD_ROAD, uint32_t(first), 14}));
  EXPECT_EQ(records[1], (std::array<uint32_t, 3>{MSG_ADD_WIRE, uint32_t(second), 14}));
}

TEST_F(SendingTest, BuyLandTellsTheServerThePriceOfOneCell) {
  std::vector<uint8_t> body = Body().I32(180).I16(0).I16(0).I16(2).I16(2).I16(0);
  const int32_t id = controller().SendCommand(MSG_BUY_LAND, 14, body.data());
  Serve(MSG_END_OF_COMMANDS, Body().U32(0));
  const std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  // Offset 16 is the first body's cost field, after the count (4) and the header (12). The tool
  // asked 180 for cells 0 to 2 both ways, 3 * 3 = 9 cells, and 180 / 9 = 20 goes out.
  EXPECT_EQ(U32At(sent[0].body, 4 + 12), 20u) << "the cost of category 13";
  const auto pending = core->Pending().Snapshot();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, id);
  EXPECT_EQ(U32At(pending[0].data, 0), 180u) << "the tool's estimate stays pending";
}

TEST_F(SendingTest, CommandsThatCanNeverLeaveAreRefused) {
  // One byte too many even when alone in a bundle: 4 + 12 + 475 = 491. With 474 the bundle is
  // exactly 490 and is accepted.
  std::vector<uint8_t> big(475, 0);
  EXPECT_EQ(controller().SendCommand(MSG_ADD_ROAD, 475, big.data()), -1);
  std::vector<uint8_t> fits(474, 0);
  EXPECT_GE(controller().SendCommand(MSG_ADD_ROAD, 474, fits.data()), 0);
  // The refused command left nothing behind in the pending list.
  EXPECT_EQ(core->Pending().Count(), 1u);
  // Without a connection a command is lost and takes no id.
  controller().SetConnected(false);
  EXPECT_EQ(controller().SendCommand(MSG_ADD_ROAD, 14, Command14().data()), -1);
  EXPECT_EQ(core->Pending().Count(), 1u);
}

TEST_F(SendingTest, ChatBudgetAndLogin) {
  controller().SendChatLine(-1, "abc");
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, MSG_CHAT_LINE);
  // Chat leaves at once, without waiting for an end of commands. The body is the sender 1, the
  // addressee -1 for everyone, the text, and three zero bytes.
  EXPECT_EQ(sent[0].body, (std::vector<uint8_t>(Body().I32(1).I32(-1).Text("abc", 3).Zeros(3))));

  CPlayer* own = core->Game().OwnPlayer();
  ASSERT_NE(own, nullptr);
  // Only SendBudget shortens the list for the wire. The count written must match what fits, or a
  // reader would run past the block.
  own->SetBondCount(60);  // more than any budget holds
  own->SetBond(0, 9);
  controller().SendBudget();
  Serve(MSG_END_OF_COMMANDS, Body().U32(0));
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  const std::vector<uint8_t>& bundle = sent[0].body;
  ASSERT_EQ(bundle.size(), 4u + 12 + 332);
  // Skips the bundle's count and the record header. In the block the bond count is at 278 and the
  // bonds start at 282, which leaves 332 - 282 = 50 bytes for them.
  const uint8_t* block = bundle.data() + 16;
  uint32_t bonds;
  std::memcpy(&bonds, block + 278, 4);
  EXPECT_LE(bonds, 50u) << "the bonds fit the 50 bytes of the block";
  EXPECT_EQ(block[282], 9);

  ASSERT_TRUE(controller().SendLogin("B"));
  sent = TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].type, MSG_LOGIN);
  EXPECT_EQ(sent[0].id, -1);
  // The login has a fixed size whatever the length of the name, which stands at the front and ends
  // with a zero.
  EXPECT_EQ(sent[0].body.size(), 260u);
  EXPECT_EQ(sent[0].body[0], 'B');
  EXPECT_EQ(sent[0].body[1], 0);
}

// The pending list, applied through a recorder.
class PendingTest : public ::testing::Test {
 protected:
  // Builds a 12-byte body with the two values a test may care about at bytes 0 and 8. The list is
  // used directly, without a controller or a connection.
  void Queue(uint16_t opcode, int32_t id, int32_t first = 0, int32_t third = 0) {
    std::vector<uint8_t> body = Body().I32(first).I32(0).I32(third);
    list.Queue(opcode, id, uint32_t(body.size()), body.data());
  }
  // The returned function keeps the pointer, so the vector must outlive it. It reads bytes 4 to 7
  // and needs a body of at least 8 bytes.
  PendingList::Apply Recorder(std::vector<int32_t>* into) {
    return [into](uint16_t, const uint8_t* data, uint32_t) {
      int32_t v;
      std::memcpy(&v, data + 4, 4);
      into->push_back(v);
    };
  }
  PendingList list;
};

TEST_F(PendingTest, ConfirmingALaterCommandMakesEarlierOnesStale) {
  std::vector<std::string> log;
  list.SetLog([&](const std::string& line, int32_t category) {
    EXPECT_EQ(category, 4);
    log.push_back(line);
  });
  // The records carry their id at byte 4 so the recorder can tell them apart.
  for (int32_t id : {5, 6, 7}) {
    std::vector<uint8_t> body = Body().I32(0).I32(id).I32(0);
    list.Queue(110, id, uint32_t(body.size()), body.data());
  }
  std::vector<int32_t> applied;
  // Confirming 6 applies it and takes it out. 5 was sent earlier and stays in the list marked
  // stale, while 7 is untouched.
  EXPECT_TRUE(list.Verify(6, Recorder(&applied)));
  EXPECT_EQ(applied, std::vector<int32_t>{6});
  std::vector<int32_t> reapplied;
  list.Reapply(Recorder(&reapplied));
  EXPECT_EQ(reapplied, std::vector<int32_t>{7}) << "5 is stale";
  // A second confirmation finds nothing. The log still counts two remaining, 5 and 7, because a
  // stale command is not yet removed.
  EXPECT_FALSE(list.Verify(6, Recorder(&applied)));
  EXPECT_NE(std::find(log.begin(), log.end(), "Verifying 6 (2 remain) - NOT found"), log.end());
  EXPECT_FALSE(list.Verify(-1, Recorder(&applied)));

  // Still stale after the next end of turn: the server skipped it.
  list.EndOfTurn();
  // A stale command survives one end of turn and goes at the second. 7 is not stale and stays
  // however many turns end.
  EXPECT_EQ(list.Count(), 2u);
  list.EndOfTurn();
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.Snapshot()[0].id, 7);
  list.Clear();
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(PendingTest, CommittedFunds) {
  Queue(110, 5, 100);
  Queue(110, 7, 300);
  Queue(110, 8, 2000);
  std::vector<int32_t> applied;
  const int32_t ids[] = {7};
  // The result is the money still committed after the batch: 7 has been applied and removed, 5 no
  // longer counts, and 8 leaves its 2000.
  EXPECT_EQ(list.VerifyBatch(ids, 1, Recorder(&applied)), 2000) << "5 is stale, 8 commits its cost";
  Queue(138, 9, 0, 500);   // a grant: its amount
  Queue(127, 10, 9999);    // a contract proposal: nothing
  Queue(123, 11, 9999);    // a budget: nothing
  // An empty batch confirms nothing and just adds up again: 2000 for command 8 and 500 from byte 8
  // of the grant.
  EXPECT_EQ(list.VerifyBatch(nullptr, 0, Recorder(&applied)), 2500);
  std::vector<int32_t> reapplied;
  // Reapply runs in the order of queueing. The budget is predicted although it commits no money,
  // so the two rules are separate.
  list.Reapply([&](uint16_t opcode, const uint8_t*, uint32_t) { reapplied.push_back(opcode); });
  EXPECT_EQ(reapplied, (std::vector<int32_t>{110, 138, 123})) << "contracts are never predicted";
}

}  // namespace
