/*
 * Files newspaper templates under eight-character keys and builds a page from them in two passes.
 * Loading turns each file into one shared stream, listed once for each key in its header. Compose
 * then picks a variant for each story, expands it into a stream of its own, and ExpandPage pastes
 * these streams into the page by number. Output is gathered in blocks, so a write failure is known
 * only once Finish has run. Loading and composing do not take the lock themselves; the caller
 * brackets them with Lock and Unlock.
 */
#include "engine/news_library.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "platform/crt_rand.h"
#include "platform/trace.h"

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Rewinds before and after, so one template can serve several stories whatever position it was
// left at. A short read shortens the result instead of leaving zero bytes at its end.
std::string ReadAll(MemoryStream& stream) {
  stream.Rewind();
  std::string bytes(stream.Length(), '\0');
  uint32_t got = bytes.empty() ? 0 : stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  bytes.resize(got);
  stream.Rewind();
  return bytes;
}

// Collects output in one block and hands it to the stream a block at a time.
class OutputBlock {
 public:
  explicit OutputBlock(DataStream& out) : m_out(out) {}

  void Emit(std::string_view bytes) {
    for (char c : bytes) {
      // The flush happens before a store, so a block that is exactly full waits for the next
      // character or for Finish.
      if (m_fill == CNewsLibrary::kOutputBlockSize) Flush();
      m_block[m_fill++] = c;
    }
  }
  void Emit(char c) { Emit(std::string_view(&c, 1)); }

  // False when the stream took less than it was given at any time.
  bool Finish() {
    // The last, partly filled block goes out only here; without this call its bytes would be lost.
    Flush();
    return m_ok;
  }

 private:
  void Flush() {
    if (m_fill == 0) return;
    // A short write is remembered but does not stop the output: the block is dropped and later
    // blocks are still tried.
    if (m_out.Write(m_block, m_fill) != m_fill) m_ok = false;
    m_fill = 0;
  }

  DataStream& m_out;
  char m_block[CNewsLibrary::kOutputBlockSize];
  uint32_t m_fill = 0;
  bool m_ok = true;
};

}  // namespace

// ---------------------------------------------------------------------------

NewspaperLock::NewspaperLock(std::string_view name) {
  if (name.empty()) return;
  m_mutex = plat::NamedMutex::Create(name, false);
  if (!m_mutex) TRACE("NewspaperLock::NewspaperLock Error: cannot create the newspaper mutex.\n");
}

NewspaperLock::~NewspaperLock() = default;

int NewspaperLock::Lock() {
  if (!m_mutex) return 0;
  return m_mutex->Wait(plat::kWaitInfinite) == plat::WaitResult::Signalled ? 1 : 0;
}

bool NewspaperLock::LockFor(uint32_t timeoutMs) {
  if (!m_mutex) return false;
  const plat::WaitResult r = m_mutex->Wait(timeoutMs);
  // An abandoned mutex has passed to this waiter, so it counts as held and needs an Unlock like a
  // normal one.
  return r == plat::WaitResult::Signalled || r == plat::WaitResult::Abandoned;
}

int NewspaperLock::Unlock() {
  if (m_mutex) m_mutex->Release();
  return 1;
}

// ---------------------------------------------------------------------------

bool ReadTextFile(const std::filesystem::path& file, std::string* text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxNewsFileSize) {
    TRACE("ReadTextFile Warning: %s is too large for the newspaper.\n", file.c_str());
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  // The caller's text is left untouched until the whole file has been read.
  text->clear();
  text->reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays, and CR CR LF becomes CR LF.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text->push_back(raw[i]);
  }
  return true;
}

// Expects text with bare LFs, as ReadTextFile gives it: an LF that already has a CR before it
// would get a second one.
std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Works in one pass, so the ampersands it adds are not escaped again. Text that is already escaped
// does change: &lt; becomes &amp;lt;.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------

CNewsLibrary::CNewsLibrary(std::string_view lockName) : m_lock(lockName) {}

CNewsLibrary::~CNewsLibrary() = default;

