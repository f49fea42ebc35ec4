// A real window under Xvfb: it shows the program's picture, a key sent to it ends the
// program normally, and losing the X server ends it the same way. Skipped when Xvfb or
// the X tools are not installed.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "x_session.h"

namespace {

using namespace xsession;

// The status of a run ended by the window's Ctrl+Q.
constexpr int kQuit = 3;

// Polls until done() holds or `seconds` pass; whether it held.
bool wait_until(double seconds, const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The X tools the window tests drive the window with.
struct XTools {
    std::string xdotool = testsupport::on_path("xdotool"), xwd = testsupport::on_path("xwd"),
                xwdtopnm = testsupport::on_path("xwdtopnm"), xvfb = testsupport::on_path("Xvfb");
    bool all() const { return !xdotool.empty() && !xwd.empty() && !xwdtopnm.empty() && !xvfb.empty(); }
};

// Leak checking off for the programs under test: SDL's display libraries (D-Bus, the GL
// driver) keep memory to the end of the process, which a sanitizer build would report.
std::string without_leak_check() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0";
}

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

TEST(Window, ShowsTheProgramsPictureAndAKeyEndsIt) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb, xdotool, xwd and xwdtopnm (scripts/setup test installs them)";
    const std::string &xdotool = x.xdotool, &xwd = x.xwd, &xwdtopnm = x.xwdtopnm;

    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display());

    // Scale 2 with the 4:3 shape: the 320 x 200 picture fills 640 x 480.
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    testsupport::TempDir dir;
    Child program;
    ASSERT_TRUE(program.start({testsupport::bin("shadeline3"), "--scale", "2"}, -1, dir.path()));
    auto found = testsupport::run(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^shadeline3"}, 20);
    ASSERT_EQ(found.status, 0) << "no window appeared: " << found.err;
    std::string window = found.out.substr(0, found.out.find('\n'));

    // Keys go where the pointer is (there is no window manager to give focus).
    ASSERT_EQ(testsupport::run(xdotool, {"mousemove", "--window", window, "20", "20"}).status, 0);
    // Paused (the title says so once the window has seen it), the window keeps one frame;
    // F12 writes the frame it shows.
    ASSERT_EQ(testsupport::run(xdotool, {"key", "Pause"}).status, 0);
    ASSERT_TRUE(wait_until(30, [&] {
        return testsupport::run(xdotool, {"getwindowname", window}).out.find("paused") != std::string::npos;
    })) << "the title never said paused";
    ASSERT_EQ(testsupport::run(xdotool, {"key", "F12"}).status, 0);
    int pw = 0, ph = 0;
    std::vector<std::uint8_t> shot;
    wait_until(30, [&] {
        if (std::filesystem::exists(dir.file("shadeline3-0001.png")))
            shot = read_png_rgb(dir.file("shadeline3-0001.png"), pw, ph);
        return !shot.empty();
    });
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
    // The screen may still be on its way to showing the paused frame: it is read again
    // until it does, or the deadline passes.
    std::string xwd_file = dir.file("screen.xwd");
    int wrong = -1;
    std::string read_error;
    wait_until(30, [&] {
        if (testsupport::run(xwd, {"-root", "-silent", "-out", xwd_file}).status != 0) return false;
        auto ppm = testsupport::run(xwdtopnm, {xwd_file});
        int sw = 0, sh = 0;
        std::vector<std::uint8_t> seen;
        if (!parse_ppm(ppm.out, sw, sh, seen) || left < 0 || top < 0 || left + ww > sw || top + wh > sh) {
            read_error = "the screen could not be read: " + ppm.err;
            return false;
        }
        read_error.clear();
        // Each picture pixel, looked at in the middle of the block it is scaled to.
        wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int xx = 0; xx < 320; ++xx) {
                int wx = left + 2 * xx + 1, wy = top + static_cast<int>((y + 0.5) * 480 / 200);
                for (int c = 0; c < 3; ++c)
                    if (seen[(static_cast<std::size_t>(wy) * sw + wx) * 3 + c] != shot[(y * 320 + xx) * 3 + c]) {
                        ++wrong;
                        break;
                    }
            }
        return wrong == 0;
    });
    ASSERT_TRUE(read_error.empty()) << read_error;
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
}

