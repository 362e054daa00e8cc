/*
 * Loads the server's resource file once, on the first call, and aborts with the error on stderr if
 * that fails.
 */
#include "tests/server_ui/support/fake_host.h"

#include <cstdio>
#include <cstdlib>

const plat::ui::Resources& ServerResources() {
  static plat::ui::Resources res = [] {
    plat::ui::Resources r;
    std::string error;
    if (!r.LoadFile(std::string(TESSALT_DATA_DIR) + "/ui/server.ui", &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    return r;
  }();
  return res;
}
