// The native recorders: --dump and --screenshot at the end, --record (GIF) and
// --record-raw as the run goes. Each writes to a temporary file beside its own that takes
// its name when the recording is finished.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "options.h"

namespace host {

// Adds the recorders that the options ask for, each with its file checked and opened.
// Returns false with a one-line message in errors for each that cannot start (a file that
// cannot be created); the others are then dropped with the run, their old files untouched.
bool add_recorders(const Options& options, std::vector<std::unique_ptr<Recorder>>& out,
                   std::vector<std::string>& errors);

}  // namespace host
