// The game controller in the city view, driven with mouse events as a
// player uses it: the overlays and the palette, the view buttons, choosing
// tools from the pop-up menus, drags that build, continuous tools, the
// Center tool, rewards in the palette and the tool highlight.
#include <gtest/gtest.h>

#include <memory>

#include "client/core/tool_names.h"
#include "client/view/city_view.h"
#include "client/view/media_tables.h"
#include "client/view/panel_widgets.h"
#include "client/view/picture_buttons.h"
#include "client/view/tile_shapes.h"
#include "client/windows/game_view_controller.h"
#include "net/message_types.h"
#include "platform/event_loop.h"
#include "platform/ui/headless.h"
#include "tests/client/core/support/tool_fixture.h"

namespace {

// Plays mouse input through CGameViewController on a real CCityView and a logged-in client core,
// then reads what came of it. Map cells become window points through PointOf(), and Click(),
// DragMouse() and Choose() turn those into move, press and release events. Building shows up as
// commands in the core's pending queue and as changed tiles in the city; everything else lands in
// the view state, the widgets or the vectors filled by the service callbacks. Those vectors
// collect over a whole test, so order and earlier calls matter when one is compared exactly.
const std::filesystem::path kData = TESSALT_DATA_DIR;

class GameViewTest : public coretest::CoreTest {
 protected:
  GameViewTest() : tk(loop, res), media(kData) {
    SetWidgetBitmapFolder(kData / "bitmaps");
    Connect();
    LogIn(1);
    // The whole 128 by 100 area belongs to owner 1, the number used for the login, so the tests
    // can build on whichever cell they pick.
    for (int x = 0; x < 128; ++x)
      for (int y = 0; y < 100; ++y) city().SetOwnerCell(int16_t(x), int16_t(y), 1);
    plat::ui::FrameSpec spec;
    spec.rect = {0, 0, 640, 480};
    frame = tk.CreateFrame(spec, handler);
    tiles.LoadShapes((kData / "tiles.db").string());
    // Gives each index its own colour: entry 100 holds 100, 155, 50 and 0.
    for (int i = 0; i < 256; ++i) colours[i] = PaletteQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    view = std::make_unique<CCityView>(&tk, frame.get(), colours, kData);
    surface = std::make_unique<CBitmapSurface>(648, 488, colours);
    view->AttachWindowSurface(surface.get());
    view->OnSize(640, 480);
    view->SetCity(&city(), &tiles);
    // A fixed origin makes the window position of a cell the same on each run.
    view->State().SetOrigin(320, 40);

    GameViewServices s;
    s.media = &media;
    s.playSound = [this](int32_t id) { sounds.push_back(id); };
    s.setCursor = [this](uint32_t id) { cursors.push_back(id); };
    // Answers Yes at once, so a question raised during a build cannot stall a test; its text is
    // kept in boxes.
    s.messageBox = [this](const std::string& text, const std::string&, uint32_t) {
      boxes.push_back(text);
      return client::kAnswerYes;
    };
    s.runQuery = [this](int16_t x, int16_t y) { queries.push_back({x, y}); };
    s.runSelectBridge = [](BridgeRecord&) { return false; };
    s.dragPriority = [this](bool d) { priorities.push_back(d); };
    // The order counts: the view already has its size and city when CreateOverlays() runs, because
    // the bottom row of the palette is placed by the view's height. The view gets the controller
    // only once the overlays exist.
    game = std::make_unique<CGameViewController>(*core, s);
    game->SetView(view.get());
    game->CreateOverlays();
    view->SetController(game.get());
    game->SelectTool(TOOL_CENTER);
    // Drops whatever the setup itself recorded, so a test can compare the complete list of sounds
    // or cursors with what its own actions caused.
    sounds.clear();
    cursors.clear();
  }
  ~GameViewTest() override {
    // The view holds a plain pointer to the controller and is destroyed after it, so the pointer
    // is taken away first.
    view->SetController(nullptr);
    game.reset();
  }

