// The budget block that the city and every player hold in the same form, and
// the sizes of the history graphs that both keep.
#pragma once
#include <cstdint>

class DataStream;

constexpr int kBudgetRows = 16;
constexpr int kBudgetMonths = 12;
constexpr int kBudgetRates = 11;
constexpr int16_t kDefaultBudgetRate = 7;

// Rows 0 to 2 are the residential, commercial and industrial tax rows.
constexpr int kResidentialTaxRow = 0;
constexpr int kCommercialTaxRow = 1;
constexpr int kIndustrialTaxRow = 2;

// Default of a row's fieldB and of month 0 of its monthB: 7, 7, 7, 1, 0, then 100.
constexpr uint32_t DefaultBudgetRowValue(int row) {
  return row < 3 ? 7u : row == 3 ? 1u : row == 4 ? 0u : 100u;
}

// One budget row: 112 bytes, streamed as 28 u32 in this order. In the tallies
// fieldA is the row's monthly quantity, fieldB its rate in percent, fieldC the
// year's running sum, monthA/monthB the quantity and rate of each month.
struct BudgetRecord {
  uint32_t monthA[kBudgetMonths] = {};
  uint32_t monthB[kBudgetMonths] = {};
  uint32_t fieldA = 0;
  uint32_t fieldB = 0;
  uint32_t fieldC = 0;
  uint32_t fieldD = 0;
};
static_assert(sizeof(BudgetRecord) == 112);

// 16 rows, 11 rates and the mask of enacted ordinances (bits 0 to 30).
// Everything starts at zero; the player record sets the rates to 7.
struct BudgetTable {
  BudgetRecord m_rows[kBudgetRows];
  int16_t m_rates[kBudgetRates] = {};
  uint32_t m_nOrdinances = 0;

  BudgetRecord* Rows() { return m_rows; }
  const BudgetRecord* Rows() const { return m_rows; }
  int16_t* Rates() { return m_rates; }

  // A new game's rows: quantities 0, rates and the first month's rate at their
  // defaults (later months and the rates table are left as they are).
  void ResetRowsToDefaults() {
    for (int r = 0; r < kBudgetRows; ++r) {
      BudgetRecord& row = m_rows[r];
      row.monthA[0] = 0;
      row.monthB[0] = DefaultBudgetRowValue(r);
      row.fieldA = 0;
      row.fieldB = DefaultBudgetRowValue(r);
      row.fieldC = 0;
      row.fieldD = 0;
    }
  }
};

// Bytes of one streamed table: 16 rows of 112, 11 rates of 2, the mask.
constexpr uint32_t kBudgetTableStreamSize = kBudgetRows * 112 + kBudgetRates * 2 + 4;  // 1818

// reading != 0 reads, else writes; every value little-endian through the
// byte-order hooks. A record: monthA[12], monthB[12], fieldA..fieldD.
// A table: its 16 records, the 11 rates, the ordinance mask.
// Result 1; 0 only when the stream gave out (a short read leaves the values it
// did not reach as they were) or refused a write.
int StreamBudgetRecord(BudgetRecord& record, int reading, DataStream* stream);
int StreamBudgetTable(BudgetTable& table, int reading, DataStream* stream);

// History graphs: 16 series of 52 points (12 monthly, 20 half-yearly and 20
// five-yearly, newest first), and one maximum per series.
constexpr int kGraphSeries = 16;
constexpr int kGraphMonthlyPoints = 12;
constexpr int kGraphHalfYearPoints = 20;
constexpr int kGraphFiveYearPoints = 20;
constexpr int kGraphPoints = kGraphMonthlyPoints + kGraphHalfYearPoints + kGraphFiveYearPoints;  // 52
constexpr int kGraphMaxima = kGraphSeries;
static_assert(kGraphPoints == 52);
