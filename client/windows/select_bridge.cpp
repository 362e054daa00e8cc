/*
 * Offers the bridge kinds allowed for a crossing side by side and hands back the one clicked with
 * its total cost. Run passes the record's kind mask and length into the dialog; OnInit turns each
 * set bit into a column through AddColumn. Clicks and painting then work by column number, which
 * leads back to the kind's entry in a constant table. The record is written only after a choice,
 * so cancelling leaves it as it was.
 */
#include "client/windows/select_bridge.h"

#include <array>

#include "client/core/main_window_port.h"
#include "client/view/display_window.h"
#include "client/view/hot_spot.h"
#include "engine/city_edit.h"

namespace {

// Each kind owns one bit, and the cost is per unit of span. Columns appear in the order of the
// bits, lowest first.
constexpr BridgeKind kKinds[7] = {
    {1, "Wire", 10, "176.bmp",
     "Raised Wires are the only method for crossing water with power lines.  Tessalt was unable to include the "
     "added complexity of underground cables.  The wires are built high enough to allow ships to cross the river."},
    {2, "Rail", 75, "177.bmp",
     "A Rail Bridge is one method of crossing a river.  As an alternative, you can dig a subway under the river "
     "and attach it to rails using the 'Sub<-->Rail' tool.  Bridges are built high enough to allow ships to pass "
     "beneath."},
    {4, "Causeway", 25, "178.bmp",
     "A causeway is the simplest form of river crossing.  Its main disadvantage is that it precludes ships from "
     "passing."},
    {8, "Suspension", 75, "179.bmp",
     "A Suspension Bridge is expensive, but allows ships to pass and can cross almost any size river."},
    {16, "Raised", 50, "180.bmp",
     "A raising bridge allows ships to pass, and is cheaper than a suspension bridge, but there is a limit to how "
     "big a river it can cross."},
    {32, "Highway", 200, "181.bmp", "Highway bridges are built like causeways and prevent ships from passing."},
    {64, "Girder", 300, "182.bmp", "Girder bridges are more expensive, but allow ships to pass."},
};

}  // namespace

// Compares the whole value, so a mask with several bits finds nothing. The pointer leads into the
// constant table and stays valid.
const BridgeKind* FindBridgeKind(uint16_t bit) {
  for (const BridgeKind& k : kKinds)
    if (k.bit == bit) return &k;
  return nullptr;
}

CSelectBridgeDlg::CSelectBridgeDlg(uint16_t kinds, uint16_t span, MessageBoxFn messageBox)
    : m_kinds(kinds), m_span(span), m_messageBox(std::move(messageBox)) {}

CSelectBridgeDlg::~CSelectBridgeDlg() = default;

int CSelectBridgeDlg::Run(const ModalRunner& runModal, BridgeRecord& record, MessageBoxFn messageBox) {
  if (!runModal) return 0;
  CSelectBridgeDlg dlg(record.kind, record.length, std::move(messageBox));
  if (runModal(kTemplate, dlg) != plat::ui::kIdOk) return 0;
  // The field goes in as a mask of allowed kinds and comes out as the single chosen bit.
  record.kind = dlg.ChosenKind();
  record.cost = uint32_t(dlg.ChosenCost());
  return 1;
}

void CSelectBridgeDlg::AddColumn(plat::ui::Dialog& d, uint16_t bit) {
  if (m_columns >= 3) return;  // at most three kinds are ever allowed at once
  const BridgeKind* kind = FindBridgeKind(bit);
  // Checked before the column is counted, so an unknown bit leaves no gap.
  if (kind == nullptr) return;
  const int i = m_columns++;
  m_kind[size_t(i)] = bit;
  m_pictures[size_t(i)] = LoadWidgetBitmap(kind->picture);
  d.SetText(kCtlChoice + i, kind->name);
  // A unit cost of 75 over a span of 12 shows $900; OnCommand uses the same product.
  d.SetText(kCtlCost + i, "$" + std::to_string(kind->unitCost * m_span));
  // Controls of one sort have consecutive ids, so adding the column number reaches the right one.
  for (int id : {kCtlFrame + i, kCtlPicture + i, kCtlInfo + i, kCtlChoice + i, kCtlCost + i}) d.Show(id, true);
}

void CSelectBridgeDlg::OnInit(plat::ui::Dialog& d) {
  m_columns = 0;
  for (uint16_t bit = 1; bit <= 64; bit = uint16_t(bit << 1))
    if (m_kinds & bit) AddColumn(d, bit);
  const plat::ui::Rect frame = d.ControlRect(kCtlFrame);
  // The window shrinks to the columns in use: two frames of 100 give a client width of 234.
  if (frame.Width() > 0) d.SetClientWidth(frame.Width() * m_columns + 34);
  // There is one cancel button for each possible column count, and just the matching one is shown.
  for (int i = 0; i < 3; ++i) d.Show(kCancel[i], m_columns == i + 1);
  d.Centre();
}

void CSelectBridgeDlg::OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) {
  if (how != plat::ui::Notify::kClicked) return;
  for (int i = 0; i < m_columns; ++i) {
    const BridgeKind* kind = FindBridgeKind(m_kind[size_t(i)]);
    if (id == kCtlChoice + i && kind) {
      // From here the mask holds only the chosen bit.
      m_kinds = kind->bit;
      m_cost = kind->unitCost * m_span;
      d.End(plat::ui::kIdOk);
      return;
    }
    if (id == kCtlInfo + i && kind && m_messageBox) {
      m_messageBox(kind->info, "Information", client::kBoxInformation);
      return;
    }
  }
  // Ids 3 and 4 cancel in the same way as kIdCancel.
  if (id == plat::ui::kIdCancel || id == 3 || id == 4) d.End(plat::ui::kIdCancel);
}

plat::ui::IndexedFrame CSelectBridgeDlg::PictureOf(int column, plat::ui::Rgb face) const {
  if (column < 0 || column >= m_columns || !m_pictures[size_t(column)] || !m_pictures[size_t(column)]->HasBitmap())
    return {};
  plat::ui::IndexedFrame f = FrameOf(*m_pictures[size_t(column)]);
  // The background takes the face colour: a free colour entry is made the
  // face, and the pixels of the first stored pixel's colour (the bottom-left
  // one) take it.
  std::array<bool, 256> used{};
  for (uint8_t p : f.pixels) used[p] = true;
  int free = -1;
  for (int i = 0; i < 256 && free < 0; ++i)
    if (!used[size_t(i)]) free = i;
  // When all 256 entries are in use, none can be changed without recolouring the picture, so it
  // keeps its own background.
  if (free < 0 || f.height <= 0) return f;
  f.colours[size_t(free)] = face;
  // The last row starts at (height - 1) * width: for 40 by 30 that is pixel 1160. Every pixel with
  // this index changes, inside the drawing as well.
  const uint8_t background = f.pixels[size_t(f.height - 1) * size_t(f.width)];
  for (uint8_t& p : f.pixels)
    if (p == background) p = uint8_t(free);
  return f;
}

void CSelectBridgeDlg::OnPaint(plat::ui::Dialog&, int id, plat::ui::Painter& painter, int width, int height) {
  const int column = id - kCtlPicture;
  if (column < 0 || column >= m_columns) return;
  const plat::ui::IndexedFrame f = PictureOf(column, painter.Background());
  if (f.width <= 0) return;  // a picture that cannot be loaded leaves its frame empty
  // Centres the picture in its control; 60 pixels in a width of 100 start at 20.
  painter.Picture((width - f.width) / 2, (height - f.height) / 2, f);
}
