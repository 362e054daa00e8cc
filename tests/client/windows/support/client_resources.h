// The client's dialog and menu resources, loaded once per test program from
// the data folder the build made.
#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/resources.h"

namespace testui {

inline const plat::ui::Resources& ClientResources() {
  static plat::ui::Resources res = [] {
    plat::ui::Resources r;
    std::string error;
    EXPECT_TRUE(r.LoadFile(std::filesystem::path(TESSALT_DATA_DIR) / "ui" / "client.ui", &error)) << error;
    return r;
  }();
  return res;
}

}  // namespace testui
