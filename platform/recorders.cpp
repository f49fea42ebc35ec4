// Recorders of whole runs (animated GIF, raw frame stream).
#include "host.h"

namespace pc {

bool add_recorders(const Options& options, std::vector<std::unique_ptr<Recorder>>&, std::string& error) {
    if (!options.record_gif.empty() || !options.record_raw.empty()) {
        error = "recording is not available in this build";
        return false;
    }
    return true;
}

}  // namespace pc
