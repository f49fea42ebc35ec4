// One frame of each sprite program on the data make-data writes (build/data), without
// the host around it: what the two ways of refreshing the screen cost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "dirtyrect.h"
#include "fullpage.h"
#include "kro.h"
#include "pc.h"

namespace {

// The programs open their files by bare name when no host runs, so the benchmark works
// in build/data, found next to build/bench.
class InData {
public:
    InData() : saved_(std::filesystem::current_path()) {
        const auto exe = std::filesystem::read_symlink("/proc/self/exe");
        std::filesystem::current_path(exe.parent_path().parent_path() / "data");
    }
    ~InData() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// A fresh machine and toolkit, and the program's graphics loaded as its main does.
template <void (*reset)(), void (*load_graphics)()>
void start_program() {
    pc::reset();
    kro::reset();
    reset();
    InData in;
    kro::vga256();
    load_graphics();
}

void BM_fullpage_frame(benchmark::State& state) {
    start_program<fullpage::reset, fullpage::load_graphics>();
    fullpage::initialize_sprites();
    for (auto _ : state) {
        fullpage::copypage(fullpage::backgroundscreen, fullpage::workscreen);
        fullpage::draw_and_move_sprites();
        fullpage::copypage(fullpage::workscreen, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fullpage::reset();
}
BENCHMARK(BM_fullpage_frame);

void BM_dirtyrect_frame(benchmark::State& state) {
    start_program<dirtyrect::reset, dirtyrect::load_graphics>();
    dirtyrect::initialize_sprites();
    for (auto _ : state) {
        dirtyrect::erase_sprites();
        dirtyrect::draw_and_move_sprites();
        dirtyrect::copy_sprites();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    dirtyrect::reset();
}
BENCHMARK(BM_dirtyrect_frame);

// The part of a fullpage frame that dirtyrect saves: one whole page.
void BM_fullpage_copypage(benchmark::State& state) {
    start_program<fullpage::reset, fullpage::load_graphics>();
    for (auto _ : state) {
        fullpage::copypage(fullpage::workscreen, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * pc::kVideoBytes);
    fullpage::reset();
}
BENCHMARK(BM_fullpage_copypage);

}  // namespace
