// Text on the pictures the client's windows draw themselves (backgrounds with
// their captions, the chat and debug consoles, the About box's credits):
// fonts loaded once for the process, words wrapped to a width, and a text
// box drawn left, centred or right in a rectangle of a surface.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "client/view/font.h"
#include "platform/ui/toolkit.h"

class CSurface;

// The font of that request, loaded on first use and kept for the process;
// null when no font file could be loaded.
const Font* WindowFont(const FontRequest& request);

// The text broken into rows no wider than width: at line breaks, and before a
// word (with the blanks that follow it) that would pass the width. A word
// wider than the width has a row of its own and is not split.
std::vector<std::string> WrapWords(const Font& font, std::string_view text, int width);

enum class TextAlign { kLeft, kCentre, kRight };

// The wrapped rows from the box's top, each aligned within the box, drawn in
// the given colour index with a transparent background and clipped to the box.
void DrawTextBox(CSurface& surface, const Font& font, const plat::ui::Rect& box, std::string_view text,
                 TextAlign align, uint8_t index);

// Draws text with its cell's top left at (x, y), clipped to the box.
void DrawClipped(CSurface& surface, const Font& font, const plat::ui::Rect& box, int x, int y, std::string_view text,
                 uint8_t index);
