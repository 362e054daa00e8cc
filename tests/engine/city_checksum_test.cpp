/*
 * Tests how a client's map layers are compared with a server's and repaired. The server sums its
 * layers into a table, the client lists the bands whose sums differ, and SendMapBands answers that
 * list through a sink whose bodies go to ApplyMapBand. The table holds the sums of the moment
 * ComputeChecksums ran, so the tests call it after the server's map is set up.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/city.h"
#include "engine/server_city.h"
#include "support/city_fixture.h"

namespace {

using citytest::MakeNewCity;

TEST(BandChecksum, WeightsEachByteByItsIndexInTheLayer) {
  CCity city;
  struct Case {
    size_t index;
    uint8_t value;
    int band;
    uint8_t sum;
  } cases[] = {
      {3, 2, 0, 6},       // tile (0, 3) = 2
      {256, 1, 1, 0},     // index 256 weighs 0
      {257, 1, 1, 1},     // index 257 weighs 1
      {511, 200, 1, 56},  // 200 * 255 modulo 256
  };
  for (const Case& c : cases) {
    // The 16384 bytes make 64 bands of 256, and a byte weighs its index modulo 256. Index 511 is
    // in band 1 with weight 255: 200 * 255 = 51000, which leaves 56.
    std::vector<uint8_t> layer(16384, 0);
    layer[c.index] = c.value;
    uint8_t out[64];
    // The fill shows up if a band's sum is never written.
    std::memset(out, 0xAA, sizeof out);
    city.ComputeBandChecksum(layer.data(), 128, 128, 1, 64, out);
    for (int b = 0; b < 64; ++b) EXPECT_EQ(out[b], b == c.band ? c.sum : 0) << c.index << " band " << b;
  }
}

TEST(BandChecksum, VerificationListsDifferencesInItsOwnOrder) {
  auto server = MakeNewCity(1);
  auto client = MakeNewCity(1);
  server->ComputeChecksums();
  std::vector<uint8_t> table(server->GetChecksumTable(), server->GetChecksumTable() + kBandTableSize);
  EXPECT_EQ(client->VerifyBandChecksums(table.data())->count, 0u);

  client->GetAltitudeRows()[127][5] = 3;  // altitude row 127: band 63
  BandList* list = client->VerifyBandChecksums(table.data());
  ASSERT_EQ(list->count, 1u);
  EXPECT_EQ(list->pairs[0][0], 11);
  EXPECT_EQ(list->pairs[0][1], 63);

  // One difference in every map; the tile map leads, the coarse maps close.
  client->SetTraffic(0, 1, 1);
  // Column 1 rather than 0, because the first byte of a layer weighs 0 and a change there would
  // leave the sum as it was.
  client->SetPollution(0, 1, 1);
  client->SetLandValue(0, 1, 1);
  client->SetCrime(0, 1, 1);
  client->SetPopDensity(0, 1, 1);
  client->SetGrowth(0, 1, 1);
  client->SetBits(0, 1, 1);
  client->SetTile(0, 1, 1);
  client->SetOwner(0, 1, 1);
  client->SetZoneByte(0, 1, 1);
  client->SetUnder(0, 1, 1);
  list = client->VerifyBandChecksums(table.data());
  // Each pair is a map number and a band. {11, 63} is the altitude change from above, which is
  // still in place.
  const std::vector<std::pair<int, int>> expected = {{7, 0}, {6, 0}, {9, 0}, {11, 63}, {0, 0}, {1, 0}, {8, 0},
                                                     {10, 0}, {2, 0}, {3, 0},   {4, 0}, {5, 0}};
  ASSERT_EQ(list->count, expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(list->pairs[k][0], expected[k].first) << k;
    EXPECT_EQ(list->pairs[k][1], expected[k].second) << k;
  }
}

// Hands the bands straight to a client city, as the transport and the
// client's message handler would.
struct LoopbackSink : MapBandSink {
  // The sink does not own the client, which has to outlive it.
  explicit LoopbackSink(CCity* client) : client(client) {}
  bool SendBand(CPlayer*, const uint8_t* body) override {
    bodies.emplace_back(body, body + kMapBandBodySize);
    return client->ApplyMapBand(body, kMapBandBodySize);
  }
  bool WaitForAcknowledgement(CPlayer*) override {
    ++waits;
    return true;
  }
  CCity* client;
  std::vector<std::vector<uint8_t>> bodies;
  int waits = 0;
};

// The count and the pairs are copied as they lie in BandList, and two zero bytes close the
// request: three pairs give 4 + 6 + 2 = 12 bytes.
std::vector<uint8_t> ResendList(const BandList& list) {
  std::vector<uint8_t> bytes(4 + 2 * list.count + 2, 0);  // what a client sends: 2n + 6
  std::memcpy(bytes.data(), &list, 4 + 2 * list.count);
  return bytes;
}

TEST(MapBands, CorruptedBandsAreFoundAndRepaired) {
  CServerCity server;
  server.SetSharedBlockTag(citytest::ProcessTag("bands"));
  ASSERT_EQ(server.InitNewCity(), 1);
  server.SetTile(40, 7, 120);
  server.GetAltitudeRows()[9][100] = 0x1234;
  server.SetTraffic(20, 20, 5);
  auto client = MakeNewCity(2);
  // The client's copy equals the server's apart from a few corrupted bands.
  for (int map = 0; map < kBandMaps; ++map) {
    // Layers are copied whole, so the three changes after the loop are the only differences left.
    const size_t bytes = static_cast<size_t>(kBandMapTable[map].bands) * kBandMapTable[map].bandBytes;
    std::memcpy(client->BandLayer(map), server.BandLayer(map), bytes);
  }
  client->SetTile(40, 7, 0);
  client->GetAltitudeRows()[9][100] = 0;
  client->SetTraffic(20, 20, 0);

  server.ComputeChecksums();
  const BandList& list = *client->VerifyBandChecksums(server.GetChecksumTable());
  ASSERT_EQ(list.count, 3u);
  const auto request = ResendList(list);
  LoopbackSink sink(client.get());
  // The result counts the requested bands sent, 3, not the messages, 4.
  EXPECT_EQ(server.SendMapBands(nullptr, request.data(), request.size(), &sink), 3u);
  EXPECT_EQ(sink.bodies.size(), 4u);  // the altitude band travels in two halves
  EXPECT_EQ(sink.waits, 4);  // one acknowledgement for each message
  EXPECT_EQ(client->VerifyBandChecksums(server.GetChecksumTable())->count, 0u);
  EXPECT_EQ(client->GetTile(40, 7), 120);
  EXPECT_EQ(client->GetAltitudeRows()[9][100], 0x1234);
}

TEST(MapBands, InvalidResendPairsAreDropped) {
  CServerCity server;
  server.SetSharedBlockTag(citytest::ProcessTag("badbands"));
  ASSERT_EQ(server.InitNewCity(), 1);
  auto client = MakeNewCity(2);
  LoopbackSink sink(client.get());
  auto list = [](uint32_t count, std::vector<uint8_t> pairs) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &count, 4);
    bytes.insert(bytes.end(), pairs.begin(), pairs.end());
    return bytes;
  };
  // sent is the number of pairs that survive. Map 4 ends at band 3, so {4, 4} is dropped; a count
  // of 1000 is cut to the two pairs the bytes hold, and a lone last byte makes no pair. {12, 63}
  // asks for the second altitude half alone.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t sent;
  } cases[] = {
      {"map beyond 12", list(2, {13, 0, 200, 1}), 0},
      {"band beyond its map", list(4, {0, 16, 4, 4, 6, 64, 11, 64}), 0},
      {"second altitude half", list(1, {12, 63}), 1},
      {"count beyond the body", list(1000, {7, 1, 7, 2}), 2},
      {"odd trailing byte", list(3, {7, 1, 7, 2, 7}), 2},
      {"no count", {1, 0}, 0},
  };
  for (const Case& c : cases) {
    sink.bodies.clear();
    EXPECT_EQ(server.SendMapBands(nullptr, c.bytes.data(), c.bytes.size(), &sink), c.sent) << c.what;
    for (const auto& body : sink.bodies) EXPECT_LE(body[0], 12) << c.what;
  }
  uint8_t bad[kMapBandBodySize] = {13, 0};
  EXPECT_FALSE(client->ApplyMapBand(bad, sizeof bad));
  // Map 4 has bands 0 to 3: band 4 is refused, and band 3 is accepted only with the full body
  // size.
  bad[0] = 4;
  bad[1] = 4;
  EXPECT_FALSE(client->ApplyMapBand(bad, sizeof bad));
  bad[1] = 3;
  EXPECT_FALSE(client->ApplyMapBand(bad, sizeof bad - 1));
  EXPECT_TRUE(client->ApplyMapBand(bad, sizeof bad));
}

}  // namespace
