// The host's pace (--fps), its speed steps, the could-run figure, and key logs and
// replays read back.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "in_process.h"
#include "pace.h"
#include "pc.h"
#include "replay.h"
#include "run.h"
#include "session.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

int run_in_process(std::vector<std::string> args, void (*fn)()) {
    return testsupport::run_in_process("pacetest", std::move(args), fn);
}

std::vector<Clock::time_point> returned_at;  // when each kbhit returned
int stall_at = 0;                            // the frame after which the program stalls

void timed_loop() {
    returned_at.clear();
    for (;;) {
        bool key = pc::kbhit() != 0;
        returned_at.push_back(Clock::now());
        if (key) break;
        if (static_cast<int>(returned_at.size()) == stall_at)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    pc::getch();
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

TEST(Pace, FrameNReturnsNoEarlierThanItsDeadlineAndTheRunTakesNOverFWithoutSpinning) {
    stall_at = 0;
    const int n = 40;
    const double fps = 50;
    auto start = Clock::now();
    double cpu0 = cpu_seconds();
    ASSERT_EQ(run_in_process({"--headless", "--keys", std::to_string(n), "--fps", "50"}, timed_loop), 0);
    double cpu = cpu_seconds() - cpu0;
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(returned_at.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double t = std::chrono::duration<double>(returned_at[i] - start).count();
        ASSERT_GE(t, (i + 1) / fps) << "frame " << i + 1 << " came early";
    }
    EXPECT_NEAR(wall, n / fps, 0.1 * n / fps);
    EXPECT_LT(cpu, 0.25 * wall) << "the wait spins";
}

TEST(Pace, AProgramThatFallsBehindIsNotMadeToBurst) {
    stall_at = 10;
    ASSERT_EQ(run_in_process({"--headless", "--keys", "30", "--fps", "100"}, timed_loop), 0);
    ASSERT_EQ(returned_at.size(), 30u);
    // After the stall (30 frames' worth of deadlines missed) the frames keep the pace:
    // they do not come straight after each other (a late wake-up on a busy machine may
    // let one or two through at once, never the run of missed ones), and they take their
    // periods in all.
    int at_once = 0;
    for (std::size_t i = 11; i < returned_at.size(); ++i)
        at_once += std::chrono::duration<double>(returned_at[i] - returned_at[i - 1]).count() < 0.002;
    EXPECT_LE(at_once, 3) << "frames came in a burst";
    double after = std::chrono::duration<double>(returned_at.back() - returned_at[10]).count();
    EXPECT_GT(after, 0.9 * 19 / 100.0);
    stall_at = 0;
}

TEST(Pace, TheSpeedStepsHalveAndDoubleBetweenOneAndUnlimited) {
    struct Case {
        double from, slower, faster;
    };
    const Case cases[] = {
        {70, 35, 140}, {1.5, 1, 3}, {1, 1, 2}, {8000, 4000, 0}, {5000, 2500, 10000}, {0, pc::kMaxFps, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pc::slower_pace(c.from), c.slower) << c.from;
        EXPECT_EQ(pc::faster_pace(c.from), c.faster) << c.from;
    }
}

// The pace control between the window's thread (setting the pace, reading the figures)
// and the program's (counting frames): every reading is whole.
TEST(Pace, TheControlIsReadWholeWhileTheProgramCounts) {
    pc::PaceControl control(70);
    std::atomic<bool> stop{false};
    std::thread program([&] {
        for (std::uint64_t n = 1; !stop.load(std::memory_order_relaxed); ++n) {
            control.count(n, std::chrono::microseconds(3));
            double f = control.fps();
            ASSERT_TRUE(f == 70 || f == 140) << f;
        }
    });
    std::uint64_t last = 0;
    for (int i = 0; i < 20000; ++i) {
        control.set_fps(i % 2 ? 70 : 140);
        pc::PaceControl::Reading r = control.read();
        ASSERT_GE(r.frames, last);
        // The time counted with a frame is never missing from a reading that has the frame.
        ASSERT_GE(r.busy_seconds + 1e-12, static_cast<double>(r.frames) * 3e-6);
        last = r.frames;
    }
    stop = true;
    program.join();
}

// The could-run figure leaves the waits out: at a pace far below what shadeline1 reaches
// it is near that program's unlimited rate, nowhere near the pace.
TEST(Pace, TheCouldRunFigureIsTheUnlimitedRateNotThePace) {
    auto parse = [](const std::string& line, double& fps, double& could) {
        char name[64];
        unsigned long long frames = 0;
        double seconds = 0;
        could = 0;
        return std::sscanf(line.c_str(), "%63[^:]: %llu frames, %lf s, %lf frames/s, could run %lf", name, &frames,
                           &seconds, &fps, &could) >= 4;
    };
    auto paced = testsupport::run("shadeline1", {"--headless", "--frames", "60", "--fps", "100", "--bench"});
    auto unlimited = testsupport::run("shadeline1", {"--headless", "--frames", "600", "--bench"});
    ASSERT_EQ(paced.status, 0) << paced.err;
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    double paced_fps = 0, could = 0, unlimited_fps = 0, none = 0;
    ASSERT_TRUE(parse(paced.out, paced_fps, could)) << paced.out;
    ASSERT_TRUE(parse(unlimited.out, unlimited_fps, none)) << unlimited.out;
    EXPECT_EQ(none, 0) << "an unlimited run has no could-run figure: " << unlimited.out;
    EXPECT_NEAR(paced_fps, 100, 15) << paced.out;
    EXPECT_GT(could, 10 * paced_fps) << paced.out;
    EXPECT_GT(could, unlimited_fps / 8) << paced.out << unlimited.out;
    EXPECT_LT(could, unlimited_fps * 3) << paced.out << unlimited.out;
}

// --- Key logs and replays ------------------------------------------------------------------

void four_keys() {
    for (int k = 0; k < 4; ++k) {
        while (!pc::kbhit()) {
        }
        pc::getch();
    }
}

long time_seen = 0;
std::vector<std::uint64_t> keys_at;
void four_keys_and_time() {
    time_seen = pc::time(nullptr);
    keys_at.clear();
    for (int k = 0; k < 4; ++k) {
        while (!pc::kbhit()) {
        }
        keys_at.push_back(pc::frame_count());
        pc::getch();
    }
}

TEST(Replay, AKeyLogReplaysTheSameKeysAtTheSameFramesWithTheSameClock) {
    testsupport::TempDir dir;
    std::string log = dir.file("run.keys");
    ASSERT_EQ(run_in_process({"--headless", "--keys", "3,7,8,20", "--record-keys", log}, four_keys_and_time), 0);
    auto recorded_at = keys_at;
    long recorded_time = time_seen;
    auto bytes = testsupport::read_file(log);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text, "mode13 keys 1\nprogram pacetest\nclock " + std::to_string(recorded_time) +
                        "\nkey 3 32\nkey 7 32\nkey 8 32\nkey 20 32\nend 20\n");
    time_seen = 0;
    ASSERT_EQ(run_in_process({"--headless", "--replay", log}, four_keys_and_time), 0);
    EXPECT_EQ(keys_at, recorded_at);
    EXPECT_EQ(time_seen, recorded_time);
}

TEST(Replay, ExtendedKeysAndKeysThatCameDuringGetchPlayBack) {
    testsupport::TempDir dir;
    std::string log = dir.file("x.keys");
    ASSERT_TRUE(testsupport::write_file(log, [] {
        std::string t =
            "mode13 keys 1\n# written by hand\nprogram pacetest\nclock 5\nkey 2 0 59\ngetch 4 13\nkey 9 65\n";
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }()));
    static std::vector<std::pair<std::uint64_t, int>> seen;
    seen.clear();
    auto program = [] {
        while (!pc::kbhit()) {
        }
        seen.push_back({pc::frame_count(), pc::getch()});
        seen.push_back({pc::frame_count(), pc::getch()});  // the scan code, still waiting
        pc::kbhit();
        pc::kbhit();
        seen.push_back({pc::frame_count(), pc::getch()});  // nothing waits: the getch key
        while (!pc::kbhit()) {
        }
        seen.push_back({pc::frame_count(), pc::getch()});
    };
    ASSERT_EQ(run_in_process({"--headless", "--replay", log}, program), 0);
    std::vector<std::pair<std::uint64_t, int>> want{{2, 0}, {2, 59}, {4, 13}, {9, 65}};
    EXPECT_EQ(seen, want);
}

TEST(Replay, AReplayOfAnotherProgramOrADamagedLogIsRefusedWithOneLine) {
    testsupport::TempDir dir;
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"mode13 keys 1\nprogram twirl\nclock 1\nend 1\n", "recorded from twirl, not from pacetest"},
        {"", "not a key log"},
        {"mode13 keys 2\nprogram pacetest\nclock 1\n", "not a key log of this version"},
        {"mode13 keys 1\nprogram pacetest\n", "clock lines are missing"},
        {"mode13 keys 1\nprogram pacetest\nclock soon\n", ":3: one clock line"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nkey 5 32\nkey 4 32\n", ":5: frame numbers must not fall"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nkey 0 32\n", ":4: a key line"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nkey 5 256\n", "from 0 to 255"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nkey 5\n", ":4: a key line"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nkey 5 32\nend 4\n", "ends before its last key"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nend 4\nkey 5 32\n", "nothing may follow"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nwhat 4\n", "unknown line"},
        {"\n\n# nothing but a comment\n", "bad.keys: empty: not a key log"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nkey 9007199254740992 32\n", ":4: a key line"},
        {"mode13 keys 1\nprogram pacetest\nclock 1\nend 9007199254740992\n", ":4: the end line"},
    };
    for (const Case& c : cases) {
        std::string path = dir.file("bad.keys");
        std::string t = c.text;
        ASSERT_TRUE(testsupport::write_file(path, std::vector<std::uint8_t>(t.begin(), t.end())));
        pc::Options o;
        o.replay = path;
        pc::Replay r;
        std::string error;
        bool ok = pc::read_replay(path, r, error) && pc::load_replay(o, "pacetest", r, error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A line longer than the format could need is refused when it is that long, so that a
    // file without line ends is not read into memory.
    std::string error;
    pc::Replay long_log;
    std::string t = "mode13 keys 1\n# " + std::string(5000, 'x') + "\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("long.keys"), std::vector<std::uint8_t>(t.begin(), t.end())));
    EXPECT_FALSE(pc::read_replay(dir.file("long.keys"), long_log, error));
    EXPECT_EQ(error, dir.file("long.keys") + ":2: a line longer than 4096 bytes: not a key log");
    EXPECT_FALSE(pc::read_replay("/dev/zero", long_log, error));
    EXPECT_EQ(error, "/dev/zero:1: a line longer than 4096 bytes: not a key log");
    // And the executable: one line, status 2, before any window would open.
    t = cases[0].text;
    ASSERT_TRUE(testsupport::write_file(dir.file("twirl.keys"), std::vector<std::uint8_t>(t.begin(), t.end())));
    auto r = testsupport::run("shadeline1", {"--headless", "--replay", dir.file("twirl.keys")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "shadeline1: " + dir.file("twirl.keys") + ": recorded from twirl, not from shadeline1\n");
    // A name from the log is shown with its control bytes escaped: it cannot act on the terminal.
    t = "mode13 keys 1\nprogram \x1b]0;title\x07\xc2\x9b"
        "2J\xc3\xa9\nclock 1\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("esc.keys"), std::vector<std::uint8_t>(t.begin(), t.end())));
    auto esc = testsupport::run("shadeline1", {"--headless", "--replay", dir.file("esc.keys")});
    EXPECT_EQ(esc.status, 2);
    EXPECT_EQ(esc.err, "shadeline1: " + dir.file("esc.keys") +
                           ": recorded from \\x1b]0;title\\x07\\xc2\\x9b2J\xc3\xa9, not from shadeline1\n");
    auto missing = testsupport::run("shadeline1", {"--headless", "--replay", dir.file("none.keys")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.keys"), std::string::npos) << missing.err;
}

// A replay whose keys run out before the program ends (a log cut short) still ends.
TEST(Replay, ARunThatGoesPastItsLogEnds) {
    testsupport::TempDir dir;
    std::string t = "mode13 keys 1\nprogram pacetest\nclock 1\nkey 2 32\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("cut.keys"), std::vector<std::uint8_t>(t.begin(), t.end())));
    EXPECT_EQ(run_in_process({"--headless", "--replay", dir.file("cut.keys")}, four_keys), 0);
}

}  // namespace
