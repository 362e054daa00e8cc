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
    // One 3 x 3 high-rise, drawn from its left corner cell.
    for (int16_t x = 60; x < 63; ++x)
      for (int16_t y = 60; y < 63; ++y) {
        city.SetTile(x, y, kTower);
        city.SetFace(x, y, 0);
      }
    city.SetFace(60, 62, 0x80);
  }
  static constexpr uint8_t kTower = 180;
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

// A 1280 x 1024 view at the closest zoom, the middle of the map in the middle.
void FullView(CityViewState& view) {
  view.SetZoom(2);
  view.SetWindowSurfaceSize(1288, 1032);
  view.OnSize(1280, 1024);
  view.SetOrigin(640, 512 - 64 * 16);
}

// That view, redrawn whole.
void BM_RenderFullView1280x1024Zoom2(benchmark::State& state) {
  static Fixture f;
  CityViewState view;
  FullView(view);
  CBitmapSurface surface(1288, 1032, nullptr);
  CCityRenderer renderer(view, &f.city, f.tiles);
  for (auto _ : state) {
    view.InvalidateAll();
    renderer.Render(&surface);
    benchmark::DoNotOptimize(surface.At(640, 512));
  }
}

// The dirty rectangle of the 3 x 3 high-rise alone, as after it was built.
void BM_RenderOneBuilding(benchmark::State& state) {
  static Fixture f;
  CityViewState view;
  FullView(view);
  CBitmapSurface surface(1288, 1032, nullptr);
  CCityRenderer renderer(view, &f.city, f.tiles);
  const int32_t w = 32, a = 24, b = 8;
  const int32_t sx = view.OriginX() + (60 - 62) * w / 2;
  const int32_t baseY = view.OriginY() + (60 + 62) * w / 4 - LandHeight(f.city.GetAltitudeRows()[60][62]) * a / 2;
  const int32_t width = f.tiles.Width(Fixture::kTower + 1000), rows = f.tiles.Rows(Fixture::kTower + 1000);
  const int32_t top = baseY - rows - b + width / 4;
  const ViewRect box{sx, top, sx + width, top + rows + 1};
  for (auto _ : state) {
    view.SetDirtyRect(box);
    renderer.Render(&surface);
    benchmark::DoNotOptimize(surface.At(sx + width / 2, top + rows / 2));
  }
  state.counters["pixels"] = static_cast<double>(width) * (rows + 1);
}

BENCHMARK(BM_RenderWholeView)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_RenderFullView1280x1024Zoom2);
BENCHMARK(BM_RenderOneBuilding);
BENCHMARK(BM_RenderSmallArea)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
