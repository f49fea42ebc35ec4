// The narrow link between the machine (machine.cpp) and the host (host.cpp). Not for programs.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pc {

// Thrown by fail(): unwinds the program to the host, which restores text mode and reports.
struct ProgramExit : std::runtime_error {
    ProgramExit(int status_, const std::string& message) : std::runtime_error(message), status(status_) {}
    int status;
};

namespace detail {

// At every kbhit call, after the frame counter advanced to n.
void on_kbhit(std::uint64_t n);
// The BIOS set a mode (after the machine changed it).
void mode_changed(int before, int after);
// getch found the FIFO empty.
void wait_for_key();
// getch took a key from the FIFO.
void key_read();
// What time() reports.
long clock_value();
// No host any more (tests).
void detach();

}  // namespace detail
}  // namespace pc
