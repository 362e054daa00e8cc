/*
 * Ranks queued stories by looking up their keys in StoryKeyTable and turns small game codes into
 * story keys and contract texts. SortStories orders a queue through StoryBefore, which ranks both
 * keys with StoryKeyIndex.
 */
#include "engine/news_story.h"

#include <algorithm>

int StoryKeyIndex(std::string_view key) {
  for (size_t i = 0; i < StoryKeyTable.size(); ++i) {
    if (StoryKeyTable[i] == key) return static_cast<int>(i);
  }
  return -1;
}

bool StoryBefore(const Story& a, const Story& b) {
  int ia = StoryKeyIndex(a.key);
  int ib = StoryKeyIndex(b.key);
  if (ia >= 0 && ib >= 0) return ia < ib;
  if (ia >= 0) return true;
  if (ib >= 0) return false;
  return a.key < b.key;
}

void SortStories(StoryList& stories) {
  // std::sort is not stable, so stories with equal keys, such as several fillers, can end up in
  // any order among themselves.
  std::sort(stories.begin(), stories.end(),
            [](const std::unique_ptr<Story>& a, const std::unique_ptr<Story>& b) {
              return StoryBefore(*a, *b);
            });
}

std::string_view AdviceStoryKey(int want) {
  static constexpr std::string_view kKeys[] = {
      "noschool", "nowater#", "nofireco", "nocops##", "notrans#", "lowpower",
      "nohosp##", "marina##", "stadium#", "zoo#####", "park####"};
  // Wants 2..12 map to slots 0..10, so want 7 gives kKeys[5], "lowpower".
  if (want < 2 || want > 12) return {};
  return kKeys[want - 2];
}

std::string_view ContractTermText(int kind) {
  static constexpr std::string_view kTexts[] = {
      "Nothing", "roads", "power", "use of educational facilities", "use of fire departments",
      "use of police", "use of medical facilities", "financial consideration"};
  if (kind < 0 || kind > 7) return kTexts[0];
  return kTexts[kind];
}