  // A window point inside the diamond of map cell (mx, my), clear of the widgets.
  ViewPoint PointOf(int mx, int my) {
    // ScreenToMap() answers in the turned coordinates of the view, so the cell is turned the same
    // way before comparing. Comparing with mx and my directly would fail in a rotated view.
    const ViewPoint m = MapToView(view->State().Rotation(), mx, my);
    const ViewPoint base = view->MapToScreen(mx, my);
    // Tries the points around the cell's screen position row by row from the top left and takes
    // the first that maps back to the cell.
    for (int dy = -8; dy <= 8; ++dy)
      for (int dx = -8; dx <= 16; ++dx) {
        const ViewPoint c = view->ScreenToMap(base.x + dx, base.y + dy);
        if (c.x == m.x && c.y == m.y) return {base.x + dx, base.y + dy};
      }
    // Marks the test as failed but carries on, since the fatal assertions cannot be used in a
    // function that returns a value.
    ADD_FAILURE() << "no point shows cell " << mx << "," << my;
    return base;
  }
  void Click(ViewPoint p, int32_t flags = 0) {
    // The pointer is moved first, as with a real mouse, so the controller knows the cell before
    // the button goes down.
    game->OnMouseMove(p.x, p.y, 0);
    game->OnMouseDown(p.x, p.y, flags);
    game->OnMouseUp(p.x, p.y, flags);
  }
  void DragMouse(ViewPoint a, ViewPoint b) {
    game->OnMouseMove(a.x, a.y, 0);
    game->OnMouseDown(a.x, a.y, 0);
    const int steps = 8;
    // Multiplying before dividing makes the last step land exactly on b. From 100 to 150 the first
    // step is 106, since 50 / 8 is cut to 6, and the eighth is 150.
    for (int i = 1; i <= steps; ++i)
      game->OnMouseMove(a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps, 0);
    game->OnMouseUp(b.x, b.y, 0);
  }
  // Chooses a tool from a group's pop-up menu: press its arrow, release on the item.
  void Choose(int32_t group, int32_t tool) {
    CPopupMenuButton* b = game->PaletteGroup(group);
    ASSERT_NE(b, nullptr);
    const ViewRect a = b->ArrowRect();
    game->OnMouseDown(a.left + 2, a.top + 2, 0);
    // The item rectangles are read after the press that opens the menu, so the same code serves
    // menus that open downwards and upwards.
    for (size_t i = 0; i < b->ItemCount(); ++i) {
      if (b->Item(i)->GetCommand() != tool) continue;
      const ViewRect r = b->Item(i)->GetRect();
      game->OnMouseMove(r.left + 40, r.top + 5, 0);
      game->OnMouseUp(r.left + 40, r.top + 5, 0);
      return;
    }
    // Reached with the button still held, so later steps of the same test start from an open menu.
    ADD_FAILURE() << "group " << group << " has no tool " << tool;
  }
  // A snapshot does not grow: call this again after further input to see new commands.
  std::vector<PendingCommand> Pending() { return core->Pending().Snapshot(); }

