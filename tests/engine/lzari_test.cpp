#include "engine/lzari.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/city_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t n, uint32_t seed) {
  Bytes v(n);
  uint32_t x = seed * 747796405u + 2891336453u;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// Text-like data with repeats at every distance, runs and a few rare bytes.
Bytes StructuredBytes(size_t n) {
  static const char* words[] = {"road ", "rail ", "power ", "zone ", "house ", "  ", "\n"};
  Bytes v;
  v.reserve(n);
  uint32_t i = 0;
  while (v.size() < n) {
    const char* w = words[(i * 7 + i / 13) % 7];
    for (const char* p = w; *p && v.size() < n; ++p) v.push_back(static_cast<uint8_t>(*p));
    if (i % 50 == 49) v.insert(v.end(), std::min<size_t>(70, n - v.size()), 0);
    if (i % 333 == 0 && v.size() < n) v.push_back(static_cast<uint8_t>(i));
    ++i;
  }
  return v;
}

void Put(MemoryStream& s, const Bytes& b) {
  ASSERT_EQ(s.Write(b.data(), static_cast<uint32_t>(b.size())), b.size());
}

Bytes Rest(MemoryStream& s) {
  Bytes out;
  uint8_t buf[4096];
  for (uint32_t n; (n = s.Read(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

Bytes All(MemoryStream& s) {
  s.Rewind();
  return Rest(s);
}

Bytes Encode(const Bytes& input) {
  MemoryStream src, dst;
  Put(src, input);
  src.Rewind();
  uint32_t codeLength = 0;
  EXPECT_EQ(LzariEncode(&src, &dst, &codeLength), LZARI_OK);
  EXPECT_EQ(codeLength, dst.Length());
  return All(dst);
}

int16_t Decode(const Bytes& code, Bytes* out, uint32_t maxOutput = 1u << 24) {
  MemoryStream src, dst;
  if (!code.empty()) Put(src, code);
  src.Rewind();
  int16_t rc = LzariDecode(&src, &dst, maxOutput);
  *out = All(dst);
  return rc;
}

uint32_t HeaderOf(const Bytes& code) {
  return code[0] | code[1] << 8 | code[2] << 16 | static_cast<uint32_t>(code[3]) << 24;
}

uint64_t Fnv1a64(const Bytes& b) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t c : b) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

TEST(Lzari, RoundTrips) {
  struct Case {
    std::string name;
    Bytes data;
  };
  std::vector<Case> cases;
  for (size_t n : {0u, 1u, 4095u, 4096u, 70000u}) {
    cases.push_back({"random " + std::to_string(n), RandomBytes(n, static_cast<uint32_t>(n))});
    cases.push_back({"structured " + std::to_string(n), StructuredBytes(n)});
  }
  cases.push_back({"zeros 70000", Bytes(70000, 0)});
  cases.push_back({"spaces 5000", Bytes(5000, ' ')});  // matches the initial ring at once
  cases.push_back({"city image", testsupport::MakeCityImage()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes code = Encode(c.data);
    ASSERT_GE(code.size(), 5u);
    EXPECT_EQ(HeaderOf(code), c.data.size());
    Bytes out;
    // The source ends exactly at the end of the code: a valid stream never
    // needs more than the decoder's read-past-the-end allowance.
    EXPECT_EQ(Decode(code, &out, static_cast<uint32_t>(c.data.size())), LZARI_OK);
    EXPECT_TRUE(out == c.data);
  }
}

TEST(Lzari, CompressesRedundantData) {
  Bytes city = testsupport::MakeCityImage();
  EXPECT_LT(Encode(city).size(), city.size() / 3);
  // Long matches still pay about 9 bits for the position each.
  EXPECT_LT(Encode(Bytes(70000, 0)).size(), 1600u);
  // Incompressible data costs little more than its own size.
  EXPECT_LT(Encode(RandomBytes(70000, 5)).size(), 70000u * 102 / 100);
}

TEST(Lzari, EmptyInputIsAShortDeterministicStream) {
  // One symbol (the unread look-ahead byte, zero) and the finishing bits. A
  // work area left uninitialised would make this byte vary from run to run.
  Encode(RandomBytes(100000, 2));
  const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0xFF, 0x40};
  EXPECT_EQ(Encode({}), expected);
  Bytes out{1};
  EXPECT_EQ(Decode(expected, &out), LZARI_OK);
  EXPECT_TRUE(out.empty());
}

TEST(Lzari, EncodesAtTheDestinationCursor) {
  Bytes prefix = RandomBytes(70000, 9);  // spans the first block boundary
  Bytes input = StructuredBytes(3000);
  MemoryStream src, dst;
  Put(src, RandomBytes(10, 3));  // source read from its cursor, not its start
  Put(src, input);
  src.Rewind();
  Bytes skip(10);
  src.Read(skip.data(), 10);
  Put(dst, prefix);
  uint32_t codeLength = 0;
  ASSERT_EQ(LzariEncode(&src, &dst, &codeLength), LZARI_OK);
  EXPECT_EQ(dst.Length(), prefix.size() + codeLength);
  Bytes all = All(dst);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), all.begin()));
  Bytes code(all.begin() + static_cast<long>(prefix.size()), all.end());
  EXPECT_EQ(code, Encode(input));

  // Decoding likewise starts at the source cursor and writes at the destination cursor.
  dst.Rewind();
  Bytes head(prefix.size());
  dst.Read(head.data(), static_cast<uint32_t>(head.size()));
  MemoryStream out;
  Put(out, Bytes{7, 7});
  ASSERT_EQ(LzariDecode(&dst, &out, 1u << 20), LZARI_OK);
  Bytes expected{7, 7};
  expected.insert(expected.end(), input.begin(), input.end());
  EXPECT_EQ(All(out), expected);
}

