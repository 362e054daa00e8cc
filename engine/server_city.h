// The server's city: authoritative, with its layers, labels, micro records,
// name and check-sum blocks in named shared memory so that a client on the
// same machine can map them, and its scalar state published into the
// "SharedMemoryCity" block.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/city.h"

class CGameShell;
class CPlayer;

// What the game host gives SendMapBands to talk to a player.
class MapBandSink {
 public:
  // Sends one band message (type 32, the 258-byte body) to the player and
  // pushes the player's queue out. False when the player cannot be reached.
  virtual bool SendBand(CPlayer* player, const uint8_t* body258) = 0;
  // Waits for the player's acknowledgement (or for the player to go, or for
  // the time limit). False when no acknowledgement came.
  virtual bool WaitForAcknowledgement(CPlayer* player) = 0;

 protected:
  ~MapBandSink() = default;
};

// Names and sizes of the server city's named blocks, in the order of creation.
struct NamedBlock {
  const char* name;
  uint32_t bytes;
};
extern const std::array<NamedBlock, 23> kServerCityBlocks;

constexpr uint32_t kMapBandBodySize = 258;
// What one player's list may have sent again in one turn: 127 band halves.
// A copy that is wrong everywhere is mended over a few turns.
constexpr uint32_t kMaxResendBytesPerTurn = 127 * kMapBandBodySize;

class CServerCity : public CCity, private CCity::NamedBlockProvider {
 public:
  CServerCity();
  ~CServerCity() override;

  int32_t MapSharedCity() override;
  void SyncSharedCity() override;
  int32_t CreateLayers() override;
  void FreeLayers() override;
  int32_t InitNewCity() override;
  int32_t AddRailStation(int16_t x, int16_t y) override;
  int32_t GetDerivedValue(int32_t kind) override;

  // Sends the bands of a player's resend list (u32 count, then (map, band)
  // pairs; length is the bytes the player sent). The count is bounded by 456
  // and by what the list holds; pairs naming no band are skipped. Afterwards
  // the player's resend flag is set. Returns the number of bands sent.
  uint32_t SendMapBands(CPlayer* player, const uint8_t* list, size_t length, MapBandSink* sink);

  // Command execution helpers.
  int32_t AddBuildingForOwner(int16_t x, int16_t y, int32_t building, int32_t, int32_t);
  int32_t AcceptBuilding(int32_t, int32_t, int32_t, int32_t, int32_t) { return 1; }
  int32_t AddOnRampForOwner(int16_t x, int16_t y);

  // Overrides and helpers of later families (bodies in their own files).
  int32_t BuyLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t value) override;
  int32_t SellLandArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t owner) override;
  void SinkLandPointsRandom(int32_t count, const int16_t* points) override;
  int32_t RaiseLandPoints(int32_t count, const int16_t* points) override;
  int32_t LowerLandPoints(int32_t count, const int16_t* points) override;
  int32_t NoHigherNeighbour(int16_t x, int16_t y) override;
  int32_t NoLowerNeighbour(int16_t x, int16_t y) override;
  void RaiseTileAndNeighbours(int16_t x, int16_t y) override;
  void LowerTileAndNeighbours(int16_t x, int16_t y) override;
  void RaiseTile(int16_t x, int16_t y) override;
  void LowerTile(int16_t x, int16_t y) override;
  int32_t PointToTileZoom0(int32_t px, int32_t py, int16_t* x, int16_t* y) override;
  int32_t PointToTileZoom1(int32_t px, int32_t py, int16_t* x, int16_t* y) override;
  int32_t PointToTileZoom2(int32_t px, int32_t py, int16_t* x, int16_t* y) override;
  void SpreadAltitude(int16_t x, int16_t y) override;
  int32_t GetStepDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) override;
  void FixSubway(int16_t x, int16_t y) override;
  int32_t GetDominantDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) override;
  int32_t GetMinorDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) override;
  void FixNetworkNeighbours(int16_t x, int16_t y) override;
  void FixUnderNeighbours(int16_t x, int16_t y) override;
  void RefixRoad(int16_t x, int16_t y);
  void RefixRail(int16_t x, int16_t y);
  void RefixWire(int16_t x, int16_t y);
  int32_t AddRoad(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  int32_t AddRail(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  int32_t AddWire(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  int32_t AddPipe(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  int32_t AddSubway(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
  int32_t AddTunnel(int16_t x, int16_t y);
  int32_t ZoneAreaForPlayer(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone);

  // The cost of the command being executed; the command execution sets it
  // before each command, the run, zone, land and tunnel operations charge it.
  uint32_t m_nLastCost = 0;

  CGameShell* m_pGameShell = nullptr;

 private:
  uint8_t* Provide(const char* name, size_t bytes) override;
  std::vector<std::unique_ptr<plat::SharedMemory>> m_views;
};