  // The loop and the resources stand before the toolkit, which is constructed from them. The
  // controller stands after the view and the media it uses, and so is destroyed before them.
  plat::EventLoop loop;
  plat::ui::Resources res;
  plat::ui::HeadlessToolkit tk;
  plat::ui::FrameHandler handler;
  std::unique_ptr<plat::ui::Frame> frame;
  MediaTables media;
  CTileShapes tiles;
  PaletteQuad colours[256];
  std::unique_ptr<CCityView> view;
  std::unique_ptr<CBitmapSurface> surface;
  std::unique_ptr<CGameViewController> game;
  std::vector<int32_t> sounds;
  std::vector<uint32_t> cursors;
  std::vector<std::string> boxes;
  std::vector<std::pair<int16_t, int16_t>> queries;
  std::vector<bool> priorities;
};

TEST_F(GameViewTest, TheOverlaysComeInMouseOrder) {
  const auto& w = game->Widgets();
  ASSERT_EQ(w.size(), 13u);
  const int32_t buttons[] = {103, 102, 101, 100, 200, 201, 202, 203, 204};
  // The first nine widgets are picture buttons, which makes the cast valid; the four after them
  // are of other types and are compared by address.
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(static_cast<CPictureButton*>(w[i])->GetCommand(), buttons[i]);
  EXPECT_EQ(w[9], game->Compass());
  EXPECT_EQ(w[10], game->Gauge());
  EXPECT_EQ(w[11], game->InfoPanel());
  EXPECT_EQ(w[12], game->Palette());
  EXPECT_EQ(game->Compass()->GetRect(), (ViewRect{0, 2, 130, 52}));
  EXPECT_EQ(game->Gauge()->GetRect(), (ViewRect{0, 306, 40, 366}));
  EXPECT_EQ(game->InfoPanel()->GetRect(), (ViewRect{0, 48, 200, 198}));
  EXPECT_EQ(game->Gauge()->Residential(), 2000);
  EXPECT_EQ(game->Gauge()->Commercial(), 300);
  EXPECT_EQ(game->Gauge()->Industrial(), -2000);
  // The palette's groups in order; the Center Tool is down and selected.
  const int32_t groups[] = {68, 2, 7, 1, 11, 15, 12, 13, 14, 16, 17, 3, 4};
  CHotSpotGroup* p = game->Palette();
  ASSERT_EQ(p->ChildCount(), 13u);
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(p->Child(i), game->PaletteGroup(groups[i])) << groups[i];
  EXPECT_EQ(p->Captured(), game->PaletteGroup(68));
  EXPECT_EQ(game->PaletteGroup(68)->GetState(), kHotSpotDown);
  EXPECT_EQ(game->PaletteGroup(68)->ShownPicture(), media.GetUiBitmap(1068));
  // The palette's rectangle runs far below a view of 480 pixels, so a taller view still lies
  // within it.
  EXPECT_EQ(p->GetRect().bottom, 65535);
  // Network shows the road and answers 1; Dozer shows demolish and answers 7.
  EXPECT_EQ(game->PaletteGroup(1)->ShownPicture(), media.GetUiBitmap(1001));
  EXPECT_EQ(game->PaletteGroup(1)->GetCommand(), 1);
  // The picture follows the current tool and not the group number: group 2 holds tool 7 and
  // therefore shows 1007.
  EXPECT_EQ(game->PaletteGroup(2)->ShownPicture(), media.GetUiBitmap(1007));
  EXPECT_EQ(game->PaletteGroup(2)->GetCommand(), 7);
  EXPECT_EQ(game->PaletteGroup(2)->Item(3)->Label(), "LowerTerrain ");
  // The group for gifts has no tool until ApplyRewards() fills it.
  EXPECT_EQ(game->PaletteGroup(14)->CurrentTool(), 0);
  // The bottom row sits on the view's bottom edge.
  int32_t cw = 0, ch = 0;
  view->GetClientSize(&cw, &ch);
  EXPECT_EQ(game->PaletteGroup(16)->GetRect().bottom, ch);
  // With a height of 480 the arrow runs from 444 to 456.
  EXPECT_EQ(game->PaletteGroup(16)->ArrowRect(), (ViewRect{124, ch - 36, 148, ch - 24}));
  // Only groups and the Underground Layer button are in the palette map.
  EXPECT_NE(game->PaletteEntry(200), nullptr);
  EXPECT_EQ(game->PaletteEntry(201), nullptr);
  EXPECT_EQ(game->PaletteEntry(18), nullptr);
}

TEST_F(GameViewTest, UndefinedPaletteIdsBuildNothing) {
  for (int32_t id : {0, 5, 6, 8, 10, 19, 40, 67, 69, 99, 104, 150, 199, 208, -1, 1000}) {
    // BuildToolButton() passes ownership to its caller, hence the unique_ptr; an unknown id gives
    // null.
    std::unique_ptr<CHotSpot> w(game->BuildToolButton(id));
    EXPECT_EQ(w, nullptr) << id;
  }
  // Defined but not placed: the Rail Tool (where the Zone Tool is) and 205 to 207.
  std::unique_ptr<CHotSpot> rail(game->BuildToolButton(18));
  ASSERT_NE(rail, nullptr);
  EXPECT_EQ(rail->GetRect(), (ViewRect{0, 240, 36, 264}));  // with its arrow
  std::unique_ptr<CHotSpot> budget(game->BuildToolButton(207));
  EXPECT_EQ(static_cast<CPictureButton*>(budget.get())->IsToggle(), 0);
}

TEST_F(GameViewTest, AResizeMovesTheBottomRowOnly) {
  view->OnSize(800, 400);
  EXPECT_EQ(game->PaletteGroup(16)->GetRect().bottom, 400);
  // The arrow keeps its distance of 36 from the bottom edge: 400 - 36 = 364.
  EXPECT_EQ(game->PaletteGroup(13)->ArrowRect().top, 364);
  EXPECT_EQ(game->PaletteGroup(1)->GetRect().top, 192);
  EXPECT_EQ(game->PaletteGroup(68)->GetRect().top, 0);
}

TEST_F(GameViewTest, TheZoomButtonZoomsWithItsSoundAndNeverReachesTheTool) {
  game->SelectTool(TOOL_ROAD);
  sounds.clear();
  const int zoom = view->State().Zoom();
  game->OnMouseDown(175, 5, 0);  // Zoom In
  // Checked before the release, because both the sound and the zoom come with the press.
  EXPECT_EQ(sounds, std::vector<int32_t>{205});
  EXPECT_EQ(view->State().Zoom(), zoom + 1);
  game->OnMouseUp(175, 5, 0);
  // Neither the press nor the release may fall through to the road tool: no drag runs, nothing is
  // queued and the tool stays selected.
  EXPECT_FALSE(game->Game().DragRunning());
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(game->Game().Action(), TOOL_ROAD);
}

TEST_F(GameViewTest, RotatingFourTimesBringsTheCompassBackToNorth) {
  std::vector<int32_t> directions;
  for (int i = 0; i < 4; ++i) {
    // This point also lies inside the compass, which covers 0 to 130 across. The button gets the
    // press because the buttons stand before the compass in the widget order.
    game->OnMouseDown(127, 5, 0);  // rotate left
    game->OnMouseUp(127, 5, 0);
    directions.push_back(game->Compass()->Direction());
  }
  EXPECT_EQ(directions, (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(view->State().Rotation(), 0);
}

TEST_F(GameViewTest, LayerButtonsToggleTheViewsLayers) {
  auto click = [&](int x) {
    game->OnMouseDown(x, 5, 0);
    game->OnMouseUp(x, 5, 0);
  };
  click(270);  // zone layer
  // The layers start switched on, so the first click hides this one and the second brings it back.
  EXPECT_FALSE(view->State().zoneLayer);
  click(270);
  EXPECT_TRUE(view->State().zoneLayer);
  click(295);
  EXPECT_FALSE(view->State().signLayer);
  click(320);
  EXPECT_FALSE(view->State().landOwnershipLayer);
  click(345);
  EXPECT_FALSE(view->State().infrastructureLayer);
  // Clicking layer buttons leaves the selected map tool as it was.
  EXPECT_EQ(game->Game().Action(), TOOL_CENTER);
  // The Underground Layer goes on and its button stays down.
  click(247);
  EXPECT_TRUE(view->State().undergroundLayer);
  EXPECT_EQ(static_cast<CToggleHotSpot*>(game->PaletteEntry(200))->GetState(), kHotSpotDown);
  click(247);
  EXPECT_FALSE(view->State().undergroundLayer);
  EXPECT_EQ(static_cast<CToggleHotSpot*>(game->PaletteEntry(200))->GetState(), kHotSpotUp);
}

TEST_F(GameViewTest, AToolChosenFromAPopUpMenuIsTheCurrentTool) {
  Choose(1, TOOL_RAIL);
  EXPECT_EQ(game->Game().Action(), TOOL_RAIL);
  EXPECT_EQ(game->PaletteGroup(1)->ShownPicture(), media.GetUiBitmap(1005));
  EXPECT_EQ(game->Palette()->Captured(), game->PaletteGroup(1));
  // The Center Tool went up; the panel names the rail.
  EXPECT_EQ(game->PaletteGroup(68)->GetState(), kHotSpotUp);
  EXPECT_EQ(*game->InfoPanel()->Line2(), "Rail:  $25");
  // One choice sets the cursor exactly once; moving over the menu adds no entry.
  EXPECT_EQ(cursors, std::vector<uint32_t>{285});
  Choose(4, TOOL_QUERY);
  EXPECT_EQ(cursors.back(), 264u);
  const size_t n = cursors.size();
  // Selecting 64 succeeds without a cursor call, so the count must not change.
  game->SelectTool(64);
  EXPECT_EQ(cursors.size(), n);
  // The Parks menu of the bottom row opens upwards.
  Choose(13, TOOL_ZOO);
  EXPECT_EQ(game->Game().Building(), 218);
}

TEST_F(GameViewTest, DraggingTheMouseBuildsARoadAResidentialZoneAndPowerLines) {
  Choose(1, TOOL_ROAD);
  DragMouse(PointOf(40, 40), PointOf(46, 40));
  Choose(7, TOOL_LIGHT_RESIDENTIAL);
  DragMouse(PointOf(41, 42), PointOf(44, 45));
  Choose(1, TOOL_WIRES);
  DragMouse(PointOf(50, 41), PointOf(50, 47));
  const auto p = Pending();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].opcode, MSG_ADD_ROAD);
  // Both ends count: 40 to 46 is 7 cells at 10 each, so the first field is 70. The two end cells
  // follow.
  EXPECT_EQ(p[0].data, coretest::Body().I32(7 * 10).I16(40).I16(40).I16(46).I16(40).I16(0).bytes);
  EXPECT_EQ(p[1].opcode, MSG_ZONE_AREA);
  // A zone is charged by area: 41 to 44 by 42 to 45 is 16 cells at 5, so 80. The closing 1 is the
  // zone value that GetZone() returns below.
  EXPECT_EQ(p[1].data, coretest::Body().I32(16 * 5).I16(41).I16(42).I16(44).I16(45).I16(1).bytes);
  EXPECT_EQ(p[2].opcode, MSG_ADD_WIRE);
  EXPECT_EQ(p[2].data, coretest::Body().I32(7 * 2).I16(50).I16(41).I16(50).I16(47).I16(0).bytes);
  // The tiles change at once, while the commands are still waiting in the queue.
  EXPECT_EQ(city().GetTile(43, 40), 30);  // straight along x
  EXPECT_EQ(city().GetZone(42, 43), 1);
  EXPECT_NE(city().GetTile(50, 44), 0);
  // Each drag lowered the threads and gave them back; the label went with it.
  EXPECT_EQ(priorities, (std::vector<bool>{true, false, true, false, true, false}));
  EXPECT_FALSE(view->State().CostLabelVisible());
}

TEST_F(GameViewTest, TheSameDragInARotatedViewBuildsOnTheSameMapCells) {
  game->OnMouseDown(150, 5, 0);  // rotate right
  game->OnMouseUp(150, 5, 0);
  // One turn to the right takes the rotation from 0 to 3, the reverse of the left button's first
  // step.
  ASSERT_EQ(view->State().Rotation(), 3);
  view->State().SetOrigin(320, 40);
  Choose(1, TOOL_ROAD);
  DragMouse(PointOf(60, 20), PointOf(60, 27));
  const auto p = Pending();
  ASSERT_EQ(p.size(), 1u);
  // The command carries map coordinates whatever the rotation; 20 to 27 is 8 cells at 10, so 80.
  EXPECT_EQ(p[0].data, coretest::Body().I32(8 * 10).I16(60).I16(20).I16(60).I16(27).I16(0).bytes);
}

TEST_F(GameViewTest, ACoalPlantIsPlacedWhereItIsHighlighted) {
  Choose(16, TOOL_COAL_POWER);
  Click(PointOf(60, 60));
  const auto p = Pending();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].opcode, MSG_ADD_BUILDING);
  // The click marks the middle, so the corner lies half the size up and left. A size of 4 would
  // put it at 58, 58.
  const int s = GetBuildingSize(207);
  EXPECT_EQ(city().GetTile(int16_t(60 - s / 2), int16_t(60 - s / 2)), 207);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), 200), sounds.end());
}

