// A real window under Xvfb: it shows the program's picture, and a key sent to it ends the
// program normally. Skipped when Xvfb or the X tools are not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;


// A child process that the test starts and always ends.
class Child {
public:
    // Starts words[0] with fd3 as its fd 3 (unless -1), in directory cwd; quiet drops its stderr.
    bool start(const std::vector<std::string>& words, int fd3 = -1, const std::string& cwd = {}, bool quiet = false) {
        std::vector<std::string> w = words;
        std::vector<char*> argv;
        for (auto& s : w) argv.push_back(s.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

    ~Child() { stop(); }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Reads an 8-bit indexed PNG as r, g, b per pixel; empty when it is not (yet) complete.
std::vector<std::uint8_t> read_png_rgb(const std::string& path, int& w, int& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    return rgb;
}

// Parses a binary PPM (P6, maxval 255 or 65535: xwdtopnm may write either) into 8-bit r, g, b.
bool parse_ppm(const std::string& text, int& w, int& h, std::vector<std::uint8_t>& rgb) {
    int maxval = 0, used = 0;
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || (maxval != 255 && maxval != 65535))
        return false;
    std::size_t start = static_cast<std::size_t>(used) + 1;
    std::size_t bytes = maxval == 255 ? 1 : 2;
    std::size_t samples = static_cast<std::size_t>(w) * h * 3;
    if (text.size() < start + samples * bytes) return false;
    rgb.resize(samples);
    // 16-bit samples are big-endian; an 8-bit value v reads as v * 257, so its high byte is v.
    for (std::size_t i = 0; i < samples; ++i) rgb[i] = static_cast<std::uint8_t>(text[start + i * bytes]);
    return true;
}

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

TEST(Window, ShowsTheProgramsPictureAndAKeyEndsIt) {
    std::string xvfb = testsupport::on_path("Xvfb"), xdotool = testsupport::on_path("xdotool"), xwd = testsupport::on_path("xwd"),
                xwdtopnm = testsupport::on_path("xwdtopnm");
    if (xvfb.empty() || xdotool.empty() || xwd.empty() || xwdtopnm.empty())
        GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm (scripts/setup test installs them)";

    // Xvfb picks a free display and writes its number to fd 3.
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    Child server;
    ASSERT_TRUE(server.start({xvfb, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, pipefd[1], {}, true));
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
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
    number.erase(number.find('\n'));
    ScopedEnv display("DISPLAY", ":" + number);

    // Scale 2 with the 4:3 shape: the 320 x 200 picture fills 640 x 480.
    // SDL's display libraries (D-Bus, the GL driver) keep memory to the end of the process;
    // the leak checker of a sanitizer build would turn that into the exit status.
    const char* asan = std::getenv("ASAN_OPTIONS");
    ScopedEnv no_leak_check("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0");
    testsupport::TempDir dir;
    Child program;
    ASSERT_TRUE(program.start({testsupport::bin("shadeline3"), "--scale", "2"}, -1, dir.path()));
    auto found = testsupport::run(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^shadeline3"}, 20);
    ASSERT_EQ(found.status, 0) << "no window appeared: " << found.err;
    std::string window = found.out.substr(0, found.out.find('\n'));

    // Keys go where the pointer is (there is no window manager to give focus).
    ASSERT_EQ(testsupport::run(xdotool, {"mousemove", "--window", window, "20", "20"}).status, 0);
    // Paused, the window keeps one frame; F12 writes that frame as the host saw it.
    ASSERT_EQ(testsupport::run(xdotool, {"key", "Pause"}).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(testsupport::run(xdotool, {"key", "F12"}).status, 0);
    int pw = 0, ph = 0;
    std::vector<std::uint8_t> shot;
    deadline = Clock::now() + std::chrono::seconds(10);
    while (shot.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::filesystem::exists(dir.file("shadeline3-0001.png"))) shot = read_png_rgb(dir.file("shadeline3-0001.png"), pw, ph);
    }
    ASSERT_EQ(pw, 320);
    ASSERT_EQ(ph, 200);

    // The root window, read in the window's place: a dump of the window itself would be
    // read through its own (DirectColor) colour map, which is not what the screen shows.
    auto geometry = testsupport::run(xdotool, {"getwindowgeometry", "--shell", window});
    int left = -1, top = -1, ww = 0, wh = 0;
    for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        std::size_t at = geometry.out.find(std::string("\n") + key);
        if (geometry.out.rfind(key, 0) == 0) at = 0;
        else if (at != std::string::npos) ++at;
        ASSERT_NE(at, std::string::npos) << geometry.out;
        int v = std::atoi(geometry.out.c_str() + at + std::strlen(key));
        std::string k = key;
        (k == "X=" ? left : k == "Y=" ? top : k == "WIDTH=" ? ww : wh) = v;
    }
    ASSERT_EQ(ww, 640);
    ASSERT_EQ(wh, 480);
    std::string xwd_file = dir.file("screen.xwd");
    ASSERT_EQ(testsupport::run(xwd, {"-root", "-silent", "-out", xwd_file}).status, 0);
    auto ppm = testsupport::run(xwdtopnm, {xwd_file});
    int sw = 0, sh = 0;
    std::vector<std::uint8_t> seen;
    ASSERT_TRUE(parse_ppm(ppm.out, sw, sh, seen)) << ppm.err;
    ASSERT_GE(left, 0);
    ASSERT_GE(top, 0);
    ASSERT_LE(left + ww, sw);
    ASSERT_LE(top + wh, sh);
    // Each picture pixel, looked at in the middle of the block it is scaled to.
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int wx = left + 2 * x + 1, wy = top + static_cast<int>((y + 0.5) * 480 / 200);
            for (int c = 0; c < 3; ++c)
                if (seen[(static_cast<std::size_t>(wy) * sw + wx) * 3 + c] != shot[(y * 320 + x) * 3 + c]) {
                    ++wrong;
                    break;
                }
        }
    EXPECT_EQ(wrong, 0) << "pixels of the window that differ from the program's frame";
    // And it is the program's picture, not a blank window.
    int lit = 0;
    for (std::size_t i = 0; i < shot.size(); i += 3) lit += (shot[i] | shot[i + 1] | shot[i + 2]) != 0;
    EXPECT_GT(lit, 10000);

    // Resumed, one key ends the program through its normal exit.
    ASSERT_EQ(testsupport::run(xdotool, {"key", "Pause"}).status, 0);
    ASSERT_EQ(testsupport::run(xdotool, {"key", "space"}).status, 0);
    EXPECT_EQ(program.wait(5), 0);
    program.stop();
    server.stop();
}

}  // namespace

namespace {

// A display that is named but cannot be reached must not leave the program running in an
// invisible window that no key can reach.
TEST(Window, AnUnreachableDisplayIsNoDisplay) {
    int n = 900;
    char socket[64];
    for (; n < 1000; ++n) {
        std::snprintf(socket, sizeof socket, "/tmp/.X11-unix/X%d", n);
        if (!std::filesystem::exists(socket)) break;
    }
    std::string name = ":";
    name += std::to_string(n);
    ScopedEnv display("DISPLAY", name);
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string saved = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    auto r = testsupport::run("shadeline1", {}, 20);
    if (wayland) setenv("WAYLAND_DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(r.status, 2) << r.err;
    std::string says = "cannot open the display \":";
    says += std::to_string(n);
    says += '"';
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

}  // namespace
