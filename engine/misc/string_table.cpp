/*
 * Parses lines of a decimal id, a tab and an escaped text into a map looked up by id. LoadFile
 * reads the whole file into memory and leaves the parsing to LoadText, passing its path as the
 * name that starts each error message.
 */
#include "engine/misc/string_table.h"

#include <fstream>
#include <sstream>

namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Undoes \n, \t and \\; any other backslash sequence is an error.
bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

bool StringTable::LoadFile(const std::filesystem::path& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, path.string() + ": cannot be opened");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Fail(error, path.string() + ": read error");
  return LoadText(text.str(), path.string(), error);
}

bool StringTable::LoadText(const std::string& text, const std::string& name, std::string* error) {
  // Lines collect here first and reach m_strings only after the last one has parsed, so an error
  // halfway changes nothing.
  std::unordered_map<uint32_t, std::string> parsed;
  size_t start = 0;
  int lineNo = 0;
  // With <= an empty last line still gets a pass and is skipped; start then becomes size + 1 and
  // ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = name + ":" + std::to_string(lineNo) + ": ";
    const size_t tab = line.find('\t');
    // At most ten digits, the length of 4294967295, so the 64-bit sum below cannot overflow before
    // the range check.
    if (tab == std::string::npos || tab == 0 || tab > 10) return Fail(error, where + "expected ID<TAB>text");
    uint64_t id = 0;
    for (size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9') return Fail(error, where + "the id is not a number");
      id = id * 10 + static_cast<uint64_t>(line[i] - '0');
    }
    if (id > UINT32_MAX) return Fail(error, where + "the id is too large");
    std::string value;
    if (!Unescape(line.substr(tab + 1), value)) return Fail(error, where + "bad escape in the text");
    parsed[static_cast<uint32_t>(id)] = std::move(value);
  }
  for (auto& [id, value] : parsed) m_strings[id] = std::move(value);
  return true;
}

// The static empty text lets a miss return a reference that stays valid after the call.
const std::string& StringTable::Get(uint32_t id) const {
  static const std::string empty;
  auto it = m_strings.find(id);
  return it == m_strings.end() ? empty : it->second;
}
