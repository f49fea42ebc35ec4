// Shared by the fuzz harnesses: an in-memory file that the readers can open by name,
// invariant checks that abort with a message (so libFuzzer keeps the input), and a
// malloc hook that fills fresh memory with a changing pattern while a reader runs, so
// that two loads of the same bytes differ wherever a reader leaves memory unset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// A memfd with a /proc/self/fd path: the readers open it with fopen like any file, and
// nothing touches the disk. One per harness, rewritten for every input.
class MemFile {
public:
    explicit MemFile(const char* tag);
    ~MemFile();
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;
    // Replaces the content with size bytes of data (data may be null when size is 0).
    void fill(const std::uint8_t* data, std::size_t size);
    // The current content (what a writer left there).
    std::vector<std::uint8_t> contents() const;
    const char* path() const { return path_.c_str(); }

private:
    int fd_;
    std::string path_;
};

// Prints "fuzz: invariant broken: <what> (<file>:<line>)" and aborts.
[[noreturn]] void broken(const char* what, const char* file, int line);

// While a Scribble is alive, every malloc of 1..65535 bytes is filled with one byte that
// changes with each Scribble (0x5A, 0xA5, ...). Larger allocations are left alone: they
// may be fresh zero pages that calloc relies on. Only has an effect under AddressSanitizer.
class Scribble {
public:
    Scribble();
    ~Scribble();
    Scribble(const Scribble&) = delete;
    Scribble& operator=(const Scribble&) = delete;
};

}  // namespace fuzz

#define FUZZ_CHECK(cond)                                        \
    do {                                                        \
        if (!(cond)) ::fuzz::broken(#cond, __FILE__, __LINE__); \
    } while (0)
