// The host around every program: options, scripted keys, clock, data directory,
// failures, end-of-run captures.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "data_lookup.h"
#include "in_process.h"
#include "message.h"
#include "options.h"
#include "pc.h"
#include "run.h"
#include "support.h"

namespace {

// Runs fn as a whole program under the name "hosttest", with args as its command line. The failure
// messages compared below start with that name, and the returned status is the one a process would
// exit with.
int run_in_process(std::vector<std::string> args, void (*fn)()) {
    return testsupport::run_in_process("hosttest", std::move(args), fn);
}

// Interrupt 0x10 with zero in the high byte of AX is the BIOS call that sets the video mode, and
// the low byte is the mode. So 0x13 here asks for 320x200 in 256 colours and 3 for text.
void set_mode(int mode) {
    pc::Regs r;
    r.ax = static_cast<std::uint16_t>(mode);
    pc::intr(0x10, &r);
}

// --- Scripted keys -----------------------------------------------------------------------------

std::vector<std::uint64_t> key_seen_at;  // the kbhit call numbers at which a key was seen and read
// Filled in step with key_seen_at, one entry for each key. Both live outside the program because a
// program is a plain function that takes and returns nothing.
std::vector<int> keys_read;

// Polls until a key shows, notes the number of that kbhit call, then takes the key off the queue
// with getch. Without the getch the same key would still be waiting at the next poll and the call
// numbers would say nothing about the schedule. Both lists are emptied first, since several tests
// run this function.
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

// The first three keys are seen at the listed calls. The list has then run out, so the fourth key
// is there at the very next poll, call 10, and a program that wants more keys than were listed
// still comes to its end.
TEST(HostKeys, ListedKeysArriveAtTheirCallsThenOneIsAlwaysWaiting) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "2,5,9"}, read_four_keys), 0);
    EXPECT_EQ(key_seen_at, (std::vector<std::uint64_t>{2, 5, 9, 10}));
    EXPECT_EQ(keys_read, (std::vector<int>{' ', ' ', ' ', ' '}));
}

// Unlike a list, the schedule does not run out: with N = 3 the four keys come at 3, 6, 9 and 12,
// with two empty polls before each.
TEST(HostKeys, FramesNIsAKeyEveryNthCall) {
    ASSERT_EQ(run_in_process({"--headless", "--frames", "3"}, read_four_keys), 0);
    EXPECT_EQ(key_seen_at, (std::vector<std::uint64_t>{3, 6, 9, 12}));
}

// Calls are numbered from 1, so a key listed for call 1 is waiting at the first poll. Consecutive
// numbers also show that reading one key does not delay the next.
TEST(HostKeys, FirstCallCountsAsOne) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1,2,3,4"}, read_four_keys), 0);
    EXPECT_EQ(key_seen_at, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

// Carries the queue length out of poll_three_times to the test.
std::size_t waiting_after_three_calls;
// Never calls getch, so the keys that arrive pile up and can be counted.
void poll_three_times() {
    pc::kbhit();
    pc::kbhit();
    pc::kbhit();
    waiting_after_three_calls = pc::keys_waiting();
}

// Call 1 queues a key, call 2 none, call 3 another, which makes 2. A mere "key pressed" flag would
// give 1, and a list that counted as used up within call 3 could give more.
TEST(HostKeys, EachListedCallAddsOneMoreKey) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1,3"}, poll_three_times), 0);
    EXPECT_EQ(waiting_after_three_calls, 2u);
}

// Named keys arrive as getch reads them: an extended one as 0 and its scan code, both
// waiting from its frame on; "end" leaves nothing waiting after the last one.
std::vector<std::pair<std::uint64_t, int>> named_seen;
void read_until_escape() {
    named_seen.clear();
    for (int c = 0; c != pc::kKeyEscape;) {
        while (!pc::kbhit()) {
        }
        c = pc::getch();
        named_seen.push_back({pc::frame_count(), c});
        // An extended key's scan code is waiting with its 0, before any other kbhit.
        if (c == pc::kExtendedKey) named_seen.push_back({pc::frame_count(), pc::getch()});
    }
    // Nothing waits now: poll long enough to see a Space if one came.
    for (int k = 0; k < 50; ++k)
        if (pc::kbhit()) named_seen.push_back({pc::frame_count(), pc::getch()});
}

TEST(HostKeys, NamedKeysArriveAsGetchReadsThemAndEndLeavesNothingWaiting) {
    ASSERT_EQ(run_in_process({"--headless", "--keys", "3:Up,4,6:enter,9:F12,12:Escape,end"}, read_until_escape), 0);
    const std::vector<std::pair<std::uint64_t, int>> want{{3, 0}, {3, 72},  {4, 32}, {6, 13},
                                                          {9, 0}, {9, 134}, {12, 27}};
    EXPECT_EQ(named_seen, want);
    // Without "end" a Space waits after the last key, as it always has.
    ASSERT_EQ(run_in_process({"--headless", "--keys", "2:Escape"}, read_until_escape), 0);
    ASSERT_GE(named_seen.size(), 2u);
    EXPECT_EQ(named_seen[1], (std::pair<std::uint64_t, int>{3, 32}));
}

// A list that ends with nothing waiting, for a program that never ends without a key: the
// headless run is stopped with one line once it goes on as long as a replay's gap may.
void never_ends() {
    for (;;) pc::kbhit();
}

