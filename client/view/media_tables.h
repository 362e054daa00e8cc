// The game object's media: the small interface pictures of the tool palette
// and its buttons, the sound effect files and the music files, all from the
// data folder. Filled once at start-up on the UI thread and only read after,
// so lookups take no lock.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/view/surface.h"

class MediaTables {
 public:
  static constexpr int32_t kFirstSongKey = 100;
  static constexpr int32_t kFirstSoundId = 200;
  static constexpr int32_t kLastSoundId = 230;
  // Pictures larger than this are not read (no picture of the table comes near).
  static constexpr uintmax_t kMaxPictureFileBytes = 1u << 20;

  // The 86 pictures from dataDir/"bitmaps", the songs ("*.mid") from
  // dataDir/"sounds" keyed from 100 in the order the folder lists them, and
  // the 31 sound paths dataDir/"sounds"/"500.wav".."530.wav" under 200..230
  // (whether the files exist or not). A missing or unreadable picture is an
  // empty one; a missing sounds folder gives no songs.
  explicit MediaTables(const std::filesystem::path& dataDir);
  MediaTables(const MediaTables&) = delete;
  MediaTables& operator=(const MediaTables&) = delete;

  // The picture of a key; the tables keep it. A key that is not in the table
  // gives an empty picture, which draws nothing.
  CBitmapSurface* GetUiBitmap(int32_t key) const;
  bool HasUiBitmap(int32_t key) const { return m_pictures.count(key) != 0; }
  size_t PictureCount() const { return m_pictures.size(); }

  // The path of a sound id (200..230), or null.
  const std::string* SoundPath(int32_t id) const;
  size_t SoundCount() const { return m_sounds.size(); }

  // The path of a song key (100..), or null.
  const std::string* SongPath(int32_t key) const;
  // 100 + the number of songs: the first key not used.
  int32_t SongEndKey() const { return m_songEndKey; }
  int32_t SongCount() const { return m_songEndKey - kFirstSongKey; }

  // The table of picture keys and file names, in key order.
  static const std::vector<std::pair<int32_t, const char*>>& PictureFiles();

 private:
  std::map<int32_t, std::unique_ptr<CBitmapSurface>> m_pictures;
  std::map<int32_t, std::string> m_songs;
  std::map<int32_t, std::string> m_sounds;
  int32_t m_songEndKey = kFirstSongKey;
  std::unique_ptr<CBitmapSurface> m_empty;
};