// The X server going away under a running window ends the program through its normal
// exit, as a closed window does: the recording is finished and whole, then one line says
// the display was lost, and the status is 1.
TEST(Window, LosingTheDisplayFinishesTheRecordingAndSaysSo) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    for (const char* name : {"pyramid", "fullpage"}) {
        SCOPED_TRACE(name);
        Xvfb server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        ScopedEnv display("DISPLAY", server.display());
        testsupport::TempDir dir;
        std::string gif = dir.file("run.gif"), err = dir.file("err.txt");
        Child program;
        ASSERT_TRUE(program.start({testsupport::bin(name), "--data", testsupport::data_dir(), "--record", gif,
                                   "--every", "4", "--gif-fps", "200"},
                                  -1, dir.path(), false, err));
        auto found =
            testsupport::run(x.xdotool, {"search", "--sync", "--onlyvisible", "--name", std::string("^") + name}, 20);
        if (found.status != 0) {
            auto text = testsupport::read_file(err);
            FAIL() << "no window appeared: " << found.err << std::string(text.begin(), text.end())
                   << " (the program's status: " << program.wait(0) << ")";
        }
        // Some frames recorded first.
        ASSERT_TRUE(wait_until(20, [&] { return testsupport::bytes_written(gif) > 200000; }));
        server.kill_server();
        auto lost_at = Clock::now();
        int status = program.wait(10);
        double took = std::chrono::duration<double>(Clock::now() - lost_at).count();
        EXPECT_EQ(status, 1);
        EXPECT_LT(took, 5.0) << "the program went on after its display was lost";
        auto text = testsupport::read_file(err);
        std::string said(text.begin(), text.end());
        EXPECT_NE(said.find(std::string(name) + ": the display was lost"), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // The GIF decodes to the end: every image whole, the trailer in place.
        int code = 0;
        GifFileType* g = DGifOpenFileName(gif.c_str(), &code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
        EXPECT_GT(g->ImageCount, 1);
        DGifCloseFile(g, &code);
        auto bytes = testsupport::read_file(gif);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.back(), 0x3B) << "no GIF trailer";
    }
}

}  // namespace

