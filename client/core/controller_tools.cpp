// The tools: what choosing a tool sets, the highlight and estimate while the
// mouse moves, and every tool action the player makes on the client city,
// with its messages, its sound and the command it sends.
#include <algorithm>
#include <array>
#include <cstring>

#include "client/core/building_names.h"
#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "client/core/picture_number.h"
#include "client/core/tool_names.h"
#include "client/core/tool_payloads.h"
#include "client/core/tool_port.h"
#include "engine/city_edit.h"
#include "engine/edit_price.h"
#include "engine/tile_info.h"
#include "net/message_types.h"

namespace {

// Turns the mouse and the chosen tool into edits of the client city and commands for the server.
// SelectTool stores the action, building and sound; a click then either acts at once or starts a
// drag, ContinueDrag repeats the brush-like tools, and OnDragEnd runs the line and area tools. The
// actions share one pattern: edit and build the message under the city lock, release it, then
// refresh the funds and, for a local action, play the sound and send the command. The drag state
// is shared with the render thread, which computes the highlight from it. Mouse cells are in view
// coordinates and are rotated to map coordinates before they reach an action.
constexpr int kSame = -1;  // the table leaves the value unchanged
constexpr int kOff = 0, kOn = 1;

// One row of what SelectTool copies into the controller. Every field but the action may be kSame.
// Ids 26 to 63 and 65 share action 27 and are told apart by their building.
struct ToolRow {
  int action;
  int sound;
  int building;
  int underground;
  int cursor;
};

// The tool table, by tool id; a row whose action is 0 does not exist.
constexpr std::array<ToolRow, 69> MakeToolTable() {
  // Starts with all rows zero, so the ids never set, 0 and 64, keep action 0 and count as missing.
  std::array<ToolRow, 69> t{};
  auto set = [&](int id, int action, int sound, int building, int underground, int cursor) {
    t[size_t(id)] = {action, sound, building, underground, cursor};
  };
  for (int id : {1, 2, 3, 4}) set(id, id, 200, kSame, kOff, 284);
  set(5, 5, 200, kSame, kOff, 285);
  set(6, 6, 214, kSame, kOff, 271);
  set(7, 7, 204, kSame, kSame, 265);
  for (int id : {8, 9, 10, 25}) set(id, id, 208, kSame, kSame, 265);
  set(11, 11, 211, kSame, kSame, 279);
  set(12, 12, 203, kSame, kSame, 266);
  for (int id : {13, 14}) set(id, id, 203, kSame, kSame, 290);
  for (int id : {15, 16}) set(id, id, 203, kSame, kSame, 267);
  for (int id : {17, 18}) set(id, id, 203, kSame, kSame, 268);
  for (int id : {19, 20}) set(id, id, 203, kSame, kSame, 269);
  for (int id : {23, 24}) set(id, id, 203, kSame, kSame, 288);
  set(21, 21, 200, kSame, kOn, 285);
  set(22, 22, 200, kSame, kOn, 282);
  set(26, 27, 200, 108, kSame, 285);
  set(27, 27, kSame, kSame, kOff, kSame);
  set(28, 27, 206, 210, kOff, 283);
  set(29, 27, 209, 211, kOff, 283);
  set(30, 27, 223, 214, kOff, 270);
  set(31, 27, 223, 217, kOff, 270);
  set(32, 27, 223, 245, kOff, 270);
  set(33, 27, 223, 212, kOff, 270);
  set(34, 27, 213, 13, kOff, 289);
  set(35, 27, 213, 213, kOff, 289);
  set(36, 27, 227, 218, kOff, 289);
  set(37, 27, 213, 215, kOff, 289);
  set(38, 27, 213, 248, kOff, 289);
  set(39, 27, 200, 235, kOff, 282);
  set(40, 27, 200, 220, kOff, 282);
  set(41, 27, 225, 216, kOff, 283);
  set(42, 27, 213, 243, kOff, 294);
  set(43, 27, 213, 219, kOff, 294);
  set(44, 27, 213, 208, kOff, 294);
  set(45, 27, 213, 251, kOff, 294);
  set(46, 27, 200, 244, kOff, 282);
  set(47, 27, 200, 250, kOff, 282);
  set(48, 27, 200, 236, kOff, 284);
  set(49, 27, 200, 237, kOff, 285);
  set(50, 27, 200, 233, kOff, 285);
  set(51, 27, 206, 209, kOff, 283);
  set(52, 27, 200, 207, kOff, 271);
  set(53, 27, 200, 198, kOff, 271);
  set(54, 27, 200, 202, kOff, 271);
  set(55, 27, 200, 201, kOff, 271);
  set(56, 27, 200, 203, kOff, 271);
  set(57, 27, 200, 200, kOff, 271);
  set(58, 27, 200, 204, kOff, 271);
  set(59, 27, 200, 205, kOff, 271);
  set(60, 27, 200, 206, kOff, 271);
  set(61, 27, 213, 252, kOff, 294);
  set(62, 27, 213, 253, kOff, 294);
  set(63, 27, 213, 254, kOff, 294);
  set(65, 27, 213, 255, kOff, kSame);
  set(66, 66, 230, kSame, kSame, 264);
  set(67, 67, 230, kSame, kSame, 290);
  set(68, 68, 205, kSame, kSame, 274);
  return t;
}

// Evaluated by the compiler, so an id beyond 68 in MakeToolTable fails the build instead of
// writing past the array.
constexpr std::array<ToolRow, 69> kToolTable = MakeToolTable();

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Actions that cover a rectangle between two corners. The highway, action 2, is in neither this
// group nor the next, because it runs in blocks of two by two cells and is handled separately.
bool IsAreaAction(int a) { return InRange(a, 13, 20) || a == 23 || a == 24 || a == 25; }
bool IsLineAction(int a) { return a == 1 || a == 5 || a == 6 || a == 21 || a == 22; }

// The network kind of a line action.
int32_t LineKind(int action) {
  switch (action) {
    case 1: return kNetRoad;
    case 5: return kNetRail;
    case 6: return kNetWire;
    case 21: return kNetSubway;
    case 22: return kNetPipe;
    case 2: return kNetHighway;
    default: return -1;
  }
}

// The pieces of each network as the drag start sees them.
bool IsRoadPiece(int t) { return InRange(t, 29, 43) || InRange(t, 63, 70) || t == 75 || t == 76 || InRange(t, 93, 96); }
// The three sets overlap on purpose: 67 and 68 are both road and wire, 69 and 70 road and rail, 71
// and 72 wire and rail. StopsLine depends on that.
bool IsWirePiece(int t) { return InRange(t, 14, 28) || t == 67 || t == 68 || t == 71 || t == 72; }
bool IsRailPiece(int t) {
  return InRange(t, 44, 62) || InRange(t, 69, 72) || t == 77 || t == 78 || t == 90 || t == 91 || InRange(t, 108, 111);
}

// Whether a road, rail or wire drag may not start on a cell holding tile t:
// a piece of one of the other two networks that is not one of its straight
// pieces.
bool StopsLine(int action, int t) {
  // The two straight pieces of each network are left out, so any line may start on them. Tile 31
  // stops rail and wire but not road, while tile 67, being road and wire at once, stops all three.
  const bool road = IsRoadPiece(t) && t != 29 && t != 30;
  const bool wire = IsWirePiece(t) && t != 14 && t != 15;
  const bool rail = IsRailPiece(t) && t != 44 && t != 45;
  switch (action) {
    case 1: return wire || rail;
    case 5: return road || wire;
    case 6: return road || rail;
    default: return false;
  }
}

int32_t ClampCell(int32_t v) { return std::clamp(v, 0, kMapSize - 1); }

// Rounded toward zero to an even number.
int16_t EvenTowardZero(int32_t v) { return int16_t(v - v % 2); }

// The presence flag of a gift building.
int GiftFlag(int32_t tile) {
  // The indexes are those OnCityInfo fills in m_presence and AddInventions reads. Index 3 belongs
  // to no building.
  switch (tile) {
    case 243: return 0;
    case 208: return 1;
    case 219: return 2;
    case 255: return 4;
    default: return -1;
  }
}

}  // namespace

