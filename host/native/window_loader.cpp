// Loading the window module: the program's side of window.h.
#include <dlfcn.h>

#include "window.h"

// Where the kit that a program was built on has its window module: defined by
// mode13_add_program for a program built outside the tree, absent otherwise.
extern "C" [[gnu::weak]] const char* mode13_window_dir();

namespace host {

std::unique_ptr<Backend> make_window_backend(const Options& options, const char* name, PaceControl& pace,
                                             const std::string& program_dir, std::string& error) {
    // Beside the program, as built and as installed; else where the kit it was built on
    // has it (mode13_add_program's, or by its bare name: on the run path that the kit's
    // pkg-config flags give a program, then LD_LIBRARY_PATH), or where the kit installs it.
    // It stays loaded for the rest of the process: the backend's code is in it.
    std::string why;
    auto open_module = [&why](const std::string& path) {
        void* m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m) {
            const char* e = dlerror();
            std::string text = e ? e : path;
            // A module that is there but does not load says more than one that is not there.
            if (why.empty() || text.find("No such file") == std::string::npos) why = text;
        }
        return m;
    };
    const std::string dir = program_dir.empty() ? std::string(".") : program_dir;
    void* module = open_module(dir + "/" MODE13_WINDOW_FROM_BIN "/mode13-window.so");
    if (!module && mode13_window_dir) module = open_module(std::string(mode13_window_dir()) + "/mode13-window.so");
    if (!module) module = open_module("mode13-window.so");
    if (!module) module = open_module(MODE13_WINDOW_INSTALLED "/mode13-window.so");
    if (!module) {
        error = "cannot load the window (" + why + "); run with --headless";
        return nullptr;
    }
    auto open = reinterpret_cast<OpenWindow>(dlsym(module, kOpenWindowSymbol));
    if (!open) {
        error = std::string("cannot load the window (no ") + kOpenWindowSymbol + " in it); run with --headless";
        return nullptr;
    }
    return std::unique_ptr<Backend>(open(options, name, pace, error));
}

}  // namespace host