TEST(HostKeys, AHeadlessRunPastAListThatEndsWithNothingWaitingIsStopped) {
    testing::internal::CaptureStderr();
    int status = run_in_process({"--headless", "--keys", "10:Up,end"}, never_ends);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_EQ(err,
              "hosttest: the run went on more than 100000 frames after the last key (at frame 10) of a list that "
              "ends with nothing waiting\n");
}

TEST(HostKeys, SchedulesAreReadAsWrittenOrRefusedNamingTheItem) {
    struct Case {
        const char* text;
        host::KeyList list;
        const char* refusal;  // the message's start, or null when read
    };
    using K = host::ScheduledKey;
    const Case cases[] = {
        {"5", {{K{5}}, false}, nullptr},
        {"100:Up,140:up,200:ESCAPE", {{K{100, 72, true}, K{140, 72, true}, K{200, 27, false}}, false}, nullptr},
        {"7:Space,8:ShiftTab,end", {{K{7, 32, false}, K{8, 15, true}}, true}, nullptr},
        {"5:Foo", {}, "--keys: no key is called \"Foo\" (the names: Backspace, Tab, Enter, Escape, Space, F1,"},
        {"5:", {}, "--keys: no key is called \"\""},
        {"end", {}, "--keys: \"end\" closes a list of keys (it has none)"},
        {"5,end,6", {}, "--keys: \"end\" closes a list of keys (it comes last)"},
        {"5,5:Up", {}, "--keys frame numbers must rise (5 follows 5)"},
        {":Up", {}, "--keys takes frame numbers from 1, each with a key's name"},
        {"0:Up", {}, "--keys takes frame numbers from 1"},
        {"5,,6", {}, "--keys takes frame numbers from 1"},
        {"9007199254740992:Up", {}, "--keys frame number 9007199254740992 is too large (at most 9007199254740991)"},
    };
    for (const Case& c : cases) {
        host::KeyList list;
        std::string error;
        const bool ok = host::parse_key_list(c.text, list, error);
        EXPECT_EQ(ok, c.refusal == nullptr) << c.text << ": " << error;
        if (c.refusal) EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << c.text << ": " << error;
        else EXPECT_EQ(list, c.list) << c.text;
    }
}

// One poll is far short of call 100, so the queue is empty when getch asks for a key.
void getch_too_early() {
    pc::kbhit();
    pc::getch();
}

// With scripted keys nobody can press one during the wait, so a blocking getch would never return.
// The run has to end with status 2 and a single line that names getch.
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
// Written by look_at_time_and_data and by open_then_fail, so a test must read it before it starts
// another run.
std::string seen_path;
void look_at_time_and_data() {
    seen_time = pc::time(nullptr);
    seen_path = pc::data_path("tmap.raw");
}

// The data path is the given directory joined to the file name. Nothing here creates /x/y, so the
// path is reported even where there is no file to find.
TEST(HostClock, ClockOptionIsWhatTimeReports) {
    ASSERT_EQ(
        run_in_process({"--headless", "--keys", "1", "--clock", "123456789", "--data", "/x/y"}, look_at_time_and_data),
        0);
    EXPECT_EQ(seen_time, 123456789);
    EXPECT_EQ(seen_path, "/x/y/tmap.raw");
}

// The clock is read before the run, so the program's time cannot be earlier. The five seconds
// allow for a slow run and for the second turning over in between.
TEST(HostClock, WithoutTheOptionTimeIsTheRealTime) {
    long before = static_cast<long>(std::time(nullptr));
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1"}, look_at_time_and_data), 0);
    EXPECT_GE(seen_time, before);
    EXPECT_LE(seen_time, before + 5);
}

// --- Where data files are found -------------------------------------------------------------------

// The layout of a build tree and of an installed prefix in one: root/bin holds the
// executable, root/data a build's data, root/share/mode13/data an installed one.
struct DataTree {
    // root has to stay the first member: the strings after it are initialized from root.file(),
    // and members are initialized in the order of their declaration.
    testsupport::TempDir root;
    std::string cwd = root.file("cwd"), bin = root.file("bin"), build = root.file("data"),
                installed = root.file("share/mode13/data");
    // The constructor makes all four directories, including the levels above share/mode13/data.
    // bin stays empty, as only its path is used, to work out the two data directories beside it.
    DataTree() {
        for (const auto& d : {cwd, bin, build, installed}) std::filesystem::create_directories(d);
    }
    // The content is a single byte, because the tests using this tree ask only which place a name
    // is found in.
    void put(const std::string& dir, const std::string& name) const { testsupport::write_file(dir + "/" + name, {1}); }
};

TEST(HostData, PlacesAreTheCurrentDirectoryThenBesideTheExecutableThenInstalled) {
    DataTree t;
    EXPECT_EQ(host::data_places("", t.cwd, t.bin), (std::vector<std::string>{t.cwd, t.build, t.installed}));
    // --data alone, made absolute; a relative program directory, normalized.
    EXPECT_EQ(host::data_places(t.root.path() + "/x/../d/", t.cwd, t.bin),
              (std::vector<std::string>{t.root.file("d")}));
    EXPECT_EQ(host::data_places("", t.cwd, t.root.path() + "/./bin/"),
              (std::vector<std::string>{t.cwd, t.build, t.installed}));
    // Started from the build's data directory: it is looked in once.
    EXPECT_EQ(host::data_places("", t.build, t.bin), (std::vector<std::string>{t.build, t.installed}));
    // No executable on disk (the browser): the current directory only.
    EXPECT_EQ(host::data_places("", t.cwd, ""), (std::vector<std::string>{t.cwd}));
}

