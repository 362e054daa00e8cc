// The City Info window on the desktop over a grown city, beside a city view
// of that city, for a player (or a script with xdotool) to use. It says on
// stdout what the window did to the view and to the own player's budget,
// and ends when the City Info window closes.
//   info_window_demo DATA-FOLDER
#include <cstdio>
#include <memory>
#include <string>

#include "client/app/startup.h"
#include "client/view/city_view.h"
#include "client/view/tile_shapes.h"
#include "client/windows/info_window.h"
#include "engine/city.h"
#include "engine/player.h"
#include "platform/event_loop.h"
#include "platform/ui/resources.h"
#include "platform/ui/wx/wx_toolkit.h"
#include "tests/support/grown_city.h"

namespace {

// The view's frame: it shows what the city view presents.
class ViewFrame : public plat::ui::FrameHandler {
 public:
  CCityView* view = nullptr;
  void OnPaint(plat::ui::Frame&) override {
    if (view) view->Present();
  }
};

void Say(const std::string& line) {
  std::printf("demo: %s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: info_window_demo DATA-FOLDER\n");
    return 2;
  }
  const std::filesystem::path data = argv[1];
  std::string error;
  if (!LoadNeighbourCityNames((data / "strings" / "neighbours.str").string(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // Two players' districts grown for two and a half years.
  simtest::Game game;
  CCity& city = game.m_city;
  for (int i = 0; i < kNeighbours; ++i)
    GetNeighbourCityName(city.m_neighbours.m_names[i], kNeighbourNameTable, city.m_neighbours.m_nameIndex[i]);
  game.Player(1)->SetName("Alice");
  game.Player(2)->SetName("Bob");
  game.Player(1)->Login();
  simtest::GrowCity(game, 30);

  plat::EventLoop loop;
  plat::ui::Resources res;
  if (!res.LoadFile(data / "ui" / "client.ui", &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto tk = plat::ui::CreateDesktopToolkit(loop, res, argc, argv);
  if (!tk) {
    std::fprintf(stderr, "info_window_demo: no display\n");
    return 1;
  }
  auto palette = ReadPaletteFile(data / "tsal.pal", &error);
  if (!palette) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  CTileShapes tiles;
  tiles.LoadShapes((data / "tiles.db").string());

  // The city view in a window of its own, at the left of the screen.
  ViewFrame handler;
  plat::ui::FrameSpec spec;
  spec.title = "City View";
  spec.rect = {0, 0, 420, 560};
  spec.resizable = false;
  auto frame = tk->CreateFrame(spec, handler);
  if (!frame) return 1;
  auto view = std::make_unique<CCityView>(tk.get(), frame.get(), palette->data(), data);
  int cw = 0, ch = 0;
  frame->ClientSize(&cw, &ch);
  auto surface = std::make_unique<CBitmapSurface>(cw + 8, ch + 8, palette->data());
  view->AttachWindowSurface(surface.get());
  view->OnSize(cw, ch);
  view->SetCity(&city, &tiles);
  view->State().SetZoom(1);
  const ViewPoint start = view->MapToScreen(64, 64);
  view->CenterOn(start.x, start.y);
  view->State().shown = true;
  handler.view = view.get();
  view->RedrawAll();

  CInfoWindow info(*tk, frame.get(), view.get(), palette->data(), &city);
  info.SetGame(&game.m_list, [&] { return game.Player(1); });
  info.SetViewChanged([&] {
    view->RedrawAll();
    const CityViewState& s = view->State();
    const ViewPoint c = s.ScreenToMap(s.ViewWidth() / 2, s.ViewHeight() / 2);
    const ViewPoint m = ViewToMap(s.Rotation(), c.x, c.y);
    Say("view overlay " + std::to_string(s.OverlayMode()) + " highlight " + std::to_string(s.HighlightedPlayer()) +
        " centre " + std::to_string(m.x) + "," + std::to_string(m.y));
  });
  info.SetBudgetChanged([&](CPlayer& p) {
    std::string rates;
    for (int16_t r : p.GetBudgetTableAddress()->m_rates) rates += " " + std::to_string(r);
    Say("budget changed, rates" + rates + ", industrial tax " + std::to_string(p.GetBudgetFieldB(2)));
  });
  info.Open();
  if (!info.HasWindow()) return 1;
  // The window sits right of the view.
  Say("ready");
  // Ends once the window has closed.
  loop.AddTimer(100, true, [&] {
    if (!info.HasWindow()) loop.Quit(0);
  });
  const int code = tk->Run();
  Say("closed, view overlay " + std::to_string(view->State().OverlayMode()) + " highlight " +
      std::to_string(view->State().HighlightedPlayer()));
  handler.view = nullptr;
  return code;
}
