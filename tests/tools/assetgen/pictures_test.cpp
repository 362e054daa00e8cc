/*
 * Checks the built data folder from the outside: pictures, cursor masks, sounds, songs and the
 * cost table. Each test reads whole files into memory with one helper. Pictures then go through
 * the client's own bitmap surface, while sounds, songs and costs are checked by looking at bytes
 * at fixed offsets. The generators are not run here, so the data folder must have been built
 * before.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "client/view/surface.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector and no error, so it is the callers' checks on
// size or content that notice a missing file.
std::vector<uint8_t> Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kData = TESSALT_DATA_DIR;

TEST(Pictures, NamedPicturesHaveTheirSizes) {
  struct Case {
    const char* file;
    int w, h;
  };
  const Case cases[] = {
      {"bitmaps/t035.bmp", 20, 20},     {"bitmaps/t000.bmp", 20, 20},     {"bitmaps/tg1004.bmp", 20, 20},
      {"bitmaps/larrowa.bmp", 12, 24},  {"bitmaps/rtarrowb.bmp", 12, 24}, {"bitmaps/DNarrowa.bmp", 24, 12},
      {"bitmaps/UParrowb.bmp", 24, 12}, {"bitmaps/icon128.bmp", 32, 32},  {"bitmaps/buttona.bmp", 24, 24},
      {"bitmaps/buttonb.bmp", 24, 24},  {"bitmaps/menuitem.bmp", 220, 24}, {"bitmaps/menusel.bmp", 220, 24},
      {"bitmaps/Comp_n.bmp", 116, 56},  {"bitmaps/Comp_w.bmp", 116, 56},  {"bitmaps/splash.bmp", 640, 480},
      {"bitmaps/neighbrb.bmp", 256, 256}, {"bitmaps/neighbr0.bmp", 128, 64}, {"bitmaps/neighbr4.bmp", 128, 65},
      {"bitmaps/CityFormU.bmp", 32, 32}, {"bitmaps/100YearsX.bmp", 32, 32}, {"bitmaps/163.bmp", 64, 82},
      {"bitmaps/170.bmp", 64, 82},      {"bitmaps/176.bmp", 60, 40},      {"bitmaps/182.bmp", 60, 40},
      {"bitmaps/415.bmp", 480, 299},    {"Selector.bmp", 32, 32},         {"Tone15.bmp", 32, 32},
      {"Eraser2.bmp", 64, 64},          {"ers2mask.bmp", 64, 64},         {"Twz1mask.bmp", 32, 32},
      {"cursors/cur294.bmp", 32, 32},
  };
  for (const auto& c : cases) {
    const auto bytes = Read(kData / c.file);
    CBitmapSurface s(bytes.data(), bytes.size());
    // Ends the test at the first picture that does not load, as its sizes would say nothing.
    ASSERT_TRUE(s.HasBitmap()) << c.file;
    EXPECT_EQ(s.Width(), c.w) << c.file;
    EXPECT_EQ(s.Height(), c.h) << c.file;
  }
  // The game object's picture table: the arrows above, every other picture 20 x 20.
  for (const char* name :
       {"t035", "t036", "t037", "t038", "t040", "t010", "t000", "t001", "t002", "t003", "t006", "t005", "buyland",
        "selland", "t047", "t048", "t049", "t050", "t051", "t052", "t041", "t021", "t046", "t045", "t004", "t044",
        "t057", "t058", "t053", "t054", "t055", "t056", "t061", "t062", "t063", "t064", "t065", "t023", "t022",
        "t060", "t026", "t028", "t027", "t031", "t024", "t025", "t039", "t042", "t043", "t059", "t012", "t013",
        "t014", "t015", "t016", "t017", "t018", "t019", "t020", "t032", "t033", "t030", "t029", "t066", "writsign",
        "tg1004", "t1011", "t1010", "larrow", "rarrow", "more02", "more04", "signlyry", "landolyr", "more01",
        "newslayr", "agreemnt", "tg017"}) {
    const auto bytes = Read(kData / "bitmaps" / (std::string(name) + ".bmp"));
    CBitmapSurface s(bytes.data(), bytes.size());
    EXPECT_EQ(s.Width(), 20) << name;
    EXPECT_EQ(s.Height(), 20) << name;
  }
  // Every tool picture of the palette is there.
  for (int t : {0, 1, 2, 3, 4, 5, 6, 10, 12, 20, 21, 33, 35, 46, 52, 59, 66})
    EXPECT_TRUE(fs::exists(kData / "bitmaps" / (std::string("t0") + (t < 10 ? "0" : "") + std::to_string(t) + ".bmp")))
        << t;
}

TEST(Pictures, CursorMasksCoverTheirPictures) {
  // Wherever a cursor picture has colour its mask is black, elsewhere white.
  for (const char* pair : {"Spraycan.bmp:Sprymask.bmp", "Magnify.bmp:Mgnfmask.bmp", "cursors/cur264.bmp:cursors/cur264m.bmp"}) {
    // Each entry is two file names joined by a colon, picture first: the text before it names the
    // colour picture, the text after it the mask.
    const std::string s = pair;
    const auto colour = Read(kData / s.substr(0, s.find(':')));
    const auto mask = Read(kData / s.substr(s.find(':') + 1));
    CBitmapSurface c(colour.data(), colour.size()), m(mask.data(), mask.size());
    ASSERT_TRUE(c.HasBitmap() && m.HasBitmap()) << pair;
    int covered = 0;
    for (int y = 0; y < c.Height(); ++y)
      for (int x = 0; x < c.Width(); ++x) {
        // Index 0 in the colour picture counts as empty. A pixel with index 5 needs 0 in the mask,
        // and a pixel with index 0 needs 255.
        EXPECT_EQ(m.At(x, y), c.At(x, y) ? 0 : 255) << pair;
        covered += c.At(x, y) != 0;
      }
    // An empty picture with an all-white mask would pass the loop above, so a fair number of
    // coloured pixels is asked for as well.
    EXPECT_GT(covered, 20) << pair;
  }
  const auto list = Read(kData / "cursors/cursors.txt");
  // The list is searched as one text, so this entry may stand anywhere in it.
  EXPECT_NE(std::string(list.begin(), list.end()).find("274 cur274.bmp cur274m.bmp 15 15"), std::string::npos);
}

TEST(Sounds, EverySoundIsPcmWaveAndSongsAreMidi) {
  for (int n = 500; n <= 530; ++n) {
    const auto b = Read(kData / "sounds" / (std::to_string(n) + ".wav"));
    // The checks below read bytes up to index 43, so a shorter file must end the test here. One
    // byte more means that there is some sound after the header.
    ASSERT_GT(b.size(), 44u) << n;
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // The number is stored low byte first; the shift binds tighter than the or, so no brackets are
    // needed.
    EXPECT_EQ(b[20] | b[21] << 8, 1) << n;  // PCM
    // The top byte is made unsigned before the shift, because a value of 128 or more moved up 24
    // bits does not fit a signed int.
    const uint32_t data = b[40] | b[41] << 8 | b[42] << 16 | static_cast<uint32_t>(b[43]) << 24;
    // The stored data length and the 44 header bytes must make up the whole file, so nothing may
    // follow the samples: a length of 1000 needs a file of 1044 bytes.
    EXPECT_EQ(data + 44, b.size()) << n;
    EXPECT_LT(b.size(), 100000u) << n;
  }
  int songs = 0;
  for (const auto& e : fs::directory_iterator(kData / "sounds")) {
    // The wave files lie in the same folder and are passed over here.
    if (e.path().extension() != ".mid") continue;
    const auto b = Read(e.path());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MThd") << e.path();
    // A MIDI header chunk takes 14 bytes, four for its name, four for its length and six of
    // content, so the first track must begin right after it.
    EXPECT_EQ(std::string(b.begin() + 14, b.begin() + 18), "MTrk") << e.path();
    ++songs;
  }
  // Without this count a folder with no songs would pass, since the loop would check nothing.
  EXPECT_GE(songs, 2);
}

TEST(CostTable, HoldsTheShippedCosts) {
  const auto b = Read(kData / "COST.DB");
  // 252 bytes are 63 costs of four bytes, so index 62, read last below, is the final one. The test
  // stops here on any other size, before an index can run past the end.
  ASSERT_EQ(b.size(), 252u);
  // Puts cost i together from four bytes, low byte first: cost 22 comes from bytes 88 to 91.
  auto at = [&](int i) { return static_cast<int32_t>(b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | b[4 * i + 3] << 24); };
  // In the category entries the index is the category number less one.
  EXPECT_EQ(at(0), 10);       // category 1
  EXPECT_EQ(at(22), 250);     // category 23
  EXPECT_EQ(at(25), 250);     // category 26
  EXPECT_EQ(at(26), 400);     // building 198
  EXPECT_EQ(at(26 + 12), 200000);  // building 254
  EXPECT_EQ(at(62), 1000);    // building 250
}

}  // namespace
