// The window backend (SDL2): a real window on the main thread, the program on its own.
// It lives in a module of its own (mode13-window.so), loaded only when a window opens,
// so that a headless run never loads SDL2 or X11.
#pragma once

#include <memory>
#include <string>

#include "backend.h"
#include "options.h"
#include "pace.h"

namespace host {

// Loads the window module from the program's directory (program_dir, as the session's
// data lookup has it) and opens the window for these options; null with a one-line
// message when the module cannot be loaded or there is no display that can be reached.
// pace: the run's pace, which the window's speed keys change and its title shows. The
// backend's input() is the window's keyboard: its keys (none in a replay), and once the
// window is closed the stop key alone.
std::unique_ptr<Backend> make_window_backend(const Options& options, const char* name, PaceControl& pace,
                                             const std::string& program_dir, std::string& error);

// The exit status of a run ended by the window's Ctrl+Q (scripts/demo stops there).
inline constexpr int kQuitStatus = 3;

// The module's one entry point, by this name: the same as make_window_backend once the
// module is loaded (a new backend, or null with the message in error).
using OpenWindow = Backend* (*)(const Options& options, const char* name, PaceControl& pace, std::string& error);
inline constexpr const char* kOpenWindowSymbol = "mode13_open_window";

}  // namespace host
