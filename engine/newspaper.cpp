/*
 * Queues stories and publishes them as one page. AddStory fills in missing names and drops
 * repeated keys; PublishNewspaper sorts and pads the queue, has the library compose it into the
 * template and hands the text to ReplacePage. ReplacePage takes no lock itself, so its callers
 * hold the library's lock around it. Publishing does not raise the news semaphore; that takes a
 * separate call to SignalNews.
 */
#include "engine/newspaper.h"
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/crt_rand.h"
#include "platform/process.h"
#include "platform/trace.h"

namespace {

// A random player's name as the story's stand-in, or empty without players.
std::string RandomPlayerName(const std::vector<std::string>& players) {
  if (players.empty()) return {};
  const int32_t r = plat::CrtRand();
  // Step 4 needs r = 32767. The modulo below wraps steps beyond a short list: with three players,
  // step 3 picks the first again.
  const size_t steps = static_cast<size_t>((4 * r) / 32767);  // 0..4
  return players[steps % players.size()];
}

}  // namespace

std::filesystem::path NewspaperFolderFor(std::string_view setting) {
  if (setting.empty()) return plat::ProgramDir() / "html";
  return std::filesystem::path(setting);
}

Newspaper::Newspaper(NewspaperConfig config)
    : m_config(std::move(config)), m_library(m_config.lockName) {
  m_library.LoadFolder(m_config.folder);
  if (!m_config.semaphoreName.empty()) {
    // Count 0 with a maximum of 1 makes news either pending or not, so repeated signals do not
    // pile up. A failed creation is not fatal, since the semaphore methods test the pointer.
    m_semaphore = plat::NamedSemaphore::Create(m_config.semaphoreName, 0, 1);
    if (!m_semaphore) TRACE("Newspaper::Newspaper Warning: no news semaphore.\n");
  }
  PrimeNewsSemaphore();
}

Newspaper::~Newspaper() {
  // The game is over: its paper goes with it.
  std::error_code ec;
  // The error_code overload reports a failed check as false instead of throwing out of the
  // destructor.
  if (std::filesystem::is_directory(m_config.folder, ec)) {
    m_library.Lock();
    ReplacePage({}, nullptr);
    m_library.Unlock();
  }
}

void Newspaper::AddStory(const NewsContext& context, std::string_view key,
                         std::string_view player1, std::string_view other1,
                         std::string_view player2, std::string_view other2) {
  // Names are drawn before the duplicate test, so even a story that is then dropped can advance
  // the random sequence.
  std::string p1 = player1.empty() ? RandomPlayerName(context.playerNames) : std::string(player1);
  std::string p2 = player2.empty() ? RandomPlayerName(context.playerNames) : std::string(player2);
  // Fillers must be exempt: PublishNewspaper's padding loop would never end if a second "generic1"
  // were refused.
  if (key != kFillerStoryKey) {
    for (const auto& story : m_stories) {
      if (story->key == key) return;  // the first story of a kind keeps its texts
    }
  }
  auto story = std::make_unique<Story>();
  story->key = key;
  story->city = context.cityName.empty() ? std::string(kUnnamedCity) : context.cityName;
  story->player1 = std::move(p1);
  story->other1 = other1;
  story->player2 = std::move(p2);
  story->other2 = other2;
  m_stories.push_back(std::move(story));
}

void Newspaper::SignalNews() {
  if (m_semaphore) m_semaphore->Release(1);
}

bool Newspaper::IsNewsSignalled() const { return m_semaphore && m_semaphore->Count() > 0; }

void Newspaper::PrimeNewsSemaphore() {
  if (!m_semaphore) return;
  // Releasing first gives the wait a count to take; at 0 the infinite wait alone would block.
  m_semaphore->Release(1);
  m_semaphore->Wait(plat::kWaitInfinite);
}

void Newspaper::ClearStories() { m_stories.clear(); }

void Newspaper::SortStories() { ::SortStories(m_stories); }

PublishResult Newspaper::PublishNewspaper(const NewsContext& context, std::string* error) {
  // Held from reading the page template until the page is in place, so the
  // client's viewer never opens a page being replaced.
  struct Held {
    CNewsLibrary& library;
    explicit Held(CNewsLibrary& l) : library(l) { library.Lock(); }
    // Unlocks on every way out, early returns included.
    ~Held() { library.Unlock(); }
  } held(m_library);

  std::string pageText;
  if (!ReadTextFile(m_config.folder / kPageTemplateFile, &pageText)) {
    if (error) *error = "cannot read " + (m_config.folder / kPageTemplateFile).string();
    return PublishResult::NoPageTemplate;
  }
  MemoryStream page;
  if (!pageText.empty() &&
      page.Write(pageText.data(), static_cast<uint32_t>(pageText.size())) != pageText.size()) {
    if (error) *error = "out of memory for the page template";
    return PublishResult::NoPageTemplate;
  }

  // Sorting comes before padding, so new fillers stay last, even behind keys outside the table.
  // With two stories queued, four fillers follow.
  SortStories();
  while (m_stories.size() < kMinimumStories) {
    AddStory(context, kFillerStoryKey, kFillerPlayer, "", "", "");
  }

  MemoryStream composed;
  bool ok = m_library.Compose(page, m_stories, composed);
  std::string bytes(composed.Length(), '\0');
  composed.Rewind();
  if (ok && !bytes.empty()) {
    ok = composed.Read(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
  }
  std::string why;
  if (!ok) {
    why = "out of memory while composing the page";
  } else if (!ReplacePage(ToCrLf(bytes), &why)) {
    ok = false;
  }
  if (!ok) {
    TRACE("Newspaper::PublishNewspaper Error: %s\n", why.c_str());
    if (error) *error = why;
    ClearStories();
    return PublishResult::WriteFailed;
  }
  // Months 0, 3, 6 and 9 empty the queue after publishing. In other months the stories, fillers
  // included, stay for the next paper.
  if (context.month % 3 == 0) ClearStories();
  return PublishResult::Published;
}

bool Newspaper::ReplacePage(std::string_view bytes, std::string* error) {
  return plat::WriteFileAtomic(m_config.folder / kPageFile, bytes, error);
}
