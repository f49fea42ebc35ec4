// The host around every program: options, scripted keys, clock, data directory,
// failures, end-of-run captures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "options.h"
#include "run.h"
#include "pc.h"
#include "support.h"

namespace {

// Runs fn under the host in this process with the given options; returns the status.
int run_in_process(std::vector<std::string> args, void (*fn)()) {
    std::vector<char*> argv;
    static char name[] = "hosttest";
    argv.push_back(name);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return pc::run(static_cast<int>(argv.size() - 1), argv.data(), "hosttest", fn);
}

void set_mode(int mode) {
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(mode);
    pc::intr(0x10, &r);
}

// --- Scripted keys -----------------------------------------------------------------------------

std::vector<std::uint64_t> key_seen_at;  // the kbhit call numbers at which a key was seen and read
std::vector<int> keys_read;

void read_four_keys() {
    key_seen_at.clear();
    keys_read.clear();
    for (int k = 0; k < 4; ++k) {
        while (!pc::kbhit()) {
        }
        key_seen_at.push_back(pc::frame_count());
        keys_read.push_back(pc::getch());
    }
}

TEST(HostKeys, ListedKeysArriveAtTheirCallsThenOneIsAlwaysWaiting) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "2,5,9"}, read_four_keys), 0);
    EXPECT_EQ(key_seen_at, (std::vector<std::uint64_t>{2, 5, 9, 10}));
    EXPECT_EQ(keys_read, (std::vector<int>{' ', ' ', ' ', ' '}));
}

TEST(HostKeys, FramesNIsAKeyEveryNthCall) {
    ASSERT_EQ(run_in_process({"--headless", "--frames", "3"}, read_four_keys), 0);
    EXPECT_EQ(key_seen_at, (std::vector<std::uint64_t>{3, 6, 9, 12}));
}

TEST(HostKeys, FirstCallCountsAsOne) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1,2,3,4"}, read_four_keys), 0);
    EXPECT_EQ(key_seen_at, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

std::size_t waiting_after_three_calls;
void poll_three_times() {
    pc::kbhit();
    pc::kbhit();
    pc::kbhit();
    waiting_after_three_calls = pc::keys_waiting();
}

TEST(HostKeys, EachListedCallAddsOneMoreKey) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1,3"}, poll_three_times), 0);
    EXPECT_EQ(waiting_after_three_calls, 2u);
}

void getch_too_early() {
    pc::kbhit();
    pc::getch();
}

TEST(HostKeys, GetchWithNothingWaitingIsAnErrorNotAHang) {
    testing::internal::CaptureStderr();
    int status = run_in_process({"--headless", "--keys", "100"}, getch_too_early);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("getch"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// --- Clock and data directory ------------------------------------------------------------------------

long seen_time;
std::string seen_path;
void look_at_time_and_data() {
    seen_time = pc::time(nullptr);
    seen_path = pc::data_path("tmap.raw");
}

TEST(HostClock, ClockOptionIsWhatTimeReports) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1", "--clock", "123456789", "--data", "/x/y"},
                             look_at_time_and_data),
              0);
    EXPECT_EQ(seen_time, 123456789);
    EXPECT_EQ(seen_path, "/x/y/tmap.raw");
}

TEST(HostClock, WithoutTheOptionTimeIsTheRealTime) {
    long before = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1"}, look_at_time_and_data), 0);
    EXPECT_GE(seen_time, before);
    EXPECT_LE(seen_time, before + 5);
    EXPECT_EQ(seen_path, "./tmap.raw");
}

void missing_file() {
    set_mode(0x13);
    pc::fail_data_file("anim.spr", "cannot open: No such file or directory");
}

TEST(HostFailure, DataFileFailureRestoresTextModeAndNamesFileAndDirectory) {
    testsupport::TempDir dir;
    testing::internal::CaptureStderr();
    int status = run_in_process({"--headless", "--keys", "1", "--data", dir.path()}, missing_file);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pc::current_mode(), 3);
    EXPECT_EQ(err, "hosttest: anim.spr: cannot open: No such file or directory (looked in " + dir.path() + ")\n");
}