TEST(Lzari, DecoderRejectsBadInput) {
  Bytes random = Encode(RandomBytes(70000, 4));
  Bytes city = Encode(testsupport::MakeCityImage());
  auto cut = [](const Bytes& b, size_t keep) { return Bytes(b.begin(), b.begin() + static_cast<long>(keep)); };
  Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34};
  struct Case {
    const char* name;
    Bytes code;
    uint32_t maxOutput;
    int16_t expected;
  } cases[] = {
      {"no bytes", {}, 1000, LZARI_SHORT_HEADER},
      {"three bytes", {1, 0, 0}, 1000, LZARI_SHORT_HEADER},
      {"header only", cut(random, 4), 1u << 20, LZARI_TRUNCATED},
      {"random cut in half", cut(random, random.size() / 2), 1u << 20, LZARI_TRUNCATED},
      {"random without its last 8 bytes", cut(random, random.size() - 8), 1u << 20, LZARI_TRUNCATED},
      {"city cut in half", cut(city, city.size() / 2), 1u << 20, LZARI_TRUNCATED},
      {"length one above the maximum", random, 69999, LZARI_TOO_LARGE},
      {"length 4 GiB - 1", huge, 1u << 20, LZARI_TOO_LARGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(Decode(c.code, &out, c.maxOutput), c.expected);
    if (c.expected == LZARI_TOO_LARGE || c.expected == LZARI_SHORT_HEADER) {
      EXPECT_TRUE(out.empty());
    }
    EXPECT_LE(out.size(), c.maxOutput);
  }
}

// Accepts a fixed number of bytes, then refuses every write.
class FullStream final : public DataStream {
 public:
  explicit FullStream(uint32_t room) : m_room(room) {}
  uint32_t Read(void*, uint32_t) override { return 0; }
  uint32_t Write(const void*, uint32_t n) override {
    uint32_t k = std::min(n, m_room);
    m_room -= k;
    return k;
  }
  void Rewind() override {}
  void GoToMark() override {}
  void SetMark() override {}
  uint32_t Length() override { return 0; }
  void Clear() override {}

 private:
  uint32_t m_room;
};

TEST(Lzari, RefusedWritesAreReported) {
  Bytes input = StructuredBytes(20000);
  Bytes code = Encode(input);
  for (uint32_t room : {0u, 3u, 100u}) {
    SCOPED_TRACE(room);
    MemoryStream src;
    Put(src, input);
    src.Rewind();
    FullStream full(room);
    uint32_t codeLength = 12345;
    EXPECT_EQ(LzariEncode(&src, &full, &codeLength), LZARI_WRITE_FAILED);
    EXPECT_EQ(codeLength, 12345u);

    MemoryStream code_src;
    Put(code_src, code);
    code_src.Rewind();
    FullStream small(room);
    EXPECT_EQ(LzariDecode(&code_src, &small, 1u << 20), LZARI_WRITE_FAILED);
  }
}

// The compressed bytes are the save and transfer format: any change to the
// bit stream must show here.
TEST(Lzari, GoldenStreams) {
  std::string text =
      "The city grows along its roads; the roads grow along the city. "
      "The city grows along its roads; the roads grow along the city!";
  Bytes code = Encode(Bytes(text.begin(), text.end()));
  const Bytes expected = {
      0x7D, 0x00, 0x00, 0x00, 0xBB, 0x3E, 0x1D, 0x87, 0x1E, 0xC3, 0x5B, 0x5D, 0x37, 0xCB,
      0x0E, 0x7C, 0x04, 0xBD, 0x84, 0x6E, 0x47, 0xF1, 0xF7, 0x5E, 0x9C, 0x38, 0x02, 0xD5,
      0x01, 0x42, 0x2C, 0xEC, 0x2A, 0xD2, 0x1D, 0xB0, 0x5D, 0xAE, 0x23, 0x8A, 0xEB, 0x3D,
      0x50, 0x50, 0xD3, 0xE7, 0x2F, 0x1E, 0x2E, 0xE1, 0xF0, 0x90, 0x28, 0x24, 0x4F, 0xC0,
  };
  EXPECT_EQ(code, expected);

  Bytes city = Encode(testsupport::MakeCityImage());
  EXPECT_EQ(city.size(), 43668u);
  EXPECT_EQ(Fnv1a64(city), 9513428873436661921ull);

  // Matches of every length up to the longest, runs longer than it, and
  // bytes that do not repeat.
  Bytes mixed = StructuredBytes(200000);
  const Bytes noise = RandomBytes(20000, 5);
  mixed.insert(mixed.begin() + 100000, noise.begin(), noise.end());
  const Bytes coded = Encode(mixed);
  EXPECT_EQ(coded.size(), 28744u);
  EXPECT_EQ(Fnv1a64(coded), 6665871437089027578ull);
}

}  // namespace
