// The newspaper: the queue of stories and the publication of "paper.htm".
// The simulator owns one and forwards its story operations to it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/news_library.h"
#include "engine/news_story.h"
#include "platform/named_semaphore.h"
#include "platform/profile.h"

// Signalled when a new paper is worth showing; any process may wait on it.
inline constexpr std::string_view kNewsSemaphoreName = "RI RUZUZE VA DOROV SEMAPHORE";
inline constexpr std::string_view kPageTemplateFile = "page1.htm";
inline constexpr std::string_view kPageFile = "paper.htm";
// A paper has at least this many stories; "generic1" fills the rest.
inline constexpr size_t kMinimumStories = 6;

// The newspaper folder for the profile's "Paths"/"Newspaper" value: the value
// itself, or "html" beside the program when it is empty.
std::filesystem::path NewspaperFolderFor(std::string_view setting);
inline std::filesystem::path NewspaperFolder(plat::Profile& profile) {
  return NewspaperFolderFor(profile.GetString("Paths", "Newspaper", ""));
}
inline std::filesystem::path NewspaperFolder() { return NewspaperFolder(plat::Profile::Instance()); }

struct NewspaperConfig {
  std::filesystem::path folder;  // the "*.nws" templates, "page1.htm" and "paper.htm"
  std::string lockName = std::string(kNewspaperMutexName);
  std::string semaphoreName = std::string(kNewsSemaphoreName);

  // The game's own: the profile's folder and the names the client shares.
  static NewspaperConfig Game() {
    NewspaperConfig config;
    config.folder = NewspaperFolder();
    return config;
  }
};

// What a story needs from the game at the moment it is queued or published.
struct NewsContext {
  std::string cityName;                 // empty: "Our Fair City"
  std::vector<std::string> playerNames;  // the player list, in list order
  int month = 0;                        // the city's month, 0..11
};

enum class PublishResult {
  Published,
  NoPageTemplate,  // "page1.htm" missing or unreadable: nothing written, queue kept
  WriteFailed,     // "paper.htm" not replaced (old page kept), queue cleared
};

class Newspaper {
 public:
  // Loads the folder's templates and primes the news semaphore.
  explicit Newspaper(NewspaperConfig config);
  // Leaves an empty "paper.htm" behind.
  ~Newspaper();
  Newspaper(const Newspaper&) = delete;
  Newspaper& operator=(const Newspaper&) = delete;

  // Queues a story. Empty player texts become random players' names; a key other
  // than "generic1" is queued once until the queue is cleared.
  void AddStory(const NewsContext& context, std::string_view key, std::string_view player1,
                std::string_view other1, std::string_view player2, std::string_view other2);
  // Raises the news semaphore to 1 (stays 1 when already signalled).
  void SignalNews();
  bool IsNewsSignalled() const;
  // Leaves the semaphore at 0 whatever it was.
  void PrimeNewsSemaphore();
  void ClearStories();
  void SortStories();
  // Writes "paper.htm" from "page1.htm" and the queue, under the newspaper lock.
  // The page is replaced whole or not at all; *error says why it was not.
  PublishResult PublishNewspaper(const NewsContext& context, std::string* error = nullptr);

  const StoryList& Stories() const { return m_stories; }
  CNewsLibrary& Library() { return m_library; }
  const std::filesystem::path& Folder() const { return m_config.folder; }

 private:
  // Writes the bytes to a temporary file and renames it over the page.
  bool ReplacePage(std::string_view bytes, std::string* error);

  NewspaperConfig m_config;
  CNewsLibrary m_library;
  StoryList m_stories;
  std::unique_ptr<plat::NamedSemaphore> m_semaphore;
};
