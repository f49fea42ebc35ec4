// The page hooks, as JavaScript that runs in the page (web/play.js installs Module.page).
#include "page.h"

#include <emscripten.h>

// Outside any namespace: EM_JS defines C functions, imported by these names.
EM_JS(int, js_page_present, (), { return Module['page'] ? 1 : 0; });

EM_JS(void, js_page_draw, (const std::uint8_t* rgba, const std::uint8_t* pixels, const std::uint8_t* dac, double frame),
      {
          Module['page'].draw(HEAPU8.subarray(rgba, rgba + 256000), HEAPU8.subarray(pixels, pixels + 64000),
                              HEAPU8.subarray(dac, dac + 768), frame);
      });

EM_JS(int, js_page_take_key, (), { return Module['page'].takeKey(); });

EM_JS(double, js_page_fps, (), { return Module['page'].fps; });

EM_JS(int, js_page_paused, (), { return Module['page'].paused ? 1 : 0; });

EM_JS(int, js_page_take_step, (), {
    var page = Module['page'];
    if (page.steps > 0) {
        page.steps--;
        return 1;
    }
    return 0;
});

// Listed in ASYNCIFY_IMPORTS: the one call that unwinds the program's stack. A timer
// wakes it when the time is ahead; otherwise a message (setTimeout(0) would be clamped
// to 4 ms once timers nest). A run the page has cancelled (replaced by a seek) is
// never woken again.
EM_JS(void, js_page_yield, (double wake_at), {
    Asyncify.handleSleep(function(wakeUp) {
        var page = Module['page'];
        var wake = function() {
            if (!page.cancelled) wakeUp();
        };
        var wait = wake_at - performance.now();
        if (wait > 0) setTimeout(wake, wait);
        else page.soon(wake);
    });
});

EM_JS(double, js_page_now, (), { return performance.now(); });

EM_JS(void, js_page_work, (double frames, double ms), {
    if (Module['page'].work) Module['page'].work(frames, ms);
});

EM_JS(void, js_page_finished, (int status, const std::uint8_t* dump, int size),
      { Module['page'].finished(status, HEAPU8.slice(dump, dump + size)); });

namespace host::web {

bool page_present() { return js_page_present() != 0; }
void page_draw(const std::uint8_t* rgba, const std::uint8_t* pixels, const std::uint8_t* dac, std::uint64_t frame) {
    js_page_draw(rgba, pixels, dac, static_cast<double>(frame));
}
int page_take_key() { return js_page_take_key(); }
double page_fps() { return js_page_fps(); }
bool page_paused() { return js_page_paused() != 0; }
bool page_take_step() { return js_page_take_step() != 0; }
namespace {
std::uint64_t yields = 0;
}  // namespace

void page_yield(double wake_at) {
    js_page_yield(wake_at);
    ++yields;
}
std::uint64_t page_yields() { return yields; }
double page_now() { return js_page_now(); }
void page_work(double frames, double ms) { js_page_work(frames, ms); }
void page_finished(int status, const std::uint8_t* dump, int size) { js_page_finished(status, dump, size); }

}  // namespace host::web
