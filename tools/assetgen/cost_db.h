// "COST.DB": the costs of the 26 tool categories, then of the 37 buildings
// that have costs; 63 little-endian i32 values, 252 bytes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace assetgen {

// The position in the array is the only key, because the file holds no category numbers; a
// reordering changes which category a cost belongs to.
inline constexpr std::array<int32_t, 26> kCategoryCosts = {10, 100, 150, 25, 25, 2, 1,  25,  25,  5,   100, 3, 20,
                                                           10, 5,   10,  5,  10, 5, 10, 100, 3, 250, 150, 1, 250};
// Runs parallel to kBuildingCosts: 198 costs 400 and 251, at index 9, costs 100000. CostDbBytes
// does not write these ids.
inline constexpr std::array<int, 37> kCostedBuildings = {198, 200, 201, 202, 203, 204, 205, 206, 207, 251,
                                                         252, 253, 254, 255, 208, 212, 243, 219, 209, 210,
                                                         211, 213, 13,  215, 248, 218, 214, 216, 217, 245,
                                                         236, 233, 237, 244, 220, 235, 250};
// Insert or remove at the same index in both arrays. Too few values here would still compile, with
// zeros filling the end.
inline constexpr std::array<int32_t, 37> kBuildingCosts = {
    400, 100, 2000, 6600, 15000, 1300, 28000, 40000, 4000, 100000, 120000, 150000, 200000, 0, 0, 1000, 0, 0, 500,
    500, 500, 150,  20,   5000,  400,  3000,  250,   3000, 1000,   500,    250,    250,    500, 500, 100, 250, 1000};

std::vector<uint8_t> CostDbBytes();

}  // namespace assetgen
