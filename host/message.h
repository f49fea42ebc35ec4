// The host's own lines on the terminal: one function prints them all.
#pragma once

#include <string>

namespace pc {

// Writes "<program>: <text>" and a newline on stderr at once, every control byte shown
// escaped (pc::printable), so that a name from a file or an argument cannot act on the terminal.
void print_message(const char* program, const std::string& text);

// Writes text on stdout as it is (--help, the --bench line) and flushes it.
void print_out(const std::string& text);

}  // namespace pc
