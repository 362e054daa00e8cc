// A table of texts by numeric id, read from a text file of lines
//   ID<TAB>text
// with the escapes \n, \t and \\ in the text; empty lines and lines starting
// with # are skipped.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

class StringTable {
 public:
  // Adds the strings of a file to the table (a later id replaces an earlier
  // one). False, with the reason in *error when given, if the file cannot be
  // read or a line is malformed; the table then keeps what it had before.
  bool LoadFile(const std::filesystem::path& path, std::string* error = nullptr);
  // The same from text already in memory; name is used in error messages.
  bool LoadText(const std::string& text, const std::string& name = "text", std::string* error = nullptr);

  // The text of an id; an empty text for an id the table does not hold.
  const std::string& Get(uint32_t id) const;
  bool Has(uint32_t id) const { return m_strings.count(id) != 0; }
  size_t Size() const { return m_strings.size(); }
  void Clear() { m_strings.clear(); }

 private:
  std::unordered_map<uint32_t, std::string> m_strings;
};
