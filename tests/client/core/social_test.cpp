// What reaches the main window of the messages between players: chat lines
// shown under the sender's roster name, and contract offers only for the
// player they are addressed to.
#include <variant>

#include "client/core/client_game.h"
#include "net/message_types.h"
#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::Body;
using coretest::CoreTest;

class SocialTest : public CoreTest {
 protected:
  // Ann is the local player 1, with Bob as 2 and Cy as 3. The window is cleared last so that the
  // tests count just what their own messages cause.
  void SetUp() override {
    Connect();
    LogIn(1, "Ann");
    Serve(MSG_PLAYER_JOINED, PlayerRecord(2, "Bob", true, 1000));
    Serve(MSG_PLAYER_JOINED, PlayerRecord(3, "Cy", true, 1000));
    Serve(MSG_END_EOM_UPDATE, Body().U32(0xFFFF));
    window.Clear();
  }
  // An addressee of -1 means everyone. The text is one byte wider than its length to hold the
  // closing zero, and two more bytes follow.
  std::vector<uint8_t> Chat(int32_t sender, int32_t addressee, const std::string& text) {
    return Body().I32(sender).I32(addressee).Text(text, text.size() + 1).Zeros(2);
  }
  // A 20-byte record: four bytes of zero, then player, kind and amount for each of the two sides.
  std::vector<uint8_t> Contract(uint16_t a, uint16_t kindA, int32_t amountA, uint16_t b, uint16_t kindB,
                                int32_t amountB) {
    return Body().U32(0).I16(int16_t(a)).I16(int16_t(kindA)).I32(amountA).I16(int16_t(b)).I16(int16_t(kindB)).I32(amountB);
  }
};

// A prefix is kept only when it names the sender by roster name and fits the audience. Otherwise
// the receiver puts its own in front and leaves the text whole, so a player can't speak under
// another's name.
TEST(ChatDisplayLine, ThePrefixIsTheReceiversOwn) {
  struct Case {
    const char* what;
    std::string name;
    bool everyone;
    std::string text;
    std::string shown;
  } cases[] = {
      {"as the sender wrote it", "Bob", true, "> Bob says: hello", "> Bob says: hello"},
      {"to this player", "Bob", false, "> Bob says to you: psst", "> Bob says to you: psst"},
      {"a forged name stays in the line", "Bob", true, "> Ann says: pay me", "> Bob says: > Ann says: pay me"},
      {"a private prefix on a line to everyone", "Bob", true, "> Bob says to you: x", "> Bob says: > Bob says to you: x"},
      {"a bare text", "Bob", false, "hi", "> Bob says to you: hi"},
      {"control characters show as blanks", "Bob", true, "> Bob says: a\nb\tc", "> Bob says: a b c"},
      {"an empty line", "Cy", true, "", "> Cy says: "},
  };
  for (const Case& c : cases) EXPECT_EQ(ChatDisplayLine(c.name, c.everyone, c.text), c.shown) << c.what;
}

TEST_F(SocialTest, ChatLinesReachTheWindowUnderTheSendersRosterName) {
  Serve(MSG_CHAT_LINE, Chat(2, -1, "> Bob says: hello all"));
  // The text claims to be from Bob but the message's sender is 3, so Cy's prefix goes before the
  // claimed one.
  Serve(MSG_CHAT_LINE, Chat(3, 1, "> Bob says to you: I am Bob, really"));
  Serve(MSG_CHAT_LINE, Chat(2, 3, "> Bob says to you: not for Ann"));
  Serve(MSG_CHAT_LINE, Chat(1, -1, "> Ann says: my own line comes back"));
  // Too short for the text's end; and a sender the roster does not know.
  Serve(MSG_CHAT_LINE, Body().I32(2).I32(-1));
  // Player 4 never joined. The line is still shown, under a name made from the number.
  Serve(MSG_CHAT_LINE, Chat(4, -1, "> Dee says: hi"));
  // Six messages arrive and three are shown. The line for Cy, Ann's own echo and the one without
  // text are dropped.
  ASSERT_EQ(window.chat.size(), 3u);
  EXPECT_EQ(window.chat[0].text, "> Bob says: hello all");
  EXPECT_EQ(window.chat[0].sender, 2);
  EXPECT_EQ(window.chat[1].text, "> Cy says to you: > Bob says to you: I am Bob, really");
  EXPECT_EQ(window.chat[1].addressee, 1);
  EXPECT_EQ(window.chat[2].text, "> Player 4 says: > Dee says: hi");
}

TEST_F(SocialTest, AnOfferIsShownOnlyToItsAddressee) {
  // Offers arrive as the other players' echoed commands.
  Serve(MSG_PLAYER_NUMBER, Body().U8(2));
  Serve(MSG_PROPOSE_CONTRACT, Contract(2, 7, 300, 1, 4, 0));  // Bob to Ann
  Serve(MSG_PROPOSE_CONTRACT, Contract(2, 2, 0, 3, 7, 50));   // Bob to Cy
  // The sender's side names Ann herself, so this is no offer from another player even though she
  // is also the addressee.
  Serve(MSG_PROPOSE_CONTRACT, Contract(1, 7, 5, 1, 2, 0));    // naming Ann on both sides
  Serve(MSG_END_RESEND, Body().U32(1));
  ASSERT_EQ(window.notices.size(), 1u);
  EXPECT_EQ(window.notices[0].code, client::kNoticeContractOffer);
  // get_if gives null when the notice holds another payload, so the check must come before the
  // record is read.
  const auto* record = std::get_if<client::ContractRecord>(&window.notices[0].payload);
  ASSERT_NE(record, nullptr);
  const std::vector<uint8_t> expected = Contract(2, 7, 300, 1, 4, 0);
  // Compares as many bytes as the record holds, so the expected body must be at least that long.
  EXPECT_TRUE(std::equal(record->begin(), record->end(), expected.begin()));
}

}  // namespace
