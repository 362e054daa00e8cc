// The main of every test program. Each run gets a folder of its own for its
// runtime objects (lock files, and through the folder's identity the shared
// memory names), its profile and its temporary files, so that two test runs,
// or a test run beside a real server, never meet. Programs a test starts
// inherit the same folder; the run that made it removes it. Programs a test
// starts end with it, however it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "platform/shared_memory.h"

namespace {

constexpr const char* kRootVariable = "TESSALT_TEST_ROOT";

std::filesystem::path MakeRoot() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  std::string pattern = base + "/tessalt-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("test: cannot make a folder of its own");
    std::exit(2);
  }
  const std::filesystem::path root = pattern;
  for (const char* sub : {"run", "config", "tmp"}) {
    if (::mkdir((root / sub).c_str(), 0700) != 0) {
      std::perror("test: cannot make its folders");
      std::exit(2);
    }
  }
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A test halted by a sanitizer must not leave a server or client behind
  // holding ctest's output open.
  plat::EndChildrenWithThisProcess();
  std::filesystem::path root;
  bool owner = false;
  if (const char* inherited = std::getenv(kRootVariable); inherited && inherited[0] == '/') {
    root = inherited;  // started by a test: share its folder
  } else {
    root = MakeRoot();
    owner = true;
    ::setenv(kRootVariable, root.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    // Nothing of the user's own settings reaches a test.
    ::unsetenv("TESSALT_PROFILE");
    ::unsetenv("TESSALT_SERVER_PORT");
  }
  const pid_t creator = ::getpid();
  const int result = RUN_ALL_TESTS();
  if (owner && ::getpid() == creator) {
    // Blocks a killed child left behind would outlive the folder otherwise.
    plat::SharedMemory::RemoveAllOfThisRuntimeFolder();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  return result;
}
