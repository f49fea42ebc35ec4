// The window backend (SDL2).
#include "host.h"

namespace pc {

std::unique_ptr<Backend> make_window_backend(const Options&, const char*, std::string& error) {
    error = "this build has no window; run with --headless --frames N";
    return nullptr;
}

}  // namespace pc
