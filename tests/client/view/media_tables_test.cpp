/*
 * Checks the lookup tables that turn integer keys into interface pictures, sound paths and songs.
 * Each test builds a MediaTables on a root folder holding "bitmaps" and "sounds", then queries it
 * by key. Some roots are the shipped data, where exact counts and sizes are expected. Others are
 * temporary folders filled by the test, which pin down how songs are chosen and what a damaged or
 * absent file leaves behind.
 */
#include "client/view/media_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = TESSALT_DATA_DIR;

// Reads to the end of the stream. A file that cannot be opened yields an empty vector rather than
// an error.
std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sizes are compared first, so every row read from b exists. Each row compares just Width() bytes,
// one per pixel, so whatever lies between the end of one row and the start of the next has no
// influence.
bool SamePixels(const CSurface& a, const CSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Pixel(0, y), b.Pixel(0, y), static_cast<size_t>(a.Width())) != 0) return false;
  return true;
}

TEST(MediaTables, EveryPictureOfTheShippedDataHasItsSize) {
  const MediaTables t(kData);
  ASSERT_EQ(t.PictureCount(), 86u);
  ASSERT_EQ(MediaTables::PictureFiles().size(), 86u);
  for (const auto& [key, file] : MediaTables::PictureFiles()) {
    const CBitmapSurface* p = t.GetUiBitmap(key);
    ASSERT_TRUE(p->HasBitmap()) << key << " " << file;
    // The arrows stand beside (left, right: 12 x 24) or below and above
    // (down, up: 24 x 12) a button; every other picture is 20 x 20.
    const bool beside = key >= 200 && key <= 203, below = key >= 204 && key <= 207;
    EXPECT_EQ(p->Width(), beside ? 12 : below ? 24 : 20) << key << " " << file;
    EXPECT_EQ(p->Height(), beside ? 24 : below ? 12 : 20) << key << " " << file;
  }
}

TEST(MediaTables, PictureLookupByKey) {
  const MediaTables t(kData);
  const auto bytes = Read(kData / "bitmaps" / "t035.bmp");
  // Decoded straight from the file, without the table, to give the lookup an independent picture
  // to match.
  const CBitmapSurface t035(bytes.data(), bytes.size());
  ASSERT_TRUE(t035.HasBitmap());
  EXPECT_TRUE(SamePixels(*t.GetUiBitmap(1001), t035));
  EXPECT_EQ(t.GetUiBitmap(1001), t.GetUiBitmap(1001));  // the table keeps one picture per key
  EXPECT_FALSE(SamePixels(*t.GetUiBitmap(1001), *t.GetUiBitmap(1002)));
  // 199 and 208 lie just outside the arrow keys 200 to 207. A missing key still gives a non-null
  // pointer to a surface without a bitmap, so a null check cannot tell a caller that the key is
  // absent.
  for (int32_t missing : {1027, 1064, 0, 199, 208, 1208, -1}) {
    EXPECT_FALSE(t.HasUiBitmap(missing)) << missing;
    ASSERT_NE(t.GetUiBitmap(missing), nullptr) << missing;
    EXPECT_FALSE(t.GetUiBitmap(missing)->HasBitmap()) << missing;
  }
  // Keys are unique and in order, as the table is searched.
  std::set<int32_t> keys;
  // Starting from 0 also requires the first key to be positive.
  int32_t last = 0;
  for (const auto& [key, file] : MediaTables::PictureFiles()) {
    EXPECT_GT(key, last);
    last = key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 86u);
}

