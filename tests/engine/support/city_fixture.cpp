/*
 * Builds a seeded new city and turns cities into bytes and back through a MemoryStream. The seed
 * is set before InitNewCity, so its draws can be repeated. Load returns the result of Serialize
 * unchecked, which lets tests expect failure, and accepts empty input.
 */
#include "city_fixture.h"

#include <gtest/gtest.h>

#include "engine/random.h"

namespace citytest {

std::unique_ptr<CCity> MakeNewCity(uint32_t seed) {
  std::string error;
  EXPECT_TRUE(LoadNeighbourCityNames(std::string(TESSALT_DATA_DIR) + "/strings/neighbours.str", &error)) << error;
  SetRandSeed(seed);
  auto city = std::make_unique<CCity>();
  EXPECT_EQ(city->InitNewCity(), 1);
  return city;
}

std::vector<uint8_t> Save(CCity& city) {
  MemoryStream stream;
  EXPECT_EQ(city.Serialize(0, &stream), 1);
  std::vector<uint8_t> bytes(stream.Length());
  stream.Rewind();
  EXPECT_EQ(stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
  return bytes;
}

int32_t Load(CCity& city, const std::vector<uint8_t>& bytes) {
  MemoryStream stream;
  if (!bytes.empty()) stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Rewind();
  return city.Serialize(1, &stream);
}

}  // namespace citytest
