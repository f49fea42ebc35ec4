// Child processes and a private X server for the tests of windows and of ending runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

extern char** environ;

namespace xsession {

using Clock = std::chrono::steady_clock;

// A child process that the test starts and always ends.
class Child {
public:
    // Starts words[0] with fd3 as its fd 3 (unless -1), in directory cwd; quiet drops its
    // stderr, err_file (when not empty) receives it.
    bool start(const std::vector<std::string>& words, int fd3 = -1, const std::string& cwd = {}, bool quiet = false,
               const std::string& err_file = {}) {
        std::vector<std::string> w = words;
        std::vector<char*> argv;
        for (auto& s : w) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        else if (!err_file.empty())
            posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
        if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
        int rc = posix_spawn(&pid_, w[0].c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) pid_ = -1;
        return pid_ > 0;
    }

    // Waits up to `seconds` for the exit; the exit status, or -1 (still running, or killed).
    int wait(double seconds) {
        if (pid_ <= 0) return status_;
        auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                signal_ = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
                return status_;
            }
            if (Clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (wait(5) == -1 && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // Sends sig (the child keeps running until it exits).
    void signal(int sig) {
        if (pid_ > 0) kill(pid_, sig);
    }
    // The process id while it runs (0 once it has ended).
    pid_t pid() const { return pid_ > 0 ? pid_ : 0; }
    // The signal that ended it (after wait), or 0.
    int ended_by() const { return signal_; }

    ~Child() { stop(); }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    int signal_ = 0;
};

// Sets an environment variable (which the children inherit) for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        saved_ = old ? old : "";
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, saved_.c_str(), 1);
        else unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

// A private Xvfb on a free display; display() is ":N", or empty when it did not start.
class Xvfb {
public:
    Xvfb() {
        std::string xvfb = testsupport::on_path("Xvfb");
        if (xvfb.empty()) return;
        // Xvfb picks a free display and writes its number to fd 3.
        int pipefd[2];
        if (pipe(pipefd) != 0) return;
        if (!server_.start({xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, pipefd[1], {},
                           true)) {
            close(pipefd[0]);
            close(pipefd[1]);
            return;
        }
        close(pipefd[1]);
        std::string number;
        pollfd pfd{pipefd[0], POLLIN, 0};
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            if (poll(&pfd, 1, 100) <= 0) continue;
            char buf[32];
            ssize_t n = read(pipefd[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        close(pipefd[0]);
        if (number.find('\n') == std::string::npos) return;
        number.erase(number.find('\n'));
        display_ = ":" + number;
    }
    const std::string& display() const { return display_; }
    // Ends the server now (as when the X server goes away under a client).
    void kill_server() { server_.stop(); }

private:
    Child server_;
    std::string display_;
};

}  // namespace xsession
