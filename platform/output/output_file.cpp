#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace outfile {

namespace {

// How many links are followed to the file a name stands for (as the system's own limit).
constexpr int kMaxLinks = 40;

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that path stands for: the end of its links, the last of them when it dangles.
std::string follow_links(const std::string& path) {
    std::string at = path;
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(4096, '\0');
        ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return at;
        target.resize(static_cast<std::size_t>(n));
        at = target[0] == '/' ? target : directory_of(at) + "/" + target;
    }
    return at;
}

// A file reaches the disk before it takes its name (a crash then leaves the old one), where
// there is a disk: the browser's build has only the file system of its page or of node,
// whose library lacks these calls.
int sync_file(int fd) {
#ifdef __EMSCRIPTEN__
    (void)fd;
    return 0;
#else
    return ::fsync(fd);
#endif
}

// A name the system makes up (a device, a process's own descriptors): written as it is.
bool system_name(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

std::atomic<unsigned> temp_counter{0};
std::atomic<bool> in_place{false};

}  // namespace

void write_in_place() { in_place.store(true, std::memory_order_relaxed); }

OutputFile::~OutputFile() { discard(); }

OutputFile::OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temp_ = std::move(other.temp_);
        fd_ = std::exchange(other.fd_, -1);
        stream_ = std::exchange(other.stream_, nullptr);
        released_ = std::exchange(other.released_, false);
        other.temp_.clear();
    }
    return *this;
}

bool OutputFile::open(const std::string& path, std::string& error) {
    discard();
    path_ = path;
    target_ = path;
    auto fail = [&](int code) {
        error = "cannot create " + path + ": " + std::strerror(code);
        fd_ = -1;
        temp_.clear();
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    if (!system_name(path)) target_ = follow_links(path);
    struct stat st {};
    bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return fail(errno);
    if (exists && S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (in_place.load(std::memory_order_relaxed) || system_name(path) || (exists && !S_ISREG(st.st_mode))) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0 || fail(errno);
    }
    // A file the old one could not have been written as is not replaced either.
    if (exists && ::access(target_.c_str(), W_OK) != 0) return fail(errno);
    const std::string dir = directory_of(target_);
    // The temporary's name is hidden, and short enough whatever the name is.
    const std::string stem = dir + "/." + name_of(target_).substr(0, 200) + "." + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = stem + std::to_string(temp_counter.fetch_add(1, std::memory_order_relaxed)) + ".part";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        if (errno != EEXIST) return fail(errno);
    }
    if (fd_ < 0) return fail(EEXIST);
#ifndef __EMSCRIPTEN__
    // The new file keeps the old one's permissions (the browser's files have none).
    if (exists) (void)::fchmod(fd_, st.st_mode & 07777);
#endif
    return true;
}

std::FILE* OutputFile::stream() {
    if (!stream_ && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "wb");
        if (!stream_) return nullptr;
    }
    return stream_;
}

int OutputFile::release() {
    if (stream_ || fd_ < 0) return -1;
    released_ = true;
    return std::exchange(fd_, -1);
}

bool OutputFile::close_all(int& saved_errno) {
    bool ok = true;
    auto check = [&](bool good) {
        if (!good && ok) {
            ok = false;
            saved_errno = errno;
        }
    };
    if (stream_) {
        check(std::fflush(stream_) == 0);
        if (!temp_.empty()) check(sync_file(::fileno(stream_)) == 0);
        check(std::fclose(stream_) == 0);
    } else if (fd_ >= 0) {
        if (!temp_.empty()) check(sync_file(fd_) == 0);
        check(::close(fd_) == 0);
    }
    stream_ = nullptr;
    fd_ = -1;
    released_ = false;
    return ok;
}

bool OutputFile::commit(std::string& error) {
    if (!is_open()) {
        error = "cannot write " + path_ + ": not open";
        return false;
    }
    int saved = 0;
    bool ok = close_all(saved);
    if (ok && !temp_.empty() && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = "cannot write " + path_ + ": " + std::strerror(saved);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }
    temp_.clear();
    return ok;
}

void OutputFile::discard() {
    int ignored = 0;
    close_all(ignored);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

}  // namespace outfile