TEST(MediaTables, SoundIdsNameTheirFilesInTheSoundsFolder) {
  const MediaTables t(kData);
  EXPECT_EQ(t.SoundCount(), 31u);
  // The file number is the id plus 300: id 200 names 500.wav and id 230 names 530.wav, which makes
  // 31 ids. 500 is therefore a file number and not an id, and the lookup below expects null for
  // it.
  for (int32_t id = 200; id <= 230; ++id) {
    const std::string* p = t.SoundPath(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(fs::path(*p), kData / "sounds" / (std::to_string(id + 300) + ".wav"));
    EXPECT_TRUE(fs::is_regular_file(*p)) << *p;
  }
  for (int32_t id : {199, 231, 0, -1, 500}) EXPECT_EQ(t.SoundPath(id), nullptr) << id;
}

TEST(MediaTables, ShippedSongsAreKeyedInFolderOrder) {
  const MediaTables t(kData);
  std::vector<fs::path> listed;
  // The order of a directory iterator is unspecified, so the expected list comes from walking the
  // folder again instead of from sorted names. This relies on the folder staying unchanged between
  // the two walks.
  for (const auto& e : fs::directory_iterator(kData / "sounds"))
    if (e.path().extension() == ".mid") listed.push_back(e.path());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(t.SongCount(), 3);
  // The end key is one past the last song: three songs take 100, 101 and 102.
  EXPECT_EQ(t.SongEndKey(), 103);
  for (size_t i = 0; i < listed.size(); ++i) {
    const std::string* p = t.SongPath(100 + static_cast<int32_t>(i));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(fs::path(*p), listed[i]);
  }
  EXPECT_EQ(t.SongPath(99), nullptr);
  EXPECT_EQ(t.SongPath(103), nullptr);
}

TEST(MediaTables, SongsAreTheMidiFilesOnlyAndFollowTheFolderNotTheAlphabet) {
  TempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd'};
  for (const char* name : {"zeta.mid", "alpha.mid", "Mid.MID", "middle.mid", "notes.txt", "song.midi", "500.wav"})
    dir.Write(std::string("sounds/") + name, midi);
  // A folder with a matching extension must not be counted as a song.
  fs::create_directories(dir.path / "sounds" / "folder.mid");
  std::vector<fs::path> expect;
  for (const auto& e : fs::directory_iterator(dir.path / "sounds")) {
    const std::string n = e.path().filename().string();
    // Matching whole names keeps the expectation independent of the extension rule under test.
    // Mid.MID is included because case does not matter, while song.midi is left out.
    if (n == "zeta.mid" || n == "alpha.mid" || n == "Mid.MID" || n == "middle.mid") expect.push_back(e.path());
  }
  const MediaTables t(dir.path);
  ASSERT_EQ(t.SongCount(), 4);
  EXPECT_EQ(t.SongEndKey(), 104);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fs::path(*t.SongPath(100 + i)), expect[i]) << i;
}

TEST(MediaTables, MissingFoldersAndBadPicturesLeaveEmptyEntries) {
  TempFolder dir;
  ASSERT_FALSE(dir.path.empty());
  // Not a picture, a picture of another depth, and one cut short.
  dir.Write("bitmaps/t035.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
  auto t036 = Read(kData / "bitmaps" / "t036.bmp");
  ASSERT_GT(t036.size(), 100u);
  t036.resize(t036.size() / 2);
  dir.Write("bitmaps/t036.bmp", t036);
  auto t037 = Read(kData / "bitmaps" / "t037.bmp");
  // Offset 28 is the 14-byte file header plus 14 bytes into the info header, the low byte of the
  // little-endian depth. The pixel data stays as it was, so only the declared depth is wrong.
  t037[28] = 24;  // bits per pixel
  dir.Write("bitmaps/t037.bmp", t037);
  dir.Write("bitmaps/t038.bmp", Read(kData / "bitmaps" / "t038.bmp"));

  const MediaTables t(dir.path);  // no sounds folder at all
  EXPECT_EQ(t.PictureCount(), 86u);
  // The first three keys have damaged files, and 200 and 1207 have no file at all. HasUiBitmap
  // tells whether the key is in the table, not whether its picture loaded; HasBitmap on the
  // surface answers that.
  for (int32_t key : {1001, 1002, 1003, 200, 1207}) {
    EXPECT_TRUE(t.HasUiBitmap(key)) << key;
    EXPECT_FALSE(t.GetUiBitmap(key)->HasBitmap()) << key;
  }
  EXPECT_TRUE(t.GetUiBitmap(1004)->HasBitmap());
  EXPECT_EQ(t.SongCount(), 0);
  // Without songs the end key equals the first key, so a loop from 100 up to it does nothing.
  EXPECT_EQ(t.SongEndKey(), 100);
  EXPECT_EQ(t.SoundCount(), 31u);  // the sound paths do not look at the disk
  EXPECT_EQ(fs::path(*t.SoundPath(230)), dir.path / "sounds" / "530.wav");
}

}  // namespace
