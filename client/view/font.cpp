/*
 * Turns a font request into a sized FreeType face and draws text with it into palette surfaces.
 * The request becomes a short list of file paths through fontconfig, the first path that loads is
 * scaled to the wanted pixel height, and characters are then rendered one at a time into a cache
 * held by each font. Measuring and drawing decode text the same way and add up the same cached
 * advances, so their widths agree. One mutex covers opening and closing faces, a second the
 * fontconfig queries, and each font has its own for its face and cache.
 */
#include "client/view/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>

#include "client/view/surface.h"

namespace {

// The cell height of a request that names no size.
constexpr int kDefaultCell = 16;
// Text from the network or a file can name any character; keep the cache bounded.
constexpr size_t kMaxCachedGlyphs = 4096;
// The byte limit matters for large sizes: a glyph 512 by 512 pixels takes 262144 bytes, so 16 of
// them reach 4 MiB long before the glyph count does.
constexpr size_t kMaxCachedBytes = 4u << 20;

// FreeType's library object is shared by every face; opening and closing faces
// on it is serialised. It lives as long as the process, so no face outlives it.
std::mutex& LibraryMutex() {
  // Built on first use. The default font's holder finishes after this when it has loaded a face,
  // so at exit that face is closed while the mutex still exists.
  static std::mutex m;
  return m;
}

FT_Library Library(std::string* error) {
  static FT_Library library = nullptr;
  // The static initialiser runs once, even with several threads, and its result is kept: after a
  // failure each later call reports the same error without trying again.
  static FT_Error initError = FT_Init_FreeType(&library);
  if (initError) {
    if (error) *error = "the font engine could not start (FreeType error " + std::to_string(initError) + ")";
    return nullptr;
  }
  return library;
}

enum class Family { kSans, kSerif, kMono };

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Has(const std::string& s, const char* word) { return s.find(word) != std::string::npos; }

// Expects a lower-case name. The order of the tests decides names that match several words, so
// fixed-width words come first: "dejavu sans mono" is mono.
Family FamilyOf(const std::string& face) {
  if (Has(face, "courier") || Has(face, "mono") || Has(face, "fixedsys") || Has(face, "terminal") ||
      Has(face, "console"))
    return Family::kMono;
  // Must come before the serif test, because "ms sans serif" contains both words and is a sans
  // face.
  if (Has(face, "sans")) return Family::kSans;
  if (Has(face, "times") || Has(face, "roman") || Has(face, "serif") || Has(face, "script") ||
      Has(face, "georgia") || Has(face, "garamond"))
    return Family::kSerif;
  return Family::kSans;
}

// Decodes UTF-8; a byte that does not start a valid sequence stands for
// itself (Latin-1), so 8-bit texts from older files still show.
std::vector<uint32_t> Codepoints(std::string_view text) {
  std::vector<uint32_t> out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    // The lead byte gives the number of continuation bytes, and the mask below keeps its payload
    // bits. For E2 82 AC, extra is 2 and the mask 0x0F, so cp goes from 2 to 0x82 to 0x20AC.
    const size_t extra = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
    uint32_t cp = c & (0x7Fu >> (extra + 1));
    // A sequence cut off by the end of the text fails here, before the loop could read past the
    // buffer.
    bool ok = extra > 0 && i + extra < n;
    for (size_t k = 1; ok && k <= extra; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = cp << 6 | (p[i + k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past the last character are not characters.
    if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok) {
      out.push_back(cp);
      i += extra + 1;
    } else {
      // ASCII comes this way too, with extra 0. Only one byte is consumed, so decoding resumes at
      // the very next byte after a broken sequence.
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

}  // namespace

struct Font::Face {
  FT_Face face = nullptr;
  ~Face() {
    if (!face) return;
    std::lock_guard lock(LibraryMutex());
    FT_Done_Face(face);
  }
};

// Adding 36, half of 72, rounds to the nearest pixel: 10 points give 996 / 72 = 13, so -13.
int PointsToHeight(int points) { return -((points * 96 + 36) / 72); }

// The file fontconfig gives for a family and style, when that family is
// installed (fontconfig would otherwise answer with any face it has).
std::string FindFontFile(const std::string& family, bool bold, bool italic) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // Freed at exit, so that leak checks see only our own allocations.
  static struct Config {
    // Loaded once for all lookups. If this fails it stays null, and every later lookup returns an
    // empty path.
    FcConfig* config = FcInitLoadConfigAndFonts();
    ~Config() {
      if (config) FcConfigDestroy(config);
    }
  } holder;
  FcConfig* config = holder.config;
  if (!config) return {};
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  std::string file;
  if (match) {
    FcChar8* got = nullptr;
    FcChar8* path = nullptr;
    // Only the family name is checked, ignoring case. Weight and slant are a nearest match, so a
    // bold or italic request may get the file of another style.
    if (FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        Lower(reinterpret_cast<const char*>(got)) == Lower(family)) {
      // The string belongs to match, so it is copied before match is destroyed.
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  return file;
}

// The face name is not looked up itself; it only picks a family and adds style. "Times New Roman
// Bold" at weight 400 asks for Liberation Serif bold, then DejaVu Serif bold.
std::vector<std::string> FontFileCandidates(const FontRequest& request) {
  const std::string face = Lower(request.face);
  const Family family = FamilyOf(face);
  const bool bold = request.weight >= 600 || Has(face, "bold");
  const bool italic = request.italic || Has(face, "italic") || Has(face, "script");
  const char* lib = family == Family::kMono ? "Liberation Mono" : family == Family::kSerif ? "Liberation Serif"
                                                                                          : "Liberation Sans";
  const char* dv = family == Family::kMono ? "DejaVu Sans Mono" : family == Family::kSerif ? "DejaVu Serif"
                                                                                         : "DejaVu Sans";
  std::vector<std::string> files;
  auto add = [&](const std::string& f) {
    // Different styles can resolve to the same file, and a file that failed once need not be tried
    // again.
    if (!f.empty() && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  };
  add(FindFontFile(lib, bold, italic));
  // The core DejaVu package has no slanted faces; the slant is made when drawing.
  add(FindFontFile(dv, bold, false));
  // A last resort when the italic file is absent or does not load.
  if (italic) add(FindFontFile(lib, bold, false));
  return files;
}

// Defined here because unique_ptr needs the complete Face type to delete it.
Font::~Font() = default;

std::unique_ptr<Font> Font::Create(const FontRequest& request, std::string* error) {
  return Open(request, FontFileCandidates(request), error);
}

std::unique_ptr<Font> Font::Open(const FontRequest& request, const std::vector<std::string>& files,
                                 std::string* error) {
  std::string tried;
  FT_Library library = Library(error);
  if (!library) return nullptr;
  for (const std::string& file : files) {
    auto face = std::make_unique<Face>();
    FT_Error err;
    {
      // The lock must end with this block: a face dropped by a continue below takes the same
      // non-recursive mutex in its destructor.
      std::lock_guard lock(LibraryMutex());
      err = FT_New_Face(library, file.c_str(), 0, &face->face);
    }
    // Bitmap-only faces cannot take the sizes computed below, and units_per_EM is a divisor there.
    if (err || !face->face || !FT_IS_SCALABLE(face->face) || face->face->units_per_EM == 0) {
      if (err) face->face = nullptr;
      tried += (tried.empty() ? "" : ", ") + file;
      continue;
    }
    FT_Face f = face->face;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    const double upem = f->units_per_EM;
    double winAscent = os2 ? os2->usWinAscent : f->ascender;
    // The descender is negative below the baseline while usWinDescent is positive, hence the sign
    // change.
    double winDescent = os2 ? os2->usWinDescent : -f->descender;
    if (winAscent + winDescent <= 0) {
      winAscent = upem * 0.9;
      winDescent = upem * 0.2;
    }
    // From here on, cell 0 means that the request gave a character height.
    const int cell = request.height > 0 ? request.height : request.height == 0 ? kDefaultCell : 0;
    // A cell height covers ascent plus descent, so the em is smaller than the cell. With 2048
    // units, ascent 1854 and descent 434, a cell of 16 gives 16 * 2048 / 2288 = 14.3 pixels; a
    // height of -13 gives an em of 13 directly.
    double emY = cell > 0 ? cell * upem / (winAscent + winDescent) : -static_cast<double>(request.height);
    double emX = emY;
    // Stretches only the horizontal scale: width 8 with an average of 1024 in 2048 units gives an
    // em 16 pixels wide.
    if (request.width > 0 && os2 && os2->xAvgCharWidth > 0) emX = request.width * upem / os2->xAvgCharWidth;
    emY = std::clamp(emY, 1.0, 512.0);
    emX = std::clamp(emX, 1.0, 512.0);
    // FreeType takes sizes in 1/64 point, and at 72 dots per inch a point is one pixel.
    if (FT_Set_Char_Size(f, std::lround(emX * 64), std::lround(emY * 64), 72, 72)) {
      tried += (tried.empty() ? "" : ", ") + file;
      continue;
    }
    if ((request.italic || Has(Lower(request.face), "script")) && !(f->style_flags & FT_STYLE_FLAG_ITALIC)) {
      // The matrix is in 16.16 fixed point and shifts x by about 0.21 of y. FreeType keeps it on
      // the face and applies it to each glyph loaded later.
      FT_Matrix slant{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
      FT_Set_Transform(f, &slant, nullptr);
    }
    std::unique_ptr<Font> font(new Font());
    font->m_ascent = static_cast<int>(std::lround(winAscent * emY / upem));
    // The descent takes what the rounded ascent leaves, so both add up to the cell: in the example
    // above, 13 and 3 make 16.
    font->m_descent = cell > 0 ? std::max(0, cell - font->m_ascent)
                               : static_cast<int>(std::lround(winDescent * emY / upem));
    font->m_underline = request.underline;
    const double thick = f->underline_thickness > 0 ? f->underline_thickness * emY / upem : 1.0;
    font->m_underlineThickness = std::max(1, static_cast<int>(std::lround(thick)));
    // FreeType gives the centre of the line, negative below the baseline, so half the thickness is
    // taken off to find its top. The minimum of 1 keeps it off the baseline.
    font->m_underlineTop = std::max(1, static_cast<int>(std::lround(-f->underline_position * emY / upem - thick / 2)));
    font->m_file = file;
    font->m_face = std::move(face);
    return font;
  }
  if (error)
    *error = "no font for \"" + request.face + "\": could not load " + (tried.empty() ? "any file" : tried) +
             " (install the Debian packages fonts-liberation or fonts-dejavu-core)";
  return nullptr;
}

// The reference holds until a later call empties the cache, so callers finish with one glyph
// before asking for the next. Adding entries does not move existing ones.
const Font::Glyph& Font::GlyphFor(uint32_t codepoint) const {
  auto it = m_glyphs.find(codepoint);
  if (it != m_glyphs.end()) return it->second;
  if (m_glyphs.size() >= kMaxCachedGlyphs || m_cachedBytes >= kMaxCachedBytes) {
    m_glyphs.clear();
    m_cachedBytes = 0;
  }
  Glyph g;
  FT_Face f = m_face->face;
  // A glyph that fails to load is cached as blank with advance 0 and is not tried again while it
  // stays cached.
  if (!FT_Load_Char(f, codepoint, FT_LOAD_RENDER)) {
    const FT_GlyphSlot slot = f->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // The advance is in 1/64 pixel and is rounded to whole pixels: 602 becomes 634 >> 6 = 9.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // A space has no bitmap but keeps the advance set above.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer && bm.width > 0 && bm.rows > 0) {
      g.width = static_cast<int>(bm.width);
      g.rows = static_cast<int>(bm.rows);
      g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
      // FreeType may pad its rows, so they are copied one by one into a buffer without gaps.
      const int pitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
      for (int r = 0; r < g.rows; ++r) {
        // A negative pitch stores the rows bottom first.
        const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(bm.pitch < 0 ? g.rows - 1 - r : r) * pitch;
        std::copy(src, src + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(r) * g.width);
      }
    }
  }
  // Counted before the move below, which takes the coverage out of g.
  m_cachedBytes += g.coverage.size();
  return m_glyphs.emplace(codepoint, std::move(g)).first->second;
}

TextSize Font::Extent(std::string_view text) const {
  std::lock_guard lock(m_mutex);
  long long cx = 0;
  for (uint32_t cp : Codepoints(text)) cx += GlyphFor(cp).advance;
  // The sum is kept in 64 bits and capped at 16777216, so the cast to int cannot overflow.
  return {static_cast<int>(std::min<long long>(cx, 1 << 24)), Height()};
}

void Font::Draw(CSurface& surface, int x, int y, std::string_view text, uint8_t index) const {
  if (!surface.HasBitmap()) return;
  const long long width = surface.Width(), height = surface.Height();
  std::lock_guard lock(m_mutex);
  long long pen = x;
  const long long baseline = static_cast<long long>(y) + m_ascent;
  for (uint32_t cp : Codepoints(text)) {
    if (pen >= width) break;
    const Glyph& g = GlyphFor(cp);
    // The glyph's top is counted upwards from the baseline, while surface rows count downwards.
    const long long gx = pen + g.left, gy = baseline - g.top;
    // Only the part of the glyph inside the surface is visited.
    const long long c0 = std::max(0LL, -gx), c1 = std::min<long long>(g.width, width - gx);
    // A glyph wholly outside gives an end at or before its start and the loops do nothing. With gy
    // = -3 and 10 rows, rows 3 to 9 are drawn.
    const long long r0 = std::max(0LL, -gy), r1 = std::min<long long>(g.rows, height - gy);
    for (long long r = r0; r < r1; ++r) {
      const uint8_t* cov = g.coverage.data() + r * g.width;
      uint8_t* row = surface.Pixel(0, static_cast<int>(gy + r));
      // A palette surface cannot blend: a pixel takes the text colour when the
      // glyph covers at least half of it and is left alone otherwise.
      for (long long c = c0; c < c1; ++c)
        if (cov[c] >= 128) row[gx + c] = index;
    }
    pen += g.advance;
  }
  // Empty text leaves pen at x and gets no underline.
  if (m_underline && pen > x) {
    const long long top = baseline + m_underlineTop;
    auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -1, 1 << 24)); };
    surface.FillRect(index, clampInt(x), clampInt(top), clampInt(pen), clampInt(top + m_underlineThickness));
  }
}

namespace {
struct DefaultHolder {
  std::unique_ptr<Font> font;
  std::string error;
};

// Font and error come from one attempt, made on first use and never repeated, so the two accessors
// below agree whichever is called first.
const DefaultHolder& Default() {
  static const DefaultHolder holder = [] {
    DefaultHolder h;
    FontRequest request;
    request.height = kDefaultCell;
    request.weight = 700;
    h.font = Font::Create(request, &h.error);
    return h;
  }();
  return holder;
}
}  // namespace

const Font* DefaultFont() { return Default().font.get(); }

const std::string& DefaultFontError() { return Default().error; }
