// The money windows' arithmetic as tables: budget lines and estimates, the
// arrows, the contracts line, the money boxes, bond rating and issue rules,
// issuing and repaying, the ledgers and the bond summary.
#include "client/windows/money_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/contract.h"
#include "engine/player.h"
#include "tests/support/contract_record.h"

namespace {

using namespace money;

struct Rows {
  BudgetRecord r[kBudgetRows];
  Rows() {
    for (int i = 0; i < kBudgetRows; ++i) r[i].fieldB = DefaultBudgetRowValue(i);
  }
  void Base(int row, int32_t a, int32_t b, int32_t c = 0) {
    r[row].fieldA = uint32_t(a);
    r[row].fieldB = uint32_t(b);
    r[row].fieldC = uint32_t(c);
  }
};

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = line.find('\t', from)) != std::string::npos; from = at + 1) out.push_back(line.substr(from, at - from));
  out.push_back(line.substr(from));
  return out;
}
// The trimmed field k of a tabbed line (field 0 is the text before the first tab).
std::string Field(const std::string& line, size_t k) {
  std::string f = Split(line).at(k);
  while (!f.empty() && f.front() == ' ') f.erase(f.begin());
  while (!f.empty() && f.back() == ' ') f.pop_back();
  return f;
}

TEST(BudgetRules, LinesShowTheRowsInDollars) {
  struct Case {
    const char* what;
    int32_t b0, b1, b2;
    int32_t rate;
  } taxes[] = {{"7, 7, 8 rounds to 7", 7, 7, 8, 7}, {"7, 8, 8 gives 8", 7, 8, 8, 8}, {"all at 20", 20, 20, 20, 20},
               {"all at 0", 0, 0, 0, 0}};
  for (const Case& c : taxes) {
    Rows rows;
    rows.Base(0, 0, c.b0);
    rows.Base(1, 0, c.b1);
    rows.Base(2, 0, c.b2);
    EXPECT_EQ(LineOf(rows.r, kTaxes).rate, c.rate) << c.what;
  }
  Rows rows;
  rows.Base(8, 10, 100);
  rows.Base(9, 4, 51);
  EXPECT_EQ(LineOf(rows.r, kEducation).rate, 75);  // (100 + 51) / 2
  for (int r = 10; r <= 15; ++r) rows.Base(r, 0, r == 10 ? 50 : 100);
  EXPECT_EQ(LineOf(rows.r, kTransport).rate, 92);  // (50 + 500 + 3) / 6

  // To date and estimate: FieldC and FieldD over 12 x the scale, row by row.
  Rows money;
  money.r[0].fieldC = 900 * 10;   // 10 dollars of residential taxes
  money.r[1].fieldC = 900 * 5 + 899;  // 5, the rest is cut
  money.r[4].fieldC = 1200 * 7;   // bonds: -7
  money.r[7].fieldC = 24 * 3;     // hospital scale -2: -3
  money.r[8].fieldC = 48 * 2;     // schools -4: -2
  money.r[9].fieldC = 12 * 1;     // colleges -1: -1
  money.r[11].fieldC = 6000 * 4;  // highways -500: -4
  EXPECT_EQ(LineOf(money.r, kTaxes).toDate, 15);
  EXPECT_EQ(LineOf(money.r, kBonds).toDate, -7);
  EXPECT_EQ(LineOf(money.r, kHospital).toDate, -3);
  EXPECT_EQ(LineOf(money.r, kEducation).toDate, -3);
  EXPECT_EQ(LineOf(money.r, kTransport).toDate, -4);
  EXPECT_FALSE(LineOf(money.r, kOrdinances).hasRate);
}

TEST(BudgetRules, EstimatesAndTotals) {
  struct Case {
    int month;
    int32_t a, b, c;
    int32_t fieldD;
  } cases[] = {
      {0, 3, 100, 300, 11 * 300 + 300},  // January: eleven months to come and what is booked
      {2, 3, 100, 900, 9 * 300 + 900},
      {11, 3, 100, 999, 12 * 300},       // December: twelve times the month, whatever is booked
      {5, 0, 100, 50, 50},
  };
  for (const Case& c : cases) {
    Rows rows;
    for (int r = 0; r < kBudgetRows; ++r) rows.Base(r, 0, 0);
    rows.Base(5, c.a, c.b, c.c);  // police, scale -1
    const Totals t = Recompute(rows.r, c.month);
    EXPECT_EQ(I32(rows.r[5].fieldD), c.fieldD) << "month " << c.month;
    EXPECT_EQ(t.toDate, (c.c / -1) / 12) << "month " << c.month;
    EXPECT_EQ(t.estimate, (c.fieldD / -1) / 12) << "month " << c.month;
  }
  // Totals divide each row first, then the sum by 12.
  Rows rows;
  for (int r = 0; r < kBudgetRows; ++r) rows.Base(r, 0, 0);
  rows.r[0].fieldC = 75 * 24 + 74;  // 24 after division by 75
  rows.r[5].fieldC = 12;            // -12
  const Totals t = Recompute(rows.r, 3);
  EXPECT_EQ(t.toDate, (24 - 12) / 12);
  // Amounts beyond 32 bits are held, not wrapped.
  rows.Base(6, 2000000000, 100);
  Recompute(rows.r, 0);
  EXPECT_EQ(I32(rows.r[6].fieldD), INT32_MAX);
}

