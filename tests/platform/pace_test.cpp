// The host's pace (--fps), its speed steps, the could-run figure, and key logs and
// replays read back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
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

// A clock that moves only when the program spends time (spend) or the pacer waits; every
// wait is recorded with its deadline.
struct FakeClock {
    Clock::time_point t{};
    std::vector<Clock::time_point> waits;
    std::function<void()> during_wait;  // what happens meanwhile (the window changes the pace)

    host::PaceClock clock() {
        return {[this] { return t; },
                [this](Clock::time_point deadline, double) {
                    waits.push_back(deadline);
                    if (during_wait) during_wait();
                    else t = std::max(t, deadline);
                }};
    }
    void spend(std::chrono::nanoseconds d) { t += d; }
    Clock::time_point at(std::chrono::nanoseconds d) const { return Clock::time_point{} + d; }
};

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Frame n returns at its deadline, n periods after the start, with one wait each (no
// spinning), however much of the period the program's own frame took.
TEST(Pace, EachFrameWaitsOnceForItsDeadline) {
    FakeClock fake;
    host::PaceControl control(50);
    host::Pacer pacer(control, fake.clock());
    pacer.begin();
    std::vector<Clock::time_point> returned;
    for (std::uint64_t n = 1; n <= 6; ++n) {
        fake.spend(milliseconds(5));
        pacer.frame(n, [] { return false; });
        returned.push_back(fake.t);
    }
    std::vector<Clock::time_point> want;
    for (int n = 1; n <= 6; ++n) want.push_back(fake.at(milliseconds(20 * n)));
    EXPECT_EQ(fake.waits, want);
    EXPECT_EQ(returned, want);
}

// A program that falls more than one frame behind starts its deadlines afresh from where it
// is (no burst of the missed frames); exactly one frame behind it keeps them.
TEST(Pace, MoreThanOneFrameBehindStartsTheDeadlinesAfreshAndOneFrameDoesNot) {
    struct Case {
        nanoseconds stall;               // the program's time before frame 2
        std::vector<nanoseconds> waits;  // the deadlines waited for, frames 1..4
    };
    const Case cases[] = {
        // Frame 2 at 30 ms, its deadline 20 ms: exactly a period late, the deadlines hold.
        {milliseconds(20), {milliseconds(10), milliseconds(40)}},
        // A nanosecond more: frame 3 comes a period after frame 2, frame 4 two.
        {milliseconds(20) + nanoseconds(1),
         {milliseconds(10), milliseconds(40) + nanoseconds(1), milliseconds(50) + nanoseconds(1)}},
    };
    for (const Case& c : cases) {
        FakeClock fake;
        host::PaceControl control(100);
        host::Pacer pacer(control, fake.clock());
        pacer.begin();
        for (std::uint64_t n = 1; n <= 4; ++n) {
            if (n == 2) fake.spend(c.stall);
            pacer.frame(n, [] { return false; });
        }
        std::vector<Clock::time_point> want;
        for (auto w : c.waits) want.push_back(fake.at(w));
        EXPECT_EQ(fake.waits, want) << "stall " << c.stall.count() << " ns";
    }
}

// A wait ends when the pace changes, when the control is released (a closed window) or when
// the run is asked to stop; the next frame then keeps the new pace from there.
TEST(Pace, AWaitEndsWhenThePaceChangesOrTheRunStops) {
    {
        FakeClock fake;
        host::PaceControl control(1);
        host::Pacer pacer(control, fake.clock());
        pacer.begin();
        fake.during_wait = [&] {
            fake.t += milliseconds(5);
            control.set_fps(100);
        };
        pacer.frame(1, [] { return false; });
        EXPECT_EQ(fake.waits.size(), 1u);
        EXPECT_EQ(fake.t, fake.at(milliseconds(5)));
        fake.during_wait = nullptr;
        pacer.frame(2, [] { return false; });  // the new pace counts from frame 1's return
        EXPECT_EQ(fake.t, fake.at(milliseconds(15)));
    }
    for (int how = 0; how < 2; ++how) {
        FakeClock fake;
        host::PaceControl control(1);
        host::Pacer pacer(control, fake.clock());
        pacer.begin();
        bool stop = false;
        fake.during_wait = [&] {
            fake.t += milliseconds(5);
            if (how == 0) control.release();
            else stop = true;
        };
        pacer.frame(1, [&] { return stop; });
        EXPECT_EQ(fake.waits.size(), 1u) << how;
        pacer.frame(2, [&] { return stop; });
        EXPECT_EQ(fake.waits.size(), 1u) << how;  // and no waits after it
    }
}

// The real wait is woken by the window's thread (no need to wait out a long period): a
// wait with an hour's deadline and no polling ends when the pace changes or the control is
// released.
TEST(Pace, TheWindowsThreadWakesAWait) {
    for (int how = 0; how < 2; ++how) {
        host::PaceControl control(1);
        auto hour = std::chrono::hours(1);
        auto done = std::async(std::launch::async, [&] { control.wait_until(Clock::now() + hour, 1, hour); });
        // Asleep in the wait: only a wake-up can end it now.
        auto deadline = Clock::now() + std::chrono::seconds(20);
        while (control.waiting() == 0 && Clock::now() < deadline) std::this_thread::yield();
        EXPECT_EQ(control.waiting(), 1);
        if (how == 0) control.set_fps(2);
        else control.release();
        bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(ended) << (how == 0 ? "set_fps" : "release") << " did not wake the wait";
        if (!ended) control.release();
    }
}

TEST(Pace, TheSpeedStepsHalveAndDoubleBetweenOneAndUnlimited) {
    std::ifstream cases(MODE13_SOURCE_DIR "/tests/support/pace-steps.txt");
    ASSERT_TRUE(cases) << "no tests/support/pace-steps.txt";
    int count = 0;
    for (std::string line; std::getline(cases, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        double from, slower, faster;
        ASSERT_TRUE(row >> from >> slower >> faster) << line;
        EXPECT_EQ(host::slower_pace(from), slower) << from;
        EXPECT_EQ(host::faster_pace(from), faster) << from;
        ++count;
    }
    EXPECT_GT(count, 0);
}

// The pace control between the window's thread (setting the pace, reading the could-run
// figure and a counted frame's bytes) and the program's (reading the pace, its trials
// setting the figure, its frames the bytes): every value read is one that was written.
TEST(Pace, TheControlIsReadWholeWhileTheProgramRuns) {
    host::PaceControl control(70);
    std::atomic<bool> stop{false};
    std::thread program([&] {
        for (std::uint64_t n = 1; !stop.load(std::memory_order_relaxed); ++n) {
            control.set_could_run(n % 2 ? 1000.5 : 2000.25);
            control.set_video_written(n % 2 ? 64000 : 15176);
            double f = control.fps();
            ASSERT_TRUE(f == 70 || f == 140) << f;
        }
    });
    for (int i = 0; i < 20000; ++i) {
        control.set_fps(i % 2 ? 70 : 140);
        double c = control.could_run();
        ASSERT_TRUE(c == 0 || c == 1000.5 || c == 2000.25) << c;
        std::int64_t v = control.video_written();
        ASSERT_TRUE(v == -1 || v == 64000 || v == 15176) << v;
    }
    stop = true;
    program.join();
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
        // Every rule of the format, with each reader's refusal: tests/support/keylogs/.
    };
    for (const Case& c : cases) {
        std::string path = dir.file("bad.keys");
        std::string t = c.text;
        ASSERT_TRUE(testsupport::write_file(path, std::vector<std::uint8_t>(t.begin(), t.end())));
        host::Options o;
        o.replay = path;
        host::Replay r;
        std::string error;
        bool ok = host::read_replay(path, r, error) && host::load_replay(o, "pacetest", r, error);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A file without line ends is not read into memory.
    std::string error;
    host::Replay long_log;
    std::string t;
    EXPECT_FALSE(host::read_replay("/dev/zero", long_log, error));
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
