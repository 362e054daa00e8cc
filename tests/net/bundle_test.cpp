/*
 * Builds command bundles both with the writer and by hand, and checks that the parser returns the
 * same records or refuses the bundle. A bundle is a 32-bit little-endian record count, then for
 * each record a type, an id and a body length, then the body. The byte helpers put that layout
 * together directly, so the refusal cases don't depend on the writer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/command_bundle.h"

namespace {

std::vector<uint8_t> LE(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  }
  return b;
}

std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(CommandBundle, WriterAndParserAgree) {
  CommandBundleWriter w;
  std::vector<uint8_t> land(14, 0x11);
  for (uint32_t i = 0; i < 3; ++i) w.Add(101, 50 + i, land.data(), 14);
  // Four bytes of count plus three records of 12 header bytes and 14 body bytes: 4 + 3 * 26 = 82.
  EXPECT_EQ(w.Size(), 82u);
  EXPECT_EQ(w.Count(), 3u);

  std::vector<BundleRecord> records;
  ASSERT_EQ(ParseCommandBundle(w.Data(), w.Size(), &records), NET_OK);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].type, 101u);
  EXPECT_EQ(records[2].id, 52u);
  EXPECT_EQ(std::vector<uint8_t>(records[2].body, records[2].body + records[2].length), land);
}

TEST(CommandBundle, MalformedBundlesAreRefusedWhole) {
  const std::vector<uint8_t> rec = Cat(LE({110, 1, 2}), {7, 7});
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    NetResult result;
    size_t records;
  };
  const Case cases[] = {
      {"empty bundle", LE({0}), NET_OK, 0},
      {"one record", Cat(LE({1}), rec), NET_OK, 1},
      {"record with no body", LE({1, 141, 9, 0}), NET_OK, 1},
      {"too short for a count", {1, 0, 0}, NET_BAD_ARG, 0},
      {"count larger than the records", Cat(LE({2}), rec), NET_BAD_ARG, 0},
      {"huge count", Cat(LE({0xFFFFFFFFu}), rec), NET_BAD_ARG, 0},
      {"record length past the end", Cat(LE({1}), Cat(LE({110, 1, 0xFFFFFFF0u}), {7})), NET_BAD_ARG, 0},
      {"cut inside a record header", Cat(LE({1, 110, 1}), {2, 0}), NET_BAD_ARG, 0},
      {"bytes after the last record", Cat(Cat(LE({1}), rec), {0}), NET_BAD_ARG, 0},
      {"opcode out of range", Cat(LE({1}), Cat(LE({32767, 1, 2}), {7, 7})), NET_BAD_ARG, 0},
  };
  for (const Case& c : cases) {
    // Starts with five records so that a refusal, or a bundle with a count of zero, must empty the
    // vector and not just leave it alone.
    std::vector<BundleRecord> records(5);
    EXPECT_EQ(ParseCommandBundle(c.body.data(), uint32_t(c.body.size()), &records), c.result) << c.what;
    EXPECT_EQ(records.size(), c.records) << c.what;
  }
}

}  // namespace