namespace {

// A headless run never loads the window's libraries: the program is held opening its
// texture (a FIFO) while its mappings are read.
TEST(Window, AHeadlessRunLoadsNoneOfTheWindowsLibraries) {
    testsupport::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("tmap.raw").c_str(), 0600), 0);
    Child program;
    ASSERT_TRUE(program.start({testsupport::bin("twirl"), "--headless", "--frames", "100", "--data", dir.path()}, -1,
                              dir.path(), true));
    // A writer can open the FIFO once the program is opening it: its start-up is over.
    int writer = -1;
    ASSERT_TRUE(wait_until(20, [&] {
        writer = open(dir.file("tmap.raw").c_str(), O_WRONLY | O_NONBLOCK);
        return writer >= 0;
    })) << "the program never reached its texture";
    auto bytes = testsupport::read_file("/proc/" + std::to_string(program.pid()) + "/maps");
    std::string maps(bytes.begin(), bytes.end());
    close(writer);
    ASSERT_NE(maps.find("libstdc++"), std::string::npos) << maps;
    for (const char* library : {"libSDL2", "libX11", "mode13-window"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
    program.signal(SIGKILL);
}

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

namespace {

// A program in a window on a private X server, the pointer over it (keys go where the
// pointer is: there is no window manager to give focus). window is empty when it failed.
struct WindowRun {
    Xvfb server;
    std::unique_ptr<ScopedEnv> display;
    Child program;
    std::string window;

    WindowRun(const XTools& x, const std::string& name, std::vector<std::string> args, const std::string& cwd) {
        if (server.display().empty()) return;
        display = std::make_unique<ScopedEnv>("DISPLAY", server.display());
        args.insert(args.begin(), testsupport::bin(name));
        if (!program.start(args, -1, cwd)) return;
        auto found = testsupport::run(x.xdotool, {"search", "--sync", "--onlyvisible", "--name", "^" + name}, 20);
        if (found.status != 0) return;
        std::string w = found.out.substr(0, found.out.find('\n'));
        if (testsupport::run(x.xdotool, {"mousemove", "--window", w, "20", "20"}).status == 0) window = w;
    }
};

// The window's title, read through xdotool.
std::string title_of(const XTools& x, const std::string& window) {
    return testsupport::run(x.xdotool, {"getwindowname", window}).out;
}

// The "key" lines of a key log.
std::vector<std::string> key_lines(const std::string& path) {
    // The log is read as it is written, before it has its name.
    auto bytes = testsupport::read_file(testsupport::being_written(path));
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a line still being written
        std::string line = text.substr(at, end - at);
        if (line.rfind("key ", 0) == 0 || line.rfind("getch ", 0) == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// A counted run's title shows the bytes the current frame wrote to video memory beside the
// could-run figure, which it says is the counted build's: fullpage's whole page, every frame.
TEST(Window, ACountedRunsTitleShowsTheFramesBytes) {
    if (!MODE13_COUNTED_BUILT) GTEST_SKIP() << "this build makes no counted programs (MODE13_COUNTED is off)";
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    testsupport::TempDir dir;
    WindowRun run(x, "fullpage", {"--counts", "--data", MODE13_DATA_DIR}, dir.path());
    ASSERT_FALSE(run.window.empty()) << "no window appeared";
    std::string title;
    EXPECT_TRUE(wait_until(20, [&] {
        title = title_of(x, run.window);
        return title.find(" frames/s at 70 (counted: could run ") != std::string::npos &&
               title.find("; 64,000 B to video)") != std::string::npos;
    })) << title;
    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "space"}).status, 0);
    EXPECT_EQ(run.program.wait(10), 0);
}

// A window at its default pace shows 70 frames/s; F10 doubles the pace, F9 halves it,
// doubling past the top step is unlimited and F9 comes back from there; none of these
// keys reaches the program.
TEST(Window, TheSpeedKeysChangeThePaceAndTheTitleShowsIt) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    testsupport::TempDir dir;
    WindowRun run(x, "shadeline3", {"--record-keys", dir.file("s.keys")}, dir.path());
    ASSERT_FALSE(run.window.empty()) << "no window appeared";
    const std::string& window = run.window;
    Child& program = run.program;

    // "shadeline3 - 70 frames/s at 70 (could run 380,000)": the measured rate near the pace.
    std::string title;
    EXPECT_TRUE(wait_until(20, [&] {
        title = title_of(x, window);
        int shown = 0;
        return std::sscanf(title.c_str(), "shadeline3 - %d frames/s at 70 (could run", &shown) == 1 && shown >= 63 &&
               shown <= 77;
    })) << title;

    struct Step {
        std::vector<std::string> keys;
        const char* title_has;
    };
    const Step steps[] = {
        {{"F10"}, " at 140 "},
        {{"F9", "F9"}, " at 35 "},
        {{"F9", "F9", "F9", "F9", "F9", "F9", "F9"}, " at 1 "},  // the bottom step
        {{"F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10", "F10"},
         "(unlimited)"},
        {{"F9"}, " at 8,192 "},  // back from unlimited to the last paced step
    };
    for (const Step& s : steps) {
        std::vector<std::string> words{"key"};
        words.insert(words.end(), s.keys.begin(), s.keys.end());
        ASSERT_EQ(testsupport::run(x.xdotool, words).status, 0);
        EXPECT_TRUE(
            wait_until(30, [&] { return (title = title_of(x, window)).find(s.title_has) != std::string::npos; }))
            << s.title_has << " not in " << title;
    }
    EXPECT_TRUE(key_lines(dir.file("s.keys")).empty()) << "a speed key reached the program";
    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "space"}).status, 0);
    EXPECT_EQ(program.wait(10), 0);
    auto keys = key_lines(dir.file("s.keys"));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NE(keys[0].find(" 32"), std::string::npos) << keys[0];
}

