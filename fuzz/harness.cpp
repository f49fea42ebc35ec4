/*
 * Backs the fuzz harnesses with a reusable memory file and a switchable filler for fresh heap
 * memory. Each input replaces the file's bytes through the descriptor, while readers and writers
 * reach the same bytes through the path. The filler is a process-wide hook that stays installed
 * and acts while the shared scribble byte is non-zero, which a Scribble's lifetime controls.
 * Failures here end in abort.
 */
#include "harness.h"

#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

MemFile::MemFile(const char* tag) : fd_(memfd_create(tag, 0)) {
    if (fd_ < 0) {
        std::perror("fuzz: memfd_create");
        std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() { close(fd_); }

void MemFile::fill(const std::uint8_t* data, std::size_t size) {
    // Emptying the file first keeps the tail of a longer previous input from surviving behind a
    // shorter one.
    if (ftruncate(fd_, 0) != 0) broken("ftruncate of the memory file", __FILE__, __LINE__);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) broken("write of the memory file", __FILE__, __LINE__);
        done += static_cast<std::size_t>(n);
    }
}

std::vector<std::uint8_t> MemFile::contents() const {
    std::vector<std::uint8_t> out;
    std::uint8_t buf[65536];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fd_, buf, sizeof buf, at)) > 0) {
        out.insert(out.end(), buf, buf + n);
        at += n;
    }
    return out;
}

void broken(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz: invariant broken: %s (%s:%d)\n", what, file, line);
    std::abort();
}

namespace {

std::atomic<int> scribble_byte{0};
std::uint8_t next_byte = 0x5A;

void on_malloc(const volatile void* p, std::size_t size) {
    const int b = scribble_byte.load(std::memory_order_relaxed);
    if (b != 0 && p && size > 0 && size <= 65535) std::memset(const_cast<void*>(p), b, size);
}

void on_free(const volatile void*) {}

[[maybe_unused]] const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;

}  // namespace

Scribble::Scribble() {
    scribble_byte.store(next_byte, std::memory_order_relaxed);
    // Inverting turns 0x5A into 0xA5 and back, so two successive Scribbles differ in every bit and
    // neither pattern is 0, the value that means off.
    next_byte = static_cast<std::uint8_t>(~next_byte);
}

Scribble::~Scribble() { scribble_byte.store(0, std::memory_order_relaxed); }

}  // namespace fuzz
