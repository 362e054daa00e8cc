/*
 * Holds up to 1510 sprite records with their encoded shapes, fills them from a sprite file or a
 * tileset, and draws them. A sprite number goes through m_map to a record index, and both loaders
 * store shapes through SetShape, which keeps only data that passes validation. The sprite file
 * replaces all records and the map, while a tileset overwrites single records through that map, so
 * it belongs after the sprite file. Both loaders hold m_lock while they change records; the
 * drawing code does not take it, so its caller must.
 */
#include "client/view/tile_shapes.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "client/view/surface.h"
#include "platform/trace.h"
#include "platform/byte_io.h"

namespace {

// An empty file still succeeds with an empty vector; the loaders refuse it by its size.
bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

CTileShapes::CTileShapes()
    : m_records(kMaxRecords), m_shapes(kMaxRecords), m_sizes(kMaxRecords), m_map(kMaxRecords), m_names(kBuildingEntries) {
  // Until a sprite file is loaded, each number maps to the record of the same index, so a tileset
  // can already store shapes.
  for (int i = 0; i < kMaxRecords; ++i) m_map[i] = static_cast<uint32_t>(i);
}

int CTileShapes::Rows(int sprite) const {
  const int r = RecordOf(sprite);
  return r < 0 ? 0 : m_records[r].height;
}

int CTileShapes::Width(int sprite) const {
  const int r = RecordOf(sprite);
  return r < 0 ? 0 : m_records[r].width;
}

// Here r is a record index, not a sprite number: callers apply m_map first, and they must hold
// m_lock.
void CTileShapes::SetShape(int r, const uint8_t* data, size_t size, int width, int height) {
  // A malformed shape leaves an empty record that keeps its width, so the
  // footprints derived from widths stay as the file gives them.
  Record& rec = m_records[r];
  rec.width = static_cast<uint16_t>(width);
  rec.height = static_cast<uint16_t>(height);
  if (const size_t length = size > 0 ? rle::ValidShapeLength(data, size, width, height) : 0; length > 0) {
    // Kept up to its end code (what follows it is no part of the shape). The
    // last row's count may include the end code; a blitter that steps over
    // that row by its count lands just past it, where two more end codes wait.
    m_shapes[r].reserve(length + kShapePadding);
    m_shapes[r].assign(data, data + length);
    for (size_t i = 0; i < kShapePadding; i += 2) {
      m_shapes[r].push_back(0);
      m_shapes[r].push_back(rle::kEnd);
    }
    m_sizes[r] = size;
    return;
  }
  // Having no data at all is no error: there is no warning and the height stays, but drawing stops
  // at the missing shape.
  if (size > 0) {
    TRACE("CTileShapes::SetShape Warning: record %d has a malformed shape.\n", r);
    rec.height = 0;
  }
  m_shapes[r].clear();
}

uint32_t CTileShapes::LoadShapes(const std::string& path) {
  std::vector<uint8_t> data;
  if (!ReadFile(path, data)) return 0;
  return LoadShapesFromMemory(data.data(), data.size());
}

// Parses and checks everything into local tables, and takes the lock only when nothing can be
// refused any more.
uint32_t CTileShapes::LoadShapesFromMemory(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int n = bytes::LoadLE16(data);
  if (n < kMinFileRecords || n > kMaxRecords) {
    TRACE("CTileShapes::LoadShapes Error: record count %d out of range.\n", n);
    return 0;
  }
  // Each record has 10 bytes of fields and 4 bytes of shape size: 1500 records end at 2 + 21000 =
  // 21002, where the first shape starts.
  const size_t tableEnd = 2 + static_cast<size_t>(n) * 14;
  if (size < tableEnd) return 0;
  std::vector<Record> records(kMaxRecords);
  const uint8_t* rp = data + 2;
  for (int k = 0; k < n; ++k, rp += 10)
    records[k] = {bytes::LoadLE16(rp), bytes::LoadLE16(rp + 2), bytes::LoadLE16(rp + 4), bytes::LoadLE16(rp + 6), bytes::LoadLE16(rp + 8)};
  std::vector<uint32_t> map(kMaxRecords);
  for (int i = 0; i < kMaxRecords; ++i) map[i] = static_cast<uint32_t>(i);
  for (int k = kMinFileRecords; k < n; ++k) {
    const int id = records[k].id;
    if (id < 1000 || id >= 1500) {
      TRACE("CTileShapes::LoadShapes Error: record %d has id %d.\n", k, id);
      return 0;
    }
    // One id places all three zoom levels: if record 1003 has id 1007, sprites 1007, 507 and 7 map
    // to records 1003, 503 and 3. With duplicate ids the later record wins.
    map[id % 1500] = static_cast<uint32_t>(k);
    map[(id - 500) % 1500] = static_cast<uint32_t>(k - 500);
    map[(id - 1000) % 1500] = static_cast<uint32_t>(k - 1000);
  }
  // Four records are stored a little short.
  records[117].height = static_cast<uint16_t>(records[117].height + 2);
  records[151].height = static_cast<uint16_t>(records[151].height + 2);
  records[617].height = static_cast<uint16_t>(records[617].height + 4);
  records[651].height = static_cast<uint16_t>(records[651].height + 4);
  std::vector<size_t> offsets(n + 1);
  offsets[0] = tableEnd;
  for (int k = 0; k < n; ++k) {
    const uint32_t len = bytes::LoadLE32(data + 2 + static_cast<size_t>(n) * 10 + static_cast<size_t>(k) * 4);
    // No offset gets past size, because each length is tested before it is added, so this
    // subtraction cannot wrap.
    if (len > size - offsets[k]) {
      TRACE("CTileShapes::LoadShapes Error: file ends inside record %d.\n", k);
      return 0;
    }
    offsets[k + 1] = offsets[k] + len;
  }

  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_recordCount = static_cast<uint32_t>(n);
  m_records = std::move(records);
  m_map = std::move(map);
  // The lengthened heights must be in m_records by now, since SetShape validates each shape
  // against its row count. Records from n on lose their old shapes.
  for (int k = 0; k < kMaxRecords; ++k) {
    if (k < n)
      SetShape(k, data + offsets[k], offsets[k + 1] - offsets[k], m_records[k].width, m_records[k].height);
    else
      m_shapes[k].clear();
  }
  // Width goes through the new map and records, so this comes after both are in place. A width of
  // 24 gives 3 cells. Later loads and tilesets leave the footprints alone.
  if (!m_haveFootprints) {
    for (int t = 0; t < 256; ++t) m_footprint[t] = static_cast<int16_t>(static_cast<int16_t>(Width(t)) / 8);
    m_haveFootprints = true;
  }
  return static_cast<uint32_t>(size);
}

int CTileShapes::LoadTileSet(const std::string& path) {
  std::vector<uint8_t> data;
  if (!ReadFile(path, data)) return 0;
  return LoadTileSetFromMemory(data.data(), data.size());
}

// Walks big-endian chunks and the entries inside each TILE chunk. Old names are forgotten even
// when the header is refused. Data that ends early keeps the entries already stored, and the
// result is still 1.
int CTileShapes::LoadTileSetFromMemory(const uint8_t* data, size_t size) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_nameLoaded.fill(false);
  if (size < 12 || std::memcmp(data, "MIFF", 4) != 0 || std::memcmp(data + 8, "TSAL", 4) != 0) return 0;
  // The stated length leaves out the 8 bytes of tag and length. The sums are 64-bit so that a huge
  // length cannot wrap round to an earlier position.
  const uint64_t formEnd = 8 + static_cast<uint64_t>(bytes::LoadBE32(data + 4));
  const size_t end = static_cast<size_t>(std::min<uint64_t>(size, formEnd));
  size_t pos = 12;
  while (pos + 8 <= end) {
    const uint8_t* tag = data + pos;
    const uint64_t chunkEnd = pos + 8 + static_cast<uint64_t>(bytes::LoadBE32(data + pos + 4));
    // A chunk that runs past the end is still read as far as the data goes; the walk stops after
    // it.
    const size_t cend = static_cast<size_t>(std::min<uint64_t>(chunkEnd, end));
    if (std::memcmp(tag, "TILE", 4) == 0 && pos + 10 <= cend) {
      const int count = bytes::LoadBE16(data + pos + 8);
      size_t q = pos + 10;
      for (int i = 0; i < count && q + 8 <= cend; ++i) {
        const uint8_t* etag = data + q;
        const uint64_t entryEnd = q + 8 + static_cast<uint64_t>(bytes::LoadBE32(data + q + 4));
        if (entryEnd > cend) break;  // the tileset ends early
        const uint8_t* body = data + q + 8;
        const size_t bodySize = static_cast<size_t>(entryEnd - q - 8);
        if (std::memcmp(etag, "SHAP", 4) == 0 && bodySize >= 10) {
          const int sprite = bytes::LoadBE16(body);
          const int width = bytes::LoadBE16(body + 2);
          const int height = bytes::LoadBE16(body + 4);
          const uint32_t d = bytes::LoadBE32(body + 6);
          // This leaves only the current chunk; the outer loop goes on with the next one.
          if (d > bodySize - 10) break;
          // A shape of two rows or fewer is skipped, and its record keeps what it had.
          if (height > 2 && sprite < kMaxRecords) {
            SetShape(static_cast<int>(m_map[sprite]), body + 10, d, width, height);
          } else if (sprite >= kMaxRecords) {
            TRACE("CTileShapes::LoadTileSet Warning: sprite number %d refused.\n", sprite);
          }
        } else if (std::memcmp(etag, "NAME", 4) == 0 && bodySize >= 4) {
          const int e = BuildingTableIndex(bytes::LoadBE16(body));
          // The stated length is cut to the entry's body, then to 99 bytes: 120 stated in a body
          // of 54 gives 50.
          const size_t m = std::min<size_t>(bytes::LoadBE16(body + 2), bodySize - 4);
          if (e >= 0) {
            m_names[e].assign(reinterpret_cast<const char*>(body + 4), std::min<size_t>(m, kNameBytes - 1));
            m_nameLoaded[e] = true;
          }
        }
        q = static_cast<size_t>(entryEnd);
      }
    }
    if (chunkEnd > end) break;
    pos = static_cast<size_t>(chunkEnd);
  }
  return 1;
}