// The number of characters (UTF-8 code points) of a title as xdotool prints it.
std::size_t title_length(std::string title) {
    if (!title.empty() && title.back() == '\n') title.pop_back();
    std::size_t n = 0;
    for (unsigned char c : title) n += (c & 0xC0) != 0x80;
    return n;
}

// The title holds the program, the pace and the could-run figure (and the paused frame
// when paused) in at most 80 characters, even with a long caption; the window's own keys
// are listed once on the terminal it was started from.
TEST(Window, TheTitleIsShortAndTheKeysAreListedOnceOnTheTerminal) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    std::string tty = ptsname(terminal);
    const std::string caption =
        "A fan of 200 colour ramps, from index 0 at the left to a new random end colour every frame";
    testsupport::TempDir dir;
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display());
    Child program;
    ASSERT_TRUE(program.start({testsupport::bin("shadeline3"), "--caption", caption}, -1, dir.path(), false, tty));
    auto found = testsupport::run(x.xdotool, {"search", "--sync", "--onlyvisible", "--name", "^shadeline3 - "}, 20);
    ASSERT_EQ(found.status, 0) << "no window appeared";
    std::string window = found.out.substr(0, found.out.find('\n'));
    std::string title;
    EXPECT_TRUE(wait_until(20, [&] {
        title = title_of(x, window);
        return title.find(" frames/s at 70 (could run ") != std::string::npos &&
               title.find("(could run ?)") == std::string::npos;
    })) << title;
    EXPECT_LE(title_length(title), 80u) << title;
    EXPECT_NE(title.find(") - A fan of 200 colour"), std::string::npos) << title;

    ASSERT_EQ(testsupport::run(x.xdotool, {"mousemove", "--window", window, "20", "20"}).status, 0);
    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "Pause"}).status, 0);
    EXPECT_TRUE(wait_until(20, [&] {
        title = title_of(x, window);
        return title.rfind("shadeline3 - paused at frame ", 0) == 0;
    })) << title;
    EXPECT_LE(title_length(title), 80u) << title;
    EXPECT_NE(title.find(", at 70 (could run "), std::string::npos) << title;

    std::string said;
    wait_until(10, [&] {
        char buf[512];
        pollfd p{terminal, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            ssize_t n = read(terminal, buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<std::size_t>(n));
        }
        return said.find("Ctrl+Q") != std::string::npos;
    });
    std::size_t first = said.find("The window's own keys");
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("The window's own keys", first + 1), std::string::npos) << said;
    for (const char* key : {"F9 ", "F10 ", "Pause ", "F11 ", "F12 ", "Alt+Enter ", "Ctrl+Q "})
        EXPECT_NE(said.find(key), std::string::npos) << key << " not in " << said;

    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "Pause"}).status, 0);
    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "space"}).status, 0);
    EXPECT_EQ(program.wait(10), 0);
    close(terminal);
}