bool IsGiftBuilding(int32_t tile) { return GiftFlag(tile) >= 0; }

// ---- Helpers ----

int32_t CGameController::Box(const std::string& text, const std::string& caption, uint32_t flags) {
  // Without a port the answer is cancel, so a yes or no question counts as declined.
  return m_pToolPort ? m_pToolPort->MessageBox(text, caption, flags) : client::kAnswerCancel;
}

void CGameController::Sound(int32_t id) {
  if (m_pToolPort) m_pToolPort->PlaySound(id);
}

void CGameController::SetUnderground(bool on) {
  if (m_pToolPort) m_pToolPort->SetUnderground(on);
}

// The tail shared by several actions, to be called after the edit since it reads the funds from
// the client city. With local zero it stops after the funds: no sound is played and nothing is
// sent.
void CGameController::CommonSteps(uint32_t type, const std::vector<uint8_t>& body, int32_t local) {
  RefreshFunds(m_core.City().GetFunds());
  if (!local) return;
  Sound(m_nToolSound);
  SendCommand(type, uint32_t(body.size()), body.data());
}

const char* CGameController::GetToolName(int32_t id) const { return m_pToolNames->GetToolName(id); }

// Gives the map column of a view cell for the current quarter turn, with RotateY giving the row.
// At rotation 1 the view cell (10, 20) is the map cell (107, 10).
uint16_t CGameController::RotateX(int32_t x, int32_t y) const {
  switch (m_pToolPort ? m_pToolPort->Rotation() & 3 : 0) {
    case 1: return uint16_t(127 - y);
    case 2: return uint16_t(127 - x);
    case 3: return uint16_t(y);
    default: return uint16_t(x);
  }
}

// Takes the same unrotated pair as RotateX. Passing it a column that is already rotated would mix
// the two coordinate systems. At rotation 3 the view cell (10, 20) becomes (20, 117).
uint16_t CGameController::RotateY(int32_t x, int32_t y) const {
  switch (m_pToolPort ? m_pToolPort->Rotation() & 3 : 0) {
    case 1: return uint16_t(x);
    case 2: return uint16_t(127 - y);
    case 3: return uint16_t(127 - x);
    default: return uint16_t(y);
  }
}

int32_t CGameController::ToolSize() const {
  if (m_nAction == 27) return GetBuildingSize(m_nBuilding);
  if (m_nAction == 2) return 2;
  return 1;
}

// ---- Selection ----

int32_t CGameController::SelectTool(int32_t id) {
  client::ToolPort* port = m_pToolPort;
  if (port) port->BeginToolChange();
  // The bounds are tested before the table is indexed, and ids above 68 go on to the branches
  // below.
  const bool hasRow = id >= 1 && id <= 68 && kToolTable[size_t(id)].action != 0;
  if (hasRow && kToolTable[size_t(id)].cursor != kSame && port) port->SetCursor(kToolTable[size_t(id)].cursor);
  if (hasRow) {
    const ToolRow& row = kToolTable[size_t(id)];
    const bool building = InRange(id, 28, 63) || id == 65;
    // Tools other than buildings switch the view before the new tool is stored, buildings after
    // it, below. Tools with kSame, such as the demolisher, work in whichever view is open.
    if (row.underground != kSame && !building) SetUnderground(row.underground == kOn);
    {
      // The render thread reads the tool under the city lock for its highlight.
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      m_nAction = row.action;
      // An entry of kSame keeps the previous tool's value. Id 27 has no building of its own and so
      // places the one chosen last.
      if (row.sound != kSame) m_nToolSound = row.sound;
      if (row.building != kSame) m_nBuilding = row.building;
      m_nToolId = id;
    }
    ShowToolCost(id);
    if (row.underground != kSame && building) SetUnderground(row.underground == kOn);
  } else if (id >= 201 && id <= 204) {
    if (port) port->ToggleLayer(id);
    return 0;
  } else if (id == 205) {
    Box("Newspaper Layer - if you see this, report a bug", "Discontinued", client::kBoxOk);
  } else if (id == 206) {
    Box("Agreements - if you see this, report a bug", "Discontinued", client::kBoxOk);
  } else if (id == 207) {
    Box("Budget Button - if you see this, report a bug", "Discontinued", client::kBoxOk);
  }
  if (port) port->EndToolChange(true);
  return 0;
}

