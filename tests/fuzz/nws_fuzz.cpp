// libs: engine platform
// Story templates come from a folder anyone can write to: parsing a header and
// expanding the text, as a story and as a page, must hold for any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/news_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CNewsLibrary library("");
  const size_t keys = library.ParseText(text);
  if (keys > CNewsLibrary::kMaxKeysPerFile) __builtin_trap();
  for (const auto& key : CNewsLibrary::ParseHeaderKeys(text)) {
    if (key.size() != CNewsLibrary::kKeyLength) __builtin_trap();
  }

  Story story;
  story.key = "generic1";
  story.city = "<C&ity>";
  story.player1 = "P\"1";
  story.other1 = "o1";

  MemoryStream templ(MemoryStream::kNewsBlockSize);
  if (size > 0) templ.Write(data, static_cast<uint32_t>(size));
  templ.Rewind();
  MemoryStream expanded(MemoryStream::kNewsBlockSize);
  CNewsLibrary::ExpandStory(story, templ, expanded);

  // The same bytes as a page template, with the library's own stories.
  StoryList stories;
  for (int i = 0; i < 3; ++i) stories.push_back(std::make_unique<Story>(story));
  if (keys > 0) {
    stories[1]->key = CNewsLibrary::ParseHeaderKeys(text).front();
  }
  templ.Rewind();
  MemoryStream page;
  library.Compose(templ, stories, page);
  return 0;
}
