/*
 * Tests MemoryStream, a growable byte stream kept in blocks, mostly by writing a known pattern and
 * reading it back. Reads and writes share one cursor, which Rewind sends to the start and GoToMark
 * to the place saved by SetMark. Going back does not shorten the stream, so a caller can overwrite
 * earlier bytes in place. Small block sizes let short data cross many block boundaries.
 */
#include "engine/stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

// Takes the top byte of a linear congruential sequence, so equal arguments give equal bytes and
// another seed gives a different run to tell a patch from the data beneath it.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// Asks for 16 bytes more than Length reports, so a stream that returned extra data would give a
// longer result. The cursor is left at the end.
std::vector<uint8_t> ReadAll(MemoryStream& s) {
  s.Rewind();
  std::vector<uint8_t> out(s.Length() + 16);
  out.resize(s.Read(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

TEST(MemoryStream, NewStreamIsEmpty) {
  MemoryStream s;
  EXPECT_EQ(s.BlockSize(), 65535u);
  EXPECT_EQ(s.Length(), 0u);
  uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 0u);
  EXPECT_EQ(s.Write(&b, 0), 0u);
  EXPECT_EQ(s.Length(), 0u);
}

TEST(MemoryStream, LengthAcrossTheBlockBoundary) {
  // Written in one call and in pieces that straddle the boundary.
  for (uint32_t piece : {65536u, 65535u, 1000u, 7u}) {
    MemoryStream s;
    auto data = Pattern(65536);
    uint32_t pos = 0;
    while (pos < 65535) {
      // Clipping to 65535 - pos makes the loop end exactly at a full first block; with pieces of
      // 1000 the last one is 535 bytes.
      uint32_t n = std::min(piece, 65535 - pos);
      ASSERT_EQ(s.Write(data.data() + pos, n), n);
      pos += n;
    }
    EXPECT_EQ(s.Length(), 65535u) << piece;
    // This single byte is the first of the second block.
    ASSERT_EQ(s.Write(data.data() + 65535, 1), 1u);
    EXPECT_EQ(s.Length(), 65536u) << piece;
    EXPECT_EQ(ReadAll(s), data) << piece;
  }
}

TEST(MemoryStream, ReadStopsAtTheEndOfTheData) {
  MemoryStream s;
  auto data = Pattern(10);
  s.Write(data.data(), 10);
  s.Rewind();
  // The 0xEE filler shows that a short read leaves the rest of the buffer untouched.
  std::vector<uint8_t> out(100, 0xEE);
  EXPECT_EQ(s.Read(out.data(), 100), 10u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_EQ(out[10], 0xEE);
  EXPECT_EQ(s.Read(out.data(), 100), 0u);
}

TEST(MemoryStream, ReadAcrossBlocks) {
  MemoryStream s;
  auto data = Pattern(70000);
  s.Write(data.data(), 70000);
  s.Rewind();
  std::vector<uint8_t> skip(65530);
  ASSERT_EQ(s.Read(skip.data(), 65530), 65530u);
  uint8_t out[10];
  // The first block ends at 65535, so this read takes five bytes from it and five from the next.
  ASSERT_EQ(s.Read(out, 10), 10u);
  EXPECT_TRUE(std::equal(out, out + 10, data.begin() + 65530));
  // The cursor continues right behind the bytes read.
  ASSERT_EQ(s.Read(out, 1), 1u);
  EXPECT_EQ(out[0], data[65540]);
}

TEST(MemoryStream, MarkPlaceholderIsOverwrittenInPlace) {
  MemoryStream s;
  s.SetMark();
  uint8_t zero[4] = {};
  s.Write(zero, 4);
  auto body = Pattern(1000);
  s.Write(body.data(), 1000);
  // Returning to the mark lets the header replace the four zeros, as is done when its contents are
  // known only after the body; the length stays 1004.
  s.GoToMark();
  uint8_t header[4] = {1, 2, 3, 4};
  s.Write(header, 4);
  EXPECT_EQ(s.Length(), 1004u);
  auto all = ReadAll(s);
  ASSERT_EQ(all.size(), 1004u);
  EXPECT_TRUE(std::equal(header, header + 4, all.begin()));
  EXPECT_TRUE(std::equal(body.begin(), body.end(), all.begin() + 4));
}

TEST(MemoryStream, RewindKeepsTheMark) {
  MemoryStream s(16);
  auto data = Pattern(40);
  s.Write(data.data(), 20);
  s.SetMark();  // block 1, offset 4
  s.Write(data.data() + 20, 20);
  s.Rewind();
  uint8_t b = 0;
  ASSERT_EQ(s.Read(&b, 1), 1u);
  EXPECT_EQ(b, data[0]);
  s.GoToMark();
  ASSERT_EQ(s.Read(&b, 1), 1u);
  EXPECT_EQ(b, data[20]);
}

TEST(MemoryStream, OverwriteKeepsTheLength) {
  // Overwrites that stay inside, reach the end of, and run past the data.
  struct Case {
    uint32_t blockSize, length, at, count, expected;
  } cases[] = {
      {65535, 1000, 0, 100, 1000},   {16, 100, 0, 100, 100}, {16, 100, 30, 50, 100},
      {16, 100, 90, 30, 120},        {16, 96, 96, 4, 100},   {65535, 70000, 65530, 100, 70000},
  };
  // Only a write that runs past the end adds length: 30 bytes at 90 in a stream of 100 give 120.
  // With 16-byte blocks, 96 bytes fill six exactly, so writing at 96 has to begin a new block.
  for (const auto& c : cases) {
    MemoryStream s(c.blockSize);
    auto data = Pattern(c.length, 3);
    s.Write(data.data(), c.length);
    s.Rewind();
    std::vector<uint8_t> skip(c.at);
    // Reading c.at bytes is how the cursor reaches the place to overwrite.
    ASSERT_EQ(s.Read(skip.data(), c.at), c.at);
    auto patch = Pattern(c.count, 9);
    ASSERT_EQ(s.Write(patch.data(), c.count), c.count);
    EXPECT_EQ(s.Length(), c.expected) << c.blockSize << " " << c.at;
    auto expected = data;
    expected.resize(std::max<size_t>(c.length, c.at + c.count));
    std::copy(patch.begin(), patch.end(), expected.begin() + c.at);
    EXPECT_EQ(ReadAll(s), expected) << c.blockSize << " " << c.at;
  }
}

TEST(MemoryStream, ClearEmptiesTheStream) {
  MemoryStream s(16);
  auto data = Pattern(100);
  s.Write(data.data(), 100);
  // The mark is set at the old end, so the later GoToMark shows that Clear reset it.
  s.SetMark();
  s.Clear();
  EXPECT_EQ(s.Length(), 0u);
  uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 0u);
  // Writing begins a new first block; the mark went back to the start too.
  s.Write(data.data() + 50, 20);
  EXPECT_EQ(s.Length(), 20u);
  s.GoToMark();
  ASSERT_EQ(s.Read(&b, 1), 1u);
  EXPECT_EQ(b, data[50]);
  EXPECT_EQ(ReadAll(s), std::vector<uint8_t>(data.begin() + 50, data.begin() + 70));
}

TEST(MemoryStream, StopsAtTheBlockLimit) {
  // With one-byte blocks the 32767-block limit is 32767 bytes.
  MemoryStream s(1);
  auto data = Pattern(40000);
  // A write that hits the limit stores what fits and returns that count, so callers must compare
  // it with what they asked for.
  EXPECT_EQ(s.Write(data.data(), 40000), 32767u);
  EXPECT_EQ(s.Length(), 32767u);
  EXPECT_EQ(s.Write(data.data(), 1), 0u);
  EXPECT_EQ(s.Length(), 32767u);
  auto all = ReadAll(s);
  ASSERT_EQ(all.size(), 32767u);
  EXPECT_TRUE(std::equal(all.begin(), all.end(), data.begin()));
  // Overwriting inside a full stream still works.
  s.Rewind();
  // The limit is on blocks, and this overwrite needs no new one.
  EXPECT_EQ(s.Write(data.data() + 1, 10), 10u);
  EXPECT_EQ(s.Length(), 32767u);
}

TEST(MemoryStream, ZeroBlockSizeIsUsable) {
  MemoryStream s(0);
  auto data = Pattern(5);
  EXPECT_EQ(s.Write(data.data(), 5), 5u);
  EXPECT_EQ(ReadAll(s), data);
}

}  // namespace