TEST(HostData, EachFileComesFromTheFirstPlaceHoldingIt) {
    DataTree t;
    t.put(t.cwd, "a");
    t.put(t.build, "a");
    t.put(t.installed, "a");
    t.put(t.build, "b");
    t.put(t.installed, "b");
    t.put(t.installed, "c");
    std::filesystem::create_directory(t.cwd + "/d");  // there, if broken: it is not passed over
    t.put(t.build, "d");
    auto places = host::data_places("", t.cwd, t.bin);
    struct Case {
        const char* name;
        std::string dir;
    };
    for (const Case& c : {Case{"a", t.cwd}, Case{"b", t.build}, Case{"c", t.installed}, Case{"d", t.cwd}}) {
        host::DataFile f = host::find_data_file(places, c.name);
        EXPECT_EQ(f.path, c.dir + "/" + c.name);
        EXPECT_EQ(f.looked_in, c.dir);
    }
    host::DataFile none = host::find_data_file(places, "e");
    EXPECT_EQ(none.path, t.cwd + "/e");
    EXPECT_EQ(none.looked_in, t.cwd + ", " + t.build + ", " + t.installed);
}

// Runs the test in dir, and back.
class InDirectory {
public:
    // saved_ is initialized before the body runs, so it holds the directory from before the
    // change. The current directory belongs to the whole process, so two of these must be nested,
    // not interleaved.
    explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Being a destructor, this also runs when an ASSERT leaves the test early, so later tests
    // start from the usual directory.
    ~InDirectory() { std::filesystem::current_path(saved_); }
    // A copy would go back to the saved directory a second time, at whatever moment it was
    // destroyed.
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::filesystem::path saved_;
};

// Set by the test before each run, since the program function has no parameter for it.
const char* data_file_name;
// Looks the name up as a program would, then reports a failure for it even when the file exists.
// That way one function covers both a found file and a missing one.
void open_then_fail() {
    seen_path = pc::data_path(data_file_name);
    pc::fail_data_file(data_file_name, "is wrong");
}

TEST(HostData, AFailureNamesWhereTheFileWasOrEveryPlaceLooked) {
    // The test binary sits in build/tests, so the build's data is the one beside it.
    const std::string data = std::filesystem::canonical(testsupport::data_dir()).string();
    // The same layout as in DataTree: the installed place lies next to the build's data directory,
    // under the parent they share.
    const std::string installed = std::filesystem::path(data).parent_path().string() + "/share/mode13/data";
    testsupport::TempDir cwd;
    // Declared after cwd, so it is destroyed first and the process has left the temporary
    // directory before cwd is destroyed.
    InDirectory in(cwd.path());
    // Read back from the system instead of taken from cwd.path(), so that the two agree even when
    // the temporary directory is reached through a symbolic link.
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        const char* name;
        std::string path, looked_in;
    };
    // tmap.raw is in the build's data, so the message names that directory alone. none.dat is
    // nowhere, so its path falls back to the current directory and the message lists all three
    // places.
    for (const Case& c : {Case{"tmap.raw", data + "/tmap.raw", data},
                          Case{"none.dat", here + "/none.dat", here + ", " + data + ", " + installed}}) {
        data_file_name = c.name;
        testing::internal::CaptureStderr();
        // No --data here: it would cut the places down to the one directory given, and the search
        // would not be tested.
        int status = run_in_process({"--headless", "--keys", "1"}, open_then_fail);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(seen_path, c.path);
        EXPECT_EQ(err, "hosttest: " + std::string(c.name) + ": is wrong (looked in " + c.looked_in + ")\n");
    }
}