// The window ends as closing it does, however it goes: Ctrl+Q (with its own status, 3, and
// named in the title beside a caption),
// or the window destroyed by another client (not through Xlib's error handler, which
// would print its lines and exit at once). Every recording is finished either way.
TEST(Window, QuittingOrADestroyedWindowFinishesEveryRecording) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    struct Case {
        std::vector<std::string> words;  // xdotool's (a window command gets the window's id)
        int status;
    };
    const Case cases[] = {
        {{"key", "ctrl+q"}, kQuit},
        {{"windowclose"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        testsupport::TempDir dir;
        std::string gif = dir.file("run.gif"), keys = dir.file("run.keys"), dump = dir.file("end.bin"),
                    err = dir.file("err.txt");
        Xvfb server;
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        ScopedEnv display("DISPLAY", server.display());
        Child program;
        ASSERT_TRUE(program.start({testsupport::bin("pyramid"), "--data", testsupport::data_dir(), "--record", gif,
                                   "--record-keys", keys, "--dump", dump, "--caption", "the pyramid turns"},
                                  -1, dir.path(), false, err));
        // The title with figures: the window as it stays (the renderer may make it anew).
        auto found = testsupport::run(x.xdotool, {"search", "--sync", "--onlyvisible", "--name", "^pyramid - "}, 20);
        ASSERT_EQ(found.status, 0) << "no window appeared";
        std::string window = found.out.substr(0, found.out.find('\n'));
        // The caption is in the title, after the figures.
        std::string title = title_of(x, window);
        EXPECT_NE(title.find(") - the pyramid turns\n"), std::string::npos) << title;
        ASSERT_TRUE(wait_until(20, [&] { return testsupport::bytes_written(gif) > 100000; })) << "nothing recorded";
        std::vector<std::string> words = c.words;
        // Keys go where the pointer is (there is no window manager to give focus), and not
        // to the window by its id: it is gone before the key's release.
        if (words[0] == "key")
            ASSERT_EQ(testsupport::run(x.xdotool, {"mousemove", "--window", window, "20", "20"}).status, 0);
        else words.push_back(window);
        auto sent = testsupport::run(x.xdotool, words);
        ASSERT_EQ(sent.status, 0) << sent.err;
        EXPECT_EQ(program.wait(10), c.status);
        auto said = testsupport::read_file(err);
        EXPECT_TRUE(said.empty()) << std::string(said.begin(), said.end());
        int code = 0;
        GifFileType* g = DGifOpenFileName(gif.c_str(), &code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
        DGifCloseFile(g, &code);
        auto gif_bytes = testsupport::read_file(gif);
        ASSERT_FALSE(gif_bytes.empty());
        EXPECT_EQ(gif_bytes.back(), 0x3B) << "no GIF trailer";
        auto log = testsupport::read_file(keys);
        EXPECT_NE(std::string(log.begin(), log.end()).find("\nend "), std::string::npos) << "no end in the key log";
        EXPECT_EQ(testsupport::read_file(dump).size(), 64768u);
    }
}

// A twirl session played in a window, its keys sent by xdotool, and its replay headless
// give the same dump; the run's clock (real time here) comes with the replay, and both
// dumps are the independent model's.
TEST(Window, ASessionPlayedInAWindowReplaysHeadlessToTheSameFrames) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    testsupport::TempDir dir;
    std::string log = dir.file("session.keys");
    WindowRun run(
        x, "twirl",
        {"--data", testsupport::data_dir(), "--fps", "140", "--record-keys", log, "--dump", dir.file("window.bin")},
        dir.path());
    ASSERT_FALSE(run.window.empty()) << "no window appeared";
    Child& program = run.program;
    // One key per phase, each sent once the previous one has reached the program.
    const char* keys[] = {"a", "Return", "space", "Escape"};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(testsupport::run(x.xdotool, {"key", keys[i]}).status, 0);
        ASSERT_TRUE(wait_until(30, [&] { return key_lines(log).size() == i + 1; }))
            << "key " << keys[i] << " was not read";
    }
    ASSERT_EQ(program.wait(20), 0);
    auto window_dump = testsupport::read_file(dir.file("window.bin"));
    ASSERT_EQ(window_dump.size(), 64768u);

    auto replayed = testsupport::run(
        "twirl", {"--headless", "--replay", log, "--data", testsupport::data_dir(), "--dump", dir.file("replay.bin")});
    ASSERT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(testsupport::read_file(dir.file("replay.bin")) == window_dump) << "the replay drew other frames";

    // The model, given the keys' frames and the clock from the log.
    std::string python = testsupport::on_path("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed: the model is not run";
    auto text_bytes = testsupport::read_file(log);
    std::string text(text_bytes.begin(), text_bytes.end());
    std::size_t at = text.find("\nclock ");
    ASSERT_NE(at, std::string::npos) << text;
    std::string clock = text.substr(at + 7, text.find('\n', at + 1) - at - 7);
    std::string frames;
    for (const std::string& line : key_lines(log)) {
        std::size_t sp = line.find(' ', 4);
        frames += (frames.empty() ? "" : ",") + line.substr(4, sp - 4);
    }
    auto model = testsupport::run(python,
                                  {testsupport::source_dir() + "/tests/texture/reference.py", "--data",
                                   testsupport::data_dir(), "--hash", "twirl", frames, clock},
                                  120);
    ASSERT_EQ(model.status, 0) << model.err;
    EXPECT_EQ(model.out.substr(0, 16), testsupport::fnv1a(window_dump)) << "keys at " << frames << ", clock " << clock;
}

// A replay opened at a frame in a window: the frames before it are run unseen, that frame
// is shown paused (F12 writes the frame a headless run of the same log ends at), and then
// the run goes on with the window's keys, which are logged after it.
TEST(Window, AReplayOpensPausedAtItsFrameAndThenGoesOnLive) {
    XTools x;
    if (!x.all()) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup test installs them)";
    ScopedEnv no_leak_check("ASAN_OPTIONS", without_leak_check());
    testsupport::TempDir dir;
    const std::string log = dir.file("at.keys"), live = dir.file("live.keys");
    const std::string text = "mode13 keys 1\nprogram twirl\nclock 1000000000\nkey 20 32\nat 300\n";
    ASSERT_TRUE(testsupport::write_file(log, std::vector<std::uint8_t>(text.begin(), text.end())));
    auto headless = testsupport::run("twirl", {"--headless", "--replay", log, "--data", testsupport::data_dir(),
                                               "--screenshot", dir.file("headless.png")});
    ASSERT_EQ(headless.status, 0) << headless.err;

    WindowRun run(x, "twirl", {"--data", testsupport::data_dir(), "--replay", log, "--record-keys", live}, dir.path());
    ASSERT_FALSE(run.window.empty()) << "no window appeared";
    ASSERT_TRUE(wait_until(30, [&] {
        return title_of(x, run.window).find("paused at frame 300") != std::string::npos;
    })) << title_of(x, run.window);
    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "F12"}).status, 0);
    const std::string shot = dir.file("twirl-0001.png");
    int w = 0, h = 0;
    ASSERT_TRUE(wait_until(30, [&] { return !read_png_rgb(shot, w, h).empty(); })) << "no screenshot";
    EXPECT_TRUE(testsupport::read_file(shot) == testsupport::read_file(dir.file("headless.png")))
        << "the window paused on another frame than the headless run ended at";
    // Resumed, three keys of the window's own take twirl through its last phases to its end.
    ASSERT_EQ(testsupport::run(x.xdotool, {"key", "Pause"}).status, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(testsupport::run(x.xdotool, {"key", "a"}).status, 0);
        ASSERT_TRUE(wait_until(30, [&] { return key_lines(live).size() == i + 2; })) << "key " << i << " was not read";
    }
    ASSERT_EQ(run.program.wait(20), 0);
    auto lines = key_lines(live);
    EXPECT_EQ(lines[0], "key 20 32");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::uint64_t frame = std::stoull(lines[i].substr(4));
        EXPECT_GT(frame, 300u) << lines[i];
    }
}

}  // namespace