// The price follows the stored action and building while the name follows id, so SelectTool has to
// store the tool before it calls ShowToolCost. The building enters the key for action 27 alone. A
// price of -1 means there is none, and the name stands by itself.
std::string CGameController::ToolCostText(int32_t id) const {
  const uint32_t key = CostKey(uint32_t(m_nAction), m_nAction == 27 ? uint32_t(m_nBuilding) : 0u);
  const int32_t price = m_core.City().GetCost(key);
  const char* name = GetToolName(id);
  const std::string text = name ? name : "";
  if (price == -1) return text;
  return text + ":  " + FormatMoney(price);
}

void CGameController::ShowToolCost(int32_t id) {
  if (m_pToolPort) m_pToolPort->ShowToolLine(ToolCostText(id));
}

// ---- Feedback ----

std::vector<ToolCell> CGameController::ToolFootprint(ToolCell at) const {
  std::vector<ToolCell> cells;
  int32_t x0 = 0, y0 = 0, n = 1;
  if (m_nAction == 2) {
    // Highway blocks start on even cells, so the cell (7, 5) highlights the block from (6, 4) to
    // (7, 5).
    x0 = at.x - at.x % 2;
    y0 = at.y - at.y % 2;
    n = 2;
  } else {
    if (m_nAction == 27) n = GetBuildingSize(m_nBuilding);
    // Centres the square as far as its size allows. Size 3 at 10 covers 9 to 11; size 4 covers 8
    // to 11, with the extra cell on the low side.
    x0 = at.x - n / 2;
    y0 = at.y - n / 2;
  }
  // Cells beyond the edge are dropped, so near the border the list is shorter than n times n.
  for (int32_t y = y0; y < y0 + n; ++y)
    for (int32_t x = x0; x < x0 + n; ++x)
      if (IsOnMap(x, y)) cells.push_back({x, y});
  return cells;
}

// Without a drag it returns the footprint under the pointer. During one it returns the cells
// between the start and the pointer with a cost estimate, walking lines and highways through the
// city's own run functions. A drag with any other action gives an empty highlight. It reads the
// drag fields without locking here, so the caller has to hold the city lock.
ToolHighlight CGameController::ComputeToolHighlight() {
  ToolHighlight h;
  if (m_bNoDrag) {
    h.cells = ToolFootprint(m_current);
    return h;
  }
  const uint8_t player = m_core.PlayerNumber();
  CClientCity& city = m_core.City();
  // The pointer may leave the map during a drag, so both corners are pulled back onto it.
  const ToolCell a{ClampCell(m_dragStart.x), ClampCell(m_dragStart.y)};
  const ToolCell b{ClampCell(m_current.x), ClampCell(m_current.y)};
  // Map cells of both corners; view cells of a map cell.
  const int16_t ax = int16_t(RotateX(a.x, a.y)), ay = int16_t(RotateY(a.x, a.y));
  const int16_t bx = int16_t(RotateX(b.x, b.y)), by = int16_t(RotateY(b.x, b.y));
  const int r = m_pToolPort ? m_pToolPort->Rotation() & 3 : 0;
  // The inverse of RotateX and RotateY. At rotation 1 the map cell (107, 10) goes back to the view
  // cell (10, 20).
  auto toView = [r](int32_t mx, int32_t my) -> ToolCell {
    switch (r) {
      case 1: return {my, 127 - mx};
      case 2: return {127 - mx, 127 - my};
      case 3: return {127 - my, mx};
      default: return {mx, my};
    }
  };
  const uint32_t key = CostKey(uint32_t(m_nAction));
  if (IsAreaAction(m_nAction)) {
    // A rectangle stays a rectangle under quarter turns, so the cells are listed in view
    // coordinates directly, while the estimate uses the rotated corners.
    for (int32_t y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y)
      for (int32_t x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) h.cells.push_back({x, y});
    h.estimate = city.EstimateCost(key, ax, ay, bx, by, player);
    m_nLastEstimate = h.estimate;
    // The sign is turned for selling in the displayed figure only. m_nLastEstimate was stored just
    // before and keeps the city's own sign.
    if (m_nAction == 14) h.estimate = -h.estimate;
  } else if (IsLineAction(m_nAction)) {
    const int32_t kind = LineKind(m_nAction);
    // Subways and pipes run under owner 0, as they do in BuildNetwork, so the estimate and the
    // later build ask with the same owner.
    const uint8_t owner = kind == kNetSubway || kind == kNetPipe ? 0 : player;
    NetworkRun run;
    run.startX = run.curX = ax;
    run.startY = run.curY = ay;
    run.endX = bx;
    run.endY = by;
    run.owner = owner;
    run.kind = uint32_t(kind);
    city.BeginPieceRun(&run);
    // The guard ends the walk after 2 * kMapSize + 1 rounds even if the run never reports its end.
    for (int guard = 0; guard <= 2 * kMapSize; ++guard) {
      if (IsOnMap(run.curX, run.curY)) h.cells.push_back(toView(run.curX, run.curY));
      if (!city.NextPieceInRun(&run)) break;
    }
    h.estimate = city.EstimateCost(key, ax, ay, bx, by, owner);
    m_nLastEstimate = h.estimate;
  } else if (m_nAction == 2) {
    NetworkRun run;
    // Both ends are made even, as OnDragEnd does before building, so the highlight shows the
    // blocks that will be asked for.
    run.startX = run.curX = EvenTowardZero(ax);
    run.startY = run.curY = EvenTowardZero(ay);
    run.endX = EvenTowardZero(bx);
    run.endY = EvenTowardZero(by);
    run.owner = 0;
    run.kind = kNetHighway;
    city.BeginHighwayRun(&run);
    int32_t lastX = -1, lastY = -1;
    for (int guard = 0; guard <= 2 * kMapSize + 1; ++guard) {
      // A step can leave the run on the same block. Comparing with the last one keeps its four
      // cells from being listed twice.
      if ((run.curX != lastX || run.curY != lastY) && IsOnMap(run.curX, run.curY)) {
        lastX = run.curX;
        lastY = run.curY;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx)
            if (IsOnMap(run.curX + dx, run.curY + dy)) h.cells.push_back(toView(run.curX + dx, run.curY + dy));
      }
      if (guard > 2 * kMapSize || !city.NextHighwayStep(&run)) break;
    }
    h.estimate = city.EstimateCost(key, run.startX, run.startY, run.endX, run.endY, player);
    m_nLastEstimate = h.estimate;
  } else {
    return h;
  }
  h.dragging = true;
  h.hasEstimate = true;
  return h;
}

