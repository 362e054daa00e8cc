// Newspaper stories: the queued record, the story keys in headline order and the
// texts callers put into stories.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One queued story. The texts are the story's own copies, taken when it was queued.
struct Story {
  std::string key;      // 8 characters, short words padded with '#'
  std::string city;     // ^C1
  std::string player1;  // ^P1
  std::string other1;   // ^O1
  std::string player2;  // ^P2
  std::string other2;   // ^O2
};

using StoryList = std::vector<std::unique_ptr<Story>>;

// Every story key, in headline priority order (index 0 leads the front page).
inline constexpr std::array<std::string_view, 75> StoryKeyTable = {
    "hurrican", "launch##", "quake###", "fire####", "flood###", "meltdown", "aircrash",
    "helicrsh", "tornado#", "monster#", "microwav", "volcano#", "chemcial", "polluted",
    "oldpower", "riot####", "founding", "growth##", "invent1#", "invent2#", "invent3#",
    "invent4#", "invent5#", "invent6#", "invent7#", "invent8#", "invent9#", "invent10",
    "invent11", "invent12", "invent13", "invent14", "invent15", "invent16", "invent17",
    "newagree", "noagree#", "grant###", "playerin", "playrout", "return##", "crime###",
    "traffic#", "pollute#", "poored##", "poorhlth", "unemploy", "prison##", "dozetree",
    "lowpower", "notrans#", "nocops##", "nofireco", "nowater#", "nohosp##", "noschool",
    "seaport#", "airport#", "sports##", "weather#", "intrateu", "intrated", "zoo#####",
    "stadium#", "marina##", "park####", "lowind##", "lowcomm#", "lowcrime", "lowtraf#",
    "lowpollu", "gooded##", "goodhlth", "employ##", "generic1"};

inline constexpr std::string_view kFillerStoryKey = "generic1";
// What the server's filler stories carry as their first player.
inline constexpr std::string_view kFillerPlayer = "generic";
inline constexpr std::string_view kUnnamedCity = "Our Fair City";

// The key's index in StoryKeyTable, or -1 when it is not there.
int StoryKeyIndex(std::string_view key);

// Headline order: table order first, keys outside the table behind, those by bytes.
bool StoryBefore(const Story& a, const Story& b);
void SortStories(StoryList& stories);

// The advice story for a player's citizen want (-1..12), or empty for none.
std::string_view AdviceStoryKey(int want);

// The text a contract story shows for a term kind 0..7 ("Nothing" outside).
std::string_view ContractTermText(int kind);
