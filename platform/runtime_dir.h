// The per-user folder for lock files and other run-time objects.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace plat {
// $XDG_RUNTIME_DIR/tessalt, else /tmp/tessalt-<uid>; created with mode 0700.
// Refuses (empty path, reason in *error) a folder not owned by this user or
// open to others.
std::filesystem::path RuntimeDir(std::string* error = nullptr);
// Where RuntimeDir is, without making or checking it.
std::filesystem::path RuntimeDirPath();
// The prefix that makes a kernel object's name this user's own and this
// runtime folder's own ("/tessalt-<uid>-<16 hex digits of the folder>-").
std::string UserObjectPrefix();
// An object name as a safe file-name component: letters, digits, '-' and '_'
// stay, a space becomes '+', every other byte %XX. Distinct names stay distinct;
// very long names are shortened with a hash of the whole name.
std::string SafeObjectName(std::string_view name);
}  // namespace plat
