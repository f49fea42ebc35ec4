/*
 * Runs built executables as child processes and captures their output, and handles the files such
 * tests read and write. run() starts a child with both output streams on pipes, drains them until
 * both close or the deadline passes, then reaps the child and fills a RunResult. A bare program
 * name is resolved through bin(), whose directory is fixed at compile time. TempDir owns a scratch
 * directory for its lifetime, and bytes_written() relies on being_written() to measure an output
 * that may not yet have its final name.
 */
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testsupport {

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    std::size_t pos = 0;
    // The bound is inclusive so that a trailing colon still yields its last, empty entry. An empty
    // entry means the current directory, so "/bin:" tries "/bin/NAME" and then "./NAME".
    while (pos <= all.size()) {
        std::size_t colon = all.find(':', pos);
        std::string dir = all.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    return {};
}

std::string bin(const std::string& name) { return std::string(MODE13_BIN_DIR) + "/" + name; }
std::string data_dir() { return MODE13_DATA_DIR; }
std::string source_dir() { return MODE13_SOURCE_DIR; }

RunResult run(const std::string& exe, const std::vector<std::string>& args, int seconds) {
    RunResult result;
    std::string path = exe.find('/') == std::string::npos ? bin(exe) : exe;
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must be complete before this loop and stay
    // unchanged until the spawn.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the write ends, or read() would never report end of file
    // after the child exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = "cannot start " + path;
        return result;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    bool killed = false;
    // Both pipes are drained together: a child blocked on a full stderr pipe would never finish
    // the stdout that a one-at-a-time reader waits for.
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // A timeout or an interrupted poll goes back to the top, where the deadline is checked
        // again.
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                // poll() ignores negative descriptors, so the finished pipe stays in the array
                // without waking the loop, and the later clean-up skips it.
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // A child that exits just as the deadline passes can still report an exit status; the signal
    // marks the run as timed out anyway.
    if (killed) result.signal = SIGKILL;
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mode13-test-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure path_ stays empty, which the destructor takes
    // as nothing to remove.
    if (char* made = mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string being_written(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    const std::filesystem::path named(path);
    const std::string prefix = "." + named.filename().string() + ".";
    // If the directory cannot be read, ec makes this an end iterator and the function falls
    // through to path.
    for (const auto& entry : std::filesystem::directory_iterator(named.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        // The length test demands at least one character between prefix and suffix: for "dump",
        // ".dump.a.part" matches but ".dump..part" does not.
        if (name.rfind(prefix, 0) == 0 && name.size() > prefix.size() + 5 && name.substr(name.size() - 5) == ".part")
            return entry.path().string();
    }
    return path;
}

std::uintmax_t bytes_written(const std::string& path) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(being_written(path), ec);
    return ec ? 0 : size;
}

std::string fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    // Sixteen digits and the terminating zero. Zero padding keeps the length fixed, so hashes
    // compare as plain strings.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace testsupport
