/*
 * Feeds command lines to the server's option parser and checks the fields it fills. Each line is
 * split into words as a shell would pass them, without a program name, and parsed into fresh
 * options, so a field no flag touches shows its default. The two tables pair a line with a pointer
 * to the field it should change, one for numbers and one for texts. The remaining tests cover
 * whole lines as a client starts the server with, the provider's GUID and the port override.
 */
#include "server/server_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Splits at white space only: quotes mean nothing and a run of spaces counts as one.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

ServerOptions ParseLine(const std::string& line) {
  ServerOptions options;
  CServerCommandLineInfo::Parse(Words(line), &options);
  return options;
}

TEST(ServerOptionsTest, DefaultsWithoutArguments) {
  const ServerOptions o = ParseLine("");
  EXPECT_EQ(o.m_nHills, 20);
  EXPECT_EQ(o.m_nSeaLevel, 4);
  EXPECT_EQ(o.m_nTurnSeconds, 5);
  EXPECT_EQ(o.m_nGrowthFactorB, 3);
  EXPECT_EQ(o.m_nGrowthFactorA, 1);
  EXPECT_EQ(o.m_nGrowthFactorO, 15);
  EXPECT_TRUE(o.m_szCityName.empty());
  EXPECT_FALSE(o.StartedByClient());
  EXPECT_FALSE(o.UsesDirectPlay());
  EXPECT_NE(o.m_szFrontPageUrl.find("/newspapers/city/frontpage/frontpage.htm"), std::string::npos);
}

// The field is a pointer to member, so one test body can check any number option, including one
// that the line should leave alone.
struct IntCase {
  const char* line;
  int32_t ServerOptions::*field;
  int32_t expected;
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << c.line; }

class ServerOptionsIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(ServerOptionsIntTest, ValueLandsClamped) {
  const ServerOptions o = ParseLine(GetParam().line);
  EXPECT_EQ(o.*GetParam().field, GetParam().expected) << GetParam().line;
}

// Values are clamped to the option's range, so -g 99 gives 31 and -l 0 gives 1. Letters differ by
// case: -W leaves -g's field at 4. A word starting with a dash is always a flag, so "-t -5" sets
// no value. Trailing letters are dropped from plain numbers, 12abc giving 12, but they spoil a
// handle: "-D 12x" stays at -1. The 20-digit value for -f ends at the upper limit instead of
// overflowing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerOptionsIntTest,
    testing::Values(IntCase{"-g 7", &ServerOptions::m_nSeaLevel, 7},
                    IntCase{"/g 9", &ServerOptions::m_nSeaLevel, 9},
                    IntCase{"-g 99", &ServerOptions::m_nSeaLevel, 31},
                    IntCase{"-W 1234 -P 5678", &ServerOptions::m_nSeaLevel, 4},
                    IntCase{"-h 400", &ServerOptions::m_nHills, 50},
                    IntCase{"-w 101", &ServerOptions::m_nWater, 100},
                    IntCase{"-t -5", &ServerOptions::m_nTrees, 17},  // "-5" is a flag word
                    IntCase{"-c 7", &ServerOptions::m_bCoast, 1},
                    IntCase{"-l 0", &ServerOptions::m_nTurnSeconds, 1},
                    IntCase{"-l 100000", &ServerOptions::m_nTurnSeconds, 300},
                    IntCase{"-B 5000", &ServerOptions::m_nGrowthFactorB, 100},
                    IntCase{"-i 9", &ServerOptions::m_nDifficulty, 2},
                    IntCase{"-y 1950", &ServerOptions::m_nStartYear, 1950},
                    IntCase{"-y 3000", &ServerOptions::m_nStartYear, 2050},
                    IntCase{"-h 10 -x 5", &ServerOptions::m_nHills, 5},  // unknown letter keeps -h
                    IntCase{"5 -h", &ServerOptions::m_nHills, 20},       // value before any flag
                    IntCase{"-h 3 4", &ServerOptions::m_nHills, 4},      // a later value replaces
                    IntCase{"-h 12abc", &ServerOptions::m_nHills, 12},
                    IntCase{"-h abc", &ServerOptions::m_nHills, 0},
                    IntCase{"-f 99999999999999999999", &ServerOptions::m_nBonusFunds, 100000000},
                    IntCase{"-W 1234 -P 5678", &ServerOptions::m_hClientInstance, 5678},
                    IntCase{"-W 9", &ServerOptions::m_hClientWnd, 9},
                    IntCase{"-W 2", &ServerOptions::m_hClientWnd, -1},  // a standard stream
                    IntCase{"-D 12x", &ServerOptions::m_hReadPipe, -1},
                    IntCase{"-E 11", &ServerOptions::m_hWritePipe, 11}));

struct TextCase {
  std::string line;
  std::string ServerOptions::*field;
  std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.line.substr(0, 40); }

class ServerOptionsTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ServerOptionsTextTest, WordsGatherAndCut) {
  const ServerOptions o = ParseLine(GetParam().line);
  EXPECT_EQ(o.*GetParam().field, GetParam().expected) << GetParam().line;
}

// Words after a text flag are joined with single spaces until the next flag, then cut. The long
// name keeps 20 letters, the space and 11 more, 32 characters in all; the -I text keeps 11.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerOptionsTextTest,
    testing::Values(TextCase{"-N My Big City -g 7", &ServerOptions::m_szCityName, "My Big City"},
                    TextCase{"-g 7 -N", &ServerOptions::m_szCityName, ""},
                    TextCase{"-s /games/my city.qvx", &ServerOptions::m_szLoadFile, "/games/my city.qvx"},
                    TextCase{"-N " + std::string(20, 'a') + " " + std::string(30, 'b'),
                             &ServerOptions::m_szCityName, std::string(20, 'a') + " " + std::string(11, 'b')},
                    TextCase{"-I " + std::string(40, 'z'), &ServerOptions::m_szOptionI, std::string(11, 'z')},
                    TextCase{"-F http://h/a/b.htm", &ServerOptions::m_szFrontPageUrl, "http://h/a/b.htm"}));

// The path has 401 characters with its slash and keeps the first 259.
TEST(ServerOptionsTest, LongLoadPathIsCut) {
  const ServerOptions o = ParseLine("-s /" + std::string(400, 'p'));
  EXPECT_EQ(o.m_szLoadFile.size(), 259u);
}

// A client starts the server either to load a game or to found a new city. Both lines begin with
// the same four handle options, and the rest must still be read after them.
TEST(ServerOptionsTest, ClientLinesOfBothKindsAreConsumed) {
  const ServerOptions load = ParseLine("-E 11 -D 10 -W 12 -P 0 -s /home/u/town.qvt");
  EXPECT_EQ(load.m_hWritePipe, 11);
  EXPECT_EQ(load.m_hReadPipe, 10);
  EXPECT_TRUE(load.StartedByClient());
  EXPECT_EQ(load.m_szLoadFile, "/home/u/town.qvt");

  // The city's name is two words and ends at -g, whose value must not become part of it.
  const ServerOptions fresh = ParseLine("-E 11 -D 10 -W 12 -P 0 -i 2 -y 2000 -N New Town -g 6");
  EXPECT_EQ(fresh.m_nDifficulty, 2);
  EXPECT_EQ(fresh.m_nStartYear, 2000);
  EXPECT_EQ(fresh.m_szCityName, "New Town");
  EXPECT_EQ(fresh.m_nSeaLevel, 6);
}

TEST(ServerOptionsTest, ProviderGuidParsesGroups) {
  // One object is used for all the calls, since the last check depends on values left by the call
  // before it.
  ServerOptions o;
  o.SetProviderGuid("00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(o.UsesDirectPlay());
  o.SetProviderGuid("12345678-9abc-def0-1122-334455667788");
  EXPECT_EQ(o.m_guidProvider.data1, 0x12345678u);
  EXPECT_EQ(o.m_guidProvider.data2, 0x9abc);
  EXPECT_EQ(o.m_guidProvider.data3, 0xdef0);
  // The eight bytes of data4 take the last two groups in reading order: 11 and 22 first, then 33
  // to 88.
  EXPECT_EQ(o.m_guidProvider.data4[0], 0x11);
  EXPECT_EQ(o.m_guidProvider.data4[7], 0x88);
  EXPECT_TRUE(o.UsesDirectPlay());
  // A malformed text leaves the groups it did not reach.
  o.SetProviderGuid("00000001-zz");
  // The first group is read before the bad text is met, so it changes to 1, while the second keeps
  // 9abc from the earlier call.
  EXPECT_EQ(o.m_guidProvider.data1, 1u);
  EXPECT_EQ(o.m_guidProvider.data2, 0x9abc);
}

}  // namespace

TEST(ServerOptionsTest, PortOverrideTakesOnlyAPort) {
  // The text must be digits alone, from 0 to 65535: a sign, a space or a trailing letter refuses
  // it. 4294967297 is 2^32 + 1 and would pass as port 1 if it were cut to 32 bits before the range
  // check.
  const struct {
    const char* text;
    bool ok;
    uint16_t port;
  } cases[] = {{"0", true, 0},          {"1", true, 1},         {"2586", true, 2586}, {"65535", true, 65535},
               {"65536", false, 0},     {"70000", false, 0},    {"-1", false, 0},     {"", false, 0},
               {"25 86", false, 0},     {"2586x", false, 0},    {"+80", false, 0},    {"4294967297", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A value found in none of the cases, so a refused text that still wrote to the port would
    // show.
    uint16_t port = 4321;
    std::string error;
    EXPECT_EQ(ParsePortOverride(c.text, &port, &error), c.ok);
    EXPECT_EQ(port, c.ok ? c.port : 4321);
    if (!c.ok) {
      EXPECT_NE(error.find("is not a port"), std::string::npos) << error;
    }
  }
}
