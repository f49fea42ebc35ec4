// The physical floors that the drawing routines are measured against in the same run:
// each floor does the routine's memory work in the plainest way, on the same buffers,
// with the same alignment and as warm a cache. scripts/bench prints every routine as a
// ratio to its floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fullpage.h"
#include "kro.h"
#include "krogfx.h"
#include "pc.h"
#include "tline.h"

namespace {

// Each routine and its floor run the same way, ten times: the fastest of the ten is the
// one least disturbed by whatever else the machine was doing, so those are compared
// (scripts/bench takes it from the repetitions in the JSON output). A statistic over the
// repetitions would not give it: the minimum of a rate (bytes per second) is the slowest
// repetition, and interleaved repetitions each choose their own iteration count.
void paired(benchmark::internal::Benchmark* b) { b->Repetitions(10)->DisplayAggregatesOnly(true); }

// The page copy's buffers as fullpage has them: a 320 x 200 block's pixels (after its
// 4-byte header) to video memory. The block is made by the toolkit's own allocator, so
// its pixels sit where fullpage's work screen does, and made once, so that the copy and
// its floor move the very same bytes with the same alignment.
struct Pages {
    kro::block work = nullptr;
    Pages() {
        pc::reset();
        kro::reset();
        kro::vga256();
        work = kro::kronewblock(0, 0, 319, 199);
        for (int i = 0; i < pc::kVideoBytes; ++i) work[4 + i] = static_cast<std::uint8_t>(i * 7);
    }
};

Pages& pages() {
    static Pages p;
    return p;
}

void BM_copypage(benchmark::State& state) {
    Pages& p = pages();
    for (auto _ : state) {
        fullpage::copypage(p.work, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pc::kVideoBytes);
}
BENCHMARK(BM_copypage)->Name("floor/copypage")->Apply(paired);

void BM_memcpy_page(benchmark::State& state) {
    Pages& p = pages();
    std::size_t bytes = pc::kVideoBytes;
    for (auto _ : state) {
        std::uint8_t* to = pc::video_memory();
        const std::uint8_t* from = p.work + 4;
        // The library's own copy, as the length is known only at run time.
        benchmark::DoNotOptimize(to);
        benchmark::DoNotOptimize(from);
        benchmark::DoNotOptimize(bytes);
        std::memcpy(to, from, bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pc::kVideoBytes);
}
BENCHMARK(BM_memcpy_page)->Name("floor/memcpy_64000")->Apply(paired);

// A full-row run, rows in turn as the polygon fills go.
void BM_horizontal_line(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    krogfx::drawcolor(9);
    std::int16_t y = 0;
    for (auto _ : state) {
        krogfx::horizontal_line(0, 319, y);
        y = static_cast<std::int16_t>(y == 199 ? 0 : y + 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 320);
}
BENCHMARK(BM_horizontal_line)->Name("floor/horizontal_line_320")->Apply(paired);

void BM_memset_row(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    std::uint8_t colour = 9;
    std::size_t bytes = 320;
    int y = 0;
    for (auto _ : state) {
        std::uint8_t* row = krogfx::abuf + y * 320;
        // The library's own fill, as the length is known only at run time.
        benchmark::DoNotOptimize(row);
        benchmark::DoNotOptimize(colour);
        benchmark::DoNotOptimize(bytes);
        std::memset(row, colour, bytes);
        y = y == 199 ? 0 : y + 1;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 320);
}
BENCHMARK(BM_memset_row)->Name("floor/memset_320")->Apply(paired);

// A 320-pixel texture span, turned and magnified (both steps non-zero), against the
// plainest affine texel loop with the same steps: two 8.8 coordinates, one texel a pixel.
const std::uint8_t* bench_texture() {
    static std::uint8_t texels[65536];
    std::uint32_t s = 12345;
    for (auto& t : texels) {
        s = s * 22695477u + 1u;
        t = static_cast<std::uint8_t>(s >> 16);
    }
    return texels;
}

void BM_tmapline(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    tline::textureimage = bench_texture();
    std::int16_t y = 0;
    for (auto _ : state) {
        tline::tmapline(0, 200, 17, 319, 31, 140, y);
        y = static_cast<std::int16_t>(y == 199 ? 0 : y + 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_tmapline)->Name("floor/tmapline_320")->Apply(paired);

void BM_affine_texels(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    const std::uint8_t* tex = bench_texture();
    // The span's steps: (31 - 200 + 1) * 256 / 320 and (140 - 17 + 1) * 256 / 320.
    std::uint32_t du = static_cast<std::uint16_t>(-168 * 256 / 320), dv = 124 * 256 / 320;
    int y = 0;
    for (auto _ : state) {
        std::uint8_t* row = krogfx::abuf + y * 320;
        benchmark::DoNotOptimize(row);
        benchmark::DoNotOptimize(du);
        std::uint32_t u = 200 * 256, v = 17 * 256;
        for (int x = 0; x < 320; ++x, u += du, v += dv) row[x] = tex[((v >> 8) & 0xFF) << 8 | ((u >> 8) & 0xFF)];
        y = y == 199 ? 0 : y + 1;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320);
}
BENCHMARK(BM_affine_texels)->Name("floor/affine_texels_320")->Apply(paired);

// The transparent sprite put against the plainest masked copy of the same bytes: a
// sprite as anim.spr's largest (54 x 24, about a third of it colour 0) drawn whole at ten
// places of a work screen, as fullpage draws its ten a frame. The floor walks the same
// rows with the sprite's mask made beforehand (FFh where the sprite is transparent),
// keeping the screen byte under the mask and adding the sprite's: the classic masked
// copy, with nothing to decide per byte.
struct SpriteScene {
    static constexpr int kW = 54, kH = 24, kPlaces = 10;
    kro::block work = nullptr;
    kro::block sprite = nullptr;
    std::vector<std::uint8_t> mask;
    int x[kPlaces], y[kPlaces];
    SpriteScene() {
        pc::reset();
        kro::reset();
        kro::vga256();
        for (int i = 0; i < pc::kVideoBytes; ++i) pc::video_memory()[i] = static_cast<std::uint8_t>(i * 13);
        work = kro::kronewblock(0, 0, 319, 199);
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c)
                pc::video_memory()[r * 320 + c] = static_cast<std::uint8_t>((r * kW + c) % 3 ? r + c + 1 : 0);
        sprite = kro::kronewblock(0, 0, kW - 1, kH - 1);
        mask.resize(kW * kH);
        for (int i = 0; i < kW * kH; ++i) mask[i] = sprite[4 + i] ? 0x00 : 0xFF;
        for (int i = 0; i < kPlaces; ++i) {
            x[i] = 7 + i * 25;
            y[i] = 3 + i * 17;
        }
        kro::krosetscreen(work);
    }
};

SpriteScene& sprite_scene() {
    static SpriteScene s;
    return s;
}

void BM_kroputblock_transparent(benchmark::State& state) {
    SpriteScene& s = sprite_scene();
    kro::krosetscreen(s.work);
    for (auto _ : state) {
        for (int i = 0; i < SpriteScene::kPlaces; ++i)
            kro::kroputblock(static_cast<std::int16_t>(s.x[i]), static_cast<std::int16_t>(s.y[i]), s.sprite, 1);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SpriteScene::kPlaces * SpriteScene::kW * SpriteScene::kH);
}
BENCHMARK(BM_kroputblock_transparent)->Name("floor/kroputblock_transparent_54x24")->Apply(paired);

void BM_masked_copy(benchmark::State& state) {
    SpriteScene& s = sprite_scene();
    int w = SpriteScene::kW, h = SpriteScene::kH;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w);
        benchmark::DoNotOptimize(h);
        for (int i = 0; i < SpriteScene::kPlaces; ++i) {
            std::uint8_t* d = s.work + 4 + s.y[i] * 320 + s.x[i];
            const std::uint8_t* src = s.sprite + 4;
            const std::uint8_t* m = s.mask.data();
            for (int r = 0; r < h; ++r, d += 320, src += w, m += w)
                for (int c = 0; c < w; ++c) d[c] = static_cast<std::uint8_t>((d[c] & m[c]) | src[c]);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * SpriteScene::kPlaces * SpriteScene::kW * SpriteScene::kH);
}
BENCHMARK(BM_masked_copy)->Name("floor/masked_copy_54x24")->Apply(paired);

}  // namespace
