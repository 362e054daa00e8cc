/*
 * Loads the picture, song and sound tables in the constructor and afterwards answers lookups by
 * number. Each table is a map of its own, so the same number can mean a song in one and a sound in
 * another. Pictures are read and decoded up front, while songs and sounds are kept as paths. A
 * failed read or an unreadable folder is not reported: it shows up as an empty picture or a
 * shorter song list.
 */
#include "client/view/media_tables.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The whole file, or nothing when it is missing, not a regular file or too large.
std::vector<uint8_t> ReadPicture(const fs::path& path) {
  std::error_code ec;
  // The error_code overloads report a missing or unreachable path through ec instead of throwing,
  // so a bad file cannot stop the constructor.
  if (!fs::is_regular_file(path, ec)) return {};
  const uintmax_t size = fs::file_size(path, ec);
  // On failure file_size gives the largest uintmax_t, so ec and the limit are both tested before
  // that number sizes the vector.
  if (ec || size > MediaTables::kMaxPictureFileBytes) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  std::ifstream in(path, std::ios::binary);
  // A read that comes up short sets the stream's fail state, so a partly read picture is dropped
  // whole.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

// "*.mid" as the folder search matches it: the extension without regard to case.
bool IsSongName(const fs::path& name) {
  const std::string ext = name.extension().string();
  if (ext.size() != 4 || ext[0] != '.') return false;
  const char want[] = "mid";
  // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form: 'M' is 0x4D and
  // becomes 0x6D, 'm'. So ".MID" and ".Mid" both match.
  for (int i = 0; i < 3; ++i)
    if ((ext[1 + i] | 0x20) != want[i]) return false;
  return true;
}

}  // namespace

// The keys have gaps (1027 and 1064 are not there, for example), so a key must be looked up and
// not used as an index.
const std::vector<std::pair<int32_t, const char*>>& MediaTables::PictureFiles() {
  static const std::vector<std::pair<int32_t, const char*>> table = {
      {200, "larrowa.bmp"},  {201, "larrowb.bmp"},  {202, "rtarrowa.bmp"}, {203, "rtarrowb.bmp"},
      {204, "DNarrowa.bmp"}, {205, "DNarrowb.bmp"}, {206, "UParrowa.bmp"}, {207, "UParrowb.bmp"},
      {1001, "t035.bmp"},    {1002, "t036.bmp"},    {1003, "t037.bmp"},    {1004, "t038.bmp"},
      {1005, "t040.bmp"},    {1006, "t010.bmp"},    {1007, "t000.bmp"},    {1008, "t001.bmp"},
      {1009, "t002.bmp"},    {1010, "t003.bmp"},    {1011, "t006.bmp"},    {1012, "t005.bmp"},
      {1013, "buyland.bmp"}, {1014, "selland.bmp"}, {1015, "t047.bmp"},    {1016, "t048.bmp"},
      {1017, "t049.bmp"},    {1018, "t050.bmp"},    {1019, "t051.bmp"},    {1020, "t052.bmp"},
      {1021, "t041.bmp"},    {1022, "t021.bmp"},    {1023, "t046.bmp"},    {1024, "t045.bmp"},
      {1025, "t004.bmp"},    {1026, "t044.bmp"},    {1028, "t057.bmp"},    {1029, "t058.bmp"},
      {1030, "t053.bmp"},    {1031, "t054.bmp"},    {1032, "t055.bmp"},    {1033, "t056.bmp"},
      {1034, "t061.bmp"},    {1035, "t062.bmp"},    {1036, "t063.bmp"},    {1037, "t064.bmp"},
      {1038, "t065.bmp"},    {1039, "t023.bmp"},    {1040, "t022.bmp"},    {1041, "t060.bmp"},
      {1042, "t026.bmp"},    {1043, "t028.bmp"},    {1044, "t027.bmp"},    {1045, "t031.bmp"},
      {1046, "t024.bmp"},    {1047, "t025.bmp"},    {1048, "t039.bmp"},    {1049, "t042.bmp"},
      {1050, "t043.bmp"},    {1051, "t059.bmp"},    {1052, "t012.bmp"},    {1053, "t013.bmp"},
      {1054, "t014.bmp"},    {1055, "t015.bmp"},    {1056, "t016.bmp"},    {1057, "t017.bmp"},
      {1058, "t018.bmp"},    {1059, "t019.bmp"},    {1060, "t020.bmp"},    {1061, "t032.bmp"},
      {1062, "t033.bmp"},    {1063, "t030.bmp"},    {1065, "t029.bmp"},    {1066, "t066.bmp"},
      {1067, "writsign.bmp"}, {1068, "tg1004.bmp"}, {1100, "t1011.bmp"},   {1101, "t1010.bmp"},
      {1102, "larrow.bmp"},  {1103, "rarrow.bmp"},  {1200, "more02.bmp"},  {1201, "more04.bmp"},
      {1202, "signlyry.bmp"}, {1203, "landolyr.bmp"}, {1204, "more01.bmp"}, {1205, "newslayr.bmp"},
      {1206, "agreemnt.bmp"}, {1207, "tg017.bmp"},
  };
  return table;
}

MediaTables::MediaTables(const fs::path& dataDir) : m_empty(std::make_unique<CBitmapSurface>(nullptr, 0)) {
  const fs::path bitmaps = dataDir / "bitmaps";
  for (const auto& [key, file] : PictureFiles()) {
    const std::vector<uint8_t> bytes = ReadPicture(bitmaps / file);
    // An entry is made even when no bytes were read. HasUiBitmap is therefore true for every key
    // of the table and says nothing about whether the file was found.
    m_pictures[key] = std::make_unique<CBitmapSurface>(bytes.data(), bytes.size());
  }

  // Songs in the order the folder lists them; a folder that cannot be read
  // (or stops being readable half-way) gives the songs found so far.
  const fs::path sounds = dataDir / "sounds";
  std::error_code ec;
  int32_t key = kFirstSongKey;
  for (fs::directory_iterator it(sounds, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // typeEc is separate from ec so that one entry whose type cannot be read is skipped without
    // ending the loop.
    if (!IsSongName(it->path().filename()) || !it->is_regular_file(typeEc)) continue;
    // The key advances just for accepted files, so song keys have no gaps: three songs get 100,
    // 101 and 102, and the end key is 103.
    m_songs[key++] = (sounds / it->path().filename()).string();
  }
  m_songEndKey = key;

  for (int32_t id = kFirstSoundId; id <= kLastSoundId; ++id)
    m_sounds[id] = (sounds / (std::to_string(id + 300) + ".wav")).string();
}

CBitmapSurface* MediaTables::GetUiBitmap(int32_t key) const {
  // find leaves the map as it is, where operator[] would add a null entry for an unknown key.
  const auto it = m_pictures.find(key);
  return it != m_pictures.end() ? it->second.get() : m_empty.get();
}

const std::string* MediaTables::SoundPath(int32_t id) const {
  // The pointer refers to the string inside the map, so it is good for as long as the tables live.
  const auto it = m_sounds.find(id);
  return it != m_sounds.end() ? &it->second : nullptr;
}

const std::string* MediaTables::SongPath(int32_t key) const {
  const auto it = m_songs.find(key);
  return it != m_songs.end() ? &it->second : nullptr;
}
