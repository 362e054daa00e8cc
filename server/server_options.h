// The server's options record and the command line that fills it. Every value
// is checked and clamped here, where it enters the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/guid.h"


constexpr int kOptionCityNameMax = 32;
constexpr int kOptionPathMax = 260;
constexpr int kOptionShortTextMax = 11;

// Legal ranges of the values the command line sets.
struct OptionRange {
  int32_t low;
  int32_t high;
};
constexpr OptionRange kHillsRange{0, 50};
constexpr OptionRange kWaterRange{0, 100};
constexpr OptionRange kTreesRange{0, 100};
constexpr OptionRange kFlagRange{0, 1};
constexpr OptionRange kSeaLevelRange{0, 31};
constexpr OptionRange kCyclesRange{1, 250};
constexpr OptionRange kTurnSecondsRange{1, 300};
constexpr OptionRange kBonusFundsRange{0, 100000000};
constexpr OptionRange kDifficultyRange{0, 2};
constexpr OptionRange kStartYearRange{1900, 2050};
constexpr OptionRange kGrowthFactorRange{0, 100};

// The newspaper web host of the default addresses.
constexpr const char* kNewspaperWebHost = "http://news.tessalt.invalid";

struct ServerOptions {
  ServerOptions();

  int32_t m_bCoast = 1;
  int32_t m_bRiver = 1;
  int32_t m_nHills = 20;
  int32_t m_nWater = 15;
  int32_t m_nTrees = 17;
  int32_t m_nSeaLevel = 4;
  int32_t m_nCyclesPerTurn = 25;
  int32_t m_nTurnSeconds = 5;
  int32_t m_nBonusFunds = 0;
  int32_t m_nDifficulty = 0;
  int32_t m_nStartYear = 1900;
  std::string m_szCityName;
  std::string m_szLoadFile;
  int32_t m_nShellOptionA = 0;
  int32_t m_nGrowthFactorB = 3;
  int32_t m_nGrowthFactorA = 1;
  int32_t m_nGrowthFactorO = 15;
  std::string m_szCostFile = "COSTS.CST";
  std::string m_szFrontPageUrl;
  std::string m_szClassifiedsUrl;
  std::string m_szBulletinBoardUrl;
  std::string m_szWebFolder;
  plat::Guid m_guidProvider;  // the -G service provider, 8-4-4-4-12
  std::string m_szOptionI;
  // Inherited descriptors; -1 when not given. -D is the end the server reads,
  // -E the end it writes, -W the launching client's notice descriptor.
  int32_t m_hReadPipe = -1;
  int32_t m_hWritePipe = -1;
  int32_t m_hClientWnd = -1;
  int32_t m_hClientInstance = 0;

  bool StartedByClient() const { return m_hClientWnd >= 0; }
  // The operator chose the Internet: TCP, though a provider is still stored.
  bool m_bInternetChosen = false;

  bool UsesDirectPlay() const { return !m_bInternetChosen && !m_guidProvider.IsNull(); }

  // Groups that do not parse keep their value. Selects the provider's
  // sessions again after a choice of the Internet.
  void SetProviderGuid(const char* text);
  void SetReadPipe(const char* text);
  void SetWritePipe(const char* text);
  void SetClientWindow(const char* text);
  void SetClientInstance(const char* text);
};

// atol's reading of a number (leading blanks, a sign, digits up to the first
// other character; 0 without digits), saturated instead of overflowing.
int64_t ParseLong(const char* text);
// An inherited descriptor number: 3 or above, else -1 (the standard streams
// and malformed texts name nothing).
int32_t ParseInheritedDescriptor(const char* text);
// The TESSALT_SERVER_PORT override: decimal digits only, 1..65535, or 0 for a
// port the system chooses (the server reports which). Anything else is
// refused: false, and *error says why.
bool ParsePortOverride(const char* text, uint16_t* port, std::string* error);

class CServerCommandLineInfo {
 public:
  explicit CServerCommandLineInfo(ServerOptions* options) : m_pOptions(options) {}

  // One word after the program name; flag: the word began with the flag
  // character (already removed); last: the last word.
  void ParseParam(const char* word, bool flag, bool last);

  // Feeds every argument to ParseParam. Only "-" starts a flag, and a
  // two-character word "/x"; any longer word beginning with "/" is a value
  // (a path).
  static void Parse(const std::vector<std::string>& args, ServerOptions* options);

 private:
  void Gather(std::string* buffer, size_t room, const char* word);

  int32_t m_nPending = -1;
  ServerOptions* m_pOptions;
  std::string m_cityWords;  // room for 39 characters
  std::string m_pathWords;  // room for 259 characters
};