// The current directory holds a directory called tmap.raw, which can be found but not read. Had
// the program passed on to its build's data it would have run normally; status 1, with only this
// directory named, shows that it stopped at the first match.
TEST(HostData, AProgramReadsTheCurrentDirectoryBeforeItsBuildsData) {
    testsupport::TempDir cwd;
    std::filesystem::create_directory(cwd.file("tmap.raw"));
    InDirectory in(cwd.path());
    auto r = testsupport::run("twirl", {"--headless", "--keys", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "twirl: tmap.raw: cannot read: Is a directory (looked in " +
                         std::filesystem::canonical(cwd.path()).string() + ")\n");
}

// The sprite programs look up their sprites and their picture before they find either bad:
// a damaged anim.spr here is reported from here, though the picture came from the build's data.
TEST(HostData, AFailureNamesThePlaceOfTheFileItIsAbout) {
    testsupport::TempDir cwd;
    ASSERT_TRUE(testsupport::write_file(cwd.file("anim.spr"), {'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
    InDirectory in(cwd.path());
    auto r = testsupport::run("dirtyrect", {"--headless", "--keys", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dirtyrect: anim.spr: is not a sprite file holding images 0..29 (looked in " +
                         std::filesystem::canonical(cwd.path()).string() + ")\n");
}

// Enters graphics mode first, so that the test can tell whether the host brought text mode back
// after the failure.
void missing_file() {
    set_mode(0x13);
    pc::fail_data_file("anim.spr", "cannot open: No such file or directory");
}

// A missing data file gives status 1, where a mistake in usage gives 2. With --data there is one
// place to search, so the message names just that directory.
TEST(HostFailure, DataFileFailureRestoresTextModeAndNamesFileAndDirectory) {
    testsupport::TempDir dir;
    testing::internal::CaptureStderr();
    int status = run_in_process({"--headless", "--keys", "1", "--data", dir.path()}, missing_file);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pc::current_mode(), 3);
    EXPECT_EQ(err, "hosttest: anim.spr: cannot open: No such file or directory (looked in " + dir.path() + ")\n");
}

// Running out of memory is one line and status 1, with the display back in text mode.
TEST(HostFailure, OutOfMemoryIsOneLine) {
    testing::internal::CaptureStderr();
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // run_in_process takes. It sets graphics mode before it throws, since mode 3 afterwards would
    // otherwise prove nothing.
    int status = run_in_process({"--headless", "--keys", "1"}, [] {
        set_mode(0x13);
        throw std::bad_alloc();
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(pc::current_mode(), 3);
    EXPECT_EQ(err, "hosttest: out of memory\n");
}

// --- End-of-run captures ----------------------------------------------------------------------------

void draw_and_leave_text_mode() {
    set_mode(0x13);
    // Byte i gets i * 7 modulo 256, so neighbouring bytes differ and a shifted dump would show.
    // Byte 1 is 7, and byte 63999 is 447993 modulo 256, which is 249.
    for (int i = 0; i < pc::kVideoBytes; ++i) pc::video_memory()[i] = static_cast<std::uint8_t>(i * 7);
    // The index is written once, then red, green and blue in that order, each from 0 to 63. This
    // sets entry 255 to (63, 32, 1), three different values, so swapped components would be
    // noticed.
    pc::outportb(pc::kDacWriteIndex, 255);
    pc::outportb(pc::kDacData, 63);
    pc::outportb(pc::kDacData, 32);
    pc::outportb(pc::kDacData, 1);
    pc::kbhit();
    // The switch to text mode is the moment the captures are taken, so all drawing has to come
    // before it.
    set_mode(3);
    // Whatever happens after the switch is not in the dump.
    pc::video_memory()[0] = 99;
}

// Ends without going back to text mode, so no mode switch triggers the capture. The byte set is
// the last pixel of the screen: row 199, column 319, at 199 * 320 + 319.
void draw_and_return() {
    set_mode(0x13);
    pc::video_memory()[63999] = 5;
}

// The dump is 320 * 200 = 64000 bytes of pixels and then 256 * 3 = 768 bytes of palette, 64768 in
// all. Component k of entry i is at 64000 + 3 * i + k, with red as 0.
TEST(HostCapture, DumpIsVideoMemoryThenTheDacAtTheSwitchToTextMode) {
    testsupport::TempDir dir;
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1", "--dump", dir.file("d.bin")}, draw_and_leave_text_mode), 0);
    auto bytes = testsupport::read_file(dir.file("d.bin"));
    ASSERT_EQ(bytes.size(), 64768u);
    // Byte 0 is still the pattern's 0 and not the 99 stored after the mode switch, so the dump
    // holds the picture as it was at the switch.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 7);
    EXPECT_EQ(bytes[63999], static_cast<std::uint8_t>(63999 * 7));
    // DAC: default palette entry 1 (0, 0, 42), our entry 255.
    EXPECT_EQ(bytes[64000 + 3 * 1 + 2], 42);
    EXPECT_EQ(bytes[64000 + 3 * 255], 63);
    EXPECT_EQ(bytes[64000 + 3 * 255 + 1], 32);
    EXPECT_EQ(bytes[64000 + 3 * 255 + 2], 1);
}

// Here the host itself has to take the capture once the program function has returned; otherwise a
// program that never leaves graphics mode would give no dump.
TEST(HostCapture, DumpIsWrittenWhenTheProgramReturnsInGraphicsMode) {
    testsupport::TempDir dir;
    ASSERT_EQ(run_in_process({"--headless", "--keys", "1", "--dump", dir.file("d.bin")}, draw_and_return), 0);
    auto bytes = testsupport::read_file(dir.file("d.bin"));
    ASSERT_EQ(bytes.size(), 64768u);
    EXPECT_EQ(bytes[63999], 5);
}

// The program itself ends normally, but an output that was asked for and not written turns the run
// into a failure with status 1, and the message names the path.
TEST(HostCapture, UnwritableDumpIsAFailure) {
    testing::internal::CaptureStderr();
    int status = run_in_process({"--headless", "--keys", "1", "--dump", "/nonexistent-dir/d.bin"}, draw_and_return);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("/nonexistent-dir/d.bin"), std::string::npos) << err;
}

// What read_png found. The starting values mean "not read": after a failure the width is 0 and the
// palette empty, so the checks in the test fail instead of passing on stale data.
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
    // A file that cannot be opened gives the empty result, which the caller notices by its width
    // of 0.
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, so it must be set before the first
    // read call. The branch frees the two structures and the file and returns a fresh PngInfo,
    // because the contents of out cannot be relied on after the jump.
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
    // The palette pointer leads into memory that libpng owns, so the colours are copied before the
    // structures are destroyed.
    if (png_get_PLTE(png, info, &plte, &n)) out.palette.assign(plte, plte + n);
    png_get_pHYs(png, info, &out.phys_x, &out.phys_y, &out.phys_unit);
    png_color_8p sbit = nullptr;
    if (png_get_sBIT(png, info, &sbit)) out.sbit_red = sbit->red;
    // One byte a pixel, which suits the 8-bit indexed images this is used on; another format would
    // need a different row size.
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    std::vector<png_bytep> rows(out.height);
    // Each row pointer leads into out.pixels, so the vector must have its full size before this
    // loop and must not be resized until the image is read.
    for (png_uint_32 y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + y * out.width;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return out;
}

// Every output that fails is named, each on its own line: those that cannot be created
// before the program starts, those that cannot be written at the end.
TEST(HostCapture, EachFailedOutputIsNamed) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("a-directory"));
    auto r = testsupport::run("shadeline3", {"--headless", "--frames", "3", "--dump", dir.file("a-directory"),
                                             "--screenshot", dir.file("no/such.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("shadeline3: cannot create " + dir.file("a-directory") + ": Is a directory"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("shadeline3: cannot create " + dir.file("no/such.png") + ": "), std::string::npos) << r.err;
    r = testsupport::run("shadeline3",
                         {"--headless", "--frames", "3", "--dump", "/dev/full", "--record-raw", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("shadeline3: cannot write /dev/full: "), std::string::npos) << r.err;
}

// Both captures come from one run, so the dump can serve as the reference for the picture's
// palette and pixels.
TEST(HostCapture, ScreenshotIsAnIndexedPngOfTheSameMoment) {
    testsupport::TempDir dir;
    ASSERT_EQ(
        run_in_process({"--headless", "--keys", "1", "--screenshot", dir.file("s.png"), "--dump", dir.file("d.bin")},
                       draw_and_leave_text_mode),
        0);
    PngInfo png = read_png(dir.file("s.png"));
    auto dump = testsupport::read_file(dir.file("d.bin"));
    ASSERT_EQ(dump.size(), 64768u);
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
    // The density of 6 across to 5 down gives the shape of a pixel: 320 / 6 by 200 / 5 is 53.3 by
    // 40, the 4:3 of the original screen.
    EXPECT_EQ(png.phys_x, 6u);
    EXPECT_EQ(png.phys_y, 5u);
    // sBIT records how many bits of each colour are significant: the DAC has 6, although the
    // palette stores 8.
    EXPECT_EQ(png.sbit_red, 6);
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        auto six = dump[64000 + 3 * i];
        // The top two bits of the six are repeated at the bottom, so 0 stays 0 and 63 becomes 252
        // | 3 = 255. A plain shift would stop at 252 and white would look slightly grey.
        ASSERT_EQ(png.palette[i].red, static_cast<std::uint8_t>(six << 2 | six >> 4)) << i;
    }
    EXPECT_EQ(png.palette[255].green, 130);  // 32 -> 128 | 2
    // The comparison runs for the length of the pixels, 64000 bytes, and so stops before the
    // palette at the end of the dump.
    EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), dump.begin()));
}

// 42 is 101010 in binary: 168 | 2 gives 170. 21 is 010101: 84 | 1 gives 85. The even steps 0, 21,
// 42, 63 thus land on even steps of 85.
TEST(HostCapture, BitReplicationCoversTheFullRange) {
    EXPECT_EQ(pc::dac_to_8bit(0), 0);
    EXPECT_EQ(pc::dac_to_8bit(63), 255);
    EXPECT_EQ(pc::dac_to_8bit(42), 170);
    EXPECT_EQ(pc::dac_to_8bit(21), 85);
}

// --- Options ----------------------------------------------------------------------------------------------

// parse_options on args as an executable's argv[1..].
bool parse(std::vector<std::string> args, host::Options& o, std::string& error, host::HostFamily family = {}) {
    args.insert(args.begin(), "prog");
    std::vector<char*> argv;
    for (auto& w : args) argv.push_back(w.data());
    return host::parse_options(static_cast<int>(argv.size()), argv.data(), o, error, family);
}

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
        // Accepted once, and then doing nothing or something else than asked.
        {{"--frames", "10", "--frames", "20"}, "--frames is given twice"},
        {{"--data=a", "--data", "b"}, "--data is given twice"},
        {{"--every", "5"}, "needs --record or --record-raw"},
        {{"--gif-fps", "50", "--record-raw", "x"}, "it needs --record"},
        {{"--at", "0", "--replay", "x.keys"}, "--at takes a frame number from 1"},
        {{"--max-gap", "0", "--replay", "x.keys"}, "--max-gap takes a whole number from 1"},
        {{"--clock", "9007199254740992"},
         "--clock 9007199254740992 is out of range (from -9007199254740991 to 9007199254740991)"},
        {{"--clock", "-9007199254740992"}, "out of range"},
        {{"--screenshot", "x.jpg"}, "writes a PNG"},
        {{"--record", "x.png"}, "writes a GIF"},
        {{"--headless", "--frames", "1", "--scale", "2"}, "--scale is about the window"},
        {{"--headless", "--frames", "1", "--square-pixels"}, "--square-pixels is about the window"},
        // Well written but too large: said so, not called a format mistake.
        {{"--keys", "99999999999999999999"},
         "--keys frame number 99999999999999999999 is too large (at most 9007199254740991)"},
        {{"--keys", "1,18446744073709551616"}, "too large"},
        // Beyond what a key log keeps exactly in every reader of it.
        {{"--keys", "9007199254740992"}, "is too large (at most 9007199254740991)"},
        {{"--frames", "9007199254740992"}, "--frames 9007199254740992 is too large"},
        {{"--frames", "99999999999999999999"}, "--frames 99999999999999999999 is too large"},
        {{"--every", "99999999999999999999"}, "--every 99999999999999999999 is too large"},
        {{"--clock", "-99999999999999999999"}, "out of range"},
        // Real numbers as from_chars reads them, within the speed keys' range.
        {{"--fps", "1e-20"}, "--fps takes frames per second"},
        {{"--fps", "0.5"}, "--fps takes frames per second"},
        {{"--fps", "10000.5"}, "--fps takes frames per second"},
        {{"--fps", " 5"}, "--fps takes frames per second"},
        {{"--fps", "0x10"}, "--fps takes frames per second"},
        {{"--fps", "5,5"}, "--fps takes frames per second"},
        {{"--fps", "inf"}, "--fps takes frames per second"},
        {{"--fps", ""}, "--fps takes frames per second"},
        {{"--gif-fps", "1e-300", "--record", "r.gif"}, "--gif-fps takes frames per second"},
        {{"--gif-fps", "20000", "--record", "r.gif"}, "--gif-fps takes frames per second"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--headless", "--frames", "1", "--fullscreen"}, "--fullscreen is about the window"},
        {{"--headless", "--frames", "1", "--caption", "x"}, "--caption is about the window"},
        // Two outputs on one file, or standard output shared.
        {{"--dump", "x.gif", "--record", "x.gif"}, "--dump and --record name the same file"},
        {{"--dump", "sub/../x.gif", "--record", "./x.gif"}, "name the same file"},
        {{"--record-keys", "k", "--dump", "k"}, "name the same file"},
        {{"--screenshot", "/dev/stdout", "--bench"}, "would both write to standard output"},
        {{"--record-raw", "-", "--bench"}, "would both write to standard output"},
        {{"--record-raw", "-", "--dump", "/dev/fd/1"}, "would both write to standard output"},
    };
    for (const auto& c : cases) {
        host::Options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(HostOptions, TheEdgesOfTheRefusalsAreAccepted) {
    const std::vector<std::string> cases[] = {
        {"--keys", "9007199254740991"},
        {"--clock", "9007199254740991"},
        {"--clock", "-9007199254740991"},
        {"--fps", "0"},
        {"--fps", "1"},
        {"--fps", "10000"},
        {"--fps", "2.5e1"},
        {"--gif-fps", "1", "--record", "r.gif"},
        {"--dump", "/dev/null", "--record-raw", "/dev/null"},  // a device: nothing is destroyed
        {"--screenshot", "/dev/stdout"},
        {"--caption", "twirl: watch the phases"},
        {"--screenshot", "SHOT.PNG", "--record", "run.Gif"},
        {"--screenshot", "/dev/stdout", "--record", "/dev/full"},  // no extension: taken as it is
        {"--every", "2", "--record-raw", "-"},
        {"--gif-fps", "50", "--record", "r.gif"},
        {"--scale", "2", "--square-pixels", "--fullscreen"},
        {"--help", "-h"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> words{"prog"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        host::Options o;
        std::string error;
        EXPECT_TRUE(host::parse_options(static_cast<int>(argv.size()), argv.data(), o, error))
            << args[0] << ": " << error;
    }
}

TEST(HostOptions, ValuesAreTakenInBothForms) {
    std::vector<std::string> words{"prog", "--keys=1,5,9", "--clock",   "-3",   "--data=/d",       "--scale",
                                   "4",    "--every=2",    "--gif-fps", "12.5", "--square-pixels", "--record=r.gif"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    host::Options o;
    std::string error;
    ASSERT_TRUE(host::parse_options(static_cast<int>(argv.size()), argv.data(), o, error)) << error;
    EXPECT_EQ(o.record_gif, "r.gif");
    EXPECT_EQ(o.keys, (host::KeyList{{{1}, {5}, {9}}, false}));
    EXPECT_EQ(*o.clock, -3);
    EXPECT_EQ(o.data, "/d");
    EXPECT_EQ(o.scale, 4);
    EXPECT_EQ(o.every, 2u);
    EXPECT_DOUBLE_EQ(o.gif_fps, 12.5);
    EXPECT_TRUE(o.square_pixels);
}

// A frame to open at and a bound on gaps are a replay's, in every host (the page's go to frame too).
TEST(HostOptions, AtAndMaxGapNeedAReplay) {
    for (const char* option : {"--at", "--max-gap"}) {
        for (bool web : {false, true}) {
            std::vector<std::string> words{"prog", option, "5"};
            std::vector<char*> argv;
            for (auto& w : words) argv.push_back(w.data());
            host::Options o;
            std::string error;
            EXPECT_FALSE(
                host::parse_options(static_cast<int>(argv.size()), argv.data(), o, error, host::HostFamily{web, web}));
            EXPECT_EQ(error.rfind(std::string(option) + " "), 0u) << error;
            EXPECT_NE(error.find(": it needs --replay"), std::string::npos) << error;
        }
    }
}

// A value that a row of this kind takes, and what the row needs beside it.
std::vector<std::string> sample_of(const host::OptionRow& row) {
    std::vector<std::string> words{row.name};
    switch (row.kind) {
        case host::Kind::flag: break;
        case host::Kind::whole: words.push_back(std::to_string(row.min)); break;
        case host::Kind::output:
            words.push_back(std::string("out") + row.name + (row.extension ? row.extension : ""));
            break;
        case host::Kind::input: words.push_back("x.keys"); break;
        case host::Kind::bus: words.push_back("isa16"); break;
        case host::Kind::text:
        case host::Kind::directory: words.push_back("a b"); break;
        default: words.push_back("5"); break;  // a number every other kind takes
    }
    if (row.needs.options[0]) {
        for (const auto& other : host::option_table())
            if (std::string(other.name) == row.needs.options[0]) {
                auto more = sample_of(other);
                words.insert(words.end(), more.begin(), more.end());
            }
    }
    return words;
}

// Every option on every host, with a value of its kind and what it needs: taken where the
// table says it is, refused with one line naming it everywhere else (the page refuses the
// window's options and the recorders).
TEST(HostOptions, EachHostTakesWhatItCanDoAndRefusesTheRest) {
    struct Place {
        host::Host host;
        host::HostFamily family;
        bool headless;
    };
    const Place places[] = {{host::kWindow, {false, false}, false},
                            {host::kHeadless, {false, false}, true},
                            {host::kPage, {true, true}, false},
                            {host::kNode, {true, false}, true}};
    const host::OptionRow* headless = nullptr;
    for (const auto& row : host::option_table())
        if (std::string(row.name) == "--headless") headless = &row;
    ASSERT_NE(headless, nullptr);
    for (const auto& row : host::option_table()) {
        std::string name = row.name;
        if (&row == headless || name.rfind("--help", 0) == 0) continue;  // these choose the host or end at once
        std::vector<std::string> sample = sample_of(row);
        for (const Place& place : places) {
            std::vector<std::string> words = sample;
            if (place.headless) {
                words.push_back("--headless");
                // Keys for the headless run, unless the sample brings its own.
                bool keyed = false;
                for (const char* needed : headless->needs.options)
                    keyed = keyed || (needed && std::find(words.begin(), words.end(), needed) != words.end());
                if (!keyed) words.insert(words.end(), {"--frames", "1"});
            }
            host::Options o;
            std::string error;
            bool ok = parse(words, o, error, place.family);
            bool takes = (row.hosts & place.host) != 0;
            EXPECT_EQ(ok, takes) << name << " on host " << place.host << ": " << error;
            if (!takes) {
                EXPECT_EQ(error.rfind(name + " is ", 0), 0u) << error;
            }
        }
    }
}

// Two names of one file are one output, whether the file is there yet or not: through a
// link to it, a link to its directory, or a dangling link that names it.
TEST(HostOptions, TwoNamesOfOneFileAreOneOutput) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("real"));
    ASSERT_TRUE(testsupport::write_file(dir.file("a.bin"), {1}));
    std::filesystem::create_symlink(dir.file("a.bin"), dir.file("b.keys"));
    std::filesystem::create_directory_symlink(dir.file("real"), dir.file("dirlink"));
    std::filesystem::create_symlink("o.bin", dir.file("dangling.bin"));
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("a.bin"), dir.file("b.keys")},
        {dir.file("real/x.bin"), dir.file("dirlink/x.bin")},
        {dir.file("dangling.bin"), dir.file("o.bin")},
    };
    for (const auto& [dump, keys] : cases) {
        std::vector<std::string> words{"prog", "--dump", dump, "--record-keys", keys};
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        host::Options o;
        std::string error;
        EXPECT_FALSE(host::parse_options(static_cast<int>(argv.size()), argv.data(), o, error)) << dump << " " << keys;
        EXPECT_EQ(error, "--dump and --record-keys name the same file");
    }
}

// Nor may an output destroy what the run reads: its key log; nor be named like a data file,
// there or not, in any directory (a run there would read it as its data); any other file
// may be written.
TEST(HostOptions, AnOutputMayNotNameTheRunsOwnInput) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("dd"));
    ASSERT_TRUE(testsupport::write_file(dir.file("dd/tmap.raw"), {1}));
    ASSERT_TRUE(testsupport::write_file(dir.file("dd/old.bin"), {1}));
    ASSERT_TRUE(testsupport::write_file(dir.file("a.keys"), {1}));
    struct Case {
        std::vector<std::string> args;
        const char* says;  // null: accepted
    };
    const Case cases[] = {
        {{"--data", dir.file("dd"), "--record-raw", dir.file("dd/tmap.raw")}, "--record-raw "},
        {{"--data", dir.file("dd"), "--dump", dir.file("dd/../dd/tmap.raw")}, "--dump "},
        // Not there yet, here or anywhere, and for any program's data.
        {{"--record-raw", "tmap.raw"}, "--record-raw tmap.raw is named like a data file"},
        {{"--dump", dir.file("elsewhere/anim.spr")}, "is named like a data file"},
        {{"--record-keys", dir.file("lunar.pcx")}, "is named like a data file"},
        {{"--data", dir.file("dd"), "--dump", dir.file("dd/new.bin")}, nullptr},
        {{"--data", dir.file("dd"), "--dump", dir.file("dd/old.bin")}, nullptr},
        {{"--dump", dir.file("tmap.raw.bin")}, nullptr},
        {{"--replay", dir.file("a.keys"), "--record-raw", dir.file("a.keys")},
         "--record-raw names the file that --replay reads"},
        {{"--replay", dir.file("a.keys"), "--record-keys", dir.file("a.keys")}, nullptr},
    };
    for (const Case& c : cases) {
        host::Options o;
        std::string error;
        bool ok = parse(c.args, o, error);
        EXPECT_EQ(ok, c.says == nullptr) << c.args[1] << ": " << error;
        if (c.says) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
}

// The README's table of options is the one the host makes from its list.
TEST(HostOptions, TheReadmeTableIsTheOneMadeFromTheList) {
    auto bytes = testsupport::read_file(testsupport::source_dir() + "/README.md");
    std::string readme(bytes.begin(), bytes.end());
    std::string table = host::options_markdown();
    std::size_t head = readme.find(table.substr(0, table.find('\n') + 1));
    ASSERT_NE(head, std::string::npos) << "README.md has no table that starts \"" << table.substr(0, table.find('\n'))
                                       << "\"";
    std::size_t end = readme.find("\n\n", head);
    EXPECT_EQ(readme.substr(head, end - head + 1), table)
        << "README.md's options table differs: replace it with the output of build/bin/twirl --help-markdown";
}

// --- The executables ------------------------------------------------------------------------------------

TEST(HostExecutable, UsageMistakesExitWithStatusTwoAndOneLine) {
    // Runs the real executable, so that the parser's refusals are seen as a user meets them:
    // status 2 and one line that opens with the program's name.
    for (const auto& args : {std::vector<std::string>{"--headless"}, std::vector<std::string>{"--nope"},
                             std::vector<std::string>{"--headless", "--keys", "1", "--screenshot", "x.jpg"},
                             std::vector<std::string>{"--headless", "--keys", "1", "--record-raw", "-", "--bench"},
                             std::vector<std::string>{"--headless", "--keys", "1", "--fps", "1e-20"}}) {
        auto r = testsupport::run("shadeline1", args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("shadeline1: ", 0), 0u) << r.err;
    }
}

TEST(HostExecutable, NoDisplayWithoutHeadlessSaysWhatToDo) {
    // Copied into strings before the variables are removed, because a pointer from getenv may no
    // longer be valid after unsetenv.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto r = testsupport::run("shadeline1", {"--keys", "1"});
    // Put back before the checks, so a failing check cannot leave the later tests without a
    // display.
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!wayland.empty()) setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(HostExecutable, HelpListsEveryOption) {
    auto r = testsupport::run("shadeline1", {"--help"});
    EXPECT_EQ(r.status, 0);
    // Each option has a line of its own that starts with it: "  --keys F1,F2,...  ...".
    // Options that are only named in other lines (--keys and --frames in --headless's,
    // --record in --record-raw's) do not count.
    std::vector<std::string> listed;
    const std::regex option_line("  (--[a-z-]+)( .*)?");
    for (std::size_t at = 0, end; at < r.out.size(); at = end + 1) {
        end = r.out.find('\n', at);
        if (end == std::string::npos) end = r.out.size();
        std::smatch m;
        const std::string line = r.out.substr(at, end - at);
        if (std::regex_match(line, m, option_line)) listed.push_back(m[1]);
    }
    std::sort(listed.begin(), listed.end());
    // Every row of the table that a native executable takes and --help shows.
    std::vector<std::string> rows;
    for (const auto& row : host::option_table())
        if (row.help && (row.hosts & (host::kWindow | host::kHeadless))) rows.push_back(row.name);
    std::sort(rows.begin(), rows.end());
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(listed, rows) << r.out;
}

// The one key comes at call 7 and ends the program there, so the count of frames must be 7. The
// times vary from run to run, so only their form is checked: three decimals for the seconds and
// one for the rate.
TEST(HostExecutable, BenchCountsKbhitCalls) {
    auto r = testsupport::run("shadeline3", {"--headless", "--keys", "7", "--bench"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("shadeline3: 7 frames, [0-9]+\\.[0-9]{3} s, [0-9]+\\.[0-9] frames/s\n")))
        << r.out;
}

// What a message may show of a name from a file: controls of either kind escaped, byte by
// byte, and every other character of valid UTF-8 as it is.
TEST(Printable, EscapesControlsAndBidirectionalControlsOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain text", "plain text"},
        {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},                                                      // C1 control
        {"\xc3\xa9 \xd7\x90 \xe2\x82\xac", "\xc3\xa9 \xd7\x90 \xe2\x82\xac"},  // e acute, alef, euro
        {"a\xe2\x80\xae"
         "b",
         "a\\xe2\\x80\\xaeb"},  // U+202E right-to-left override
        {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9",
         "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},                                 // U+202A, 2066, 2069
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"},  // U+200E, 200F, 061C
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},  // U+2028 line, U+2029 paragraph separator
        {"\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b",
         "\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xd8\x9b"},  // their neighbours
        {"\xe2\x80", "\\xe2\\x80"},                                    // cut short
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(host::printable(text), shown) << shown;
}

}  // namespace