void CNewsLibrary::LoadFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // The error code replaces exceptions: a missing folder means the loop never starts, and an error
  // midway ends it with the files found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), AsciiUpper);
    if (ext != ".NWS") continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError)) continue;
    files.push_back(it->path());
  }
  // The listing's own order differs between file systems; name order is fixed.
  std::sort(files.begin(), files.end());
  // Load order decides the variant numbers, so the sorting above also makes a given draw pick the
  // same template everywhere.
  for (const auto& file : files) ParseFile(file);
}

bool CNewsLibrary::ParseFile(const std::filesystem::path& file) {
  std::string text;
  if (!ReadTextFile(file, &text)) return false;
  return ParseText(text) > 0;
}

std::vector<std::string> CNewsLibrary::ParseHeaderKeys(std::string_view text) {
  std::vector<std::string> keys;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && IsWhite(text[i])) ++i;
  if (n - i < 2 || text[i] != '<' || text[i + 1] != '!') return keys;
  i += 2;
  // Each key reads like the formatted input ` "%8s"`: up to 8 non-white
  // characters after the opening quote (a quote among them is just a
  // character), then the closing quote when it is there.
  while (keys.size() < kMaxKeysPerFile) {
    while (i < n && IsWhite(text[i])) ++i;
    if (i >= n || text[i] != '"') break;
    ++i;
    while (i < n && IsWhite(text[i])) ++i;
    const size_t start = i;
    while (i < n && i - start < kKeyLength && !IsWhite(text[i])) ++i;
    const size_t length = i - start;
    if (length == 0) break;
    if (length == kKeyLength) keys.emplace_back(text.substr(start, length));
    if (i < n && text[i] == '"') ++i;
  }
  return keys;
}

size_t CNewsLibrary::ParseText(std::string_view text) {
  std::vector<std::string> keys = ParseHeaderKeys(text);
  if (keys.empty()) return 0;
  // All keys share this one stream, header included; a key named twice in the header yields two
  // variants of the same template.
  auto templ = std::make_shared<MemoryStream>(MemoryStream::kNewsBlockSize);
  if (!text.empty() &&
      templ->Write(text.data(), static_cast<uint32_t>(text.size())) != text.size()) {
    TRACE("CNewsLibrary::ParseText Error: out of memory for a template.\n");
    return 0;
  }
  templ->Rewind();
  for (auto& key : keys) Insert(std::move(key), templ);
  return keys.size();
}

void CNewsLibrary::Insert(std::string key, std::shared_ptr<MemoryStream> templ) {
  // A multimap puts an equal key behind the ones already there: load order.
  m_keys.emplace(std::move(key), std::move(templ));
}

size_t CNewsLibrary::CountVariants(std::string_view key) const {
  auto [first, last] = m_keys.equal_range(key);
  return static_cast<size_t>(std::distance(first, last));
}

// Counts n down while walking the equal keys, so n = 0 is the first one loaded. The library keeps
// ownership of the stream returned.
MemoryStream* CNewsLibrary::GetVariant(std::string_view key, size_t n) const {
  auto [first, last] = m_keys.equal_range(key);
  for (; first != last; ++first, --n) {
    if (n == 0) return first->second.get();
  }
  return nullptr;
}

void CNewsLibrary::SetPageString(char token, std::optional<std::string> text) {
  switch (AsciiUpper(token)) {
    case 'C': m_pageC = std::move(text); break;
    case 'D': m_pageD = std::move(text); break;
    case 'P': m_pageP = std::move(text); break;
    default: break;
  }
}

// The view points into the story and must not outlive it.
std::string_view CNewsLibrary::MatchToken(const Story& story, char first, char second) {
  const char a = AsciiUpper(first);
  const char b = AsciiUpper(second);
  if (a == 'C' && b == '1') return story.city;
  if (a == 'P' && b == '1') return story.player1;
  if (a == 'P' && b == '2') return story.player2;
  if (a == 'O' && b == '1') return story.other1;
  if (a == 'O' && b == '2') return story.other2;
  return {};
}

