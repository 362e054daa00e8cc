/*
 * Exercises the server's city: the block it publishes in shared memory, the named layers beside
 * it, and some of its rules. Fill gives the city recognisable values, SyncSharedCity copies them
 * into the mapped block, and the tests read them back by raw offset or from a forked process.
 * MapSharedCity has to succeed before the block is read, and a tag per test keeps the block names
 * apart. Other tests let the layer blocks run out, and check derived values and rail station
 * placement.
 */
#include "engine/server_city.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "platform/shared_memory.h"
#include "support/city_fixture.h"

namespace {

// Copies the bytes because fields sit at offsets such as 34 and 58, which are not multiples of
// four, so a direct uint32_t read could be misaligned. The value comes out in host byte order.
uint32_t U32At(const uint8_t* b, size_t offset) {
  uint32_t v;
  std::memcpy(&v, b + offset, 4);
  return v;
}
uint16_t U16At(const uint8_t* b, size_t offset) {
  uint16_t v;
  std::memcpy(&v, b + offset, 2);
  return v;
}

// Distinct values in every published field.
void Fill(CCity& city) {
  // Values grow with the index, so a field published one entry too early or too late shows up as a
  // wrong number, not only as a missing one.
  for (int i = 0; i < 7; ++i) {
    city.SetCityTotalA(i, 100 + i);
    city.SetCityTotalB(i, 200 + i);
  }
  city.SetCityCounter(300);
  for (int i = 0; i < 17; ++i) city.SetInventionYear(i, static_cast<uint16_t>(1800 + i));
  city.SetCityValueA(400);
  city.SetCityValueC(401);
  city.SetPopulation(402);
  city.SetCityValueB(403);
  for (int i = 0; i < 50; ++i) city.SetCityStat(i, 500 + i);
  city.SetCityValueI(600);
  city.SetStartYear(1901);
  city.SetMonth(11);
  city.SetSeason(3);
  city.SetYearsElapsed(12);
  city.SetGrowthLevel(9);
  city.SetCityValueF(700);
  city.SetCityValueG(701);
  city.SetCityValueH(702);
  for (int i = 0; i < 4; ++i) city.m_nSimValue[i] = 800 + i;
  for (int i = 0; i < 3; ++i) city.m_nSavedValue[i] = 810 + i;
  city.m_bWaterTreated = 1;
  city.m_nValueM = 820;
  city.m_nDisasterRiskA = 151;
  city.m_nWind = 11;
  city.m_nHumidity = 16;
  city.m_nDisasterRiskB = 5;
  for (int i = 0; i < 4; ++i) city.m_nPollValue[i] = 830 + i;
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 20; ++i) city.m_nEconomyTable[t][i] = 1000 * (t + 1) + i;
  // First and last cells pin the graph's extent: with 52 values a row, [15][51] is entry 831, and
  // 682 + 831 * 4 gives offset 4006.
  city.m_pGraph[0][0] = 9000;
  city.m_pGraph[15][51] = 9001;
  city.m_pGraphMax[15] = 9002;
  city.SetDemand(0, 123);  // not published
  g_nSeaLevel = 17;
}

