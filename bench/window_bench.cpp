// A window run's kbhit when the window has no news for the program (no frame wanted, no
// keys, no pause, not closed): the whole pc::kbhit() of a session whose keys come from the
// input chain and whose backend is the window's hand-over (as the window module makes it,
// without SDL), and the hand-over's part of it alone.
#include <benchmark/benchmark.h>

#include "input_chain.h"
#include "options.h"
#include "pc.h"
#include "session.h"
#include "window_link.h"

namespace {

// The window backend's program side: its frame() and its keyboard.
class LinkBackend : public host::Backend {
public:
    void execute(void (*body)()) override { body(); }
    void frame(const host::Frame& f) override { link.frame(f); }
    host::Input* input() override { return &link.keys(); }
    void mode_changed(int) override {}
    host::WindowLink link;
};

benchmark::State* running = nullptr;

void kbhit_loop() {
    pc::kbhit();  // the first frame, wanted from the start, is handed over here
    for (auto _ : *running) benchmark::DoNotOptimize(pc::kbhit());
}

void BM_WindowKbhitNoNews(benchmark::State& state) {
    LinkBackend backend;
    host::InputChain inputs(nullptr, backend.input());
    host::RunParts parts;
    parts.backend = &backend;
    parts.input = &inputs;
    host::Options options;
    running = &state;
    host::run_session(options, "bench", kbhit_loop, std::move(parts));
    running = nullptr;
}
BENCHMARK(BM_WindowKbhitNoNews)->Name("window/kbhit_no_news");

// The hand-over alone: the frame and the keys at one kbhit.
void BM_WindowLinkNoNews(benchmark::State& state) {
    pc::reset();
    host::WindowLink link;
    host::Frame f = host::current_frame();
    link.frame(f);
    host::KeyQueue queue;
    // Through the interface, as the session calls it.
    host::Input* keys = &link.keys();
    benchmark::DoNotOptimize(keys);
    for (auto _ : state) {
        queue.restart(0);
        keys->at_kbhit(f.number, queue);
        link.frame(f);
        ++f.number;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WindowLinkNoNews)->Name("window/link_no_news");

}  // namespace