TEST_F(GameViewTest, DemolishingWithinOneCellDemolishesNothingMore) {
  // Written straight into the tile map, so these roads leave no pending commands to upset the
  // counts below.
  for (int x = 30; x <= 32; ++x) city().m_tile.rows[x][30] = 29;
  Choose(2, TOOL_DEMOLISH);
  const ViewPoint a = PointOf(30, 30);
  game->OnMouseMove(a.x, a.y, 0);
  game->OnMouseDown(a.x, a.y, 0);
  // The press itself demolishes the first cell; each later command needs the pointer to enter
  // another cell.
  EXPECT_EQ(Pending().size(), 1u);
  game->OnMouseMove(a.x + 1, a.y, 0);
  EXPECT_EQ(Pending().size(), 1u);
  const ViewPoint b = PointOf(31, 30);
  game->OnMouseMove(b.x, b.y, 0);
  EXPECT_EQ(Pending().size(), 2u);
  EXPECT_NE(city().GetTile(31, 30), 29);
  EXPECT_EQ(city().GetTile(32, 30), 29);
  game->OnMouseUp(b.x, b.y, 0);
  EXPECT_FALSE(game->Game().DragRunning());
}

TEST_F(GameViewTest, TheCenterToolCentresAndSendsNothing) {
  const ViewPoint p = PointOf(70, 20);
  const int32_t ox = view->State().OriginX(), oy = view->State().OriginY();
  Click(p);
  // Either axis may be the one that moves, so a change in one of them is enough.
  EXPECT_TRUE(view->State().OriginX() != ox || view->State().OriginY() != oy);
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(sounds, std::vector<int32_t>{205});
}

