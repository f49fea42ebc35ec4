// One run of a program under the host, whatever shows it: scripted keys, the clock, the
// data directory, the recorders, the backend, and the report at the end.
#pragma once

#include <memory>
#include <vector>

#include "backend.h"
#include "options.h"

namespace pc {

// Runs program on a fresh machine with backend showing it and recorders recording it,
// then restores text mode, closes the recorders and reports on stderr (and the --bench
// line on stdout). Returns the exit status (see run()).
int run_session(const Options& options, const char* name, void (*program)(), Backend& backend,
                std::vector<std::unique_ptr<Recorder>> recorders);

// Asks the running program to end through its normal exit, as a closed window does (a
// key, Escape, is then always waiting); the run exits with status. Safe to call from a
// signal handler and from any thread; the first request holds.
void request_stop(int status);
// The status of the stop request, or 0 when none came.
int stop_requested();
// Forgets a stop request (for the next run in the same process).
void clear_stop();

// The key a stopped run, or a closed window, keeps waiting.
inline constexpr std::uint8_t kStopKey = 27;

}  // namespace pc
