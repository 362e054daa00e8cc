// Starting the server program over the pipe link: the failures a player sees.
#include "client/core/local_server.h"

#include "tests/client/core/support/core_fixture.h"

namespace {

using coretest::CoreTest;

class LocalServerTest : public CoreTest {};

TEST_F(LocalServerTest, AProgramThatCannotStartIsReported) {
  LocalServer server;
  std::string error;
  EXPECT_FALSE(server.Launch(*core, {"-N", "Nowhere"}, m_dir / "no-such-server", &error));
  EXPECT_EQ(error.rfind("Server Launch Failed", 0), 0u) << error;
  EXPECT_EQ(core->ConnMgr(), nullptr);
}

TEST_F(LocalServerTest, AServerThatEndsWithoutItsNoticeDidNotStart) {
  // A program that takes the descriptors and ends at once, saying nothing.
  LocalServer server;
  std::string error;
  ASSERT_TRUE(server.Launch(*core, {}, "/bin/true", &error)) << error;
  EXPECT_FALSE(server.WaitForServerStarted(*core, "Ann", 10000, &error));
  EXPECT_EQ(error, "Server did not start");
  EXPECT_FALSE(controller().IsConnected());
  EXPECT_GE(server.WaitForExit(10000), 0);
}

}  // namespace
