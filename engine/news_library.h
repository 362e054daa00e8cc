// The newspaper's story templates ("*.nws") and the composition of the page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/news_story.h"
#include "engine/stream.h"
#include "platform/named_mutex.h"

// The lock the server and the client's newspaper viewer share while the page's
// files are read or written.
inline constexpr std::string_view kNewspaperMutexName = "TESSALT_ONLINE_NEWSPAPER_MUTEX";

class NewspaperLock {
 public:
  // Creates the named mutex (not owned) or opens it. An empty name gives a lock
  // that never locks.
  explicit NewspaperLock(std::string_view name = kNewspaperMutexName);
  ~NewspaperLock();
  NewspaperLock(const NewspaperLock&) = delete;
  NewspaperLock& operator=(const NewspaperLock&) = delete;

  // Waits without a time limit. 1 when acquired normally, 0 when the wait ended
  // otherwise (the previous holder died holding it, or the wait failed).
  int Lock();
  // Waits at most timeoutMs. True when the lock is now held (also when its
  // previous holder died holding it); false on time-out or failure.
  bool LockFor(uint32_t timeoutMs);
  // Always 1.
  int Unlock();
  bool IsOpen() const { return m_mutex != nullptr; }

 private:
  std::unique_ptr<plat::NamedMutex> m_mutex;
};

// Templates and pages are small; anything larger is not one of ours.
inline constexpr uintmax_t kMaxNewsFileSize = 16u << 20;

// Reads a file as text: every CR LF pair becomes one LF. False when it cannot be
// read, is not a regular file or is larger than kMaxNewsFileSize.
bool ReadTextFile(const std::filesystem::path& file, std::string* text);
// The bytes a text-mode write puts on disk: every LF becomes CR LF.
std::string ToCrLf(std::string_view text);
// Makes a text safe to put into the page as HTML text or an attribute value.
std::string HtmlEscape(std::string_view text);

class CNewsLibrary {
 public:
  static constexpr size_t kMaxKeysPerFile = 100;
  static constexpr size_t kKeyLength = 8;
  static constexpr uint32_t kOutputBlockSize = 4096;
  static constexpr size_t kMaxNumberDigits = 4096;

  explicit CNewsLibrary(std::string_view lockName = kNewspaperMutexName);
  ~CNewsLibrary();
  CNewsLibrary(const CNewsLibrary&) = delete;
  CNewsLibrary& operator=(const CNewsLibrary&) = delete;

  int Lock() { return m_lock.Lock(); }
  int Unlock() { return m_lock.Unlock(); }

  // Loads every "*.nws" file of the folder, in name order. A missing folder or
  // an unreadable file is skipped silently.
  void LoadFolder(const std::filesystem::path& folder);
  // Reads one template file; false when it cannot be read or serves no key.
  bool ParseFile(const std::filesystem::path& file);
  // Adds one template from its text (already read as text); the number of keys
  // it was filed under.
  size_t ParseText(std::string_view text);
  // The keys a template's header names, in header order (at most 100). Empty
  // when the text does not open with "<!".
  static std::vector<std::string> ParseHeaderKeys(std::string_view text);

  // Files the template behind the existing variants of the key.
  void Insert(std::string key, std::shared_ptr<MemoryStream> templ);
  size_t CountVariants(std::string_view key) const;
  // The n-th variant of the key in load order, or null.
  MemoryStream* GetVariant(std::string_view key, size_t n) const;

  // Writes the finished page into out: each story gets an unused variant of its
  // key (drawn at random); stories without one are left out. False when the
  // output could not be written whole.
  bool Compose(MemoryStream& page, const StoryList& stories, DataStream& out);
  // The template with its tokens replaced by the story's texts (HTML-escaped).
  static bool ExpandStory(const Story& story, MemoryStream& templ, DataStream& out);
  // The story's text for a two-character token (C1, P1, P2, O1, O2 in either
  // case); empty when none matches.
  static std::string_view MatchToken(const Story& story, char first, char second);
  // The page template with ^A<n> replaced by the n-th expanded story.
  bool ExpandPage(MemoryStream& page, const std::vector<std::unique_ptr<MemoryStream>>& stories,
                  DataStream& out);
  // The page strings for ^C, ^D and ^P; nothing sets them in the game.
  void SetPageString(char token, std::optional<std::string> text);

 private:
  NewspaperLock m_lock;
  std::multimap<std::string, std::shared_ptr<MemoryStream>, std::less<>> m_keys;
  std::optional<std::string> m_pageD;
  std::optional<std::string> m_pageC;
  std::optional<std::string> m_pageP;
};