TEST(ServerCity, PublishedBlockLayout) {
  CServerCity city;
  city.SetSharedBlockTag(citytest::ProcessTag("layout"));
  ASSERT_EQ(city.MapSharedCity(), 1);
  ASSERT_EQ(city.InitNewCity(), 1);
  Fill(city);
  city.SyncSharedCity();
  const uint8_t* b = city.GetSharedCityBlock();

  // The offsets are the contract between the processes. Arrays are checked at their ends: the
  // first total is at 34 and the seventh at 34 + 6 * 4 = 58. An economy row takes 20 * 4 = 80
  // bytes, so the rows start at 442, 522 and 602.
  struct Field {
    size_t offset;
    uint32_t value;
  } u32s[] = {{34, 100},   {58, 106},   {62, 200},  {86, 206},  {90, 300},   {144, 400},  {148, 401},
              {152, 402},  {156, 403},  {160, 500}, {356, 549}, {360, 600},  {374, 700},  {378, 701},
              {382, 702},  {386, 800},  {398, 803}, {402, 810}, {410, 812},  {414, 1},    {418, 820},
              {426, 830},  {438, 833},  {442, 1000}, {518, 1019}, {522, 2000}, {602, 3000}, {678, 3019},
              {682, 9000}, {4006, 9001}, {4070, 9002}, {4074, 17}};
  for (const Field& f : u32s) EXPECT_EQ(U32At(b, f.offset), f.value) << "offset " << f.offset;
  struct Word {
    size_t offset;
    uint16_t value;
  } u16s[] = {{110, 1800}, {142, 1816}, {364, 1901}, {366, 11}, {368, 3}, {370, 12}, {372, 9}};
  for (const Word& w : u16s) EXPECT_EQ(U16At(b, w.offset), w.value) << "offset " << w.offset;
  EXPECT_EQ(b[422], 151);
  EXPECT_EQ(b[423], 11);
  EXPECT_EQ(b[424], 16);
  EXPECT_EQ(b[425], 5);
  for (size_t i = 0; i < 34; ++i) EXPECT_EQ(b[i], 0) << i;
  // The counter at 90 ends at byte 93 and the invention years begin at 110; the 16 bytes between
  // must stay zero.
  for (size_t i = 94; i < 110; ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(ServerCity, SecondProcessReadsThePublishedCityAndItsLayers) {
  const std::string tag = citytest::ProcessTag("publish");
  CServerCity server;
  server.SetSharedBlockTag(tag);
  ASSERT_EQ(server.MapSharedCity(), 1);
  ASSERT_EQ(server.InitNewCity(), 1);
  Fill(server);
  server.SetCityName("Harbour Town");
  server.SetTile(12, 34, 201);
  server.GetAltitudeRows()[127][127] = 0x7FFF;
  server.SyncSharedCity();

  // The city is published before the fork, and the child maps it by tag as a separate reader
  // would. Its checks are counted and passed back as the exit status, since a test failure
  // recorded in the child would not reach the parent's results.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A client-side city: the base class maps the block read-only and copies it.
    int failures = 0;
    {
      // The inner scope destroys the mirror before the final _exit, which runs no destructors.
      CCity mirror;
      mirror.SetSharedBlockTag(tag);
      mirror.CreateLayers();
      // Codes 90 and 91 mean the setup failed; they cannot be mistaken for a count, because only
      // 13 checks add to failures.
      if (mirror.MapSharedCity() != 1) _exit(90);
      mirror.SyncSharedCity();
      failures += mirror.GetCityTotalB(6) != 206;
      failures += mirror.GetPopulation() != 402;
      failures += mirror.GetCityValueB() != 403;
      failures += mirror.GetCityStat(49) != 549;
      failures += mirror.GetMonth() != 11 || mirror.GetYearsElapsed() != 12 || mirror.GetGrowthLevel() != 9;
      failures += mirror.m_nWind != 11 || mirror.m_nDisasterRiskB != 5;
      failures += mirror.m_nEconomyTable[2][19] != 3019;
      failures += mirror.m_pGraph[15][51] != 9001 || mirror.m_pGraphMax[15] != 9002;
      failures += g_nSeaLevel != 17;
      failures += mirror.GetDemand(0) != 0;  // demand travels by message, not here
      auto tiles = plat::SharedMemory::Open(tag + "BuildMap", 16384);
      auto alt = plat::SharedMemory::Open(tag + "AltMap", 32768);
      auto name = plat::SharedMemory::Open(tag + "CityName", 33);
      if (!tiles || !alt || !name) _exit(91);
      // The first coordinate selects the row of 128 tiles, so tile (12, 34) is byte 12 * 128 + 34
      // = 1570.
      failures += static_cast<const uint8_t*>(tiles->Data())[12 * 128 + 34] != 201;
      // Heights take two bytes a cell, so row 127, column 127 is element 127 * 128 + 127 = 16383,
      // the last in the 32768 bytes.
      failures += static_cast<const uint16_t*>(alt->Data())[16383] != 0x7FFF;
      failures += std::strcmp(static_cast<const char*>(name->Data()), "Harbour Town") != 0;
      mirror.FreeLayers();
    }
    // _exit leaves the child's copy of the server undestroyed and skips the test runner's exit
    // handlers.
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ServerCity, MappingWithoutAServerFails) {
  CCity client;
  client.SetSharedBlockTag(citytest::ProcessTag("nobody"));
  EXPECT_EQ(client.MapSharedCity(), 0);
  EXPECT_EQ(client.GetSharedCityBlock(), nullptr);
}

// A city whose named blocks run out after a given number.
class ScarceBlocksCity : public CCity, private CCity::NamedBlockProvider {
 public:
  explicit ScarceBlocksCity(int available) : m_available(available) {}
  // Passes itself as the provider, so the blocks BuildLayers asks for come from Provide.
  int32_t CreateLayers() override { return BuildLayers(this); }
  std::vector<std::string> names;

 private:
  // Grants the first m_available requests and refuses the rest with null; with 4, the fifth
  // request fails. Only granted names are recorded.
  uint8_t* Provide(const char* name, size_t bytes) override {
    if (m_available-- <= 0) return nullptr;
    names.push_back(name);
    // The city keeps using the returned pointer, so the buffer must stay in place while more are
    // added; a list never moves its elements.
    m_blocks.emplace_back(bytes);
    return m_blocks.back().data();
  }
  int m_available;
  std::list<std::vector<uint8_t>> m_blocks;
};

TEST(ServerCity, BlocksThatCannotBeHadAreReported) {
  // All four counts fall short of the 22 blocks needed, 21 by just the last one. A partly built
  // set must leave no layers and no checksum pointer behind.
  for (int available : {0, 1, 4, 21}) {
    ScarceBlocksCity city(available);
    EXPECT_EQ(city.InitNewCity(), 0) << available;
    EXPECT_FALSE(city.HasLayers()) << available;
    EXPECT_EQ(city.m_pChecksums, nullptr) << available;
  }
  ScarceBlocksCity city(22);
  EXPECT_EQ(city.InitNewCity(), 1);
  ASSERT_EQ(city.names.size(), 22u);
  // The provider is asked in table order starting from entry 1; entry 0 is not requested through
  // it.
  for (size_t i = 0; i < city.names.size(); ++i) EXPECT_EQ(city.names[i], kServerCityBlocks[i + 1].name) << i;
}

TEST(ServerCity, DerivedValues) {
  CServerCity city;
  city.SetSharedBlockTag(citytest::ProcessTag("derived"));
  ASSERT_EQ(city.InitNewCity(), 1);
  city.SetBudgetFieldA(0, 100);
  city.SetBudgetFieldA(1, 30);
  city.SetBudgetFieldA(2, 7);
  city.SetPopulation(1000);
  struct Case {
    int32_t kind, value;
  } cases[] = {{0, 30}, {2, 60}, {4, -33}, {5, -5}, {6, -50}, {9, -20}, {13, -7}, {15, -10},
               {16, -1000}, {17, 0}, {19, -7}, {20, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(city.GetDerivedValue(c.kind), c.value) << c.kind;
  // The base class answers 0 here, even for a city that was never initialised.
  CCity base;
  EXPECT_EQ(base.GetDerivedValue(1), 0);
}

TEST(ServerCity, RailStationNeedsRailOrSubwayBeside) {
  CServerCity city;
  city.SetSharedBlockTag(citytest::ProcessTag("station"));
  ASSERT_EQ(city.InitNewCity(), 1);
  // Coordinates run from 0 to 127, so x = 128 is just off the map.
  EXPECT_EQ(city.AddRailStation(128, 3), 0);
  EXPECT_EQ(city.m_nLastError, kCityErrorEdge);
  EXPECT_EQ(city.AddRailStation(10, 10), 0);  // nothing beside it
  city.SetTile(10, 11, 45);                   // rail at (x, y + 1): direction 1
  // The same call was refused a moment ago; only the rail tile placed beside the site has changed.
  EXPECT_EQ(city.AddRailStation(10, 10), 1);
  EXPECT_EQ(city.GetTile(10, 10), 109);
  EXPECT_EQ(city.GetUnder(10, 10), 35);
  EXPECT_EQ(city.GetFace(10, 10), 0xF0);
  city.SetUnder(31, 30, 3);  // only a subway piece at (x + 1, y): the opposite direction, 2
  EXPECT_EQ(city.AddRailStation(30, 30), 1);
  EXPECT_EQ(city.GetTile(30, 30), 110);
  city.SetTile(50, 50, 13);  // a park is no place for it
  // Rail lies beside this site too, so the refusal comes from the park tile itself.
  city.SetTile(50, 51, 45);
  EXPECT_EQ(city.AddRailStation(50, 50), 0);
}

}  // namespace