bool CNewsLibrary::ExpandStory(const Story& story, MemoryStream& templ, DataStream& out) {
  const std::string text = ReadAll(templ);
  const size_t n = text.size();
  OutputBlock block(out);
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c != '^') {
      block.Emit(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;  // a caret at the very end forms no token
    if (text[i + 1] == '^') {
      block.Emit('^');
      i += 2;
      continue;
    }
    if (i + 2 >= n) {  // a caret and one character at the end: that character
      block.Emit(text[i + 1]);
      break;
    }
    std::string_view value = MatchToken(story, text[i + 1], text[i + 2]);
    // Empty covers both an unknown token and an empty story text; either way the two characters
    // after the caret are printed, so ^X9 gives X9.
    if (value.empty()) {
      block.Emit(std::string_view(text).substr(i + 1, 2));
    } else {
      // Only the inserted value is escaped; the template's own markup goes out as it stands.
      block.Emit(HtmlEscape(value));
    }
    i += 3;
  }
  return block.Finish();
}

bool CNewsLibrary::ExpandPage(MemoryStream& page,
                              const std::vector<std::unique_ptr<MemoryStream>>& stories,
                              DataStream& out) {
  const std::string text = ReadAll(page);
  const size_t n = text.size();
  OutputBlock block(out);
  size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c != '^') {
      block.Emit(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) break;
    const char token = AsciiUpper(text[i + 1]);
    if (token == 'A') {
      size_t j = i + 2;
      const size_t digitsStart = j;
      uint64_t number = 0;
      while (j < n && j - digitsStart < kMaxNumberDigits && IsDigit(text[j])) {
        // Capping at each digit keeps the product far from overflow, however many digits follow; a
        // huge number just ends up above the story count.
        number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(text[j] - '0'),
                                    0x7FFFFFFF);
        ++j;
      }
      if (j == digitsStart) {  // ^A without digits: the next character, if any
        if (j < n) block.Emit(text[j]);
        i = j + 1;
        continue;
      }
      // Stories count from 1, so ^A0 prints its digits, here 0.
      if (number < 1) {
        block.Emit(std::string_view(text).substr(digitsStart, j - digitsStart));
      } else if (number <= stories.size()) {
        // The story was escaped when it was expanded, so it goes in raw, and carets in it are not
        // looked at again. A number above the story count prints nothing.
        block.Emit(ReadAll(*stories[number - 1]));
      }
      i = j;
      continue;
    }
    const std::optional<std::string>* pageString = token == 'C'   ? &m_pageC
                                                   : token == 'D' ? &m_pageD
                                                   : token == 'P' ? &m_pageP
                                                                  : nullptr;
    if (pageString) {
      // An unset page string drops the token without a trace; a set one goes in unescaped.
      if (pageString->has_value()) block.Emit(**pageString);
    } else {
      // Prints the character in its original case, not the upper-case token. This also turns ^^
      // into a single caret.
      block.Emit(text[i + 1]);
    }
    i += 2;
  }
  return block.Finish();
}

bool CNewsLibrary::Compose(MemoryStream& page, const StoryList& stories, DataStream& out) {
  // Holds the key and variant pairs taken by this page only, so the next call may use them again.
  std::set<std::pair<std::string, size_t>> used;
  std::vector<std::unique_ptr<MemoryStream>> expanded;
  bool ok = true;
  for (const auto& story : stories) {
    const size_t count = CountVariants(story->key);
    if (count == 0) continue;
    // Scales the draw to 0..count - 1, given draws below 32768: with 3 variants a draw of 20000
    // gives 60000 / 32768 = 1.
    size_t v = static_cast<size_t>(plat::CrtRand()) * count / 32768;
    size_t tries = 0;
    // A taken variant moves the choice to the next one, wrapping at the end: of 3 variants, a
    // taken 2 leads to 0. After count steps all have been tried.
    while (tries < count && used.count({story->key, v})) {
      v = (v + 1) % count;
      ++tries;
    }
    if (tries == count) continue;  // every variant already on this page
    used.emplace(story->key, v);
    MemoryStream* templ = GetVariant(story->key, v);
    auto result = std::make_unique<MemoryStream>(MemoryStream::kNewsBlockSize);
    // The call stands before && ok so that it still runs after an earlier failure; the same holds
    // for ExpandPage below.
    ok = ExpandStory(*story, *templ, *result) && ok;
    result->Rewind();
    // Skipped stories add nothing here, so the page's numbers count expanded stories: if the first
    // story has no template, ^A1 shows the second.
    expanded.push_back(std::move(result));
  }
  return ExpandPage(page, expanded, out) && ok;
}
