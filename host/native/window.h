// The window backend (SDL2): a real window on the main thread, the program on its own.
#pragma once

#include <memory>
#include <string>

#include "backend.h"
#include "options.h"
#include "pace.h"

namespace pc {

// Opens the window for these options; null with a one-line message when there is no
// display that can be reached.
// pace: the run's pace, which the window's speed keys change and its title shows.
// script: the options' keys (null: none); the backend's input() gives them, then the window's
// own (none in a replay), and once the window is closed the stop key.
std::unique_ptr<Backend> make_window_backend(const Options& options, const char* name, PaceControl& pace, Input* script,
                                             std::string& error);

}  // namespace pc
