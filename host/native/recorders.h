// The native recorders: --dump and --screenshot at the end, --record (GIF) and
// --record-raw as the run goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "options.h"

namespace host {

// Adds the recorders that the options ask for. Returns false with a one-line message
// when one cannot start (a file that cannot be created).
bool add_recorders(const Options& options, std::vector<std::unique_ptr<Recorder>>& out, std::string& error);

}  // namespace host