TEST_F(GameViewTest, TheQueryToolAsksAboutTheMapCell) {
  Choose(4, TOOL_QUERY);
  Click(PointOf(33, 44));
  // Exactly one query is expected, so using the menu to pick the tool must not ask about a cell
  // beneath it.
  EXPECT_EQ(queries, (std::vector<std::pair<int16_t, int16_t>>{{33, 44}}));
}

TEST_F(GameViewTest, RewardsComeIntoThePaletteAndGiftsLeaveIt) {
  mirror().SetInventionYear(7, 0);  // the highway
  mirror().SetGrowthLevel(2);       // gifts 0 and 1
  // AddInventions() first takes the year and growth level into the game; ApplyRewards() then
  // brings the palette in line with it.
  game->Game().AddInventions();
  game->ApplyRewards();
  CPopupMenuButton* network = game->PaletteGroup(1);
  EXPECT_EQ(network->Item(network->ItemCount() - 1)->GetCommand(), TOOL_HIGHWAY);
  CPopupMenuButton* road = game->PaletteGroup(17);
  // The one invention reaches two groups: the highway joins Network and the onramp joins group 17.
  EXPECT_EQ(road->Item(road->ItemCount() - 1)->GetCommand(), TOOL_ONRAMP);
  CPopupMenuButton* specials = game->PaletteGroup(14);
  ASSERT_EQ(specials->ItemCount(), 2u);
  EXPECT_EQ(specials->CurrentTool(), TOOL_COMMISSIONERS_HOUSE);
  // Applying again adds nothing twice.
  game->ApplyRewards();
  EXPECT_EQ(specials->ItemCount(), 2u);
  // The City Hall placed: its gift is withdrawn and the Query tool chosen.
  Choose(14, TOOL_CITY_HALL);
  EXPECT_EQ(game->Game().Building(), 208);
  Click(PointOf(80, 80));
  // A gift can be placed once, so the game leaves the tool as soon as the building stands.
  EXPECT_EQ(game->Game().ToolId(), TOOL_QUERY);
  EXPECT_EQ(game->Palette()->Captured(), game->PaletteGroup(4));
  // The menu loses the used gift when the rewards are applied again.
  game->ApplyRewards();
  EXPECT_EQ(specials->ItemCount(), 1u);
  EXPECT_EQ(specials->Item(0)->GetCommand(), TOOL_COMMISSIONERS_HOUSE);
}

