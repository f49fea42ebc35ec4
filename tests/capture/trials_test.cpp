// The could-run trials: forks of the run that go on unpaced, report their frames/s and
// leave through _exit, never touching what the run itself writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "could_run.h"
#include "support.h"
#include "trials.h"

namespace {

TEST(CouldRun, TheSteadyFigureIsTheMedianOfTheTrials) {
    struct Case {
        std::vector<double> figures;
        double median;
    };
    const Case cases[] = {
        {{}, 0},
        {{7}, 7},
        {{300, 10, 20}, 20},  // one trial far off moves nothing
        {{40, 10, 30, 20}, 25},
    };
    for (const Case& c : cases) EXPECT_EQ(host::median_figure(c.figures), c.median);
}

TEST(CouldRun, TheWholeRunsFigureWeighsEachStretchByItsFrames) {
    struct Case {
        const char* what;
        std::vector<host::TrialFigure> trials;
        std::uint64_t frames;
        double figure;
    };
    const Case cases[] = {
        {"no trial", {}, 100, 0},
        {"no frame", {{0, 50}}, 0, 0},
        {"one trial stands for every frame", {{10, 50}}, 100, 50},
        // 1000 frames at 100/s and 1000 at 1000/s take 11 s unpaced: a median of the last
        // trials would say 1000.
        {"two stretches",
         {{0, 100}, {300, 100}, {600, 100}, {1000, 1000}, {1500, 1000}, {1800, 1000}},
         2000,
         2000 / 11.0},
        // The slowed trial is its neighbours' median, so the figure stays 100.
        {"one slowed trial", {{0, 100}, {100, 100}, {200, 5}, {300, 100}}, 400, 100},
        {"trials past the run's end count nothing", {{0, 100}, {50, 100}, {500, 10}}, 100, 100},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(host::whole_run_figure(c.trials, c.frames), c.figure) << c.what;
}

// Stands for a program's frame: a little work the trial can time.
void some_work() {
    volatile std::uint64_t sum = 0;
    for (int i = 0; i < 2000; ++i) sum = sum + static_cast<std::uint64_t>(i);
}

// This test's process plays the program: its trials are forks of it, which run the same
// loop on and may leave it only through the trial's end (_exit).
TEST(CouldRun, ATrialReportsItsFramesAndIsReaped) {
    for (bool leaves_early : {false, true}) {
        SCOPED_TRACE(leaves_early ? "the program leaves its frames" : "the trial's time runs out");
        host::PaceControl pace(100);
        host::ForkTrials::Timing timing;
        timing.every = std::chrono::seconds(10);  // one trial
        timing.warm_up = std::chrono::milliseconds(1);
        // Leaving early, the trial's time never runs out: only leave() can end it.
        timing.length = leaves_early ? std::chrono::seconds(10) : std::chrono::milliseconds(5);
        host::ForkTrials trials(pace, timing);
        std::uint64_t frames = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            if (trials.trial_kbhit()) {
                // In the trial (a fork of this test): frames until it ends itself.
                some_work();
                if (leaves_early && ++frames == 5000) trials.leave();
                continue;
            }
            trials.after_kbhit();
            if (pace.could_run() > 0 || std::chrono::steady_clock::now() > deadline) break;
            some_work();
        }
        trials.settle();
        EXPECT_GT(pace.could_run(), 0) << "no figure came";
        EXPECT_EQ(trials.figures().size(), 1u);
        // Reaped: this process has no child left.
        errno = 0;
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

// A trial that ends through exit() (its thread returning in a window, say) flushes none of
// the run's buffered output: only the run writes it, once.
TEST(CouldRun, ATrialThatExitsWritesNothingOfTheRuns) {
    testsupport::TempDir dir;
    std::FILE* out = std::fopen(dir.file("out").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("written once", out);  // still in the buffer when the trial starts
    host::PaceControl pace(100);
    host::ForkTrials::Timing timing;
    timing.every = std::chrono::seconds(10);
    host::ForkTrials trials(pace, timing);
    if (trials.trial_kbhit()) FAIL();
    trials.after_kbhit();                    // the trial starts here
    if (trials.trial_kbhit()) std::exit(0);  // in the trial: leaves as a returning thread would
    trials.settle();
    std::fclose(out);
    auto bytes = testsupport::read_file(dir.file("out"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "written once");
    EXPECT_TRUE(trials.figures().empty());
}

// A paced run with trials writes exactly what the unpaced run writes: the same records in
// the raw stream (whose buffer holds unwritten records whenever a trial starts), the same
// key log and dump, and one --bench line.
TEST(CouldRun, TrialsChangeNoFrameAndWriteNothing) {
    testsupport::TempDir dir;
    auto run = [&](const std::string& tag, std::vector<std::string> extra) {
        std::vector<std::string> args{"--headless",
                                      "--frames",
                                      "120",
                                      "--clock",
                                      "1000000000",
                                      "--record-raw",
                                      dir.file(tag + ".raw"),
                                      "--record-keys",
                                      dir.file(tag + ".keys"),
                                      "--dump",
                                      dir.file(tag + ".bin"),
                                      "--bench"};
        args.insert(args.end(), extra.begin(), extra.end());
        return testsupport::run("twirl", args);
    };
    std::vector<std::string> data{"--data", testsupport::data_dir()};
    auto unpaced = run("unpaced", data);
    ASSERT_EQ(unpaced.status, 0) << unpaced.err;
    std::vector<std::string> paced_args = data;
    // A paced run of 0.3 s: its first trial is forked at its first paced kbhit.
    paced_args.insert(paced_args.end(), {"--fps", "400"});
    auto paced = run("paced", paced_args);
    ASSERT_EQ(paced.status, 0) << paced.err;
    for (const char* ext : {".raw", ".keys", ".bin"})
        EXPECT_TRUE(testsupport::read_file(dir.file(std::string("paced") + ext)) ==
                    testsupport::read_file(dir.file(std::string("unpaced") + ext)))
            << ext << " differs";
    EXPECT_EQ(std::count(paced.out.begin(), paced.out.end(), '\n'), 1) << paced.out;
    EXPECT_NE(paced.out.find(", could run "), std::string::npos) << paced.out;
}

}  // namespace
