/*
 * Turns the command line and one port override into typed server settings. Parse tells flags from
 * values and feeds the words in order to ParseParam, which remembers the last known flag and
 * stores the following words under it. Numbers are limited to their option's range instead of
 * being refused, whereas descriptors and the port are read strictly. The city name and load path
 * may span several words, so they are gathered on the way and stored only with the last word.
 */
#include "server/server_options.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The limit is applied in 64 bits, before narrowing. Narrowed first, a value of 2^40 would turn
// into 0 instead of the upper end of the range.
int32_t Clamp(int64_t value, OptionRange range) {
  return int32_t(std::clamp<int64_t>(value, range.low, range.high));
}

void CopyCut(std::string* field, const char* word, size_t room) {
  *field = std::string(word).substr(0, room);
}

// Option indexes chosen by the flag letters.
enum Option : int32_t {
  kCoast = 0,
  kRiver,
  kHills,
  kWater,
  kTrees,
  kCycles,
  kTurnSeconds,
  kBonusFunds,
  kDifficulty,
  kStartYear,
  kCityName,
  kLoadPath,
  kIgnored,
  kShellOptionA,
  kGrowthB,
  kGrowthA,
  kGrowthO,
  kCostFile,
  kFrontPage,
  kClassifieds,
  kBulletinBoard,
  kProvider,
  kOptionI,
  kReadPipe,
  kWritePipe,
  kClientWindow,
  kClientInstance,
  kSeaLevel,
};

// Case matters: 's' is the load path and 'S' the classifieds address. Letters not listed give -1,
// which ParseParam does not take as an option.
int32_t OptionForLetter(char letter) {
  switch (letter) {
    case 'c': return kCoast;
    case 'r': return kRiver;
    case 'h': return kHills;
    case 'w': return kWater;
    case 't': return kTrees;
    case 'n': return kCycles;
    case 'l': return kTurnSeconds;
    case 'f': return kBonusFunds;
    case 'i': return kDifficulty;
    case 'y': return kStartYear;
    case 'N': return kCityName;
    case 's': return kLoadPath;
    case 'd': return kIgnored;
    case 'a': return kShellOptionA;
    case 'B': return kGrowthB;
    case 'A': return kGrowthA;
    case 'O': return kGrowthO;
    case 'C': return kCostFile;
    case 'F': return kFrontPage;
    case 'S': return kClassifieds;
    case 'T': return kBulletinBoard;
    case 'G': return kProvider;
    case 'I': return kOptionI;
    case 'D': return kReadPipe;
    case 'E': return kWritePipe;
    case 'W': return kClientWindow;
    case 'P': return kClientInstance;
    case 'g': return kSeaLevel;
    default: return -1;
  }
}

}  // namespace

// Default addresses, set before any parsing; the F, S and T options each replace a whole address.
ServerOptions::ServerOptions() {
  const std::string host = kNewspaperWebHost;
  m_szFrontPageUrl = host + "/newspapers/city/frontpage/frontpage.htm";
  m_szClassifiedsUrl = host + "/newspapers/city/classifieds/classifieds.htm";
  m_szBulletinBoardUrl = host + "/newspapers/city/bulletinboard/bulletinboard.htm";
}

// Accepts partial text: only the leading groups that sscanf matched are stored, and the other
// fields keep their values. The Internet choice is cleared even when nothing matches.
void ServerOptions::SetProviderGuid(const char* text) {
  m_bInternetChosen = false;
  unsigned int v[11] = {};
  const int got = std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]);
  if (got >= 1) m_guidProvider.data1 = v[0];
  if (got >= 2) m_guidProvider.data2 = uint16_t(v[1]);
  if (got >= 3) m_guidProvider.data3 = uint16_t(v[2]);
  // Groups 3 to 10 are the eight single bytes, so v[3] goes to data4[0] and v[10] to data4[7].
  // When sscanf returns 0 or EOF the loop does not run.
  for (int i = 3; i < got && i < 11; ++i) m_guidProvider.data4[i - 3] = uint8_t(v[i]);
}

void ServerOptions::SetReadPipe(const char* text) { m_hReadPipe = ParseInheritedDescriptor(text); }
void ServerOptions::SetWritePipe(const char* text) { m_hWritePipe = ParseInheritedDescriptor(text); }
void ServerOptions::SetClientWindow(const char* text) { m_hClientWnd = ParseInheritedDescriptor(text); }
// Unlike the three values above, this one is read as a signed number, so negative values are kept
// and large ones are cut to the 32-bit limits.
void ServerOptions::SetClientInstance(const char* text) {
  m_hClientInstance = int32_t(std::clamp<int64_t>(ParseLong(text), INT32_MIN, INT32_MAX));
}

// Lenient reading: leading white space, one optional sign, then digits up to the first other
// character. "12abc" gives 12 and "abc" gives 0, with no error reported.
int64_t ParseLong(const char* text) {
  const char* p = text;
  while (*p != 0 && std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t(1) << 40;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Holding the value at 2^40 keeps the next multiplication by ten far inside 64 bits, however
    // many digits follow. The held value is still beyond the 32-bit range, so a caller's clamp
    // yields its upper limit.
    if (value > kLimit) value = kLimit;
  }
  return negative ? -value : value;
}

// Strict, unlike ParseLong: a sign, a space or any other non-digit gives -1, as do empty text and
// values above INT32_MAX.
int32_t ParseInheritedDescriptor(const char* text) {
  const char* p = text;
  if (*p == 0) return -1;
  int64_t value = 0;
  for (; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return -1;
  }
  // 0, 1 and 2 are standard input, output and error, so they are not accepted as inherited
  // descriptors.
  return value >= 3 ? int32_t(value) : -1;
}