// ---- Clicks and drags ----

void CGameController::OnToolClick(int32_t x, int32_t y) {
  // Buildings are placed at once on the highlighted cell, line and area tools only note where the
  // drag starts, and the land, water, tree and demolish tools act now and carry on in
  // ContinueDrag.
  const uint8_t player = m_core.PlayerNumber();
  CClientCity* city = &m_core.City();
  client::ToolPort* port = m_pToolPort;

  if (m_nAction == 27) {
    // The footprint is centred on the highlighted cell.
    const int32_t s = GetBuildingSize(m_nBuilding);
    // a and b are the offsets from the highlighted cell to the low and high edge: -1 and 1 for
    // size 3, -2 and 1 for size 4. PlaceBuilding wants the lowest map corner, and the rotation
    // decides which view corner that is. At rotation 1 the map column is 127 - y, so the lowest
    // column lies at the largest y and dy takes b.
    const int32_t a = -(s / 2);
    const int32_t b = s % 2 == 0 ? s / 2 - 1 : s / 2;
    int32_t dx = a, dy = a;
    switch (port ? port->Rotation() & 3 : 0) {
      case 1: dx = a, dy = b; break;
      case 2: dx = b, dy = b; break;
      case 3: dx = b, dy = a; break;
      default: break;
    }
    const int32_t vx = m_current.x + dx, vy = m_current.y + dy;
    const int16_t mx = int16_t(RotateX(vx, vy)), my = int16_t(RotateY(vx, vy));
    const int32_t placed = PlaceBuilding(mx, my, m_nBuilding, player, city, 1);
    if (port) port->InvalidateChanges();
    // A gift goes back to the query tool after one placement, so the next click does not try to
    // place it again.
    if (placed && IsGiftBuilding(m_nBuilding)) {
      SelectTool(TOOL_QUERY);
      if (port) port->MarkToolInPalette(TOOL_QUERY);
    }
    return;
  }

  // Every other tool acts on the clicked cell; outside the city nothing happens.
  if (!IsOnMap(x, y)) return;
  const int16_t mx = int16_t(RotateX(x, y)), my = int16_t(RotateY(x, y));

  if (IsLineAction(m_nAction) || m_nAction == 2 || IsAreaAction(m_nAction)) {
    // Tested on the map cell before any drag state changes. Highway and area actions pass, because
    // StopsLine refuses only roads, rails and wires.
    if (StopsLine(m_nAction, city->GetTile(mx, my))) return;
    if (port) port->ShowCostLabel(m_lastDown.x, m_lastDown.y, 0);
    // The render thread reads these fields for its highlight, so the start cell, the current cell
    // and the flag have to change together.
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    m_dragStart = m_current = {x, y};
    m_bNoDrag = false;
    if (port) port->SetDragPriority(true);
    return;
  }

  switch (m_nAction) {
    case 3:
      BuildTunnel(mx, my, player, city, 1);
      return;
    case 4:
      AddOnRamp(mx, my, player, city, 1);
      if (port) port->InvalidateChanges();
      return;
    case 66:
      if (port) port->RunQuery(mx, my);
      return;
    case 67:
      AddLabel(mx, my);
      return;
    default:
      break;
  }
  // What remains are actions 7 to 12, the tools that work cell by cell.
  if (!InRange(m_nAction, 7, 12)) return;
  switch (m_nAction) {
    case 7: Demolish(mx, my, player, city, port && port->Underground() ? 1 : 0, 1); break;
    case 9: RaiseLand(mx, my, player, city, 1); break;
    case 10: LowerLand(mx, my, player, city, 1); break;
    case 8: {
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      // The first click of the levelling tool changes nothing. It remembers the height of this
      // cell, and ContinueDrag brings the following cells to it.
      m_nLevelHeight = int16_t(city->GetAltitudeRows()[mx][my] & kAltLandMask);
      break;
    }
    case 11: AddWater(mx, my, player, city, 1); break;
    case 12: AddTrees(mx, my, player, city, 1); break;
    default: break;
  }
  if (port && (m_nAction == 7 || m_nAction == 9 || m_nAction == 10)) port->PresentNow();
  if (port && InRange(m_nAction, 7, 10)) port->DrawDragMarker(x, y);
  std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
  m_bNoDrag = false;
  if (InRange(m_nAction, 7, 10)) m_dragStart = m_current = {x, y};
}

// Call this after ContinueDrag for the same movement. ContinueDrag treats a cell equal to
// m_current as no movement and would skip it.
void CGameController::SetCurrentCell(ToolCell cell) {
  std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
  m_current = cell;
}

void CGameController::SetLastMovePoint(ToolCell p) {
  std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
  m_lastMove = p;
}

