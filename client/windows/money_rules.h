// The arithmetic of the budget window, its ledger books, the bonds window and
// the bond summary, apart from any window so that it is tested as tables.
// Values are read from the budget rows as signed 32-bit numbers and worked in
// 64 bits; what is stored back is held within 32 bits.
#pragma once
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/budget.h"

class CContract;
class CPlayer;

namespace money {

// The row's scale: the dollars shown are the stored FieldC or FieldD divided by
// 12 x the scale; expenses have negative scales.
constexpr int32_t kRowScale[kBudgetRows] = {75, 75, 75, 75, -100, -1, -1, -2, -4, -1, -1000, -500, -400, -250, -250, -250};

int32_t I32(uint32_t stored);
// The row's stored value in dollars: value / (12 x scale), truncated.
int64_t RowDollars(int row, uint32_t stored);

// ---- The budget window ----

// The lines of the window, in the order of their Advice buttons.
enum Line : int { kTaxes, kOrdinances, kBonds, kPolice, kFire, kHospital, kEducation, kTransport, kLineCount };
constexpr int kLines = 8;

struct Totals {
  int64_t toDate = 0;    // the year's cash flow so far
  int64_t estimate = 0;  // the year's estimated cash flow
};

// Every row's estimate FieldD for the year in month (0 January .. 11
// December) and the totals of the sixteen rows, in dollars.
Totals Recompute(BudgetRecord* rows, int month);

struct LineValues {
  bool hasRate = false;
  int32_t rate = 0;  // the line's shown rate in percent
  int64_t toDate = 0;
  int64_t estimate = 0;
};
LineValues LineOf(const BudgetRecord* rows, Line line);

// The Contracts line: the money terms of the valid contracts in which own is a
// party, paid (-) or received (+), to date (month + 1 months) and for 12 months.
Totals ContractsLine(const std::list<CContract*>* contracts, uint8_t own, int month);

// Arrow controls of the budget window.
enum Arrow : int { kTaxArrow = 1163, kPoliceArrow, kFireArrow, kHospitalArrow, kEducationArrow, kTransportArrow };
// Rate controls; a refresh names the line by one of these (kBondsLineId: the Bonds line).
enum RateControl : int {
  kTaxRate = 1026,
  kPoliceRate = 1017,
  kFireRate = 1018,
  kHospitalRate = 1019,
  kEducationRate = 1020,
  kTransportRate = 1021,
  kBondsLineId = 1016,
};
// One press of an arrow; the rate control whose line to refresh, 0 when the
// control is no arrow.
int PressArrow(BudgetRecord* rows, int control, bool up);

// The four money values of the window's boxes.
struct MoneyBox {
  int64_t cashToDate = 0;   // blue, to-date column
  int64_t cashEstimate = 0; // red, estimate column
  int64_t funds = 0;        // estimate column, in December the to-date column
  int64_t endOfYear = 0;    // box 2: funds + estimate (December: + to date)
  bool december = false;
};
MoneyBox MoneyOf(const Totals& totals, int32_t funds, int month);

// "City\n1901 Budget\nMarch 1901".
std::string BudgetTitle(const std::string& city, int year, int month);
extern const char* const kMonthNames[12];  // "January" .. "December"
extern const char* const kMonthShort[12];  // "Jan" .. "Dec"

// ---- Bonds ----

constexpr int32_t kBondValue = 10000;
constexpr int32_t kMaxBonds = 50;

// 25000 x count / (worth + 1) with the worth at least 0, at most 6.
int RatingIndex(int32_t count, int32_t worth);
const char* RatingName(int index);  // "AAA" .. "F"
// The bonds window's test: 2500 x count / (worth + 1) below 6.
bool CreditAllowsBond(int32_t count, int32_t worth);
// Row 4's rate: 10000 x the sum of rates / count, 0 without bonds.
int32_t BondsRowRate(int32_t sumOfRates, int32_t count);

// A new bond at rate: $10,000 more, the rate stored after the others, the
// copy's row 4 follows. False (nothing changed) with 50 bonds out.
bool AddBond(CPlayer& player, BudgetRecord& row4, int32_t rate);
// The oldest bond repaid: $10,000 less, the others move up. False (nothing
// changed) without a bond.
bool RemoveOldestBond(CPlayer& player, BudgetRecord& row4);

// ---- Ledgers ----

// A ledger's twelve lines, January first; the lines after lastBlue are estimates (red).
struct Ledger {
  std::vector<std::string> lines;
  int lastBlue = 11;
};
// The bonds window's table of row 4 (history for every month in January).
Ledger BondLedger(const BudgetRecord& row4, int month);

enum BookMode : int { kTaxBook = 1208, kServicePolice = 1211, kServiceFire = 1212, kServiceHospital = 1213,
                      kEducationBook = 1214, kTransportBook = 1215 };
Ledger BookLedger(const BudgetRecord* rows, int mode, int month);
// One press of a book's arrow; false when the control is none of its arrows.
bool PressBookArrow(BudgetRecord* rows, int mode, int control, bool up);

// ---- The bond summary ----

struct BondSummary {
  std::string rating, total, bankRate, nextRate, cityValue;
  std::array<std::string, 4> columns;
};
BondSummary SummaryOf(int32_t count, const int32_t* rates, int32_t worth, int32_t bankRate);

}  // namespace money
