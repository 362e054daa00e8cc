// Display windows: the adapter between the 8-bit drawing surfaces and a frame
// window of the platform. A display window draws into the view of its parent
// frame (it has no window of its own): it keeps what the view shows as an
// 8-bit screen picture, holds the 256-colour logical palette built from the
// game's palette file, the window surface that is presented whole, the
// cursors, a cache of pens and the text colour.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "client/view/surface.h"
#include "platform/ui/toolkit.h"

// Result codes beyond those of the surfaces.
constexpr uint32_t kDisplayNotSupported = 0x80000000u;
constexpr uint32_t kDisplayNoCursor = 0x80000007u;

// Flags of a palette entry.
constexpr uint8_t kPaletteReserved = 1;  // may be animated

// The top bit of a cursor id names one of the loaded cursors.
constexpr uint32_t kLoadedCursor = 0x80000000u;
constexpr int kLoadedCursors = 24;
// The loaded cursors by slot.
enum : int {
  kCursorSelector = 0,   // 1 to 15: the tones
  kCursorGradient = 16,
  kCursorSpraycan = 17,
  kCursorEraser0 = 18,
  kCursorEraser1 = 19,
  kCursorEraser2 = 20,
  kCursorMagnify = 21,
  kCursorTweezer0 = 22,
  kCursorTweezer1 = 23,
};

// The logical palette: 256 entries of red, green, blue and flags.
class CPalette {
 public:
  const PaletteEntry& operator[](int i) const { return m_entries[static_cast<size_t>(i & 255)]; }
  PaletteEntry& operator[](int i) { return m_entries[static_cast<size_t>(i & 255)]; }
  const std::array<PaletteEntry, 256>& Entries() const { return m_entries; }
  // The colour table a surface takes from it.
  std::array<PaletteQuad, 256> Quads() const;

 private:
  std::array<PaletteEntry, 256> m_entries{};
};

// Loads cursors from our colour and mask pictures: the view's cursors beside
// the data, the numbered tool cursors in "cursors" with their hot spots in
// "cursors/cursors.txt".
class CursorLibrary {
 public:
  explicit CursorLibrary(std::filesystem::path dataDir) : m_data(std::move(dataDir)) {}
  // A colour picture and its mask (white shows the screen) as one picture;
  // nothing when either cannot be read or their sizes differ from w x h.
  static std::optional<plat::ui::RgbaPicture> Combine(const std::filesystem::path& colour,
                                                      const std::filesystem::path& mask, int w, int h);
  // The cursor resource of that number; null when there is none.
  const plat::ui::Cursor* ById(plat::ui::Toolkit& tk, int id);
  const std::filesystem::path& DataDir() const { return m_data; }

 private:
  std::filesystem::path m_data;
  std::map<int, std::unique_ptr<plat::ui::Cursor>> m_byId;
  std::map<int, std::pair<int, int>> m_hotSpots;
  bool m_listRead = false;
};

class CDisplayWindow {
 public:
  virtual ~CDisplayWindow();

  // 0, or kDisplayNotSupported with both sizes 0 when there is no window.
  virtual uint32_t GetClientSize(int32_t* width, int32_t* height);
  virtual uint32_t Present();
  // 0 the arrow; another id the cursor resource of that number; with the top
  // bit set, loaded cursor n.
  virtual uint32_t SetCursor(uint32_t id);
  virtual uint32_t SetPenColour(uint32_t colour, int32_t width);
  virtual uint32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  virtual uint32_t SetTextColour(uint32_t colour);
  virtual uint32_t LoadCursors();
  virtual void FreeCursors();
  // Boxed text on the window: flag 1 centres on x, 2 on y, 4 fills the box
  // white; the box is kept inside the client area and returned when all four
  // pointers are given.
  virtual uint32_t DrawText(std::string_view text, int flags, int32_t x, int32_t y, int32_t* left = nullptr,
                            int32_t* top = nullptr, int32_t* right = nullptr, int32_t* bottom = nullptr);
  virtual int32_t Reserved10() { return 0; }
  virtual int32_t Reserved11() { return 0; }
  // The window surface to the window at (0, 0).
  virtual uint32_t PresentSurface();
  // count entries from first, in palette-file order: the palette's animated
  // entries take them, and the window shows them without a new picture.
  virtual void AnimatePalette(int first, int count, const PaletteQuad* colours);

