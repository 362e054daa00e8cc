// Writes tileset files: "MIFF" <length> "TSAL" followed by chunks; numbers
// big-endian. Shape entries replace sprites, name entries rename buildings.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CMifWriter {
 public:
  void AddInfo(const std::string& text);
  void AddShape(uint16_t sprite, uint16_t width, uint16_t height, const std::vector<uint8_t>& shape);
  void AddName(uint16_t buildingId, const std::string& name);
  // Any other entry of the tile chunk (skipped by readers).
  void AddRawEntry(const char tag[4], const std::vector<uint8_t>& body);
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> m_info;
  std::vector<std::vector<uint8_t>> m_entries;
};
