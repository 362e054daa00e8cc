/*
 * Checks that StreamBudgetTable writes a table to a memory stream and reads the same one back,
 * that it stops with 0 on a short stream, and that the record version refuses a null stream. Mode
 * 0 writes and mode 1 reads. Bytes exposes the written form so that single offsets can be checked.
 */
#include "engine/budget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/stream.h"

namespace {

// Counts v up through the fields so that a swapped or skipped one shows in the comparison; fieldC
// instead has a value with the top bit set, the same in each row.
BudgetTable DistinctTable() {
  BudgetTable t;
  uint32_t v = 0x01020304;
  for (BudgetRecord& r : t.m_rows) {
    for (auto& m : r.monthA) m = v++;
    for (auto& m : r.monthB) m = v++;
    r.fieldA = v++, r.fieldB = v++, r.fieldC = 0xFFFFFFF0u, r.fieldD = v++;
  }
  for (int i = 0; i < kBudgetRates; ++i) t.m_rates[i] = static_cast<int16_t>(-100 + 37 * i);
  t.m_nOrdinances = 0x40010005u;
  return t;
}

std::vector<uint8_t> Bytes(MemoryStream& s) {
  s.Rewind();
  std::vector<uint8_t> out(s.Length());
  s.Read(out.data(), static_cast<uint32_t>(out.size()));
  s.Rewind();
  return out;
}

TEST(BudgetStreaming, TableRoundTripsInItsFixedLittleEndianLayout) {
  BudgetTable source = DistinctTable();
  const BudgetTable before = source;
  MemoryStream s;
  ASSERT_EQ(StreamBudgetTable(source, 0, &s), 1);
  EXPECT_EQ(std::memcmp(&source, &before, sizeof before), 0) << "writing changed the table";

  const std::vector<uint8_t> bytes = Bytes(s);
  ASSERT_EQ(bytes.size(), kBudgetTableStreamSize);
  // Row 0 starts with monthA[0] = 0x01020304, low byte first.
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  // Row 1's fieldC sits at 112 + 26 * 4.
  EXPECT_EQ(bytes[112 + 104], 0xF0);
  // The rates follow the 16 rows, then the mask.
  EXPECT_EQ(static_cast<int16_t>(bytes[1792] | bytes[1793] << 8), -100);
  // The 11 rates take 22 bytes after 16 * 112 = 1792, so the mask 0x40010005 fills bytes 1814 to
  // 1817.
  EXPECT_EQ(bytes[1814], 0x05);
  EXPECT_EQ(bytes[1817], 0x40);

  BudgetTable read;
  ASSERT_EQ(StreamBudgetTable(read, 1, &s), 1);
  EXPECT_EQ(std::memcmp(&read, &before, sizeof before), 0);
}

TEST(BudgetStreaming, ShortStreamFailsAndKeepsWhatItDidNotReach) {
  BudgetTable source = DistinctTable();
  MemoryStream s;
  ASSERT_EQ(StreamBudgetTable(source, 0, &s), 1);
  std::vector<uint8_t> bytes = Bytes(s);
  bytes.resize(112 + 50);  // one whole row and part of the next

  MemoryStream shortStream;
  shortStream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  shortStream.Rewind();
  BudgetTable read;
  // Marks set beforehand: the data ends at byte 50 of row 1, before fieldD at byte 108, so both
  // must survive.
  read.m_rows[1].fieldD = 77;
  read.m_nOrdinances = 9;
  EXPECT_EQ(StreamBudgetTable(read, 1, &shortStream), 0);
  EXPECT_EQ(read.m_rows[0].fieldD, source.m_rows[0].fieldD);
  EXPECT_EQ(read.m_rows[1].fieldD, 77u);
  EXPECT_EQ(read.m_nOrdinances, 9u);
}

TEST(BudgetStreaming, NullStreamFails) {
  BudgetRecord r;
  EXPECT_EQ(StreamBudgetRecord(r, 0, nullptr), 0);
  EXPECT_EQ(StreamBudgetRecord(r, 1, nullptr), 0);
}

}  // namespace
