// Internal: the files behind a named object in the runtime folder.
//
//   <kind>-<name>.guard  exclusive flock around opening and closing handles
//   <kind>-<name>.open   every open handle holds a shared flock on it, so
//                        "does any handle exist" is a failing exclusive try-lock
//
// The last handle to close removes the files while holding the guard; whoever
// waited on the guard notices the file was replaced and opens it again.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace plat::detail {

// flock, retried when a signal interrupts it.
int FlockRetry(int fd, int op);

class ObjectFiles {
 public:
  // False (reason in *error) when the name is empty or the runtime folder is refused.
  bool Init(std::string_view kind, std::string_view name, std::string* error = nullptr);
  // The same from the name already made safe (as found in a file name).
  bool InitSafe(std::string_view kind, std::string_view safeName);
  std::filesystem::path File(std::string_view suffix) const;

  // Takes the guard (blocking, short). Everything below needs it held.
  // create == false takes it only while the object's guard file exists (the
  // sweep must not bring back the files of an object another sweep removed).
  bool LockGuard(bool create = true);
  void UnlockGuard();

  // Does any handle anywhere hold the presence file?
  bool AnyHandle() const;
  // Opens the presence file with a shared lock for a new handle: its descriptor,
  // or -1. *othersHadIt tells whether another handle held it before.
  int AddHandle(bool* othersHadIt);
  // Closes a handle's presence descriptor; true when it was the last handle
  // (then the caller may remove the object and must call RemoveFiles).
  bool DropHandle(int presenceFd);
  // Removes the presence file, the extra files named by suffixes and the guard
  // (which is unlocked after).
  void RemoveFiles(std::initializer_list<std::string_view> suffixes);

  const std::string& SafeName() const { return m_safe; }

 private:
  std::filesystem::path m_dir;
  std::string m_prefix;  // "<kind>-<safe name>"
  std::string m_safe;
  int m_guardFd = -1;
};

// Opens (creating, 0600, close-on-exec) a file for read and write.
int OpenObjectFile(const std::filesystem::path& path);

// Removes what objects left behind when the process holding their last handle
// was killed: their files in the runtime folder. Objects that any handle
// still holds are not touched.
void SweepStaleObjects();
// SweepStaleObjects, once per process (first use of a named object).
void SweepStaleObjectsOnce();

}  // namespace plat::detail
