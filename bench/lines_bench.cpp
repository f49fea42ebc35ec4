// The screen core's run fill and the three shaded-line versions, per 200-row frame.
#include <benchmark/benchmark.h>

#include "krogfx.h"
#include "pc.h"
#include "shadeline1.h"
#include "shadeline2.h"
#include "shadeline3.h"

namespace {

// The version under test is a template argument, so the three registrations run the same rows and
// colours and their rates can be compared directly.
template <void (*shadeline)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t)>
void BM_ShadelineFrame(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    std::int16_t col = 0;
    for (auto _ : state) {
        // The right end is inclusive and moves in by one a row, so run lengths go from 320 down to
        // 121: 200 * 320 - (0 + 1 + ... + 199) = 64000 - 19900 = 44100 pixels a frame.
        for (std::int16_t i = 0; i < 200; ++i) shadeline(0, 0, static_cast<std::int16_t>(319 - i), col, i);
        col = static_cast<std::int16_t>((col + 1) & 255);
        benchmark::ClobberMemory();
    }
    // 200 rows of 320 - i pixels.
    state.SetItemsProcessed(state.iterations() * 44100);
    state.SetLabel("items = pixels");
}
BENCHMARK(BM_ShadelineFrame<shadeline1::shadeline>)->Name("shadeline1/frame");
BENCHMARK(BM_ShadelineFrame<shadeline2::shadeline>)->Name("shadeline2/frame");
BENCHMARK(BM_ShadelineFrame<shadeline3::shadeline>)->Name("shadeline3/frame");

void BM_HorizontalLine(benchmark::State& state) {
    pc::reset();
    krogfx::setvga256();
    auto length = static_cast<std::int16_t>(state.range(0));
    std::int16_t y = 0;
    for (auto _ : state) {
        // Both ends are drawn, hence length - 1: an argument of 8 fills columns 0 to 7.
        krogfx::horizontal_line(0, static_cast<std::int16_t>(length - 1), y);
        y = static_cast<std::int16_t>((y + 1) % 200);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_HorizontalLine)->Arg(8)->Arg(64)->Arg(320);

}  // namespace
