// Output files that are whole or not there: what a run or a tool writes goes to a temporary
// file beside its name and takes the name only when it is finished, so that a failed
// write, a full disk or a run that ends early leaves the old file as it was, and two
// writers of one name leave one whole file (the last to finish).
#pragma once

#include <cstdio>
#include <string>

namespace outfile {

/// From now on, every output is written as it is, under its own name, as it goes: for a
/// file system that nothing else shares and that is read while the run goes on (the
/// page's table of files in memory, which the page reads the run's key log from).
void write_in_place();

/// One output file, from open() to commit() or discard(). Not copyable; movable. A file
/// neither committed nor discarded is discarded by the destructor.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// Checks path and opens it for writing; false with "cannot create PATH: reason" (no
    /// such directory, a directory, a file or directory without write permission). A
    /// regular file, there already or not yet, is written under a temporary name beside
    /// it (beside the file a link leads to, so the link stays), created with the old
    /// file's permissions or else 0666 less the umask. Anything else that can be written
    /// (a device such as /dev/null or /dev/full, a pipe, or a name under /dev or /proc
    /// such as /dev/stdout) is opened and written as it is.
    bool open(const std::string& path, std::string& error);

    bool is_open() const { return fd_ >= 0 || stream_ != nullptr || released_; }
    /// The name the file will have.
    const std::string& path() const { return path_; }
    /// Where the bytes go until commit(): the temporary file, or path itself.
    const std::string& writing_path() const { return temp_.empty() ? path_ : temp_; }
    /// The descriptor written to (-1 when there is none, or a stream or a writer has it).
    int fd() const { return stream_ ? -1 : fd_; }
    /// A fully buffered stream on the file, made at the first call (null when out of
    /// memory, or after release()). commit() closes it.
    std::FILE* stream();
    /// Hands the descriptor to a writer that closes it itself (giflib); commit() then
    /// only gives the file its name. -1 when there is none.
    int release();

    /// Finishes: flushes and closes what is still open, then gives the file its name.
    /// False with "cannot write PATH: reason", the temporary file then removed and the
    /// old file untouched.
    bool commit(std::string& error);
    /// Drops what was written: closes the file and removes the temporary one.
    void discard();

private:
    bool close_all(int& saved_errno);

    std::string path_;    // as given
    std::string target_;  // the file the name stands for (a link's end)
    std::string temp_;    // the temporary file, or empty when path is written directly
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool released_ = false;
};

}  // namespace outfile
