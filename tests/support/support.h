// Helpers shared by the test binaries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Result of running a built executable.
struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, if any
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `exe` (a file name in build/bin, or a path) with args, no stdin, and a time
// limit in seconds after which it is killed (signal set to SIGKILL).
RunResult run(const std::string& exe, const std::vector<std::string>& args, int seconds = 60);

// The full path of an executable found on PATH, or empty when there is none.
std::string on_path(const std::string& name);

// build/bin/NAME.
std::string bin(const std::string& name);
// build/data (the data files the build makes).
std::string data_dir();
// The source tree's root.
std::string source_dir();

// A fresh empty directory under the system's temp directory, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The whole content of a file (empty when it cannot be read).
std::vector<std::uint8_t> read_file(const std::string& path);
// Writes bytes to a file; false on failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Where an output of a run is while it is written: the file once it has its name, else the
// temporary file beside it (".NAME.*.part") that takes the name at the end; path itself
// when there is neither.
std::string being_written(const std::string& path);
// The bytes written so far to that output (0 when there is none yet).
std::uintmax_t bytes_written(const std::string& path);
// 64-bit FNV-1a of bytes, as 16 lower-case hex digits.
std::string fnv1a(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
