// The two typed phrases that add the developers' Cheat menu. They are
// settings of the profile ("Debug"/"Cheat Phrase 1" and "Cheat Phrase 2"),
// whose defaults are the phrases the game has always had; an empty setting
// turns its phrase off.
#pragma once
#include <string>

namespace plat {
class Profile;
}

struct CheatPhrases {
  std::string first;   // acknowledged with a line and a sound
  std::string second;  // acknowledged with "Aye, and the world did tremble."
  static CheatPhrases Load(plat::Profile& profile);
  // 1 or 2 when the whole line is that phrase, exactly and case for case; else 0.
  int Match(const std::string& line) const;
};