// Repeats the tool on each new cell the pointer enters and returns flags telling the caller what
// to redraw. Line and area tools return 0 here and wait for OnDragEnd.
int32_t CGameController::ContinueDrag(int32_t x, int32_t y) {
  if (m_bNoDrag || !IsOnMap(x, y)) return 0;
  const uint8_t player = m_core.PlayerNumber();
  CClientCity* city = &m_core.City();
  const int16_t mx = int16_t(RotateX(x, y)), my = int16_t(RotateY(x, y));
  // Trees come before the test for an unchanged cell, so holding the pointer still goes on
  // planting on the same spot.
  if (m_nAction == 12) {
    AddTrees(mx, my, player, city, 1);
    return kDragActed | kDragPresent;
  }
  if (x == m_current.x && y == m_current.y) return 0;
  const int32_t marked = kDragActed | kDragPresent | kDragMarker;
  switch (m_nAction) {
    case 7: Demolish(mx, my, player, city, m_pToolPort && m_pToolPort->Underground() ? 1 : 0, 1); return marked;
    case 8: LevelLand(mx, my, m_nLevelHeight, player, city, 1); return marked;
    case 9: RaiseLand(mx, my, player, city, 1); return marked;
    case 10: LowerLand(mx, my, player, city, 1); return marked;
    case 11: AddWater(mx, my, player, city, 1); return kDragActed;
    default: return 0;
  }
}

// Ends the drag and builds what it spans. Bit 0 of flags cancels: the drag state is cleared and
// the view redrawn, and the city is left alone.
void CGameController::OnDragEnd(int32_t flags) {
  client::ToolPort* port = m_pToolPort;
  // The drag state is the render thread's highlight, read under the city lock.
  std::unique_lock<std::recursive_mutex> cityLock(m_core.CityLock());
  const ToolCell a{ClampCell(m_dragStart.x), ClampCell(m_dragStart.y)};
  const ToolCell b{ClampCell(m_current.x), ClampCell(m_current.y)};
  int16_t x1 = int16_t(RotateX(a.x, a.y)), y1 = int16_t(RotateY(a.x, a.y));
  int16_t x2 = int16_t(RotateX(b.x, b.y)), y2 = int16_t(RotateY(b.x, b.y));
  if (flags & 1) {
    if (port) port->SetDragPriority(false);
    m_bNoDrag = true;
    if (port) port->InvalidateAll();
    return;
  }
  if (m_bNoDrag) return;
  // Cleared under the lock before anything is built, so a repeated end of the same drag finds no
  // drag and returns.
  m_bNoDrag = true;
  // The actions below can open message boxes. Kept here, the city lock would block the render
  // thread until the player answered.
  cityLock.unlock();
  const uint8_t player = m_core.PlayerNumber();
  CClientCity* city = &m_core.City();
  switch (m_nAction) {
    case 1: BuildNetwork(x1, y1, x2, y2, kNetRoad, player, city, 1); break;
    case 5: BuildNetwork(x1, y1, x2, y2, kNetRail, player, city, 1); break;
    case 6: BuildNetwork(x1, y1, x2, y2, kNetWire, player, city, 1); break;
    case 2:
      // The ends go down to even cells: 7 becomes 6 and 6 stays.
      x1 = EvenTowardZero(x1), y1 = EvenTowardZero(y1), x2 = EvenTowardZero(x2), y2 = EvenTowardZero(y2);
      BuildNetwork(x1, y1, x2, y2, kNetHighway, player, city, 1);
      break;
    case 21: BuildNetwork(x1, y1, x2, y2, kNetSubway, 0, city, 1); break;
    case 22: BuildNetwork(x1, y1, x2, y2, kNetPipe, 0, city, 1); break;
    case 13: BuyLand(x1, y1, x2, y2, 255, city, 1); break;
    case 14: SellLand(x1, y1, x2, y2, player, city, 1); break;
    case 15: case 16: case 17: case 18: case 19: case 20:
      // Actions 15 to 20 map to zones 1 to 6. The remaining zone numbers, 8, 9 and 0, are passed
      // explicitly below.
      ZoneArea(x1, y1, x2, y2, m_nAction - 14, player, city, 1);
      break;
    case 23: ZoneArea(x1, y1, x2, y2, 8, player, city, 1); break;
    case 24: ZoneArea(x1, y1, x2, y2, 9, player, city, 1); break;
    case 25: ZoneArea(x1, y1, x2, y2, 0, player, city, 1); break;
    default: break;
  }
  if (port) {
    port->InvalidateChanges();
    port->SetDragPriority(false);
  }
}

// ---- Actions ----

int32_t CGameController::PlaceBuilding(int16_t x, int16_t y, int32_t building, uint8_t player, CClientCity* city,
                                       int32_t local) {
  // Edits the city, then reports either the error or the success. The return value tells
  // OnToolClick whether something now stands there.
  if (city == nullptr) return 0;
  int32_t placed = 0;
  uint32_t status = 0;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    placed = city->PlaceBuilding(x, y, building, player, local);
    // The error and the last cost belong to the latest edit of the city, so both are read before
    // the lock is released and another edit can replace them.
    status = city->m_nLastError;
    if (placed)
      body = toolcmd::AddBuilding(city->GetLastCost(), x, y, uint16_t(building), GetBuildingSize(building),
                                  int16_t(GetBuildingTableValue(building)));
  }
  if (!placed) {
    // A failed action that is not local stays silent: no sound, no box.
    if (!local) return 0;
    Sound(201);
    const uint32_t icon = client::kBoxExclamation;
    if (status == kCityErrorEdge) {
      Box("You can't place things on the edge of the city", "Place Error", icon);
    } else if (status == kCityErrorCannotPlace) {
      const std::string name = BuildingNameOfTile(building);
      Box(name.empty() ? "You can't place buildings here." : "You can't place " + name + " here.", "Place Error",
          icon);
    } else if (status == kCityErrorNotOwned) {
      Box("You don't own this land", "Place Error", icon);
    }
    return 0;
  }
  CommonSteps(MSG_ADD_BUILDING, body, local);
  const int flag = GiftFlag(building);
  // Gift flag 0 is raised by a local placement only, matching OnCityInfo, which counts that
  // building on the own player's land alone.
  if (flag >= 0 && (flag != 0 || local)) {
    m_presence[size_t(flag)] = 1;
    AddInventions();
  }
  return 1;
}

