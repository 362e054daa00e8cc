// Frame times of the city renderer with the generated tiles.db: a whole view
// and a small dirty area, at each zoom level.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "client/view/city_renderer.h"
#include "client/view/surface.h"
#include "client/view/tile_shapes.h"
#include "engine/city.h"

namespace {

struct Fixture {
  Fixture() {
    tiles.LoadShapes(std::string(TESSALT_DATA_DIR) + "/tiles.db");
    city.CreateLayers();
    for (int16_t x = 0; x < 128; ++x)
      for (int16_t y = 0; y < 128; ++y) {
        city.SetAltitudeWord(x, y, static_cast<uint16_t>((x / 16 + y / 16) % 6));
        if ((x + y) % 7 == 0) city.SetTile(x, y, 29);
        if (x % 9 == 3 && y % 9 == 3) city.SetTile(x, y, 150);
      }
  }
  ~Fixture() { city.FreeLayers(); }
  CTileShapes tiles;
  CCity city;
};

void Frame(benchmark::State& state, bool small) {
  static Fixture f;
  CityViewState view;
  view.SetZoom(static_cast<int>(state.range(0)));
  view.SetWindowSurfaceSize(1032, 828);
  view.OnSize(1024, 768);
  view.SetOrigin(512, 100);
  CBitmapSurface surface(1032, 828, nullptr);
  CCityRenderer renderer(view, &f.city, f.tiles);
  for (auto _ : state) {
    if (small)
      view.SetDirtyRect({400, 300, 464, 364});
    else
      view.InvalidateAll();
    renderer.Render(&surface);
    benchmark::DoNotOptimize(surface.At(512, 400));
  }
}

void BM_RenderWholeView(benchmark::State& state) { Frame(state, false); }
void BM_RenderSmallArea(benchmark::State& state) { Frame(state, true); }

BENCHMARK(BM_RenderWholeView)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_RenderSmallArea)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