// --- End-of-run captures ----------------------------------------------------------------------------

void draw_and_leave_text_mode() {
    set_mode(0x13);
    for (int i = 0; i < pc::kVideoBytes; ++i) pc::video_memory()[i] = static_cast<std::uint8_t>(i * 7);
    pc::outportb(pc::kDacWriteIndex, 255);
    pc::outportb(pc::kDacData, 63);
    pc::outportb(pc::kDacData, 32);
    pc::outportb(pc::kDacData, 1);
    pc::kbhit();
    set_mode(3);
    // Whatever happens after the switch is not in the dump.
    pc::video_memory()[0] = 99;
}

void draw_and_return() {
    set_mode(0x13);
    pc::video_memory()[63999] = 5;
}

TEST(HostCapture, DumpIsVideoMemoryThenTheDacAtTheSwitchToTextMode) {
    testsupport::TempDir dir;
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1", "--dump", dir.file("d.bin")}, draw_and_leave_text_mode), 0);
    auto bytes = testsupport::read_file(dir.file("d.bin"));
    ASSERT_EQ(bytes.size(), 64768u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 7);
    EXPECT_EQ(bytes[63999], static_cast<std::uint8_t>(63999 * 7));
    // DAC: default palette entry 1 (0, 0, 42), our entry 255.
    EXPECT_EQ(bytes[64000 + 3 * 1 + 2], 42);
    EXPECT_EQ(bytes[64000 + 3 * 255], 63);
    EXPECT_EQ(bytes[64000 + 3 * 255 + 1], 32);
    EXPECT_EQ(bytes[64000 + 3 * 255 + 2], 1);
}

TEST(HostCapture, DumpIsWrittenWhenTheProgramReturnsInGraphicsMode) {
    testsupport::TempDir dir;
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1", "--dump", dir.file("d.bin")}, draw_and_return), 0);
    auto bytes = testsupport::read_file(dir.file("d.bin"));
    ASSERT_EQ(bytes.size(), 64768u);
    EXPECT_EQ(bytes[63999], 5);
}

TEST(HostCapture, UnwritableDumpIsAFailure) {
    testing::internal::CaptureStderr();
    int status = run_in_process({"--headless", "--keys", "1", "--dump", "/nonexistent-dir/d.bin"}, draw_and_return);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("/nonexistent-dir/d.bin"), std::string::npos) << err;
}

struct PngInfo {
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0;
    std::vector<png_color> palette;
    png_uint_32 phys_x = 0, phys_y = 0;
    int phys_unit = -1;
    int sbit_red = 0;
    std::vector<std::uint8_t> pixels;
};

PngInfo read_png(const std::string& path) {
    PngInfo out;
    // volatile: still read after libpng's longjmp.
    std::FILE* volatile f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return PngInfo{};
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.width, &out.height, &out.depth, &out.type, nullptr, nullptr, nullptr);
    png_colorp plte = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &plte, &n)) out.palette.assign(plte, plte + n);
    png_get_pHYs(png, info, &out.phys_x, &out.phys_y, &out.phys_unit);
    png_color_8p sbit = nullptr;
    if (png_get_sBIT(png, info, &sbit)) out.sbit_red = sbit->red;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    std::vector<png_bytep> rows(out.height);
    for (png_uint_32 y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + y * out.width;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

TEST(HostCapture, ScreenshotIsAnIndexedPngOfTheSameMoment) {
    testsupport::TempDir dir;
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1", "--screenshot", dir.file("s.png"), "--dump",
                              dir.file("d.bin")},
                             draw_and_leave_text_mode),
              0);
    PngInfo png = read_png(dir.file("s.png"));
    auto dump = testsupport::read_file(dir.file("d.bin"));
    ASSERT_EQ(dump.size(), 64768u);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.phys_x, 6u);
    EXPECT_EQ(png.phys_y, 5u);
    EXPECT_EQ(png.sbit_red, 6);
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        auto six = dump[64000 + 3 * i];
        ASSERT_EQ(png.palette[i].red, static_cast<std::uint8_t>(six << 2 | six >> 4)) << i;
    }
    EXPECT_EQ(png.palette[255].green, 130);  // 32 -> 128 | 2
    EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), dump.begin()));
}