// Ids are compared modulo 1000, so 1112 finds the entry of 112. The first match wins, and negative
// table ids are passed over.
int CTileShapes::BuildingTableIndex(int id) const {
  if (id < 0) return -1;
  for (size_t i = 0; i < m_buildingIds.size() && i < kBuildingEntries; ++i)
    if (m_buildingIds[i] >= 0 && m_buildingIds[i] % 1000 == id % 1000) return static_cast<int>(i);
  return -1;
}

std::string CTileShapes::GetTileName(int entry) const {
  if (entry < 0 || entry >= kBuildingEntries) return {};
  // A name the tileset gave wins even when it is empty.
  if (m_nameLoaded[entry]) return m_names[entry];
  return m_nameFallback ? m_nameFallback(entry) : std::string();
}

// A tileset alone leaves m_recordCount at 0, so nothing is drawn before a sprite file is loaded.
void CTileShapes::DrawShape(CSurface& surface, int x, int y, int r) const {
  if (m_recordCount == 0 || r < 0 || r >= kMaxRecords || m_shapes[r].empty() || !surface.HasBitmap()) return;
  surface.Lock();
  rle::DrawShape(m_shapes[r].data(), surface.RowPointer(), surface.Stride(), surface.Width(), surface.Height(), x, y,
                 m_records[r].width);
  surface.Unlock();
}

