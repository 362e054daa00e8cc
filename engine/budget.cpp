/*
 * Streams budget rows and tables through the byte-order helpers, with one path for both
 * directions, so the order of calls here is the stored format.
 */
#include "engine/budget.h"

#include "engine/byte_order.h"

using byteorder::StreamLong;
using byteorder::StreamLongArray;
using byteorder::StreamShortArray;

int StreamBudgetRecord(BudgetRecord& record, int reading, DataStream* stream) {
  // The chain stops at the first failure, so later fields are neither read nor written.
  bool ok = StreamLongArray(reading, stream, record.monthA, kBudgetMonths) &&
            StreamLongArray(reading, stream, record.monthB, kBudgetMonths) &&
            StreamLong(reading, stream, &record.fieldA) && StreamLong(reading, stream, &record.fieldB) &&
            StreamLong(reading, stream, &record.fieldC) && StreamLong(reading, stream, &record.fieldD);
  return ok ? 1 : 0;
}

int StreamBudgetTable(BudgetTable& table, int reading, DataStream* stream) {
  // When reading, rows before a failing one have already been replaced.
  for (BudgetRecord& row : table.m_rows)
    if (!StreamBudgetRecord(row, reading, stream)) return 0;
  bool ok = StreamShortArray(reading, stream, table.m_rates, kBudgetRates) &&
            StreamLong(reading, stream, &table.m_nOrdinances);
  return ok ? 1 : 0;
}
