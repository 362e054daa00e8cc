/*
 * Turns the budget rows into the dollars, rates and table lines that the money windows show, and
 * applies arrow presses and bond deals to them. In a row, fieldA times fieldB is one month's
 * amount, fieldC the sum so far and fieldD the year's estimate; dividing a sum by 12 and by the
 * row's scale gives dollars. The arrow functions change only fieldB, so Recompute has to run
 * before LineOf can show the new estimate. The bond functions change the player first and then
 * bring row 4 into line with it.
 */
#include "client/windows/money_rules.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "client/core/picture_number.h"
#include "engine/contract.h"
#include "engine/edit_price.h"
#include "engine/player.h"

namespace money {

namespace {

constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// Holds the value at the limit instead of letting it wrap: 3,000,000,000 is stored as
// 2,147,483,647.
uint32_t Store(int64_t v) { return uint32_t(int32_t(std::clamp(v, kI32Min, kI32Max))); }
int32_t Rate(const BudgetRecord& r) { return I32(r.fieldB); }
int64_t Amount(uint32_t a, uint32_t b) { return int64_t(I32(a)) * I32(b); }

// A rate stepped by one press: only while below the top (up) or above 0
// (down), then held within 0..top.
uint32_t Step(uint32_t stored, int step, int top, bool up) {
  // Up from 98 by 5 with a top of 100 gives 103, held to 100; down from 3 by 5 gives -2, held to
  // 0.
  int64_t v = I32(stored);
  if (up && v < top) v += step;
  if (!up && v > 0) v -= step;
  return uint32_t(int32_t(std::clamp<int64_t>(v, 0, top)));
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[256];
  // A longer text is cut at 255 characters and still ends with a zero.
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

// The month's base and rate: the recorded ones of a month that has passed,
// else the current ones.
struct MonthValues {
  uint32_t a, b;
};
MonthValues ValuesOf(const BudgetRecord& r, int i, bool passed) {
  return passed ? MonthValues{r.monthA[i], r.monthB[i]} : MonthValues{r.fieldA, r.fieldB};
}

}  // namespace

const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int32_t I32(uint32_t stored) { return int32_t(stored); }

// A negative scale turns a stored cost into negative dollars: 1200 in row 5 is 1200 / (12 x -1) =
// -100.
int64_t RowDollars(int row, uint32_t stored) { return int64_t(I32(stored)) / (12 * int64_t(kRowScale[row])); }

Totals Recompute(BudgetRecord* rows, int month) {
  month = std::clamp(month, 0, 11);
  Totals t;
  for (int r = 0; r < kBudgetRows; ++r) {
    BudgetRecord& row = rows[r];
    const int64_t m = Amount(row.fieldA, row.fieldB);
    // The sum so far plus the remaining months at the current base and rate: in March (2), with m
    // = 100 and fieldC = 300, the estimate is 9 x 100 + 300 = 1200. In December fieldC plays no
    // part and the year is 12 x m.
    row.fieldD = Store(month == 11 ? 12 * m : (11 - month) * m + I32(row.fieldC));
    t.toDate += I32(row.fieldC) / kRowScale[r];
    t.estimate += I32(row.fieldD) / kRowScale[r];
  }
  // Dividing by 12 only after the sum lets the fractions of single rows add up: two rows of 450 at
  // scale 75 make 6 + 6 = 12, hence 1 dollar, where RowDollars gives 0 for each.
  t.toDate /= 12;
  t.estimate /= 12;
  return t;
}

LineValues LineOf(const BudgetRecord* rows, Line line) {
  LineValues v;
  auto sum = [&](int first, int last) {
    for (int r = first; r <= last; ++r) {
      v.toDate += RowDollars(r, rows[r].fieldC);
      v.estimate += RowDollars(r, rows[r].fieldD);
    }
  };
  switch (line) {
    case kTaxes:
      v.hasRate = true;
      // The 1 added before the division rounds to the nearest percent: 7, 8 and 8 give 24 / 3 = 8,
      // but 7, 7 and 8 give 23 / 3 = 7.
      v.rate = int32_t((int64_t(Rate(rows[0])) + Rate(rows[1]) + Rate(rows[2]) + 1) / 3);
      sum(0, 2);
      break;
    case kOrdinances: sum(3, 3); break;
    case kBonds: sum(4, 4); break;
    case kPolice:
    case kFire:
    case kHospital: {
      // Relies on police, fire and hospital having the same order in Line as in rows 5 to 7.
      const int row = 5 + (line - kPolice);
      v.hasRate = true;
      v.rate = Rate(rows[row]);
      sum(row, row);
      break;
    }
    case kEducation:
      v.hasRate = true;
      // This average is cut off, not rounded: 95 and 100 show as 97.
      v.rate = int32_t((int64_t(Rate(rows[8])) + Rate(rows[9])) / 2);
      sum(8, 9);
      break;
    case kTransport: {
      v.hasRate = true;
      // Starting from 3, half the divisor, rounds the average: five rates of 100 and one of 75
      // give 578 / 6 = 96.
      int64_t s = 3;
      for (int r = 10; r <= 15; ++r) s += Rate(rows[r]);
      v.rate = int32_t(s / 6);
      sum(10, 15);
      break;
    }
    default: break;
  }
  return v;
}

Totals ContractsLine(const std::list<CContract*>* contracts, uint8_t own, int month) {
  Totals t;
  if (contracts == nullptr) return t;
  for (const CContract* c : *contracts) {
    if (c == nullptr || !(c->m_bValid & 1) || !c->m_pTermA || !c->m_pTermB) continue;
    if (c->m_pTermA->m_nPlayer != own && c->m_pTermB->m_nPlayer != own) continue;
    for (const ContractTerm* term : {c->m_pTermA, c->m_pTermB}) {
      if (term->m_nKind != kContractMoney) continue;
      // Amounts count once a month: 100 owed by own adds -300 to date in March and -1200 for the
      // year; owed by the other party, it adds the same with a plus.
      const int64_t a = term->m_nPlayer == own ? -int64_t(term->m_nAmount) : int64_t(term->m_nAmount);
      t.toDate += a * (std::clamp(month, 0, 11) + 1);
      t.estimate += a * 12;
    }
  }
  return t;
}

int PressArrow(BudgetRecord* rows, int control, bool up) {
  auto funding = [&](int first, int last) {
    for (int r = first; r <= last; ++r) rows[r].fieldB = Step(rows[r].fieldB, 5, 100, up);
  };
  switch (control) {
    case kTaxArrow:
      // Each tax steps by itself, so differences between them last until one meets a limit: 20, 18
      // and 5 go up to 20, 19 and 6.
      for (int r = 0; r <= 2; ++r) {
        const int32_t v = Rate(rows[r]);
        if (up && v < 20) rows[r].fieldB = uint32_t(v + 1);
        if (!up && v > 0) rows[r].fieldB = uint32_t(v - 1);
      }
      rows[0].fieldB = uint32_t(std::clamp(Rate(rows[0]), 0, 20));
      return kTaxRate;
    case kPoliceArrow: funding(5, 5); return kPoliceRate;
    case kFireArrow: funding(6, 6); return kFireRate;
    case kHospitalArrow: funding(7, 7); return kHospitalRate;
    case kEducationArrow: funding(8, 9); return kEducationRate;
    case kTransportArrow: funding(10, 15); return kTransportRate;
    default: return 0;
  }
}

MoneyBox MoneyOf(const Totals& totals, int32_t funds, int month) {
  MoneyBox b;
  b.december = month == 11;
  b.cashToDate = totals.toDate;
  b.cashEstimate = totals.estimate;
  b.funds = funds;
  b.endOfYear = int64_t(funds) + (b.december ? totals.toDate : totals.estimate);
  return b;
}

std::string BudgetTitle(const std::string& city, int year, int month) {
  return city + "\n" + Format("%4d Budget", year) + "\n" + Format("%s %4d", kMonthNames[std::clamp(month, 0, 11)], year);
}

// ---- Bonds ----

namespace {
// The added 1 keeps the divisor above zero when the worth is zero or negative, and in 64 bits it
// cannot overflow at the largest worth.
int64_t WorthDivisor(int32_t worth) { return std::max<int64_t>(worth, 0) + 1; }
}  // namespace

int RatingIndex(int32_t count, int32_t worth) {
  // Two bonds against a worth of 24999 give 50000 / 25000 = 2, an "A"; one bond against a worth of
  // 0 gives 25000, held to 6, an "F".
  const int64_t r = 25000 * int64_t(std::max(count, 0)) / WorthDivisor(worth);
  return int(std::min<int64_t>(r, 6));
}

const char* RatingName(int index) {
  static const char* const names[7] = {"AAA", "AA", "A", "B", "C", "D", "F"};
  return names[std::clamp(index, 0, 6)];
}

bool CreditAllowsBond(int32_t count, int32_t worth) { return price::MayIssueBond(count, worth); }

int32_t BondsRowRate(int32_t sumOfRates, int32_t count) {
  if (count <= 0) return 0;
  // The average rate in ten-thousandths of a percent: 5 and 8 give 10000 x 13 / 2 = 65000.
  // Multiplied by the count in fieldA, this makes the month's amount of 130000 that Recompute
  // works with.
  return int32_t(std::clamp(int64_t(kBondValue) * sumOfRates / count, kI32Min, kI32Max));
}

namespace {
void SetFundsBy(CPlayer& p, int64_t change) {
  p.SetFunds(int32_t(std::clamp(int64_t(p.GetFunds()) + change, kI32Min, kI32Max)));
}
void FollowBonds(CPlayer& p, BudgetRecord& row4) {
  // Reads the count and the sum of rates back from the player, so it must run after both have
  // changed.
  const int32_t count = p.GetBondCount();
  row4.fieldA = uint32_t(count);
  row4.fieldB = uint32_t(BondsRowRate(p.GetValue170(), count));
}
}  // namespace

bool AddBond(CPlayer& player, BudgetRecord& row4, int32_t rate) {
  const int32_t count = player.GetBondCount();
  if (count < 0 || count >= kMaxBonds) return false;
  SetFundsBy(player, kBondValue);
  player.AddValue170(rate);
  // The count before the increase is the index of the first free slot; the bonds thus stay in
  // order of age, which RemoveOldestBond depends on.
  player.SetBond(count, rate);
  player.AddBondCount(1);
  FollowBonds(player, row4);
  return true;
}

bool RemoveOldestBond(CPlayer& player, BudgetRecord& row4) {
  const int32_t count = std::min(player.GetBondCount(), kMaxBonds);
  if (count <= 0) return false;
  SetFundsBy(player, -kBondValue);
  // The rate in slot 0 must leave the sum before the shift below overwrites it. Rates of 5, 8 and
  // 6 become 8, 6 and 0.
  player.AddValue170(-player.GetBond(0));
  player.AddBondCount(-1);
  for (int32_t j = 0; j + 1 < count; ++j) player.SetBond(j, player.GetBond(j + 1));
  player.SetBond(count - 1, 0);
  FollowBonds(player, row4);
  return true;
}

// ---- Ledgers ----

Ledger BondLedger(const BudgetRecord& row4, int month) {
  month = std::clamp(month, 0, 11);
  Ledger l;
  l.lastBlue = month;
  int64_t c = 0;
  for (int i = 0; i < 12; ++i) {
    // As the table has always read: in January every month is its record.
    const MonthValues v = ValuesOf(row4, i, month == 0 || month >= i);
    const int64_t a = I32(v.a), b = I32(v.b);
    const int64_t m = a * b;
    // The sum is kept undivided, and the last column divides it by 12 x row 4's scale of -100:
    // 130000 after January shows as -108.
    c += m;
    l.lines.push_back(Format("\t%3s\t%-5ld\t%3.1ld%%\t%-5ld\t%4ld", kMonthShort[i], long(a * kBondValue),
                             long(b / 10000), long((m + c % 1200) / -1200), long(c / -1200)));
  }
  return l;
}

Ledger BookLedger(const BudgetRecord* rows, int mode, int month) {
  month = std::clamp(month, 0, 11);
  Ledger l;
  l.lastBlue = month;
  int64_t c[6] = {};
  for (int i = 0; i < 12; ++i) {
    const bool passed = month == 11 || month >= i;
    auto at = [&](int row) { return ValuesOf(rows[row], i, passed); };
    std::string line;
    switch (mode) {
      case kTaxBook: {
        // This is 12 x the scale 75 shared by the three tax rows, the divisor RowDollars uses for
        // them.
        constexpr int64_t d = 900;
        int64_t rate[3], dollars[3];
        for (int k = 0; k < 3; ++k) {
          const MonthValues v = at(k);
          const int64_t m = Amount(v.a, v.b);
          c[k] += m;
          rate[k] = I32(v.b);
          dollars[k] = (m + c[k] % d) / d;
        }
        line = Format("\t%3s\t%2ld%%\t%-5ld\t%2ld%%\t%-5ld\t%2ld%%\t%-5ld\t%4ld", kMonthShort[i], long(rate[0]),
                      long(dollars[0]), long(rate[1]), long(dollars[1]), long(rate[2]), long(dollars[2]),
                      long(c[1] / d + c[2] / d + c[0] / d));
        break;
      }
      case kEducationBook: {
        const MonthValues s = at(8), g = at(9);
        const int64_t m8 = Amount(s.a, s.b), m9 = Amount(g.a, g.b);
        c[0] += m8;
        c[1] += m9;
        // The divisors 48 and 12 are 12 x the scales 4 and 1 of rows 8 and 9. With c[0] = 480 and
        // c[1] = 240 the last column is -20 - 10 = -30.
        line = Format("\t%3s\t%3ld\t%3ld%%\t  %3ld\t%3ld\t%3ld%%\t  %4ld\t  %4ld", kMonthShort[i], long(I32(s.a)),
                      long(I32(s.b)), long((m8 + c[0] % 48) / -48), long(I32(g.a)), long(I32(g.b)),
                      long((m9 + c[1] % 12) / -12), long(c[1] / -12 - c[0] / 48));
        break;
      }
      case kTransportBook: {
        static constexpr int64_t kScales[6] = {-1000, -500, -400, -250, -250, -250};
        int64_t dollars[6], total = 0;
        for (int k = 0; k < 6; ++k) {
          const MonthValues v = at(10 + k);
          const int64_t m = Amount(v.a, v.b), d = 12 * kScales[k];
          // Carrying the earlier months' remainder makes the printed months add up to the running
          // total: at 2000 a month and d = -3000 the first two show 0 and -1, and the sum then
          // gives 4000 / -3000 = -1.
          dollars[k] = (m + c[k] % d) / d;  // the sum before this month
          c[k] += m;
          total += c[k] / d;
        }
        line = Format("\t%3s\t%-5ld\t%-5ld\t%-5ld\t%-5ld\t%-5ld\t%-5ld\t%-5ld", kMonthShort[i], long(dollars[0]),
                      long(dollars[1]), long(dollars[2]), long(dollars[3]), long(dollars[4]), long(dollars[5]),
                      long(total));
        break;
      }
      case kServicePolice:
      case kServiceFire:
      case kServiceHospital: {
        const int row = 5 + (mode - kServicePolice);
        const MonthValues v = at(row);
        int64_t m = Amount(v.a, v.b);
        // Halving stands in for the hospital row's scale of -2, so that the divisor -12 below
        // serves all three services.
        if (mode == kServiceHospital) m /= 2;
        const int64_t dollars = (m + c[0] % 12) / -12;
        c[0] += m;
        line = Format("\t%3s\t%6ld\t%-3.1ld%%\t%-5ld\t%-4ld", kMonthShort[i], long(I32(v.a)), long(I32(v.b)),
                      long(dollars), long(c[0] / -12));
        break;
      }
      // An unknown mode gives a ledger without lines, for which PaintLedger draws no text.
      default: return Ledger{};
    }
    l.lines.push_back(line);
  }
  return l;
}

bool PressBookArrow(BudgetRecord* rows, int mode, int control, bool up) {
  int row = -1, step = 1, top = 100;
  // The id counts only together with its book's mode. One press here moves a single transportation
  // rate by 1, while the budget window's arrow moves all six by 5.
  if (mode == kTaxBook && control >= 1173 && control <= 1175) {
    row = control - 1173;
    top = 20;
  } else if (mode == kEducationBook && (control == 1167 || control == 1168)) {
    row = 8 + (control - 1167);
    step = 5;
  } else if (mode == kTransportBook && control >= 1111 && control <= 1116) {
    row = 10 + (control - 1111);
  }
  if (row < 0) return false;
  rows[row].fieldB = Step(rows[row].fieldB, step, top, up);
  return true;
}

// ---- The bond summary ----

BondSummary SummaryOf(int32_t count, const int32_t* rates, int32_t worth, int32_t bankRate) {
  count = std::clamp(count, 0, kMaxBonds);
  BondSummary s;
  const int r = RatingIndex(count, worth);
  s.rating = RatingName(r);
  s.total = FormatMoney(double(int64_t(count) * kBondValue));
  s.bankRate = Format("%d%%", bankRate);
  // With a bank rate of 5 and an "A" (index 2) the next bond costs 5 + 2 + 1 = 8%; at "F" no rate
  // is quoted.
  s.nextRate = r == 6 ? std::string("--") : Format("%d%%", int(int64_t(bankRate) + r + 1));
  // A city in debt shows its debt, not a wrapped figure.
  s.cityValue = FormatMoney(double(int64_t(worth) * 1000));
  int column = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The column changes before the entry is placed, so the first one takes 11 rates (0 to 10) and
    // the second starts with bond 11. The test below keeps the index within the four columns.
    if (i % 12 == 11) ++column;
    if (column <= 3) s.columns[size_t(column)] += Format("%d%%", rates[i]) + "\n";
  }
  return s;
}

}  // namespace money
