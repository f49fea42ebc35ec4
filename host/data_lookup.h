// Where a program's data files are looked for: the current directory first (as on the
// PC), then the data that belongs to the executable, in a build tree or an installed one.
#pragma once

#include <string>
#include <vector>

namespace host {

// The places to look, in order, as absolute, normalized paths without repeats. With
// --data DIR (data_option not empty) only DIR. Otherwise current_dir, then
// program_dir/../data (a build tree: build/data beside build/bin), then
// program_dir/../share/mode13/data (an installed prefix, wherever it was moved); an empty
// program_dir (a host without an executable on disk, the browser's) adds nothing.
std::vector<std::string> data_places(const std::string& data_option, const std::string& current_dir,
                                     const std::string& program_dir);

struct DataFile {
    std::string path;       // what to open
    std::string looked_in;  // for messages: the place it is in, or every place looked
};

// The file name in the first of places that holds it (whatever it is: an unreadable file
// or a directory there is reported by whoever opens it, not passed over). When none does:
// the name in the first place, which fails to open with the system's reason, and every
// place looked (join_places).
DataFile find_data_file(const std::vector<std::string>& places, const std::string& name);

// The places as a message lists them: separated by ", ".
std::string join_places(const std::vector<std::string>& places);

}  // namespace host
