// Paths as the host names them in its messages and compares them: absolute and normal.
#pragma once

#include <string>

namespace host {

// The current working directory, or "." when the system does not say.
std::string current_directory();

// path made absolute (from the current directory) and lexically normal: no ".", "..", repeated
// or trailing slashes ("/" for the root). Links are not followed.
std::string normal_path(const std::string& path);

}  // namespace host