TEST(HostCapture, BitReplicationCoversTheFullRange) {
    EXPECT_EQ(pc::dac_to_8bit(0), 0);
    EXPECT_EQ(pc::dac_to_8bit(63), 255);
    EXPECT_EQ(pc::dac_to_8bit(42), 170);
    EXPECT_EQ(pc::dac_to_8bit(21), 85);
}

// --- Options ----------------------------------------------------------------------------------------------

TEST(HostOptions, MistakesAreRefusedWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--headless"}, "--keys, --frames or --replay"},
        {{"--bogus"}, "unknown option"},
        {{"--keys"}, "needs a value"},
        {{"--keys", "3,2"}, "must rise"},
        {{"--keys", "0"}, "from 1"},
        {{"--keys", "1,,2"}, "from 1"},
        {{"--keys", "x"}, "from 1"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames", "-5"}, "--frames"},
        {{"--keys", "1", "--frames", "2"}, "cannot be combined"},
        {{"--scale", "0"}, "--scale"},
        {{"--scale", "17"}, "--scale"},
        {{"--clock", "soon"}, "--clock"},
        {{"--every", "0"}, "--every"},
        {{"--gif-fps", "0"}, "--gif-fps"},
        {{"--gif-fps", "nan"}, "--gif-fps"},
        {{"--dump", ""}, "needs a file"},
        {{"--headless=yes"}, "takes no value"},
        {{"--fps", "-1"}, "--fps"},
        {{"--fps", "20000"}, "--fps"},
        {{"--fps", "fast"}, "--fps"},
        {{"--replay", "x.keys", "--keys", "5"}, "cannot be combined"},
        {{"--replay", "x.keys", "--clock", "5"}, "cannot be combined"},
        {{"--record-keys", ""}, "needs a file"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words{"prog"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        pc::Options o;
        std::string error;
        EXPECT_FALSE(pc::parse_options(static_cast<int>(argv.size()), argv.data(), o, error)) << c.args[0];
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(HostOptions, ValuesAreTakenInBothForms) {
    std::vector<std::string> words{"prog", "--headless", "--keys=1,5,9", "--clock", "-3", "--data=/d",
                                   "--scale", "4", "--every=2", "--gif-fps", "12.5", "--square-pixels"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    pc::Options o;
    std::string error;
    ASSERT_TRUE(pc::parse_options(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.keys, (std::vector<std::uint64_t>{1, 5, 9}));
    EXPECT_EQ(*o.clock, -3);
    EXPECT_EQ(o.data, "/d");
    EXPECT_EQ(o.scale, 4);
    EXPECT_EQ(o.every, 2u);
    EXPECT_DOUBLE_EQ(o.gif_fps, 12.5);
    EXPECT_TRUE(o.square_pixels);
}

// --- The executables ------------------------------------------------------------------------------------

TEST(HostExecutable, UsageMistakesExitWithStatusTwoAndOneLine) {
    for (const auto& args : {std::vector<std::string>{"--headless"}, std::vector<std::string>{"--nope"}}) {
        auto r = testsupport::run("shadeline1", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("shadeline1: ", 0), 0u) << r.err;
    }
}

TEST(HostExecutable, NoDisplayWithoutHeadlessSaysWhatToDo) {
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto r = testsupport::run("shadeline1", {"--keys", "1"});
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(HostExecutable, HelpListsEveryOption) {
    auto r = testsupport::run("shadeline1", {"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--headless", "--keys", "--frames", "--dump", "--screenshot", "--clock", "--data",
                            "--bench", "--scale", "--fullscreen", "--square-pixels", "--record", "--record-raw",
                            "--every", "--gif-fps", "--help"})
        EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
}

TEST(HostExecutable, BenchCountsKbhitCalls) {
    auto r = testsupport::run("shadeline3", {"--headless", "--keys", "7", "--bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("shadeline3: 7 frames, [0-9]+\\.[0-9]{3} s, [0-9]+\\.[0-9] frames/s\n")))
        << r.out;
}

}  // namespace
