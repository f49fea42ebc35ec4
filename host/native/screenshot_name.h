// Where the window's screenshots go: a new numbered name in the current directory each
// time, never over a file that is there.
#pragma once

#include <string>

namespace host {

// Creates the first of "<program>-0001.png" ... "<program>-9999.png" that does not exist
// yet (exclusively, so that nothing is overwritten, even by another run at the same time)
// and gives its name in path; false with a one-line message when none could be made.
bool new_screenshot_file(const std::string& program, std::string& path, std::string& error);

}  // namespace host
