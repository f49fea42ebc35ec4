// The texture mapper: its span drawer alone (pixels/s at several span lengths) and whole
// polygons as the texture programs draw them.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "krogfx.h"
#include "pc.h"
#include "tline.h"

namespace {

// A texture with no pattern the compiler could see through.
const std::uint8_t* bench_texture() {
    static std::uint8_t texels[65536];
    static bool made = false;
    if (!made) {
        std::uint32_t s = 12345;
        for (auto& t : texels) {
            s = s * 22695477u + 1u;
            t = static_cast<std::uint8_t>(s >> 16);
        }
        made = true;
    }
    return texels;
}

void set_up() {
    pc::reset();
    krogfx::setvga256();
    tline::textureimage = bench_texture();
}

void BM_TmaplineSpan(benchmark::State& state) {
    set_up();
    auto length = static_cast<std::int16_t>(state.range(0));
    std::int16_t y = 0;
    for (auto _ : state) {
        // A turned, magnified texture run: both steps non-zero, the column step negative.
        tline::tmapline(0, 200, 17, static_cast<std::int16_t>(length - 1), 31, 140, y);
        y = static_cast<std::int16_t>((y + 1) % 200);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * length);
    state.SetLabel("items = pixels");
}
BENCHMARK(BM_TmaplineSpan)->Name("tmapline/span")->Arg(1)->Arg(7)->Arg(64)->Arg(320);

void BM_FullScreenQuad(benchmark::State& state) {
    set_up();
    // twirl's first phase at 45 degrees and a zoom of 300: 199 rows of 320 pixels.
    const tline::tpoint quad[] = {{0, 0, -300, 160}, {319, 0, 335, -475}, {319, 199, 980, 160}, {0, 199, 335, 795}};
    for (auto _ : state) {
        tline::texturedpoly(quad, 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 199 * 320);
    state.SetLabel("items = pixels");
}
BENCHMARK(BM_FullScreenQuad)->Name("texturedpoly/full_screen_quad");

void BM_PyramidTriangle(benchmark::State& state) {
    set_up();
    const tline::tpoint triangle[] = {{96, 36, 0, 0}, {179, 102, 127, 127}, {224, 36, 255, 0}};
    for (auto _ : state) {
        tline::texturedpoly(triangle, 3);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = triangles");
}
BENCHMARK(BM_PyramidTriangle)->Name("texturedpoly/pyramid_triangle");

}  // namespace
