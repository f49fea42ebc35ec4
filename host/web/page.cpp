// The page as JavaScript sees it: Module.page, the object the page builds through
// web/page-contract.js. Every hook called here is one of that file's, and each of its
// hooks is called here (web/tests/contract.test.mjs checks both).
#include "page.h"

#include <emscripten.h>

// Outside any namespace: EM_JS defines C functions, imported by these names.
EM_JS(int, js_page_present, (), { return Module['page'] ? 1 : 0; });

EM_JS(void, js_page_draw, (const std::uint8_t* rgba, const std::uint8_t* pixels, const std::uint8_t* dac, double frame),
      {
          Module['page'].draw(HEAPU8.subarray(rgba, rgba + 256000), HEAPU8.subarray(pixels, pixels + 64000),
                              HEAPU8.subarray(dac, dac + 768), frame);
      });

EM_JS(int, js_page_takeKey, (), { return Module['page'].takeKey(); });

EM_JS(double, js_page_fps, (), { return Module['page'].fps(); });

EM_JS(int, js_page_paused, (), { return Module['page'].paused() ? 1 : 0; });

EM_JS(int, js_page_takeStep, (), { return Module['page'].takeStep() ? 1 : 0; });

// Listed in ASYNCIFY_IMPORTS: the one call that unwinds the program's stack. A timer
// wakes it when the time is ahead; otherwise the page's soon() (setTimeout(0) would be
// clamped to 4 ms once timers nest). Module.wake() wakes it at once, before its time (a
// step or Resume while it holds a frame); it is a no-op outside a yield. A run the page
// has cancelled (replaced by a seek) is never woken again. Module.yieldedAt is the frame a
// snapshot taken meanwhile holds; Module.yieldedInGetch says the run waits for a key there.
EM_JS(void, js_page_yield, (double wake_at, double frame, int in_getch), {
    Module['yieldedAt'] = frame;
    Module['yieldedInGetch'] = in_getch !== 0;
    Asyncify.handleSleep(function(wakeUp) {
        var page = Module['page'];
        var timer = null, woken = false;
        var wake = function() {
            if (woken) return;
            woken = true;
            if (timer !== null) clearTimeout(timer);
            Module['wake'] = function() {};
            if (!page.cancelled()) wakeUp();
        };
        var wait = wake_at - performance.now();
        if (wait > 0) timer = setTimeout(wake, wait);
        else page.soon(wake);
        Module['wake'] = function() { page.soon(wake); };
    });
});

EM_JS(double, js_page_now, (), { return performance.now(); });

EM_JS(void, js_page_work, (double frames, double ms), { Module['page'].work(frames, ms); });

EM_JS(void, js_page_progress, (double frame), { Module['page'].progress(frame); });

EM_JS(void, js_page_reached, (double frame), { Module['page'].reached(frame); });

EM_JS(void, js_page_counts,
      (double frame, double written, double read, double port_writes, double port_reads, double bios_calls,
       double library_calls),
      { Module['page'].counts(frame, written, read, port_writes, port_reads, bios_calls, library_calls); });

EM_JS(void, js_page_finished, (int status, const std::uint8_t* dump, int size),
      { Module['page'].finished(status, HEAPU8.slice(dump, dump + size)); });

namespace host::web {

namespace {

class BrowserPage final : public Page {
public:
    void draw(const std::uint8_t* rgba, const std::uint8_t* pixels, const std::uint8_t* dac,
              std::uint64_t frame) override {
        js_page_draw(rgba, pixels, dac, static_cast<double>(frame));
    }
    int take_key() override { return js_page_takeKey(); }
    double fps() override { return js_page_fps(); }
    bool paused() override { return js_page_paused() != 0; }
    bool take_step() override { return js_page_takeStep() != 0; }
    void yield(double wake_at, std::uint64_t frame, bool in_getch) override {
        js_page_yield(wake_at, static_cast<double>(frame), in_getch ? 1 : 0);
    }
    double now() override { return js_page_now(); }
    void work(double frames, double ms) override { js_page_work(frames, ms); }
    void progress(std::uint64_t frame) override { js_page_progress(static_cast<double>(frame)); }
    void reached(std::uint64_t frame) override { js_page_reached(static_cast<double>(frame)); }
    void counts(std::uint64_t frame, const pc::Counts& c) override {
        auto d = [](std::uint64_t v) { return static_cast<double>(v); };
        js_page_counts(d(frame), d(c.video_written), d(c.video_read), d(c.port_writes), d(c.port_reads),
                       d(c.bios_calls), d(c.library_calls));
    }
    void finished(int status, const std::uint8_t* dump, int size) override { js_page_finished(status, dump, size); }
};

}  // namespace

bool page_present() { return js_page_present() != 0; }

Page& page_hooks() {
    static BrowserPage page;
    return page;
}

}  // namespace host::web
