// The polygon rasterisers, one random triangle per iteration as their programs draw them.
#include <benchmark/benchmark.h>

#include "flatpoly.h"
#include "gouraud.h"
#include "gouraudclip.h"
#include "krogfx.h"
#include "pc.h"

namespace {

void BM_FlatpolyTriangle(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    for (auto _ : state) {
        // The vertices and the colour are drawn inside the timed loop, so the reported rate
        // includes the cost of seven pc::rand calls a triangle.
        for (int i = 0; i < 3; ++i) {
            flatpoly::poly[i].x = static_cast<std::int16_t>(pc::rand() % 320);
            flatpoly::poly[i].y = static_cast<std::int16_t>(pc::rand() % 200);
        }
        krogfx::drawcolor(static_cast<std::uint8_t>(pc::rand() % 256));
        flatpoly::filledpoly(flatpoly::poly, 3);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = triangles");
}
BENCHMARK(BM_FlatpolyTriangle)->Name("flatpoly/triangle");

// One body serves both modules: each supplies its vertex type, its global vertex array and its
// drawer. The four numbers set where vertices may fall, a coordinate being a remainder below the
// range minus the offset.
template <typename GPoint, GPoint* poly, void (*gouraudpoly)(const GPoint*, std::int16_t), int xrange, int xoff,
          int yrange, int yoff>
void BM_GouraudTriangle(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            // With 960 and 320, x falls in -320..639, and with 600 and 200, y falls in -200..399,
            // so the 320 x 200 screen is the middle ninth of the area and many triangles cross its
            // edges. With offsets of 0 every vertex lies on the screen.
            poly[i].x = static_cast<std::int16_t>(pc::rand() % xrange - xoff);
            poly[i].y = static_cast<std::int16_t>(pc::rand() % yrange - yoff);
            poly[i].col = static_cast<std::uint8_t>(pc::rand() % 256);
        }
        gouraudpoly(poly, 3);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = triangles");
}
BENCHMARK(BM_GouraudTriangle<gouraud::gpoint, gouraud::poly, gouraud::gouraudpoly, 320, 0, 200, 0>)
    ->Name("gouraud/triangle");
BENCHMARK(BM_GouraudTriangle<gouraudclip::gpoint, gouraudclip::poly, gouraudclip::gouraudpoly, 960, 320, 600, 200>)
    ->Name("gouraudclip/triangle");

// One shaded run of the given length, the span drawer alone.
template <void (*gouraudline)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t)>
void BM_GouraudRun(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    auto length = static_cast<std::int16_t>(state.range(0));
    std::int16_t y = 0;
    for (auto _ : state) {
        // The end colours stay 10 and 240 at every length, so a short run has a far steeper colour
        // step: about 33 a pixel over 8 pixels, below 1 over 320.
        gouraudline(0, 10, static_cast<std::int16_t>(length - 1), 240, y);
        y = static_cast<std::int16_t>((y + 1) % 200);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * length);
    state.SetLabel("items = pixels");
}
BENCHMARK(BM_GouraudRun<gouraud::gouraudline>)->Name("gouraud/gouraudline")->Arg(8)->Arg(64)->Arg(320);
BENCHMARK(BM_GouraudRun<gouraudclip::gouraudline>)->Name("gouraudclip/gouraudline")->Arg(8)->Arg(64)->Arg(320);

}  // namespace