void CGameController::BuyLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t player, CClientCity* city,
                              int32_t local) {
  if (city == nullptr || !IsOnMap(x1, y1) || !IsOnMap(x2, y2)) return;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    // Taken before the purchase and with the own player's number. This estimate is the cost in the
    // message, where selling and zoning send the city's last cost.
    const int32_t estimate = city->EstimateCost(CostKey(costcat::kBuyLand), x1, y1, x2, y2, m_core.PlayerNumber());
    if (!city->BuyLand(x1, y1, x2, y2, player, local)) return;
    body = toolcmd::Rectangle(estimate, x1, y1, x2, y2, 0);
  }
  CommonSteps(MSG_BUY_LAND, body, local);
}

void CGameController::SellLand(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t player, CClientCity* city,
                               int32_t local) {
  if (city == nullptr || !IsOnMap(x1, y1) || !IsOnMap(x2, y2)) return;
  toolcmd::Body body;
  uint32_t status = 0;
  bool sold = false;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    sold = city->SellLand(x1, y1, x2, y2, player, local) != 0;
    status = city->m_nLastError;
    if (sold) body = toolcmd::Rectangle(city->GetLastCost(), x1, y1, x2, y2, player);
  }
  if (!sold) {
    // Only missing ownership is explained to the player. Other failures end quietly.
    if (local && status == kCityErrorNotOwned)
      Box("Accountant's Report:\nYou Can't Sell Land in Escrow", "Tessalt Network Edition", client::kBoxExclamation);
    return;
  }
  CommonSteps(MSG_SELL_LAND, body, local);
}

void CGameController::ZoneArea(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t zone, uint8_t player,
                               CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x1, y1) || !IsOnMap(x2, y2)) return;
  toolcmd::Body body;
  uint32_t status = 0;
  bool zoned = false;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    zoned = city->ZoneArea(x1, y1, x2, y2, zone, player, local) != 0;
    status = city->m_nLastError;
    // The last field of the rectangle differs by command: the zone here, the player when selling,
    // 0 when buying.
    if (zoned) body = toolcmd::Rectangle(city->GetLastCost(), x1, y1, x2, y2, uint16_t(zone));
  }
  if (!zoned) {
    if (local && status == kCityErrorNotOwned)
      Box("Accountant's Report:\nYou Can't Zone Land in Escrow", "Tessalt Network Edition", client::kBoxExclamation);
    return;
  }
  CommonSteps(MSG_ZONE_AREA, body, local);
}

// Builds the line, sends it, then looks at where it really ended: at the city's edge it may offer
// a link to the neighbour, and in front of water a bridge. Both follow-ups happen for local
// actions only.
void CGameController::BuildNetwork(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t kind, uint8_t player,
                                   CClientCity* city, int32_t local) {
  const uint32_t type = toolcmd::NetworkType(kind);
  if (city == nullptr || type == 0 || !IsOnMap(x1, y1) || !IsOnMap(x2, y2)) return;
  // Owner 0 also skips the ownership test below, so subways and pipes may start on anyone's land.
  if (kind == kNetSubway || kind == kNetPipe) player = 0;
  int16_t ex = 0, ey = 0;
  uint16_t direction = 0;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    if (player != 0 && city->GetOwner(x1, y1) != player) return;
    const int32_t built = kind == kNetHighway ? city->BuildHighway(x1, y1, x2, y2, player, local)
                                              : city->BuildNetworkLine(x1, y1, x2, y2, kind, player, local);
    if (!built) return;
    // The run can stop short of the requested end. The message, the neighbour question and the
    // bridge search all go by this cell.
    ex = int16_t(city->m_nLastRunX);
    ey = int16_t(city->m_nLastRunY);
    direction = uint16_t(city->m_nLastRunDirection & 3);
    body = toolcmd::Line(city->GetLastCost(), x1, y1, ex, ey, 0);
  }
  RefreshFunds(city->GetFunds());
  if (!local) return;
  SendCommand(type, uint32_t(body.size()), body.data());
  RefreshFunds(city->GetFunds());
  Sound(m_nToolSound);
  if (AskNeighborConnection(ex, ey, kind)) {
    // The link is a second command of the same network type, with both ends on the last cell, a
    // cost of 1000 and a final field of 1, where the line itself carries 0.
    const toolcmd::Body link = toolcmd::Line(1000, ex, ey, ex, ey, 1);
    SendCommand(type, uint32_t(link.size()), link.data());
    {
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      // The fee is taken off the client city here. AskNeighborConnection has already refused when
      // the funds were below 1000.
      city->SetFunds(city->GetFunds() - 1000);
    }
    RefreshFunds(city->GetFunds());
  }
  // One cell beyond the end (one block for a highway): water there asks for a bridge.
  int32_t bx = ex + kDirStepX[direction], by = ey + kDirStepY[direction];
  if (kind == kNetHighway) {
    // Clearing the lowest bit finds the corner of the block the highway ended in. From 51 with a
    // step of 1 that is 50, and the next block starts at 52.
    bx = (ex & ~1) + 2 * kDirStepX[direction];
    by = (ey & ~1) + 2 * kDirStepY[direction];
  }
  if (!IsOnMap(bx, by)) return;
  bool owned = false, water = false;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    // The water cell need not be owned itself, but at least one cell in the three by three square
    // around it must be the player's.
    for (int j = by - 1; j <= by + 1; ++j)
      for (int i = bx - 1; i <= bx + 1; ++i)
        if (IsOnMap(i, j) && city->GetOwner(int16_t(i), int16_t(j)) == m_core.PlayerNumber()) owned = true;
    water = city->IsWater(int16_t(bx), int16_t(by)) && city->GetTerrain(int16_t(bx), int16_t(by)) < 64;
  }
  if (owned && water) BuildBridge(int16_t(bx), int16_t(by), kind);
}

