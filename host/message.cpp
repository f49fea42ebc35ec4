/*
 * Writes whole strings to the terminal streams and flushes them at once.
 */
#include "message.h"

#include <cstdio>

#include "pc.h"

namespace pc {

void print_message(const char* program, const std::string& text) {
    std::string line = printable(std::string(program) + ": " + text);
    // Added after printable, which would escape the newline too.
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void print_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace pc
