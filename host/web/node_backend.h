// The headless run under node (no page). The program runs on node's one thread, where a
// signal's handler runs only when the event loop turns: the run gives node the thread
// now and then, so that SIGINT, SIGTERM and SIGHUP stop it as they stop a native run.
#pragma once

#include "backend.h"
#include "clock_stride.h"

namespace host::web {

// Installs node's handlers for the stop signals: the first asks the run to stop (the
// status 128 + the signal, seen at the next turn of the event loop), a second ends the
// process at once by its signal.
void watch_node_signals();

// The status node ends with: main's own return is lost once the run has given node the
// thread (the event loop then ends the process on its own).
void set_node_status(int status);

class NodeBackend final : public HeadlessBackend {
public:
    // The event loop turns at least this often (milliseconds) while the program runs.
    static constexpr double kEvery = 16;

    bool wants_frames() const override { return true; }
    // Reads the clock every stride frames; when kEvery has passed, turns the event loop
    // once and takes up a stop signal it delivered.
    void frame(const Frame& frame) override;

private:
    ClockStride stride_;
    double last_turn_ = 0;
};

}  // namespace host::web
