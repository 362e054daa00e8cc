/*
 * Reads the two phrases from the profile and compares typed lines with them.
 */
#include "client/windows/cheat_phrases.h"

#include "platform/profile.h"

namespace {
constexpr const char* kSection = "Debug";
constexpr const char* kFirstDefault = "ledgers of tessalt";
constexpr const char* kSecondDefault = "let the ground tremble";
}  // namespace

CheatPhrases CheatPhrases::Load(plat::Profile& profile) {
  return {profile.GetString(kSection, "Cheat Phrase 1", kFirstDefault),
          profile.GetString(kSection, "Cheat Phrase 2", kSecondDefault)};
}

int CheatPhrases::Match(const std::string& line) const {
  // Without the emptiness test, an empty typed line would match a phrase that is turned off.
  if (!first.empty() && line == first) return 1;
  if (!second.empty() && line == second) return 2;
  return 0;
}
