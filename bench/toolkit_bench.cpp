// The sprite toolkit's per-frame operations: block drawing and screen copies.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "kro.h"
#include "pc.h"

namespace {

// A w x h block record with about a third of its pixels transparent.
std::vector<std::uint8_t> sprite_record(int w, int h) {
    std::vector<std::uint8_t> r(4 + static_cast<std::size_t>(w) * h);
    r[0] = static_cast<std::uint8_t>(w & 0xFF);
    r[1] = static_cast<std::uint8_t>(w >> 8);
    r[2] = static_cast<std::uint8_t>(h & 0xFF);
    r[3] = static_cast<std::uint8_t>(h >> 8);
    for (std::size_t i = 4; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i % 3 ? i * 7 : 0);
    return r;
}

struct Screens {
    std::vector<std::uint8_t> work = sprite_record(320, 200);
    Screens() {
        pc::reset();
        kro::reset();
        kro::krosetscreen(work.data());
    }
};

// Argument: mode (0 opaque, 1 transparent); a 54 x 24 sprite, the largest of anim.spr,
// drawn on screen and across the left edge.
void BM_kroputblock_sprite(benchmark::State& state) {
    Screens s;
    auto sprite = sprite_record(54, 24);
    const auto mode = static_cast<std::int16_t>(state.range(0));
    for (auto _ : state) {
        kro::kroputblock(100, 80, sprite.data(), mode);
        kro::kroputblock(-20, 10, sprite.data(), mode);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_kroputblock_sprite)->Arg(0)->Arg(1);

// The background drawn whole, as at start-up.
void BM_kroputblock_fullscreen(benchmark::State& state) {
    Screens s;
    auto background = sprite_record(320, 200);
    for (auto _ : state) {
        kro::kroputblock(0, 0, background.data(), 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_kroputblock_fullscreen);

// Work screen to video memory: the whole page, and one dirty rectangle.
void BM_krocopyscreen(benchmark::State& state) {
    Screens s;
    const auto w = static_cast<std::int16_t>(state.range(0)), h = static_cast<std::int16_t>(state.range(1));
    for (auto _ : state) {
        kro::krocopyscreen(40, 30, static_cast<std::int16_t>(40 + w - 1), static_cast<std::int16_t>(30 + h - 1),
                           s.work.data(), 40, 30, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * w * h);
}
BENCHMARK(BM_krocopyscreen)->Args({280, 170})->Args({60, 40});

// An overlapping copy within one screen (rows in reverse order).
void BM_krocopyscreen_overlap(benchmark::State& state) {
    Screens s;
    for (auto _ : state) {
        kro::krocopyscreen(0, 0, 318, 198, s.work.data(), 1, 1, s.work.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 319 * 199);
}
BENCHMARK(BM_krocopyscreen_overlap);

}  // namespace