TEST(BudgetRules, Arrows) {
  struct Case {
    const char* what;
    int control;
    bool up;
    std::vector<int32_t> before, after;  // FieldB of the arrow's rows
    int line;
  } cases[] = {
      {"taxes at 20 stay", kTaxArrow, true, {20, 20, 20}, {20, 20, 20}, kTaxRate},
      {"taxes 19, 20, 20 up", kTaxArrow, true, {19, 20, 20}, {20, 20, 20}, kTaxRate},
      {"taxes down", kTaxArrow, false, {0, 5, 1}, {0, 4, 0}, kTaxRate},
      {"police 100 stays", kPoliceArrow, true, {100}, {100}, kPoliceRate},
      {"police 98 held at 100", kPoliceArrow, true, {98}, {100}, kPoliceRate},
      {"fire 0 stays", kFireArrow, false, {0}, {0}, kFireRate},
      {"hospital 3 down held at 0", kHospitalArrow, false, {3}, {0}, kHospitalRate},
      {"education both", kEducationArrow, true, {95, 100}, {100, 100}, kEducationRate},
      {"transport all six", kTransportArrow, false, {0, 5, 10, 50, 100, 3}, {0, 0, 5, 45, 95, 0}, kTransportRate},
  };
  const int firstRow[] = {0, 5, 6, 7, 8, 10};
  for (const Case& c : cases) {
    Rows rows;
    const int first = firstRow[c.control - kTaxArrow];
    for (size_t i = 0; i < c.before.size(); ++i) rows.r[first + i].fieldB = uint32_t(c.before[i]);
    EXPECT_EQ(PressArrow(rows.r, c.control, c.up), c.line) << c.what;
    for (size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(I32(rows.r[first + i].fieldB), c.after[i]) << c.what;
  }
  Rows rows;
  EXPECT_EQ(PressArrow(rows.r, 1169, true), 0);
}

using testsupport::ContractRecord;

TEST(BudgetRules, ContractsLine) {
  std::list<CContract*> list;
  auto add = [&](const testsupport::ContractBytes& rec, bool valid) {
    auto* c = new CContract(rec.data());
    c->m_bValid = valid ? 1 : 0;
    list.push_back(c);
  };
  add(ContractRecord(1, kContractMoney, 100, 2, kContractPower, 0), true);  // player 1 pays 100 a month
  add(ContractRecord(3, kContractMoney, 40, 2, kContractMoney, 10), true);  // not player 1's
  add(ContractRecord(1, kContractMoney, 500, 3, kContractFire, 0), false);  // not in force
  struct Case {
    uint8_t own;
    int month;
    int64_t toDate, estimate;
  } cases[] = {{1, 2, -300, -1200}, {2, 2, 300 + 3 * (40 - 10), 1200 + 12 * 30}, {4, 2, 0, 0}, {1, 0, -100, -1200}};
  for (const Case& c : cases) {
    const Totals t = ContractsLine(&list, c.own, c.month);
    EXPECT_EQ(t.toDate, c.toDate) << "player " << int(c.own);
    EXPECT_EQ(t.estimate, c.estimate) << "player " << int(c.own);
  }
  for (CContract* c : list) delete c;
}

TEST(BudgetRules, MoneyBoxesMoveInDecember) {
  const Totals t{-100, 500};
  const MoneyBox march = MoneyOf(t, 20000, 2);
  EXPECT_FALSE(march.december);
  EXPECT_EQ(march.endOfYear, 20500);
  const MoneyBox december = MoneyOf(t, 20000, 11);
  EXPECT_TRUE(december.december);
  EXPECT_EQ(december.endOfYear, 19900);
  EXPECT_EQ(BudgetTitle("Fenwick", 1903, 2), "Fenwick\n1903 Budget\nMarch 1903");
}

TEST(BondRules, RatingAndIssue) {
  struct Case {
    int32_t count, worth;
    int rating;
    bool issue;
  } cases[] = {
      {0, 0, 0, true},            // the first bond is always offered
      {1, 0, 6, false},           // worth 0: a second is refused (2500 / 1 >= 6)
      {2, 4165, 6, true},         // 5000 / 4166 = 1; rating 50000 / 4166 = 12, held at 6
      {2, 832, 6, false},         // 5000 / 833 = 6
      {4, 100000, 0, true},       // 100000 / 100001 = 0: "AAA"
      {5, 100000, 1, true},       // "AA"
      {1, -5000, 6, false},       // a city in debt counts as worth 0, not as a huge worth
      {1, INT32_MAX, 0, true},    // no division by zero at the top
      {50, INT32_MAX, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RatingIndex(c.count, c.worth), c.rating) << c.count << " bonds, worth " << c.worth;
    EXPECT_EQ(CreditAllowsBond(c.count, c.worth), c.issue) << c.count << " bonds, worth " << c.worth;
  }
  EXPECT_STREQ(RatingName(0), "AAA");
  EXPECT_STREQ(RatingName(6), "F");
  EXPECT_EQ(BondsRowRate(18, 2), 90000);
  EXPECT_EQ(BondsRowRate(0, 0), 0);
}

TEST(BondRules, IssueAndRepay) {
  CPlayer p;
  p.SetFunds(1000);
  BudgetRecord row4{};
  ASSERT_TRUE(AddBond(p, row4, 8));
  ASSERT_TRUE(AddBond(p, row4, 10));
  EXPECT_EQ(p.GetFunds(), 21000);
  EXPECT_EQ(p.GetBondCount(), 2);
  EXPECT_EQ(p.GetValue170(), 18);
  EXPECT_EQ(row4.fieldA, 2u);
  EXPECT_EQ(row4.fieldB, 90000u);  // the Rate% column shows 9
  ASSERT_TRUE(AddBond(p, row4, 12));
  ASSERT_TRUE(RemoveOldestBond(p, row4));
  EXPECT_EQ(p.GetBondCount(), 2);
  EXPECT_EQ(p.GetBond(0), 10);
  EXPECT_EQ(p.GetBond(1), 12);
  EXPECT_EQ(p.GetBond(2), 0);
  EXPECT_EQ(p.GetValue170(), 22);
  EXPECT_EQ(p.GetFunds(), 21000);
  EXPECT_EQ(row4.fieldB, 110000u);
  ASSERT_TRUE(RemoveOldestBond(p, row4));
  ASSERT_TRUE(RemoveOldestBond(p, row4));
  EXPECT_EQ(row4.fieldA, 0u);
  EXPECT_EQ(row4.fieldB, 0u);
  EXPECT_FALSE(RemoveOldestBond(p, row4));
  EXPECT_EQ(p.GetFunds(), 1000);

  for (int i = 0; i < kMaxBonds; ++i) ASSERT_TRUE(AddBond(p, row4, 8));
  EXPECT_FALSE(AddBond(p, row4, 8)) << "50 bonds are enough";
  EXPECT_EQ(p.GetBondCount(), 50);
}

TEST(Ledgers, BondTable) {
  BudgetRecord row4{};
  row4.fieldA = 5;
  row4.fieldB = 80000;  // 5 bonds at 8 %: 400000 a month, -333 dollars
  row4.monthA[0] = 2;
  row4.monthB[0] = 100000;
  // March: January to March from the records, the rest from the current values.
  Ledger l = BondLedger(row4, 2);
  ASSERT_EQ(l.lines.size(), 12u);
  EXPECT_EQ(l.lastBlue, 2);
  EXPECT_EQ(Field(l.lines[0], 1), "Jan");
  EXPECT_EQ(Field(l.lines[0], 2), "20000");
  EXPECT_EQ(Field(l.lines[0], 3), "10%");
  EXPECT_EQ(Field(l.lines[0], 4), "-167");  // (200000 + 200000 % 1200) / -1200
  EXPECT_EQ(Field(l.lines[1], 2), "0");     // February's record is empty
  EXPECT_EQ(Field(l.lines[3], 2), "50000");
  EXPECT_EQ(Field(l.lines[3], 3), "8%");
  EXPECT_EQ(Field(l.lines[3], 5), std::to_string((200000 + 400000) / -1200));
  EXPECT_EQ(l.lines[3], "\tApr\t50000\t  8%\t-333 \t-500");
  // January takes every month from the records, and every month after it is red.
  l = BondLedger(row4, 0);
  EXPECT_EQ(l.lastBlue, 0);
  EXPECT_EQ(Field(l.lines[5], 2), "0");
}

TEST(Ledgers, Books) {
  Rows rows;
  rows.Base(5, 3, 100);  // police: 300 a month
  Ledger police = BookLedger(rows.r, kServicePolice, 2);
  EXPECT_EQ(Field(police.lines[0], 4), "0");  // January's record is empty
  EXPECT_EQ(Field(police.lines[0], 5), "0");
  EXPECT_EQ(Field(police.lines[3], 4), "-25");  // April from the current values
  EXPECT_EQ(Field(police.lines[3], 5), "-25");
  EXPECT_EQ(Field(police.lines[4], 5), "-50");
  EXPECT_EQ(police.lines[3], "\tApr\t     3\t100%\t-25  \t-25 ");
  // December: every month is history.
  for (int i = 0; i < 12; ++i) {
    rows.r[5].monthA[i] = 3;
    rows.r[5].monthB[i] = 100;
  }
  police = BookLedger(rows.r, kServicePolice, 11);
  EXPECT_EQ(police.lastBlue, 11);
  EXPECT_EQ(Field(police.lines[1], 5), "-50");
  rows.r[7] = rows.r[5];
  EXPECT_EQ(Field(BookLedger(rows.r, kServiceHospital, 11).lines[1], 5), "-25") << "the hospital row is halved";

  // Taxes carry the remainder after this month, transport before it.
  Rows taxes;
  for (int i = 0; i < 12; ++i) {
    taxes.r[0].monthA[i] = 45;
    taxes.r[0].monthB[i] = 10;  // 450 a month at d = 900
  }
  const Ledger tax = BookLedger(taxes.r, kTaxBook, 11);
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) shown.push_back(Field(tax.lines[size_t(i)], 3));
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "0", "1", "0"}));
  EXPECT_EQ(Field(tax.lines[1], 8), "1");
  Rows roads;
  for (int i = 0; i < 12; ++i) {
    roads.r[10].monthA[i] = 1;
    roads.r[10].monthB[i] = 6000;  // 6000 a month at d = -12000
  }
  const Ledger transport = BookLedger(roads.r, kTransportBook, 11);
  shown.clear();
  for (int i = 0; i < 4; ++i) shown.push_back(Field(transport.lines[size_t(i)], 2));
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "-1", "0", "-1"}));
  EXPECT_EQ(Field(transport.lines[1], 8), "-1");

  Rows school;
  school.Base(8, 12, 100);  // 1200 a month at -48
  school.Base(9, 2, 60);    // 120 a month at -12
  const Ledger edu = BookLedger(school.r, kEducationBook, 0);
  EXPECT_EQ(edu.lines[0], "\tJan\t  0\t  0%\t    0\t  0\t  0%\t     0\t     0");
  EXPECT_EQ(edu.lines[1], "\tFeb\t 12\t100%\t  -25\t  2\t 60%\t   -10\t   -35");
  EXPECT_EQ(edu.lastBlue, 0);
}

}  // namespace

