#include "node_backend.h"

#include <emscripten.h>

#include "session.h"

// Outside any namespace: EM_JS defines C functions, imported by these names.
// clang-format off
// The handlers write the first signal's number at seen (wasm memory, read by the run after
// each turn); a second signal ends the process by it.
EM_JS(void, js_node_watch_signals, (int* seen), {
    var numbers = {SIGHUP: 1, SIGINT: 2, SIGTERM: 15};
    var names = Object.keys(numbers);
    var handler = function(name) {
        if (HEAP32[seen >> 2] === 0) {
            HEAP32[seen >> 2] = numbers[name];
            return;
        }
        names.forEach(function(n) { process.removeAllListeners(n); });
        process.kill(process.pid, name);
    };
    names.forEach(function(name) { process.on(name, handler); });
});

// Listed in ASYNCIFY_IMPORTS: gives node the thread for one turn of its event loop. A
// module built without the yield (MODE13_WEB_ASYNCIFY=OFF) does not give it.
EM_JS(void, js_node_turn, (), {
    if (typeof Asyncify === 'undefined') return;
    Asyncify.handleSleep(function(wakeUp) { setImmediate(wakeUp); });
});

EM_JS(void, js_node_set_status, (int status), { process.exitCode = status; });

EM_JS(double, js_node_now, (), { return performance.now(); });
// clang-format on

namespace host::web {

namespace {
// The stop signal node's handlers have seen (0: none); written only while the run has
// given node the thread.
int node_signal = 0;
}  // namespace

void watch_node_signals() {
    node_signal = 0;
    js_node_watch_signals(&node_signal);
}

void set_node_status(int status) { js_node_set_status(status); }

void NodeBackend::frame(const Frame&) {
    if (!stride_.due()) return;
    const double now = js_node_now();
    stride_.looked(now);
    if (now - last_turn_ < kEvery || stop_requested() != 0) return;
    js_node_turn();
    last_turn_ = js_node_now();
    if (node_signal != 0) request_stop(128 + node_signal);
}

}  // namespace host::web
