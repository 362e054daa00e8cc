// The sprite side of the tile database: the "tiles.db" loader with its three
// zoom levels and record map, the ".mif" tileset loader, tileset building
// names, the footprint table derived from the zoom-0 widths, and the drivers
// that pick a blitter for a sprite number.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/view/rle.h"

class CSurface;

class CTileShapes {
 public:
  static constexpr int kMaxRecords = 1510;
  static constexpr int kMinFileRecords = 1000;
  static constexpr int kZoomStride = 500;
  static constexpr int kBuildingEntries = 184;
  static constexpr int kNameBytes = 100;

  struct Record {
    uint16_t id = 0;
    uint16_t spare1 = 0;
    uint16_t spare2 = 0;
    uint16_t height = 0;  // rows
    uint16_t width = 0;
  };

  CTileShapes();

  // Reads "tiles.db"; returns the file's size, or 0 when the file cannot be
  // read or is refused (count outside 1000..1510, a zoom-2 id outside
  // 1000..1499, a truncated file). A refused file changes nothing. Shapes that
  // fail validation become empty records.
  uint32_t LoadShapes(const std::string& path);
  uint32_t LoadShapesFromMemory(const uint8_t* data, size_t size);

  // Reads a ".mif" tileset; 1 when read, 0 when it cannot be opened or its
  // header is not "MIFF" ... "TSAL". Sprite numbers of 1510 and above and
  // names of unknown buildings are skipped; names are cut to 99 bytes.
  int LoadTileSet(const std::string& path);
  int LoadTileSetFromMemory(const uint8_t* data, size_t size);

  // The sprite ids of the building table (entry order), for name lookups.
  void SetBuildingIds(std::vector<int> ids) { m_buildingIds = std::move(ids); }
  // Where names come from when no tileset named the entry.
  void SetNameFallback(std::function<std::string(int entry)> fn) { m_nameFallback = std::move(fn); }
  int BuildingTableIndex(int id) const;
  std::string GetTileName(int entry) const;
  bool NameLoaded(int entry) const { return entry >= 0 && entry < kBuildingEntries && m_nameLoaded[entry]; }

  uint32_t RecordCount() const { return m_recordCount; }
  // Record index of sprite number n (n + 500 * zoom), or -1 when out of range.
  int RecordOf(int sprite) const { return sprite >= 0 && sprite < kMaxRecords ? static_cast<int>(m_map[sprite]) : -1; }
  const Record& GetRecord(int r) const { return m_records[r]; }
  const uint8_t* Shape(int r) const { return m_shapes[r].empty() ? nullptr : m_shapes[r].data(); }
  size_t ShapeSize(int r) const { return m_shapes[r].empty() ? 0 : m_sizes[r]; }
  // Rows and width of the record that sprite n maps to (0 when none).
  int Rows(int sprite) const;
  int Width(int sprite) const;

  // Footprint in cells of tile id t (width of its zoom-0 sprite / 8); built by
  // the first successful load.
  int GetBuildingSize(int t) const { return t >= 0 && t < 256 && m_haveFootprints ? m_footprint[t] : 0; }
  bool HasFootprints() const { return m_haveFootprints; }

  // Decodes record r (no sprite mapping) into a surface anchored at (x, y).
  void DrawShape(CSurface& surface, int x, int y, int r) const;

  // Held while shapes are replaced; the renderer takes it around drawing.
  std::recursive_mutex& Lock() const { return m_lock; }

 private:
  void SetShape(int r, const uint8_t* data, size_t size, int width, int height);

  uint32_t m_recordCount = 0;
  std::vector<Record> m_records;
  std::vector<std::vector<uint8_t>> m_shapes;
  std::vector<size_t> m_sizes;  // each shape's own bytes, before the padding
  static constexpr size_t kShapePadding = 4;
  std::vector<uint32_t> m_map;
  std::array<int16_t, 256> m_footprint{};
  bool m_haveFootprints = false;
  std::vector<std::string> m_names;
  std::array<bool, kBuildingEntries> m_nameLoaded{};
  std::vector<int> m_buildingIds;
  std::function<std::string(int)> m_nameFallback;
  mutable std::recursive_mutex m_lock;
};

// The drivers of the city view: reject, then choose the unclipped or the
// clipped member of the blitter family for one sprite.
class CSpriteDrawer {
 public:
  CSpriteDrawer(const CTileShapes& shapes, CSurface& surface);
  // Clipping rectangle (right and bottom exclusive), clamped to the surface.
  void SetClip(int left, int top, int right, int bottom);

  // Tinted when tint != 0, else highlighted, else mirrored or plain. Returns
  // 1 when something was drawn.
  int DrawSprite(int n, int x, int y, bool mirror, bool highlight, uint16_t tint);
  // Paints only over destination pixels of the marker index.
  int DrawSpriteRows(int n, int x, int y, bool mirror);
  // Darkens the destination under the shape.
  int DrawSpriteMasked(int n, int x, int y, bool mirror);

 private:
  int Draw(int n, int x, int y, rle::Kind kind, bool mirror, uint8_t tint);
  const CTileShapes& m_shapes;
  CSurface& m_surface;
  rle::Target m_target;
};
