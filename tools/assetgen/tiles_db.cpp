/*
 * Draws each sprite at each of three zooms, packs the pictures into records and writes them out as
 * one file. The registered step calls BuildTileRecords, which asks SpriteCanvas for a picture and
 * StoredShortBy for a row correction. A record's place, n + 500 z, is the key that both sides of
 * the loop share.
 */
#include "tools/assetgen/tiles_db.h"

#include <cstdio>

#include "tools/assetgen/building_sizes.h"
#include "tools/assetgen/generator.h"
#include "tools/assetgen/sprites.h"

namespace assetgen {

int StoredShortBy(int k) {
  if (k == 117 || k == 151) return 2;
  if (k == 617 || k == 651) return 4;
  return 0;
}

// The first matching range wins: sprite 0 fails the first test and goes to NetworkSprite, while
// 354-399 and 478-499 reach the last branch.
rle::Canvas SpriteCanvas(int n, int zoom) {
  SpriteSpec spec;
  spec.opts.zoom = zoom;
  bool any = false;
  if (n >= 1 && n <= 13) any = ThingSprite(n, zoom, spec);
  else if (n <= 111) any = NetworkSprite(n, zoom, spec);
  else if (n <= 255) any = BuildingSprite(n, zoom, spec);
  else if (n <= 318 || (n >= 468 && n <= 477)) any = GroundSprite(n, zoom, spec);
  else if ((n >= 319 && n <= 353) || (n >= 400 && n <= 467)) any = NetworkSprite(n, zoom, spec);
  else any = ThingSprite(n, zoom, spec);
  spec.opts.zoom = zoom;
  // Tile ids keep the width of their footprint even when they draw nothing.
  const int f = n < 256 ? BuildingSize(n).footprint : spec.opts.footprint;
  if (!any || spec.empty) return rle::Canvas(8 * f << zoom, 0);
  spec.opts.footprint = n < 256 ? f : spec.opts.footprint;
  return Render(spec.scene, spec.opts);
}

std::vector<TilesDbRecord> BuildTileRecords() {
  std::vector<TilesDbRecord> out(kTileRecords);
  for (int z = 0; z < 3; ++z) {
    for (int n = 0; n < kSpritesPerZoom; ++n) {
      const int k = n + kSpritesPerZoom * z;
      const rle::Canvas c = SpriteCanvas(n, z);
      TilesDbRecord& r = out[k];
      r.id = static_cast<uint16_t>(z == 2 ? k : 0);
      r.width = static_cast<uint16_t>(c.width);
      // Only the stored count is lowered; the shape keeps all its rows. Record 617, sprite 117 at
      // zoom 1, gets 4 less. An empty picture stays at 0, as a subtraction would wrap round in
      // uint16_t.
      r.rows = static_cast<uint16_t>(c.height - (c.height > 0 ? StoredShortBy(k) : 0));
      if (c.height > 0) r.shape = rle::Encode(c);
    }
  }
  return out;
}

namespace {
bool WriteTilesDbFile(const std::filesystem::path& outDir) {
  const auto bytes = WriteTilesDb(BuildTileRecords());
  return WriteFileAtomic(outDir / "tiles.db", bytes.data(), bytes.size());
}
}  // namespace

ASSETGEN_REGISTER("tiles", WriteTilesDbFile);

}  // namespace assetgen
