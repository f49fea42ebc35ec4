// The host's own lines on the terminal: one function prints them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// text as it may be shown on a terminal: every control byte (below 20h, 7Fh, a C1 control
// in UTF-8), every bidirectional control in UTF-8 (U+061C, U+200E/F, U+202A..U+202E,
// U+2066..U+2069: each of its bytes), the line and paragraph separators (U+2028, U+2029,
// which some terminals and viewers break the line at) and every byte that is not part of valid UTF-8
// written as a backslash, x and two hex digits, the rest as it is.
std::string printable(std::string_view text);

// "1 frame", "N frames": a count of frames as a message says it.
std::string frames(std::uint64_t n);

// Writes "<program>: <text>" and a newline on stderr at once, every control byte shown
// escaped (host::printable), so that a name from a file or an argument cannot act on the terminal.
void print_message(const char* program, const std::string& text);

// Writes text on stdout as it is (--help, the --bench line) and flushes it.
void print_out(const std::string& text);

}  // namespace host