// Returns 1 after marking the edge cell, and leaves sending the command and taking the fee to
// BuildNetwork.
int32_t CGameController::AskNeighborConnection(int16_t x, int16_t y, int32_t kind) {
  CClientCity& city = m_core.City();
  if (city.GetFunds() < 1000) return 0;
  if (kind == kNetHighway) {
    // A highway block that begins at 126 reaches the edge at 127, though its own coordinate is not
    // an edge cell. The end is moved out before the edge test.
    if (x == 126) x = 127;
    if (x == 1) x = 0;
    if (y == 126) y = 127;
    if (y == 1) y = 0;
  }
  if (!IsOnMap(x, y) || !CCity::IsEdgeCell(x, y)) return 0;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    // The lock covers just the ownership test. It is free again while the question is on the
    // screen and taken once more to mark the cell.
    if (city.GetOwner(x, y) != m_core.PlayerNumber()) return 0;
  }
  if (kind == kNetWire || kind == kNetPipe || kind == kNetSubway) return 0;
  if (Box("Connect to neighbor ($1000)?", "Connection", client::kBoxYesNo) != client::kAnswerYes) return 0;
  std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
  city.MarkTile(x, y, kind == kNetRail ? 0 : 1);
  return 1;
}

// Checks the span, lets the player choose a bridge, builds it and sends it. One record goes
// through all these steps, so kind, length and cost are those the last step left in it.
void CGameController::BuildBridge(int16_t x, int16_t y, int32_t kind) {
  if (kind == kNetPipe || kind == kNetSubway || !IsOnMap(x, y)) return;
  CClientCity& city = m_core.City();
  BridgeRecord record;
  record.x = x;
  record.y = y;
  switch (kind) {
    // The kinds are combined as bits, so a road starts with three candidates and the other
    // networks with one each.
    case kNetRoad: record.kind = kBridgeCauseway | kBridgeSuspension | kBridgeRaised; break;
    case kNetRail: record.kind = kBridgeRail; break;
    case kNetHighway: record.kind = kBridgeHighway; break;
    case kNetWire: record.kind = kBridgeWire; break;
    default: return;
  }
  // The direction comes from the latest network run, so the line has to be built before this is
  // called, as BuildNetwork does.
  record.direction = uint16_t(city.m_nLastRunDirection & 3);
  record.length = 0;
  bool fits = false;
  uint32_t status = 0;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    fits = (kind == kNetHighway ? city.CheckHighwayBridge(&record) : city.CheckBridge(&record)) != 0;
    status = city.m_nLastError;
  }
  // A highway that cannot cross gets a sound and, for the known errors, a box. For the other kinds
  // a span that does not fit ends without a word.
  if (!fits && kind == kNetHighway) {
    Sound(201);
    const char* text = nullptr;
    if (status == kCityErrorEdge) text = "Engineer's Report:\nYou Can't Build Bridge Across Ocean";
    if (status == kCityErrorShoreTooSteep) text = "Engineer's Report:\nOpposite Shore Too Steep.";
    if (status == kCityErrorCrossingBlocked) text = "Engineer's Report:\nBlocked by Another Crossing.";
    if (text) Box(text, "Bridge Error", client::kBoxExclamation);
  }
  // A span no bridge kind can cross is no crossing.
  if (fits && record.kind != 0 && m_pToolPort && m_pToolPort->RunSelectBridge(record)) {
    bool built = false;
    {
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      built = (kind == kNetHighway ? city.BuildHighwayBridge(&record) : city.BuildBridge(&record)) != 0;
      // The price is charged here from the record, in the same locked step as the building, so no
      // other edit sees the bridge without its cost.
      if (built) city.SetFunds(city.GetFunds() - int32_t(record.cost));
    }
    if (built) {
      const toolcmd::Body body = toolcmd::Bridge(record);
      SendCommand(MSG_ADD_BRIDGE, uint32_t(body.size()), body.data());
      if (m_pToolPort) m_pToolPort->InvalidateChanges();
    } else {
      record.cost = 0;
    }
  } else {
    record.cost = 0;
  }
  RefreshFunds(city.GetFunds());
}

// A local call first asks the city for a price, then the player for consent, and builds after
// that. Any other call builds straight away and asks nothing.
void CGameController::BuildTunnel(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  int32_t price = 0;
  if (local) {
    uint32_t status = 0;
    {
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      price = city->CheckTunnelRoute(x, y, player);
      status = city->m_nLastError;
    }
    if (price == 0) {
      const char* text = nullptr;
      if (status == kCityErrorEdge) text = "Engineer's Report:\nUnstable Terrain at Exit Point.";
      if (status == kCityErrorCannotPlace) text = "Engineer's Report:\nTunnel Must Start and Stop on a Hillside.";
      if (status == kCityErrorNotOwned) text = "Engineer's Report:\nYou Must Own the Entrance to the Tunnel";
      if (text) {
        Box(text, "Tunnel Error", client::kBoxExclamation);
        return;
      }
    }
    const std::string ask =
        "Engineer's Report:\nConstruction Costs will " + FormatMoney(price) + "\nShould We Build the Tunnel?";
    // The city lock is not held while the question is open, so the city may change meanwhile.
    // BuildTunnel can still refuse, and then nothing is sent.
    if (Box(ask, "Tessalt Network Edition", client::kBoxYesNo) != client::kAnswerYes) return;
  }
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    if (!city->BuildTunnel(x, y, player, local)) return;
    // Sends the price the player agreed to, not the city's last cost.
    body = toolcmd::Cell(local ? price : 0, x, y);
  }
  CommonSteps(MSG_ADD_TUNNEL, body, local);
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
}