// The row pointer and stride are read once, so the surface must keep its pixels in place, and both
// objects must outlive the drawer.
CSpriteDrawer::CSpriteDrawer(const CTileShapes& shapes, CSurface& surface) : m_shapes(shapes), m_surface(surface) {
  m_target.row0 = surface.RowPointer();
  m_target.stride = surface.Stride();
  SetClip(0, 0, surface.Width(), surface.Height());
}

// Replaces the previous rectangle instead of narrowing it. An inverted one is kept as it is, and
// Draw then rejects every sprite.
void CSpriteDrawer::SetClip(int left, int top, int right, int bottom) {
  m_target.left = std::max(left, 0);
  m_target.top = std::max(top, 0);
  m_target.right = std::min(right, m_surface.Width());
  m_target.bottom = std::min(bottom, m_surface.Height());
}

int CSpriteDrawer::Draw(int n, int x, int y, rle::Kind kind, bool mirror, uint8_t tint) {
  const int r = m_shapes.RecordOf(n);
  if (r < 0 || !m_target.row0) return 0;
  const uint8_t* shape = m_shapes.Shape(r);
  const auto& rec = m_shapes.GetRecord(r);
  const int rows = rec.height, width = rec.width;
  if (rows == 0 || !shape) return 0;
  const auto& t = m_target;
  if (t.left >= t.right || t.top >= t.bottom) return 0;
  // The sprite covers rows y + 1 to y + rows: one whose last row is the
  // rectangle's top row still shows there.
  if (x >= t.right || x + width <= t.left || y >= t.bottom || y + rows < t.top) return 0;
  // The comparisons are strict, so a sprite touching an edge takes the clipped path. With a right
  // edge of 640, a sprite 32 wide at x = 608 is clipped; at 607 it passes this side's test.
  if (t.top < y && t.left < x && y + rows < t.bottom && x + width < t.right)
    rle::BlitUnclipped(shape, t, x, y, width, kind, mirror, tint);
  else
    rle::BlitClipped(shape, t, x, y, width, kind, mirror, tint);
  return 1;
}

// Tinted and highlighted sprites ignore mirror, and only the low byte of the tint is passed on.
int CSpriteDrawer::DrawSprite(int n, int x, int y, bool mirror, bool highlight, uint16_t tint) {
  if (tint != 0) return Draw(n, x, y, rle::Kind::Tint, false, static_cast<uint8_t>(tint));
  if (highlight) return Draw(n, x, y, rle::Kind::Highlight, false, 0);
  return Draw(n, x, y, rle::Kind::Copy, mirror, 0);
}

int CSpriteDrawer::DrawSpriteRows(int n, int x, int y, bool mirror) { return Draw(n, x, y, rle::Kind::Marker, mirror, 0); }

int CSpriteDrawer::DrawSpriteMasked(int n, int x, int y, bool mirror) {
  return Draw(n, x, y, rle::Kind::Shadow, mirror, 0);
}