namespace {

TEST(BondSummaryRules, Table) {
  std::vector<int32_t> rates(50);
  for (size_t i = 0; i < rates.size(); ++i) rates[i] = int32_t(i + 1);
  struct Case {
    const char* what;
    int32_t count, worth, bank;
    const char *rating, *total, *next, *value;
  } cases[] = {
      {"no bonds", 0, 0, 7, "AAA", "$0", "8%", "$0"},
      {"four bonds on 100000", 4, 100000, 7, "AAA", "$40,000", "8%", "$100,000,000"},
      {"five bonds on 100000", 5, 100000, 7, "AA", "$50,000", "9%", "$100,000,000"},
      {"one bond on nothing", 1, 0, 7, "F", "$10,000", "--", "$0"},
      {"a worth of 4165", 0, 4165, 5, "AAA", "$0", "6%", "$4,165,000"},
      {"a city in debt", 1, -20, 7, "F", "$10,000", "--", "$-20,000"},
  };
  for (const Case& c : cases) {
    const money::BondSummary s = money::SummaryOf(c.count, rates.data(), c.worth, c.bank);
    EXPECT_EQ(s.rating, c.rating) << c.what;
    EXPECT_EQ(s.total, c.total) << c.what;
    EXPECT_EQ(s.bankRate, std::to_string(c.bank) + "%") << c.what;
    EXPECT_EQ(s.nextRate, c.next) << c.what;
    EXPECT_EQ(s.cityValue, c.value) << c.what;
  }
  // Bonds 1-11 in the first column, twelve in each of the next three, 48-50 not listed.
  const money::BondSummary all = money::SummaryOf(50, rates.data(), 1 << 30, 7);
  auto lines = [](const std::string& column) { return std::count(column.begin(), column.end(), '\n'); };
  EXPECT_EQ(lines(all.columns[0]), 11);
  EXPECT_EQ(lines(all.columns[1]), 12);
  EXPECT_EQ(lines(all.columns[3]), 12);
  EXPECT_EQ(all.columns[1].substr(0, 4), "12%\n");
  EXPECT_EQ(all.columns[3].substr(all.columns[3].size() - 4), "47%\n");
  EXPECT_TRUE(money::SummaryOf(0, rates.data(), 0, 7).columns[0].empty());
}

}  // namespace