void CGameController::AddOnRamp(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    if (!city->AddOnRamp(x, y, player, local)) return;
    body = toolcmd::Cell(city->GetLastCost(), x, y);
  }
  CommonSteps(MSG_ADD_ON_RAMP, body, local);
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
}

void CGameController::Demolish(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t underground,
                               int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  uint8_t removed = 0;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    // Read before the cell is cleared, because the gift flag and the second sound further down
    // depend on what stood there.
    removed = city->GetTile(x, y);
    // With no tile, text or water on the surface there is nothing to demolish, so a drag across
    // bare land sends no commands. Underground the city decides.
    if (removed == 0 && underground == 0 && city->GetTextIndex(x, y) == 0 && !city->IsWater(x, y)) return;
    if (!city->Demolish(x, y, player, underground, local)) return;
    body = toolcmd::OneCell(city->GetLastCost(), uint16_t(underground), x, y);
  }
  RefreshFunds(city->GetFunds());
  const int flag = GiftFlag(removed);
  if (flag >= 0) {
    // The gift is gone, so AddInventions may offer it again. This happens for every player's
    // demolition, not just local ones.
    m_presence[size_t(flag)] = 0;
    AddInventions();
  }
  if (local) {
    Sound(m_nToolSound);
    // The tool's own sound is followed by one chosen by what was removed: 208 for tiles up to 28,
    // 204 from 29 on.
    Sound(removed < 29 ? 208 : 204);
    SendCommand(MSG_DEMOLISH, uint32_t(body.size()), body.data());
  }
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
}

void CGameController::LevelLand(int16_t x, int16_t y, int16_t height, uint8_t player, CClientCity* city,
                                int32_t local) {
  // Accepts heights from 0 to 31 and makes at most one call to lower or raise the land. A cell
  // already at the height stays unchanged and no command is sent.
  if (city == nullptr || !IsOnMap(x, y) || height < 0 || height > 31) return;
  bool changed = false;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    // Land edits hold the mirror's lock as well. It comes after the city lock here too, the order
    // the rest of the code keeps.
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    const int land = city->GetAltitudeRows()[x][y] & kAltLandMask;
    if (height < land) changed = city->LowerLand(x, y, player, local) != 0;
    if (height > land) changed = city->RaiseLand(x, y, player, local) != 0;
    // Carries the target height. RaiseLand and LowerLand send 0 in the same field.
    if (changed) body = toolcmd::OneCell(city->GetLastCost(), uint16_t(height), x, y);
  }
  if (changed && local) {
    Sound(m_nToolSound);
    SendCommand(MSG_LEVEL_LAND, uint32_t(body.size()), body.data());
  }
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
  RefreshFunds(city->GetFunds());
}

// A refused change sends no command and plays no sound, yet the redraw and the funds refresh still
// run. LowerLand follows the same course.
void CGameController::RaiseLand(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  bool changed = false;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    changed = city->RaiseLand(x, y, player, local) != 0;
    if (changed) body = toolcmd::OneCell(city->GetLastCost(), 0, x, y);
  }
  if (changed && local) {
    Sound(m_nToolSound);
    SendCommand(MSG_RAISE_LAND, uint32_t(body.size()), body.data());
  }
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
  RefreshFunds(city->GetFunds());
}

void CGameController::LowerLand(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  bool changed = false;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    changed = city->LowerLand(x, y, player, local) != 0;
    if (changed) body = toolcmd::OneCell(city->GetLastCost(), 0, x, y);
  }
  if (changed && local) {
    Sound(m_nToolSound);
    SendCommand(MSG_LOWER_LAND, uint32_t(body.size()), body.data());
  }
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
  RefreshFunds(city->GetFunds());
}

// Leaves at the first refusal, so unlike the land tools it neither redraws nor refreshes the funds
// when nothing was added.
void CGameController::AddWater(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    if (!city->AddWater(x, y, player, local)) return;
    body = toolcmd::Cell(city->GetLastCost(), x, y);
  }
  RefreshFunds(city->GetFunds());
  if (local) {
    Sound(m_nToolSound);
    SendCommand(MSG_ADD_WATER, uint32_t(body.size()), body.data());
  }
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
}

// Runs for each pointer event of a drag, even on an unchanged cell. Each success charges and sends
// its own command, and a refusal returns before either.
void CGameController::AddTrees(int16_t x, int16_t y, uint8_t player, CClientCity* city, int32_t local) {
  if (city == nullptr || !IsOnMap(x, y)) return;
  toolcmd::Body body;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    if (!city->AddTrees(x, y, player, local)) return;
    body = toolcmd::Cell(city->GetLastCost(), x, y);
  }
  RefreshFunds(city->GetFunds());
  if (local) {
    Sound(m_nToolSound);
    SendCommand(MSG_ADD_TREES, uint32_t(body.size()), body.data());
  }
  if (m_pToolPort) m_pToolPort->InvalidateChanges();
}

// Asks for the text with no lock held, then writes the label to the client city and, where the
// mirror is this client's own copy, to the mirror as well.
void CGameController::AddLabel(int16_t x, int16_t y) {
  if (!IsOnMap(x, y) || m_pToolPort == nullptr) return;
  // The text travels in 24 bytes with its terminating NUL.
  const std::optional<std::string> text = m_pToolPort->EnterText("Enter Label Text", 23);
  // Closing the dialog and confirming an empty text both leave the map as it is.
  if (!text || text->empty()) return;
  // Cut again here, so the 23-character limit holds even if the port returns more than it was
  // asked for.
  const std::string label = text->substr(0, 23);
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    m_core.City().PlaceLabel(x, y, label.c_str());
    CMirrorCity& mirror = m_core.Mirror();
    // The server's own city takes the label from the server.
    if (!m_bOnPipeLink && !mirror.SharesServerCity()) {
      std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
      mirror.PlaceLabel(x, y, label.c_str());
    }
  }
  const toolcmd::Body body = toolcmd::Label(x, y, label);
  SendCommand(MSG_ADD_LABEL, uint32_t(body.size()), body.data());
  m_pToolPort->InvalidateAll();
}
