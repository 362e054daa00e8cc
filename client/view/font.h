// Fonts for text on the client's surfaces. The client asks for faces by the
// names its windows were designed with ("Arial", "MS Sans Serif", "Times New
// Roman Bold", ...); they are answered with the free faces that Debian ships
// (fonts-liberation first, fonts-dejavu-core as the fallback), found through
// fontconfig by family and style. Sizes follow the usual logical-font rules: a positive height is the
// cell height (ascent + descent) in pixels, a negative one the character
// height, and a width is the average character width.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct FontRequest {
  std::string face;     // empty: the default sans face
  int height = 0;       // > 0 cell height, < 0 character height, 0 the default size
  int width = 0;        // average character width in pixels, 0 natural
  int weight = 400;     // 600 and up is drawn bold
  bool italic = false;
  bool underline = false;
};

// A size in points at 96 pixels per inch, as a character height (negative).
int PointsToHeight(int points);

// Font files tried for a request, best first: those of the installed families.
std::vector<std::string> FontFileCandidates(const FontRequest& request);

struct TextSize {
  int cx = 0;
  int cy = 0;
};

class CSurface;

class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The first of FontFileCandidates (request) that loads; null and a message
  // naming every path tried (and the packages to install) when none does.
  static std::unique_ptr<Font> Create(const FontRequest& request, std::string* error);
  // As Create, from the given files only.
  static std::unique_ptr<Font> Open(const FontRequest& request, const std::vector<std::string>& files,
                                    std::string* error);

  // Sum of the advances and the cell height; an empty text still has the height.
  TextSize Extent(std::string_view text) const;
  // Draws with the cell's top left at (x, y), writing index where a glyph
  // covers at least half a pixel; clipped to the surface.
  void Draw(CSurface& surface, int x, int y, std::string_view text, uint8_t index) const;

  int Ascent() const { return m_ascent; }
  int Height() const { return m_ascent + m_descent; }
  const std::string& File() const { return m_file; }

 private:
  struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;  // width x rows, 0..255
  };
  struct Face;

  Font() = default;
  const Glyph& GlyphFor(uint32_t codepoint) const;  // m_mutex held

  std::unique_ptr<Face> m_face;
  std::string m_file;
  int m_ascent = 0;
  int m_descent = 0;
  bool m_underline = false;
  int m_underlineTop = 0;  // below the baseline
  int m_underlineThickness = 1;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<uint32_t, Glyph> m_glyphs;
  mutable size_t m_cachedBytes = 0;
};

// The font of a surface that has none selected: a bold sans face with a 16
// pixel cell, loaded on first use; null when no font file could be loaded,
// with the reason in DefaultFontError ().
const Font* DefaultFont();
const std::string& DefaultFontError();
