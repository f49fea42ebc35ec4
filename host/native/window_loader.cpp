// Loading the window module: the program's side of window.h.
#include <dlfcn.h>

#include "window.h"

namespace pc {

std::unique_ptr<Backend> make_window_backend(const Options& options, const char* name, PaceControl& pace,
                                             const std::string& program_dir, std::string& error) {
    // Relative to the program, as built and as installed; the module stays loaded for the
    // rest of the process (the backend's code is in it).
    std::string path =
        (program_dir.empty() ? std::string(".") : program_dir) + "/" MODE13_WINDOW_FROM_BIN "/mode13-window.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        error = "cannot load the window (" + std::string(why ? why : path) + "); run with --headless";
        return nullptr;
    }
    auto open = reinterpret_cast<OpenWindow>(dlsym(module, kOpenWindowSymbol));
    if (!open) {
        error = "cannot load the window (" + path + " has no " + kOpenWindowSymbol + "); run with --headless";
        return nullptr;
    }
    return std::unique_ptr<Backend>(open(options, name, pace, error));
}

}  // namespace pc
