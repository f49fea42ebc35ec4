// Where fail() lands: the call that runs a program, natively through a C++ exception, in
// the browser build through JavaScript.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "pc.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace pc {

#ifndef __EMSCRIPTEN__

void fail(int status, const std::string& message) { throw ProgramExit(status, message); }

bool run_until_fail(void (*body)(void*), void* context, int& status, std::string& message) {
    try {
        body(context);
        return true;
    } catch (const ProgramExit& e) {
        status = e.status;
        message = e.what();
        return false;
    }
}

#else

namespace {

// The calls of run_until_fail under way, and what the last fail() was given.
int landings = 0;
int landed_status = 0;
std::string landed_message;

// Running out of memory within the program ends it as fail() does (the handler is taken
// off first: the message itself may allocate).
void out_of_memory() {
    std::set_new_handler(nullptr);
    fail(1, "out of memory");
}

}  // namespace

// Calls the wasm function body (a void (*)(void*)) with context: 1 when it returned, 0 when
// fail() threw its marker through it, with the C stack back where it was at the call.
// Stateless, so that the page's yield may unwind and rewind the stack through it (it is on
// the ASYNCIFY path).
// The body is JavaScript, which clang-format would take for C++ ("! ==").
// clang-format off
EM_JS(int, js_call_until_fail, (void* body, void* context), {
    var sp = stackSave();
    try {
        wasmTable.get(body)(context);
        return 1;
    } catch (e) {
        if (e !== "mode13 fail") throw e;
        stackRestore(sp);
        return 0;
    }
});
// clang-format on

// Unwinds the wasm stack to the innermost js_call_until_fail.
EM_JS(void, js_fail, (), { throw "mode13 fail"; });

void fail(int status, const std::string& message) {
    if (landings == 0) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::exit(status);
    }
    landed_status = status;
    landed_message = message;
    js_fail();
    __builtin_unreachable();
}

bool run_until_fail(void (*body)(void*), void* context, int& status, std::string& message) {
    std::new_handler outer = std::set_new_handler(out_of_memory);
    ++landings;
    const bool returned = js_call_until_fail(reinterpret_cast<void*>(body), context) != 0;
    --landings;
    std::set_new_handler(outer);
    if (!returned) {
        status = landed_status;
        message = landed_message;
    }
    return returned;
}

#endif

}  // namespace pc
