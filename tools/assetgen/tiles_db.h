// "tiles.db": 1500 records, sprites 0-499 at zooms 0, 1 and 2.
#pragma once
#include <vector>

#include "client/view/rle.h"
#include "client/view/tiles_db_writer.h"

namespace assetgen {

constexpr int kSpritesPerZoom = 500;
constexpr int kTileRecords = 1500;

// The picture of sprite n (0-499) at zoom z; width 0 rows when unused.
rle::Canvas SpriteCanvas(int n, int zoom);
// Record k = n + 500 z, with its stored fields (the four short records
// already shortened).
std::vector<TilesDbRecord> BuildTileRecords();
// Rows the loader adds back to record k.
int StoredShortBy(int k);

}  // namespace assetgen
