/*
 * Checks, builds and draws run-length-encoded sprites. Encode turns a canvas into a stream of
 * count and code pairs, and ValidShapeLength walks such a stream to confirm the rules the blitters
 * rely on. The blitters are given no stream size and stop only at an ending code or at the bottom
 * of the clip, so a shape has to pass validation before it is drawn. Both public blitters go
 * through Dispatch, which turns the kind and the mirroring into template arguments, so neither is
 * tested at run time inside the pixel loops.
 */
#include "client/view/rle.h"

#include <algorithm>

namespace rle {

bool ValidateShape(const uint8_t* shape, size_t size, int width, int height) {
  return ValidShapeLength(shape, size, width, height) != 0;
}

size_t ValidShapeLength(const uint8_t* shape, size_t size, int width, int height) {
  if (!shape || width < 0 || height < 0) return 0;
  size_t pos = 0;
  int rows = 0;
  int pen = 0;
  size_t rowStart = 0;  // offset after the current row command
  int rowCount = -1;    // the current row command's count
  // A row command must announce exactly the bytes that follow it, no-op pairs included, because
  // Clipped jumps over rows by that count. A row holding one run of three pixels needs count 6:
  // two command bytes, three pixels, one pad. For the last row a count of 8 passes too, which
  // takes in the end pair.
  auto rowClosed = [&](bool atEnd) {
    if (rowCount < 0) return true;
    const size_t len = pos - rowStart;
    return len == static_cast<size_t>(rowCount) || (atEnd && len + 2 == static_cast<size_t>(rowCount));
  };
  while (pos + 2 <= size) {
    const uint8_t c = shape[pos];
    const uint8_t code = shape[pos + 1];
    if (code == 0) {
      pos += 2;
      continue;
    }
    if (code == kRow) {
      if (!rowClosed(false)) return 0;
      if (++rows > height) return 0;
      pos += 2;
      rowStart = pos;
      rowCount = c;
      pen = 0;
      continue;
    }
    if (code == kSkip || code == kRun) {
      if (rows == 0) return 0;
      // The pen may reach the width but not pass it. Unclipped tests no columns itself, so this
      // keeps its writes within x to x + width - 1.
      if (pen + c > width) return 0;
      pen += c;
      pos += 2;
      if (code == kRun) {
        const size_t data = c + (c & 1u);
        // pos never exceeds size here, so the subtraction cannot wrap; the pad byte must be
        // present as well.
        if (data > size - pos) return 0;
        pos += data;
      }
      continue;
    }
    return rowClosed(true) ? pos + 2 : 0;  // the end code's pair closes the shape
  }
  return 0;  // no end code within the size
}

std::vector<uint8_t> Encode(const Canvas& cv) {
  std::vector<uint8_t> out;
  std::vector<int16_t> row(static_cast<size_t>(cv.width));
  std::vector<uint8_t> cmds;
  for (int y = 0; y < cv.height; ++y) {
    for (int x = 0; x < cv.width; ++x) row[x] = cv.at(x, y);
    for (;;) {
      cmds.clear();
      int x = 0;
      // Trailing transparency needs no skip, since the blitters go back to the start column at
      // each row command. A wholly transparent row becomes a bare row command with count 0.
      int end = cv.width;
      while (end > 0 && row[end - 1] < 0) --end;
      // Pixels -1, -1, 5, 6, 7 become 2 kSkip, 3 kRun, 5, 6, 7, 0: eight bytes with the pad.
      // Stretches over 255 pixels are split, as a count is one byte.
      while (x < end) {
        int n = 0;
        if (row[x] < 0) {
          while (x + n < end && row[x + n] < 0 && n < 255) ++n;
          cmds.push_back(static_cast<uint8_t>(n));
          cmds.push_back(kSkip);
        } else {
          while (x + n < end && row[x + n] >= 0 && n < 255) ++n;
          cmds.push_back(static_cast<uint8_t>(n));
          cmds.push_back(kRun);
          for (int i = 0; i < n; ++i) cmds.push_back(static_cast<uint8_t>(row[x + i]));
          if (n & 1) cmds.push_back(0);
        }
        x += n;
      }
      if (cmds.size() <= kMaxRowBytes) break;
      // Too many commands: fill the narrowest inner gap.
      int best = -1, bestLen = 1 << 30;
      for (int i = 1; i < end;) {
        if (row[i] < 0) {
          int j = i;
          while (j < end && row[j] < 0) ++j;
          if (j - i < bestLen) {
            bestLen = j - i;
            best = i;
          }
          i = j;
        } else {
          ++i;
        }
      }
      if (best < 0) break;  // cannot happen: a row without gaps fits
      for (int i = best; i < best + bestLen; ++i) row[i] = row[best - 1];
    }
    out.push_back(static_cast<uint8_t>(cmds.size()));
    out.push_back(kRow);
    out.insert(out.end(), cmds.begin(), cmds.end());
  }
  out.push_back(0);
  out.push_back(kEnd);
  return out;
}

namespace {

// Highlight and Shadow ignore the sprite's pixel and change what is already on the surface; Marker
// writes only where the surface holds kMarkerIndex. Inverting an index twice restores it.
template <Kind K>
inline void Put(uint8_t* d, uint8_t s, uint8_t tint) {
  if constexpr (K == Kind::Copy) {
    *d = s;
  } else if constexpr (K == Kind::Highlight) {
    *d = static_cast<uint8_t>(~*d);
  } else if constexpr (K == Kind::Tint) {
    *d = (s >= kTintFirst && s <= kTintLast) ? tint : s;
  } else if constexpr (K == Kind::Marker) {
    if (*d == kMarkerIndex) *d = s;
  } else {
    if (*d == kShadowFrom)
      *d = kShadowTo;
    else if (*d >= kShadowRangeFirst && *d <= kShadowRangeLast)
      *d = kShadowRangeLast;
  }
}

template <Kind K, bool Mirror>
void Unclipped(const uint8_t* p, const Target& t, int x, int y, int width, uint8_t tint) {
  // The row pointer begins at row y and the first row command moves it to y + 1. Mirrored, the pen
  // starts one past the right edge and steps back before each write: x = 10 and width = 8 put the
  // first pixel in column 17.
  const int start = Mirror ? x + width : x;
  uint8_t* rowPtr = t.row0 + static_cast<ptrdiff_t>(y) * t.stride;
  uint8_t* pen = rowPtr + start;
  for (;;) {
    const uint8_t c = p[0];
    const uint8_t code = p[1];
    p += 2;
    if (code == 0) continue;
    if (code == kRow) {
      rowPtr += t.stride;
      pen = rowPtr + start;
    } else if (code == kSkip) {
      pen += Mirror ? -c : c;
    } else if (code == kRun) {
      if constexpr (K == Kind::Copy && !Mirror) {
        std::copy(p, p + c, pen);
        pen += c;
      } else {
        for (int i = 0; i < c; ++i) {
          if constexpr (Mirror) {
            --pen;
            Put<K>(pen, p[i], tint);
          } else {
            Put<K>(pen, p[i], tint);
            ++pen;
          }
        }
      }
      p += c + (c & 1);
    } else {
      return;
    }
  }
}

template <Kind K, bool Mirror>
void Clipped(const uint8_t* p, const Target& t, int x, int y, int width, uint8_t tint) {
  // Rows above the rectangle (y + 1 .. top - 1) are stepped over by their
  // stored lengths; the row at top itself is drawn.
  const int skip = t.top - 1 - y;
  // With top = 5 and y = 2, two rows (3 and 4) are jumped and y becomes 4, so the next row command
  // lands on row 5.
  if (skip > 0) {
    for (int i = 0; i < skip; ++i) {
      while (p[1] == 0) p += 2;
      if (p[1] != kRow) return;
      p += p[0] + 2;
    }
    y += skip;
  }
  int budget = t.bottom - y;  // each row command uses one; rows at or below bottom end it
  const int start = Mirror ? x + width : x;
  uint8_t* rowPtr = t.row0 + static_cast<ptrdiff_t>(y) * t.stride;
  int col = start;
  for (;;) {
    const uint8_t c = p[0];
    const uint8_t code = p[1];
    p += 2;
    if (code == 0) continue;
    if (code == kRow) {
      // With bottom = 8 and y = 4 the budget is 4: rows 5, 6 and 7 are drawn and the fourth row
      // command returns before row 8 is touched.
      if (--budget < 1) return;
      rowPtr += t.stride;
      col = start;
    } else if (code == kSkip) {
      col += Mirror ? -c : c;
    } else if (code == kRun) {
      // Only the part of the run inside the rectangle's columns: pixel i
      // lands on column col + i (mirrored: col - 1 - i).
      const int first = Mirror ? col - c : col;
      const int lo = std::max(first, t.left), hi = std::min(first + c, t.right);
      for (int cx = lo; cx < hi; ++cx) {
        // A mirrored run of three at col 18 covers columns 15 to 17; column 17 takes p[0] and
        // column 15 takes p[2].
        const uint8_t s = p[Mirror ? col - 1 - cx : cx - col];
        uint8_t* d = rowPtr + cx;
        if constexpr (K == Kind::Highlight) {
          // Unlike Unclipped, inverts only where the surface shows this sprite's pixel or its
          // inverse, so anything drawn over the sprite keeps its colour and a second pass undoes
          // the first.
          if (*d == s || *d == static_cast<uint8_t>(~s)) *d = static_cast<uint8_t>(~*d);
        } else {
          Put<K>(d, s, tint);
        }
      }
      col += Mirror ? -c : c;
      p += c + (c & 1);
    } else {
      return;
    }
  }
}

template <bool Clip, bool Mirror>
void Dispatch(const uint8_t* s, const Target& t, int x, int y, int w, Kind kind, uint8_t tint) {
  // The kernel is chosen once per blit; a kind outside the five draws nothing.
  auto run = [&]<Kind K>() {
    if constexpr (Clip)
      Clipped<K, Mirror>(s, t, x, y, w, tint);
    else
      Unclipped<K, Mirror>(s, t, x, y, w, tint);
  };
  switch (kind) {
    case Kind::Copy: run.template operator()<Kind::Copy>(); break;
    case Kind::Highlight: run.template operator()<Kind::Highlight>(); break;
    case Kind::Tint: run.template operator()<Kind::Tint>(); break;
    case Kind::Marker: run.template operator()<Kind::Marker>(); break;
    case Kind::Shadow: run.template operator()<Kind::Shadow>(); break;
  }
}

}  // namespace

void BlitUnclipped(const uint8_t* s, const Target& t, int x, int y, int w, Kind kind, bool mirror, uint8_t tint) {
  if (mirror)
    Dispatch<false, true>(s, t, x, y, w, kind, tint);
  else
    Dispatch<false, false>(s, t, x, y, w, kind, tint);
}

void BlitClipped(const uint8_t* s, const Target& t, int x, int y, int w, Kind kind, bool mirror, uint8_t tint) {
  if (mirror)
    Dispatch<true, true>(s, t, x, y, w, kind, tint);
  else
    Dispatch<true, false>(s, t, x, y, w, kind, tint);
}

void DrawShape(const uint8_t* shape, uint8_t* row0, int stride, int surfaceWidth, int surfaceHeight, int x, int y,
               int width) {
  if (!shape || !row0) return;
  Target t{row0, stride, 0, 0, surfaceWidth, surfaceHeight};
  BlitClipped(shape, t, x, y, width, Kind::Copy, false, 0);
}

}  // namespace rle
