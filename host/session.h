// One run of a program under the host, whatever shows it: scripted keys, the clock, the
// data directory, the recorders, the backend, and the report at the end.
#pragma once

#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "backend.h"
#include "could_run.h"
#include "input_chain.h"
#include "options.h"
#include "pace.h"
#include "replay.h"

// Marks a function that runs once per run and is too large to inline anywhere: in the
// browser's modules, where every byte is downloaded, it is built for size (the rest of its
// file keeps the speed options); elsewhere it changes nothing.
#ifdef __EMSCRIPTEN__
#define MODE13_RUNS_ONCE __attribute__((minsize))
#else
#define MODE13_RUNS_ONCE
#endif

namespace host {

// Reads the replay that options name (--replay), its gaps within --max-gap, and checks
// that it is one of `name` and that --at can open it. False with a one-line message otherwise.
bool load_replay(const Options& options, const char* name, Replay& replay, std::string& error);

// The frame a replay opens at: --at's, else its at line's, else 0 (none: it plays from the
// start to its end).
std::uint64_t opening_frame(const Options& options, const Replay& replay);

// The keys the options script: the replay's (when replay is not null; it must outlive the
// input) opened at frame at (0: from its start to its end), --keys' or --frames', or null
// when they script none.
std::unique_ptr<Input> scripted_input(const Options& options, const Replay* replay, std::uint64_t at = 0);

// What one run is made of besides the program: how it is shown, what records it, the
// pace (shared with the backend, which may change it), where its keys come from.
struct RunParts {
    Backend* backend = nullptr;
    std::vector<std::unique_ptr<Recorder>> recorders;
    PaceControl* pace = nullptr;        // null: unlimited
    InputChain* input = nullptr;        // where its keys come from
    std::optional<std::int64_t> clock;  // a replay's clock (unset: --clock, or the real time)
    std::string program_dir;            // the executable's directory, where data is looked for (empty: none)
    CouldRun* could_run = nullptr;      // the could-run trials of a paced run (null: none)
    // A replay opened at a frame (its at line, or --at): the frames before unseen_until are
    // neither shown nor paced; at end_at the run ends, its recordings finished with that
    // frame and the key log closed with its at line (0: neither).
    std::uint64_t unseen_until = 0;
    std::uint64_t end_at = 0;
};

// Runs program on a fresh machine with parts.backend showing it and the recorders
// recording it, then restores text mode, closes the recorders and reports on stderr (and
// the --bench line on stdout). Data files are looked for as data_places() says. Returns
// the exit status (see run()).
int run_session(const Options& options, const char* name, void (*program)(), RunParts parts);

// "<name>: out of memory" on stderr, written without allocating.
void print_out_of_memory(const char* name);

// Runs a whole run (f returns its exit status): running out of memory anywhere in it,
// before, during or after the program, is one line, "<name>: out of memory", and status 1.
template <typename F>
int with_memory_guard(const char* name, F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        print_out_of_memory(name);
        return 1;
    }
}

// Asks the running program to end through its normal exit, as a closed window does (a
// key, Escape, is then always waiting); the run exits with status. Safe to call from a
// signal handler and from any thread; the first request holds.
void request_stop(int status);
// The status of the stop request, or 0 when none came.
int stop_requested();
// Forgets a stop request (for the next run in the same process).
void clear_stop();

}  // namespace host
