// A quarter turn of the whole map in place: the tile layers with their
// direction-dependent values re-oriented, then the coarse layers.
#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/city.h"
#include "engine/city_edit.h"

namespace {

// Starts from the identity, so a value no cycle lists maps to itself. Inside a cycle a value maps
// to the next one and the last wraps to the first: {16, 17, 18, 19} sends 16 to 17 and 19 to 16,
// while a pair such as {14, 15} swaps. Listed values index the array directly, so they must lie in
// 0..N-1.
template <size_t N>
std::array<uint8_t, N> TurnTable(std::initializer_list<std::initializer_list<int>> cycles,
                                 std::initializer_list<int> toZero) {
  std::array<uint8_t, N> t{};
  for (size_t v = 0; v < N; ++v) t[v] = static_cast<uint8_t>(v);
  for (const auto& cycle : cycles) {
    const std::vector<int> c(cycle);
    for (size_t i = 0; i < c.size(); ++i) t[c[i]] = static_cast<uint8_t>(c[(i + 1) % c.size()]);
  }
  // Applied after the cycles, so a value named in both lists would end as 0.
  for (int v : toZero) t[v] = 0;
  return t;
}

// Built on the first call and then reused. Ids 93 to 96, 106 and 107 are left out of the cycles
// and keep their value here; RotateMap treats them in its second pass.
const std::array<uint8_t, 256>& TileTurnTable() {
  static const auto t = TurnTable<256>(
      {{14, 15}, {16, 17, 18, 19}, {20, 21, 22, 23}, {24, 25, 26, 27}, {29, 30}, {31, 32, 33, 34},
       {35, 36, 37, 38}, {39, 40, 41, 42}, {44, 45}, {46, 47, 48, 49}, {50, 51, 52, 53}, {54, 55, 56, 57},
       {59, 60, 61, 62}, {63, 64, 65, 66}, {67, 68}, {69, 70}, {71, 72}, {73, 74}, {75, 76}, {77, 78},
       {79, 80}, {81, 85}, {82, 84}, {97, 98, 99, 100}, {101, 102, 103, 104}, {108, 109, 110, 111}},
      {});
  return t;
}

constexpr int kTerrainTurnSize = 72;
const std::array<uint8_t, kTerrainTurnSize>& TerrainTurnTable() {
  static const auto t = TurnTable<kTerrainTurnSize>(
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12},
       {17, 18, 19, 20}, {21, 22, 23, 24}, {25, 26, 27, 28},
       {33, 34, 35, 36}, {37, 38, 39, 40}, {41, 42, 43, 44},
       {49, 50, 51, 52}, {53, 54, 55, 56}, {57, 58, 59, 60},
       {64, 65}, {66, 67, 68, 69}},
      {14, 15, 30, 31, 47, 63, 70, 71});
  return t;
}

constexpr int kUnderTurnSize = 40;
const std::array<uint8_t, kUnderTurnSize>& UnderTurnTable() {
  static const auto t = TurnTable<kUnderTurnSize>(
      {{1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}, {11, 12, 13, 14}, {16, 17}, {18, 19, 20, 21}, {22, 23, 24, 25},
       {26, 27, 28, 29}, {31, 32}},
      {36, 37, 38, 39});
  return t;
}

// Values beyond a table (from a damaged file) keep their value.
uint8_t TileTurn(int v) { return TileTurnTable()[v & 0xFF]; }
// A cell can hold up to 255 but the table has 72 entries, so the range test must come before the
// lookup.
uint8_t TerrainTurn(int v) { return v >= 0 && v < kTerrainTurnSize ? TerrainTurnTable()[v] : static_cast<uint8_t>(v); }
uint8_t UnderTurn(int v) { return v >= 0 && v < kUnderTurnSize ? UnderTurnTable()[v] : static_cast<uint8_t>(v); }

// Indexed by (id - 93), plus 4 when kBitRampSide is set. The second pass of RotateMap also flips
// that bit, so the id and the bit together carry the direction.
constexpr uint8_t kOnRampTurn[8] = {96, 95, 94, 93, 94, 93, 96, 95};

// One layer of a turn: how to read a cell, how to write it, and the map its
// values pass through.
template <typename T>
struct TurnLayer {
  std::function<T(int, int)> get;
  std::function<void(int, int, T)> set;
  std::function<T(T)> map;
};

// Moves one value round four cells in place. The four old values are read before the first write,
// otherwise the last cell would receive an already turned value.
template <typename T>
void MoveRound(const TurnLayer<T>& l, const int (&cells)[4][2]) {
  // (a, r) takes (r, b), (r, b) takes (b, j), (b, j) takes (j, a), (j, a) takes (a, r).
  T old[4];
  for (int k = 0; k < 4; ++k) old[k] = l.get(cells[k][0], cells[k][1]);
  for (int k = 0; k < 4; ++k) l.set(cells[k][0], cells[k][1], l.map(old[(k + 1) % 4]));
}

