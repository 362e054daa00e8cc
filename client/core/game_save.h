// The player's own copy of the shared game: a network save (".qvx") written
// from the client's confirmed city and roster, and the stream over an open
// file through which a save or a city file is read back.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/stream.h"

class CGameController;

// The save: the 44-byte header with this time, then the game as the
// controller serialises it (compressed). The game is taken into memory under
// the controller's locks and compressed outside them; the file is written to
// a temporary beside it and renamed over it, so a failure leaves the old file
// whole. False with *error saying what failed.
bool SaveGameFile(CGameController& controller, const std::filesystem::path& file, uint32_t time,
                  std::string* error = nullptr);

// A stream over an open file descriptor that it does not own: read mode
// only reads, write mode only writes; the other operation does nothing and
// returns 0. Rewind and the mark move the file position; Length is the
// file's size.
class FileHandleStream final : public DataStream {
 public:
  FileHandleStream(int fd, bool readMode) : m_fd(fd), m_readMode(readMode) {}
  ~FileHandleStream() = default;

  uint32_t Read(void* destination, uint32_t n) override;
  uint32_t Write(const void* source, uint32_t n) override;
  void Rewind() override;
  void GoToMark() override;
  void SetMark() override;
  uint32_t Length() override;
  void Clear() override {}

  // The position SetMark took.
  uint32_t Mark() const { return m_mark; }

 private:
  int m_fd;
  bool m_readMode;
  uint32_t m_mark = 0;
};
