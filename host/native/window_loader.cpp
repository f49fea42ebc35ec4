// Loading the window module: the program's side of window.h.
#include <dlfcn.h>

#include "window.h"

// Where the kit that a program was built on has its window module: defined by
// mode13_add_program for a program built outside the tree, absent otherwise.
extern "C" [[gnu::weak]] const char* mode13_window_dir();

namespace host {

std::unique_ptr<Backend> make_window_backend(const Options& options, const char* name, PaceControl& pace, Input* script,
                                             const std::string& program_dir, std::string& error) {
    // Beside the program, as built and as installed; else where the kit it was built on
    // has it (a program built elsewhere on the kit), or where the kit installs it. It
    // stays loaded for the rest of the process: the backend's code is in it.
    const std::string beside =
        (program_dir.empty() ? std::string(".") : program_dir) + "/" MODE13_WINDOW_FROM_BIN "/mode13-window.so";
    void* module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    std::string why;
    if (!module) {
        const char* e = dlerror();
        why = e ? e : beside;
        if (mode13_window_dir)
            module = dlopen((std::string(mode13_window_dir()) + "/mode13-window.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!module) module = dlopen(MODE13_WINDOW_INSTALLED "/mode13-window.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        error = "cannot load the window (" + why + "); run with --headless";
        return nullptr;
    }
    auto open = reinterpret_cast<OpenWindow>(dlsym(module, kOpenWindowSymbol));
    if (!open) {
        error = std::string("cannot load the window (no ") + kOpenWindowSymbol + " in it); run with --headless";
        return nullptr;
    }
    return std::unique_ptr<Backend>(open(options, name, pace, script, error));
}

}  // namespace host
