/*
 * Builds a save whole in memory before any file is touched, and lets an open descriptor serve as a
 * stream. SaveGameFile joins header and serialised game into one block and hands it to the atomic
 * writer. The stream's transfers loop until done and return a short count at end of file or on an
 * error, so callers must compare counts.
 */
#include "client/core/game_save.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "client/core/game_controller.h"
#include "engine/save_file.h"
#include "platform/atomic_file.h"

bool SaveGameFile(CGameController& controller, const std::filesystem::path& file, uint32_t time,
                  std::string* error) {
  std::vector<uint8_t> bytes;
  {
    MemoryStream game(MemoryStream::kGameBlockSize);
    if (controller.SerializeGame(0, &game) != 1) {
      if (error) *error = "the game could not be written out";
      return false;
    }
    const auto header = SaveFileHeader(time);
    bytes.assign(header.begin(), header.end());
    // The game follows the header directly: a 44-byte header and 1000 bytes of game make 1044,
    // with the game at offset 44.
    bytes.resize(header.size() + game.Length());
    game.Rewind();
    if (game.Read(bytes.data() + header.size(), game.Length()) != bytes.size() - header.size()) {
      if (error) *error = "the game could not be written out";
      return false;
    }
  }
  return plat::WriteFileAtomic(file, bytes.data(), bytes.size(), error);
}

uint32_t FileHandleStream::Read(void* destination, uint32_t n) {
  if (!m_readMode || m_fd < 0) return 0;
  uint8_t* to = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(m_fd, to + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    // Zero means end of file: asking for 100 bytes with 60 left returns 60.
    if (got <= 0) break;
    done += uint32_t(got);
  }
  return done;
}

uint32_t FileHandleStream::Write(const void* source, uint32_t n) {
  if (m_readMode || m_fd < 0) return 0;
  const uint8_t* from = static_cast<const uint8_t*>(source);
  uint32_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(m_fd, from + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += uint32_t(put);
  }
  return done;
}

void FileHandleStream::Rewind() { ::lseek(m_fd, 0, SEEK_SET); }

void FileHandleStream::GoToMark() { ::lseek(m_fd, off_t(m_mark), SEEK_SET); }

void FileHandleStream::SetMark() {
  const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
  // On a descriptor that cannot seek, the mark becomes 0.
  m_mark = at < 0 ? 0 : uint32_t(at);
}

uint32_t FileHandleStream::Length() {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || st.st_size < 0) return 0;
  return st.st_size > off_t(UINT32_MAX) ? UINT32_MAX : uint32_t(st.st_size);
}