// Here n is the last index of a square layer, not its side. The loop works inwards ring by ring,
// and a stops before j because that corner belongs to the next side and would otherwise turn
// twice. With n = 63, r = 0 and a = 5 the four cells are (5, 0), (0, 58), (58, 63) and (63, 5).
template <typename... Layers>
void QuarterTurn(int n, const Layers&... layers) {
  for (int r = 0; r < n - r; ++r) {
    const int j = n - r;
    for (int a = r; a < j; ++a) {
      const int b = n - a;
      const int cells[4][2] = {{a, r}, {r, b}, {b, j}, {j, a}};
      (MoveRound(layers, cells), ...);
    }
  }
}

template <typename T>
T Same(T v) {
  return v;
}

}  // namespace

void CCity::RotateMap(int32_t* count) {
  if (!HasLayers()) return;
  using L8 = TurnLayer<uint8_t>;
  using L16 = TurnLayer<uint16_t>;
  QuarterTurn(
      kMapSize - 1,
      L8{[this](int x, int y) { return GetTile(x, y); }, [this](int x, int y, uint8_t v) { SetTile(x, y, v); },
         [](uint8_t v) { return TileTurn(v); }},
      L8{[this](int x, int y) { return GetTerrain(x, y); }, [this](int x, int y, uint8_t v) { SetTerrain(x, y, v); },
         [](uint8_t v) { return TerrainTurn(v); }},
      L8{[this](int x, int y) { return GetUnder(x, y); }, [this](int x, int y, uint8_t v) { SetUnder(x, y, v); },
         [](uint8_t v) { return UnderTurn(v); }},
      L8{[this](int x, int y) { return GetTextIndex(x, y); },
         [this](int x, int y, uint8_t v) { SetTextIndex(x, y, v); }, Same<uint8_t>},
      L16{[this](int x, int y) { return GetAltitudeRows()[x][y]; },
          [this](int x, int y, uint16_t v) { SetAltitudeWord(x, y, v); }, Same<uint16_t>},
      L8{[this](int x, int y) { return GetZoneByte(x, y); }, [this](int x, int y, uint8_t v) { SetZoneByte(x, y, v); },
         Same<uint8_t>},
      L8{[this](int x, int y) { return GetBits(x, y); }, [this](int x, int y, uint8_t v) { SetBits(x, y, v); },
         Same<uint8_t>});

  UpdateMonthly();

  for (int x = 0; x < kMapSize; ++x) {
    for (int y = 0; y < kMapSize; ++y) {
      // This id has already been through TileTurn once in the layer pass, and its flag bits have
      // moved with the cell.
      const uint8_t t = GetTileId(x, y);
      if (cityedit::IsBridgePiece(t) || t == 106 || t == 107) {
        // With the bit set, the second TileTurn undoes the layer pass for a piece of a swapping
        // pair, so its id changes only on every other turn. The id and the bit together therefore
        // return to their start after four turns.
        if (TestBits(x, y, kBitRampSide)) {
          ClearBitsMask(x, y, kBitRampSide);
          SetTileAt(x, y, TileTurn(t));
        } else {
          SetBitsMask(x, y, kBitRampSide);
        }
      } else if (t >= 93 && t <= 96) {
        // From 93 with the bit clear, k is 0 and gives 96 with the bit set; the next turns have k
        // = 7, 2 and 5 and give 95 clear, 94 set and 93 clear again.
        const int k = (t - 93) + (TestBits(x, y, kBitRampSide) ? 4 : 0);
        SetTileAt(x, y, kOnRampTurn[k]);
        ClearBitsMask(x, y, kBitRampSide);
        if (k < 4) SetBitsMask(x, y, kBitRampSide);
      }
    }
  }

  RotateSmallMaps();

  // A null count is accepted. A count of 0 becomes 3 and 2 becomes 1; -1 is first brought to 3 and
  // then becomes 2.
  if (count) {
    // Any count comes back in 0..3 after its turn.
    int32_t c = ((*count % 4) + 4) % 4;
    *count = c == 0 ? 3 : c - 1;
  }
}

void CCity::RotateSmallMaps() {
  using L8 = TurnLayer<uint8_t>;
  // The accessors are captured by value, so the stored functions stay valid after this lambda
  // returns.
  auto layer = [this](uint8_t (CCity::*get)(int16_t, int16_t), void (CCity::*set)(int16_t, int16_t, uint8_t)) {
    return L8{[this, get](int x, int y) { return (this->*get)(x, y); },
              [this, set](int x, int y, uint8_t v) { (this->*set)(x, y, v); }, Same<uint8_t>};
  };
  // 63 and 31 are last indexes, for layers of 64 by 64 and 32 by 32 cells.
  QuarterTurn(63, layer(&CCity::GetTraffic, &CCity::SetTraffic), layer(&CCity::GetPollution, &CCity::SetPollution),
              layer(&CCity::GetLandValue, &CCity::SetLandValue), layer(&CCity::GetCrime, &CCity::SetCrime));
  QuarterTurn(31, layer(&CCity::GetPolice, &CCity::SetPolice), layer(&CCity::GetFire, &CCity::SetFire),
              layer(&CCity::GetPopDensity, &CCity::SetPopDensity), layer(&CCity::GetGrowth, &CCity::SetGrowth));
}