TEST_F(GameViewTest, TheHighlightIsGoneWhenDrawnTwice) {
  game->SelectTool(TOOL_COAL_POWER);
  // Sets the cell directly, so no mouse event draws a highlight before the plain picture is taken.
  game->Game().SetCurrentCell({60, 60});
  view->InvalidateAll();
  view->Render();
  std::vector<uint8_t> before(view->ViewSurface()->RowPointer(), view->ViewSurface()->RowPointer() + 1);
  // Reads pixel by pixel through At(), so only visible pixels are compared and not any padding at
  // the row ends.
  auto copy = [&] {
    std::vector<uint8_t> px;
    const CBitmapSurface* s = view->ViewSurface();
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) px.push_back(s->At(x, y));
    return px;
  };
  const auto plain = copy();
  game->DrawToolHighlight();
  const auto lit = copy();
  EXPECT_NE(lit, plain);
  // Drawing is its own inverse: with the same tool and cell, a second call restores every pixel.
  game->DrawToolHighlight();
  EXPECT_EQ(copy(), plain);
}

TEST_F(GameViewTest, AutoGotoCentresOnTheDisaster) {
  mirror().m_nDisasterX = 90;
  mirror().m_nDisasterY = 30;
  game->AutoGoto();
  const ViewPoint p = view->MapToScreen(90, 30);
  // Centring is only as fine as the map's cells, hence the tolerance of 16 pixels.
  EXPECT_NEAR(p.x, view->State().ViewWidth() / 2, 16);
  EXPECT_NEAR(p.y, view->State().ViewHeight() / 2, 16);
  game->Game().SetAutoGoto(false);
  // With the automatic jump switched off, a disaster at a new place must leave the view where it
  // was.
  mirror().m_nDisasterX = 10;
  game->AutoGoto();
  EXPECT_EQ(view->MapToScreen(90, 30), p);
}

TEST_F(GameViewTest, FundsAndTheNameReachThePanel) {
  game->SetPlayerName("Ann");
  game->ShowFunds(-500);
  EXPECT_EQ(*game->InfoPanel()->Line1(), "Ann");
  EXPECT_EQ(game->InfoPanel()->Funds(), -500);
  city().SetDemands(1500, -200, 100);
  // The gauge takes new demands from the city during idle time, so the values are checked after
  // this call.
  game->OnIdle();
  EXPECT_EQ(game->Gauge()->Residential(), 1500);
  EXPECT_EQ(game->Gauge()->Commercial(), -200);
}

}  // namespace