  // --- the window side of the surfaces -------------------------------------
  // Copies the rectangle (left, top)-(right, bottom) of a surface to the
  // window at (x, y) with the surface's colours.
  uint32_t BlitToScreen(const CSurface& surface, int left, int top, int right, int bottom, int x, int y);
  // The same, enlarged or reduced onto the destination rectangle.
  uint32_t StretchToScreen(const CSurface& surface, int sl, int st, int sr, int sb, int dl, int dt, int dr, int db);
  // Fills a rectangle of the window with a colour (0x00RRGGBB) and shows it.
  uint32_t FillScreen(uint32_t colour, int left, int top, int right, int bottom);

  plat::ui::Frame* Window() const { return m_window; }
  plat::ui::Toolkit* Tk() const { return m_tk; }
  CSurface* WindowSurface() const { return m_windowSurface; }
  const CPalette& Palette() const { return m_palette; }
  const plat::ui::Cursor* CurrentCursor() const { return m_currentCursor; }
  const plat::ui::Cursor* LoadedCursor(int slot) const;
  CursorLibrary& Cursors() { return m_cursors; }

 protected:
  CDisplayWindow(plat::ui::Toolkit* tk, plat::ui::Frame* window, std::filesystem::path dataDir);

  // The screen picture, sized to the client area (m_screenMutex held).
  CBitmapSurface& ScreenLocked();
  // Hands the screen picture to the window (m_screenMutex held).
  void FlushLocked();
  void ApplyCursor(const plat::ui::Cursor* cursor);

  plat::ui::Toolkit* m_tk = nullptr;
  plat::ui::Frame* m_window = nullptr;  // the parent's window; not owned
  CSurface* m_windowSurface = nullptr;  // not owned (the main window makes it)
  CPalette m_palette;
  bool m_havePalette = false;
  const plat::ui::Cursor* m_currentCursor = nullptr;
  std::array<std::unique_ptr<plat::ui::Cursor>, kLoadedCursors> m_loaded;
  CursorLibrary m_cursors;
  std::recursive_mutex m_screenMutex;
  std::unique_ptr<CBitmapSurface> m_screen;
};

class CGDIDisplayWindow : public CDisplayWindow {
 public:
  // colours: 256 entries in palette-file order, or null for a grey ramp.
  CGDIDisplayWindow(plat::ui::Toolkit* tk, plat::ui::Frame* window, const PaletteQuad* colours,
                    std::filesystem::path dataDir);
  ~CGDIDisplayWindow() override;

  uint32_t Present() override;
  // SetCursor is the base's: the view's tools take the loaded cursors too.
  uint32_t SetPenColour(uint32_t colour, int32_t width) override;
  uint32_t DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  uint32_t SetTextColour(uint32_t colour) override;
  // Transparent text on the window surface in the text colour.
  uint32_t DrawText(std::string_view text, int flags, int32_t x, int32_t y, int32_t* left = nullptr,
                    int32_t* top = nullptr, int32_t* right = nullptr, int32_t* bottom = nullptr) override;

  struct Pen {
    uint32_t colour;  // 0x00RRGGBB
    int32_t width;
  };
  const Pen* CurrentPen() const { return m_pen; }
  static uint32_t TextColour() { return s_textColour.load(); }
  // The present that is running, if any (tests hold one to see the next refused).
  static std::atomic<bool>& PresentBusy() { return s_presentBusy; }

 protected:
  // Steps of a present: the window surface onto the screen picture, then the
  // screen picture to the window. Only between BeginPresent returning true
  // and EndPresent.
  bool BeginPresent();
  uint32_t ComposeWindowSurface();
  void EndPresent();

 private:
  static uint32_t PenKey(uint32_t colour, int32_t width);
  std::unordered_map<uint32_t, Pen> m_pens;
  const Pen* m_pen = nullptr;
  static std::atomic<bool> s_presentBusy;
  static std::atomic<uint32_t> s_textColour;
};

// Draws a line of a pen's width in one palette index, clipped to the surface;
// the end point is not drawn.
void DrawSurfaceLine(CSurface& surface, int x1, int y1, int x2, int y2, uint8_t index, int width);
// A frame for a view: the surface's pixels and colours, rows from the top.
plat::ui::IndexedFrame FrameOf(const CSurface& surface);
