// The two kinds of thing a run hands its frames to: one backend (how the machine is
// shown: window, headless, browser) and any number of recorders.
#pragma once

#include <string>

#include "frame.h"
#include "input.h"

namespace host {

// Gets the same frames whichever backend runs: at every kbhit, and once at the end
// (the switch back to text mode, or the program returning without one).
class Recorder {
public:
    virtual ~Recorder() = default;
    // False for a recorder that only needs the end (a dump): it is then left off the kbhit path.
    virtual bool wants_frames() const { return true; }
    virtual void frame(const Frame&) {}
    virtual void finish(const Frame&) {}
    // After the run: empty, or a one-line message on what could not be written.
    virtual std::string error() const { return {}; }
};

// One way of showing the machine. frame() runs on the program's thread at every kbhit
// and must stay cheap. Keys are not the backend's business but its input's (input()).
class Backend {
public:
    virtual ~Backend() = default;
    // Runs body (the program) to its end; a window runs it on a second thread while
    // the calling thread owns the window. Exceptions from body reach the caller.
    virtual void execute(void (*body)()) = 0;
    // False when frame() does nothing, so that the host leaves it off the kbhit path.
    virtual bool wants_frames() const { return true; }
    virtual void frame(const Frame&) = 0;
    // The keys of the backend's own keyboard (a window's, a page's), or null for none.
    virtual Input* input() { return nullptr; }
    // Mode 13h entered, or left for text mode.
    virtual void mode_changed(int mode) = 0;
    // In a counted run, at frame n's kbhit before frame(): what the program did in it.
    virtual void counts(std::uint64_t, const pc::Counts&) {}
    // After execute(): empty, or a one-line message on how the display was lost.
    virtual std::string lost() const { return {}; }
    // After execute(): what the --bench line adds about the display (", shown N frames/s").
    virtual std::string bench_note() const { return {}; }
};

// A backend that shows nothing: the program runs on the calling thread.
class HeadlessBackend : public Backend {
public:
    void execute(void (*body)()) override { body(); }
    bool wants_frames() const override { return false; }
    void frame(const Frame&) override {}
    void mode_changed(int) override {}
};

}  // namespace host
