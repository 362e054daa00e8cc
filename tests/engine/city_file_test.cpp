/*
 * Builds city files in memory, writes them to temporary files and checks what LoadCityFile makes
 * of them. QvtWriter assembles the chunks, and LoadBytes carries the bytes through a real file,
 * since the loader reads from a FILE. One test follows values from chunks into the city's
 * accessors, another shortens the form, and a parameterized suite pairs damaged files with the
 * exact message they must leave. The last two tests call the unpacking and the graph maxima
 * directly. A load returns 1 on success and 0 on failure, and CityFileMessage is read right after
 * it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/city.h"
#include "engine/city_file.h"
#include "tests/engine/support/city_fixture.h"
#include "tests/engine/support/qvt_writer.h"

namespace {

using citytest::QvtWriter;

// The high byte goes first whatever the host's byte order: 0x0102 becomes 01 02.
std::vector<uint8_t> BE16s(const std::vector<uint16_t>& words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) {
    out.push_back(uint8_t(w >> 8));
    out.push_back(uint8_t(w));
  }
  return out;
}

// The null check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
// The test keeps ownership of the stream and closes it after the load.
int32_t LoadBytes(CCity& city, const std::vector<uint8_t>& bytes, const std::string& name = "city.qvt") {
  const std::string path = citytest::WriteTempFile(name, bytes);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  const int32_t result = city.LoadCityFile(f, path.c_str());
  std::fclose(f);
  return result;
}

TEST(CityFileTest, ChunksFillTheCity) {
  auto city = citytest::MakeNewCity();
  std::vector<uint8_t> tiles(16384, 0);
  // Cells are stored with y running fastest, 128 to a row of x, so this is byte 649.
  tiles[5 * 128 + 9] = 77;  // cell (5, 9)
  std::vector<uint8_t> terrain(16384, 3);
  // This byte belongs to cell (0, 1), which must read back as 0, while its neighbour (0, 2) keeps
  // its 3.
  terrain[1] = 200;  // outside the terrain codes
  std::vector<uint8_t> labels(6400, 0);
  // Entries are 25 bytes, a length followed by 24 text bytes. The first entry of the city's label
  // array comes from entry 1 of the chunk, not entry 0.
  labels[25] = 30;  // entry 1: length 30, cut to 23
  std::memset(&labels[26], 'L', 24);
  std::vector<uint8_t> micro(1200, 0);
  micro[0] = 140;
  micro[1] = 9;
  micro[2] = 0x12;
  micro[3] = 0x34;  // value A, big-endian
  std::vector<uint16_t> alt(16384, 0x0102);

  QvtWriter w;
  // Each pair is a word index and its value. Words 388 to 390 add up to the expected city value,
  // 10 + 20 + 40 = 70; the 1000 in word 391 must stay out of it.
  w.Misc({{3, 1950}, {4, 1012}, {6, 3}, {388, 10}, {389, 20}, {390, 40}, {391, 1000}, {912, 6}, {913, 1},
          {1035, 4321}, {22, 5}})
      .Raw("CNAM", {5, 'P', 'a', 'r', 'i', 's'})
      .Raw("ZZZZ", {1, 2, 3})  // unknown: skipped by its length
      .Packed("XBLD", tiles)
      .Packed("XTER", terrain)
      .Packed("XLAB", labels)
      .Packed("XMIC", micro)
      .Raw("ALTM", BE16s(alt));
  ASSERT_EQ(LoadBytes(*city, w.Bytes()), 1) << CityFileMessage();

  EXPECT_STREQ(city->GetCityName(), "Paris");
  EXPECT_EQ(city->GetTile(5, 9), 77);
  EXPECT_EQ(city->GetTerrain(0, 1), 0);
  EXPECT_EQ(city->GetTerrain(0, 2), 3);
  EXPECT_EQ(city->GetStartYear(), 1950);
  EXPECT_EQ(CityFileCycle(), 1000u);
  EXPECT_EQ(city->GetPopulation(), 4321u);
  EXPECT_EQ(city->m_nEconomy[0], 5u);
  EXPECT_EQ(city->GetCityValueI(), 70u);  // the first three statistics
  EXPECT_EQ(g_nSeaLevel, 6);
  EXPECT_EQ(g_bCoast, 1u);
  EXPECT_EQ(std::string(city->GetLabelArray()), std::string(23, 'L'));
  EXPECT_EQ(city->GetMicroRecords()[0].building, 140);
  EXPECT_EQ(city->GetMicroRecords()[0].third, 9);
  EXPECT_EQ(city->GetMicroRecords()[0].valueA, 0x1234);
  // The stored land height stays; the water height is the sea level.
  EXPECT_EQ(city->GetAltitudeRows()[3][3] & kAltLandMask, 0x0102 & kAltLandMask);
  EXPECT_EQ((city->GetAltitudeRows()[3][3] & kAltWaterMask) >> 5, 6);
}

TEST(CityFileTest, FormSizeEndsTheRead) {
  auto city = citytest::MakeNewCity();
  QvtWriter w;
  w.Misc({}).Raw("CNAM", {4, 'R', 'o', 'm', 'e'});
  // The form ends after MISC: the name chunk is not read.
  const uint32_t nameChunk = 8 + 5;
  ASSERT_EQ(LoadBytes(*city, w.Bytes(-int32_t(nameChunk))), 1);
  EXPECT_STREQ(city->GetCityName(), "");
}

// The name doubles as test name and file name, so it must be unique and made of letters, digits
// and underscores.
struct FailCase {
  const char* name;
  std::vector<uint8_t> bytes;
  std::string message;
};

// Without this, googletest would print a failing parameter as raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class CityFileFailTest : public testing::TestWithParam<FailCase> {};

TEST_P(CityFileFailTest, LoadFailsWithItsMessage) {
  auto city = citytest::MakeNewCity();
  EXPECT_EQ(LoadBytes(*city, GetParam().bytes, std::string(GetParam().name) + ".qvt"), 0);
  EXPECT_EQ(CityFileMessage(), GetParam().message);
}

// cut must not exceed the size, or the unsigned subtraction wraps to a huge length.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t cut) {
  bytes.resize(bytes.size() - cut);
  return bytes;
}

// In bad_packing the control byte 0x05 asks for five bytes and only two follow. In
// packing_left_over eight runs of 128 bytes make 1024, and the copy behind them is input that has
// no place left.
INSTANTIATE_TEST_SUITE_P(
    Cases, CityFileFailTest,
    testing::Values(
        FailCase{"empty", {}, "Error Reading File"},
        FailCase{"not_iff", std::vector<uint8_t>(100, 'x'), "This is not an IFF File"},
        FailCase{"old_format", std::vector<uint8_t>(27248, 'x'), ""},
        FailCase{"other_form", QvtWriter().Misc({}).Bytes(0, "ABCD"), "This is not a Tessalt File"},
        FailCase{"old_version", QvtWriter().Misc({{0, 289}}).Bytes(), "Unable To Load. Old File Version = \r\n289"},
        FailCase{"bad_packing", QvtWriter().Raw("XBLD", {0x05, 1, 2}).Bytes(), "Failed Decompression in CompGameRead"},
        FailCase{"packing_left_over", QvtWriter().Raw("XPLC", {0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1, 0xFF, 1,
                                                              0xFF, 1, 0xFF, 1, 0x01, 9})
                                          .Bytes(),
                 "Failed Decompression in CompGameRead"},
        FailCase{"huge_packed_body", QvtWriter().Raw("XPLC", std::vector<uint8_t>(5000, 0)).Bytes(),
                 "Failed Decompression in CompGameRead"},
        FailCase{"truncated_chunk", Truncated(QvtWriter().Misc({}).Bytes(), 10), ""},
        FailCase{"long_name_chunk", QvtWriter().Raw("CNAM", std::vector<uint8_t>(5000, 'a')).Bytes(), ""}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

struct UnpackCase {
  std::vector<uint8_t> packed;
  uint32_t size;
  bool ok;
  std::vector<uint8_t> expected;
};

// A control byte below 0x80 copies that many bytes; from 0x80 up it repeats the next byte (control
// - 0x80 + 1) times, so 0x83 writes four. A copy of length zero is passed over.
TEST(CityFileTest, UnpackRunsAndCopies) {
  const UnpackCase cases[] = {
      {{0x83, 0x41}, 4, true, {0x41, 0x41, 0x41, 0x41}},
      {{0x02, 0x41, 0x42}, 2, true, {0x41, 0x42}},
      {{0x00, 0x01, 0x07}, 1, true, {0x07}},
      {{0x85, 0x41}, 3, true, {0x41, 0x41, 0x41}},  // a run stops at the end
      {{0x03, 0x41}, 3, false, {}},                  // asks for more than remains
      {{0x83}, 4, false, {}},                        // the run's byte is missing
      {{0x81, 1, 0x81, 2}, 2, false, {}},            // input left over
  };
  auto city = citytest::MakeNewCity();
  for (const UnpackCase& c : cases) {
    const std::string path = citytest::WriteTempFile("packed.bin", c.packed);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The filler differs from the expected bytes, so an output byte left unwritten shows in the
    // comparison.
    std::vector<uint8_t> out(c.size, 0xEE);
    EXPECT_EQ(city->ReadChunkData(f, uint32_t(c.packed.size()), out.data(), c.size), c.ok ? 1 : 0);
    std::fclose(f);
    if (c.ok) {
      EXPECT_EQ(out, c.expected);
    }
  }
}

// Series 3 holds only zeros yet is expected at 500, the peak of series 0. The peak of 50 in series
// 8 is raised to 100, and the empty series 10 gets 150, so the floor depends on the series.
TEST(CityFileTest, GraphMaximaHaveFloors) {
  auto city = citytest::MakeNewCity();
  for (int s = 0; s < kGraphSeries; ++s) {
    for (int i = 0; i < kGraphPoints; ++i) city->m_pGraph[s][i] = 0;
  }
  city->m_pGraph[0][5] = 500;
  city->m_pGraph[8][0] = 50;
  city->ComputeGraphMaxima();
  EXPECT_EQ(city->m_pGraphMax[0], 500u);
  EXPECT_EQ(city->m_pGraphMax[3], 500u);
  EXPECT_EQ(city->m_pGraphMax[8], 100u);
  EXPECT_EQ(city->m_pGraphMax[10], 150u);
}

}  // namespace