// On failure *port stays as it was and only *error is written, quoting at most 40 characters of
// the text.
bool ParsePortOverride(const char* text, uint16_t* port, std::string* error) {
  const std::string shown = std::string(text).substr(0, 40);
  uint32_t value = 0;
  bool digits = *text != 0;
  for (const char* p = text; *p != 0 && digits; ++p) {
    digits = *p >= '0' && *p <= '9';
    value = value * 10 + uint32_t(*p - '0');
    // Checked after each digit, so value cannot wrap on long input: "65536" reaches 6553 * 10 + 6
    // and is refused there.
    if (value > 65535) digits = false;
  }
  if (!digits) {
    *error = "TESSALT_SERVER_PORT \"" + shown + "\" is not a port: give 1 to 65535, or 0 for any free port";
    return false;
  }
  *port = uint16_t(value);
  return true;
}

// Joins words with single spaces, so "-N New Haven" gives "New Haven" without quotes. Whatever
// passes room is cut off, and later words then change nothing.
void CServerCommandLineInfo::Gather(std::string* buffer, size_t room, const char* word) {
  if (!buffer->empty()) buffer->push_back(' ');
  buffer->append(word);
  if (buffer->size() > room) buffer->resize(room);
}

void CServerCommandLineInfo::ParseParam(const char* word, bool flag, bool last) {
  ServerOptions& o = *m_pOptions;
  if (flag) {
    // Only the first letter counts, so "-year" acts like "-y". The option stays pending until
    // another known flag comes; for a single-valued option the last word given therefore wins.
    const int32_t option = OptionForLetter(word[0]);
    if (option >= 0) m_nPending = option;
  } else if (m_nPending >= 0) {
    const int64_t n = ParseLong(word);
    switch (m_nPending) {
      case kCoast: o.m_bCoast = Clamp(n, kFlagRange); break;
      case kRiver: o.m_bRiver = Clamp(n, kFlagRange); break;
      case kHills: o.m_nHills = Clamp(n, kHillsRange); break;
      case kWater: o.m_nWater = Clamp(n, kWaterRange); break;
      case kTrees: o.m_nTrees = Clamp(n, kTreesRange); break;
      case kCycles: o.m_nCyclesPerTurn = Clamp(n, kCyclesRange); break;
      case kTurnSeconds: o.m_nTurnSeconds = Clamp(n, kTurnSecondsRange); break;
      case kBonusFunds: o.m_nBonusFunds = Clamp(n, kBonusFundsRange); break;
      case kDifficulty: o.m_nDifficulty = Clamp(n, kDifficultyRange); break;
      case kStartYear: o.m_nStartYear = Clamp(n, kStartYearRange); break;
      case kCityName: Gather(&m_cityWords, 39, word); break;
      case kLoadPath: Gather(&m_pathWords, 259, word); break;
      // The word is consumed on purpose, so that it does not land in the option that was pending
      // before.
      case kIgnored: break;
      case kShellOptionA: o.m_nShellOptionA = int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); break;
      case kGrowthB: o.m_nGrowthFactorB = Clamp(n, kGrowthFactorRange); break;
      case kGrowthA: o.m_nGrowthFactorA = Clamp(n, kGrowthFactorRange); break;
      case kGrowthO: o.m_nGrowthFactorO = Clamp(n, kGrowthFactorRange); break;
      case kCostFile: CopyCut(&o.m_szCostFile, word, kOptionPathMax); break;
      case kFrontPage: CopyCut(&o.m_szFrontPageUrl, word, kOptionPathMax); break;
      case kClassifieds: CopyCut(&o.m_szClassifiedsUrl, word, kOptionPathMax); break;
      case kBulletinBoard: CopyCut(&o.m_szBulletinBoardUrl, word, kOptionPathMax); break;
      case kProvider: o.SetProviderGuid(word); break;
      case kOptionI: CopyCut(&o.m_szOptionI, word, kOptionShortTextMax); break;
      case kReadPipe: o.SetReadPipe(word); break;
      case kWritePipe: o.SetWritePipe(word); break;
      case kClientWindow: o.SetClientWindow(word); break;
      case kClientInstance: o.SetClientInstance(word); break;
      case kSeaLevel: o.m_nSeaLevel = Clamp(n, kSeaLevelRange); break;
      default: break;
    }
  }
  // Runs for the final word whether it is a flag or a value. Both fields are overwritten even when
  // nothing was gathered, so they end up empty if their options were not given.
  if (last) {
    o.m_szCityName = m_cityWords.substr(0, kOptionCityNameMax);
    o.m_szLoadFile = m_pathWords.substr(0, kOptionPathMax);
    m_cityWords.clear();
    m_pathWords.clear();
  }
}

void CServerCommandLineInfo::Parse(const std::vector<std::string>& args, ServerOptions* options) {
  CServerCommandLineInfo info(options);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    const bool last = i + 1 == args.size();
    // A slash marks a flag only in a two-character word: "/s" is a flag, while "/home/x" stays a
    // value and can be a load path. A lone "-" is a value too.
    const bool flag = (word.size() >= 2 && word[0] == '-') || (word.size() == 2 && word[0] == '/');
    info.ParseParam(flag ? word.c_str() + 1 : word.c_str(), flag, last);
  }
}
