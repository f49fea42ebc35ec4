// The page's side of a run without a browser: the backend, its keys and the replays on a
// page of our own, whose clock moves only when the program spends time or yields.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "input_chain.h"
#include "page.h"
#include "page_backend.h"
#include "page_replay.h"
#include "page_yield.h"

namespace {

using host::web::Canvas;
using host::web::PageBackend;
using host::web::PageKeys;
using host::web::PageYield;

// A page: what the program drew and when it yielded, and handlers that run at a yield
// (as the page's run only while the program is yielded).
struct FakePage : host::web::Page {
    double clock = 1000;
    double pace = 0;
    bool hold = false;
    int steps = 0;
    std::deque<int> keys;
    struct Yield {
        double at, wake_at;
        bool in_getch;
    };
    std::vector<Yield> yields;
    std::vector<std::uint64_t> drawn, progressed, reached_at;
    double worked_frames = 0, worked_ms = 0;
    std::function<void(FakePage&)> at_yield;  // the page's handlers, run at each yield

    void draw(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, std::uint64_t frame) override {
        drawn.push_back(frame);
    }
    int take_key() override {
        if (keys.empty()) return -1;
        int k = keys.front();
        keys.pop_front();
        return k;
    }
    double fps() override { return pace; }
    bool paused() override { return hold; }
    bool take_step() override { return steps > 0 && steps-- > 0; }
    void yield(double wake_at, std::uint64_t, bool in_getch) override {
        yields.push_back({clock, wake_at, in_getch});
        if (wake_at > clock) clock = wake_at;
        if (at_yield) at_yield(*this);
    }
    double now() override { return clock; }
    void work(double frames, double ms) override {
        worked_frames += frames;
        worked_ms += ms;
    }
    void progress(std::uint64_t frame) override { progressed.push_back(frame); }
    void reached(std::uint64_t frame) override {
        reached_at.push_back(frame);
        hold = true;
    }
    void finished(int, const std::uint8_t*, int) override {}
    void counts(std::uint64_t frame, const pc::Counts& row) override {
        counted.push_back(frame);
        counted_bytes.push_back(row.video_written);
    }
    std::vector<std::uint64_t> counted, counted_bytes;
};

// A run's frames handed to a backend as the session hands them, each costing `cost` ms
// of the program's own time before its kbhit.
struct PageRun {
    FakePage page;
    PageYield yield{page};
    Canvas canvas{page};
    PageBackend backend{yield, canvas};
    std::uint8_t pixels[pc::kVideoBytes]{};
    pc::Rgb dac[256]{};
    std::uint64_t n = 0;

    void frames(host::Backend& to, int count, double cost) {
        for (int i = 0; i < count; ++i) {
            page.clock += cost;
            ++n;
            to.frame(host::Frame{pixels, dac, 1, n});
        }
    }
    void frames(int count, double cost) { frames(backend, count, cost); }
};

// The page's pace is the host's Pacer's: frame n waits (a yield) until n periods after the
// pace began, drawn just before; a frame more than a period late is not made up for: the
// deadlines count afresh from it, with no burst of unwaited frames.
TEST(PagePace, PacedFramesYieldUntilTheirDeadlineAndRestartWhenLate) {
    PageRun run;
    run.page.pace = 100;  // 10 ms a frame
    run.frames(1, 0);     // the first frame: shown at once, then the pace begins
    EXPECT_EQ(run.page.yields.at(0).wake_at, 0);
    const double start = run.page.yields[0].at;
    run.frames(4, 2);
    ASSERT_EQ(run.page.yields.size(), 6u);
    for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(run.page.yields[i].wake_at, start + 10 * i) << i;
    EXPECT_EQ(run.page.drawn, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));

    // Frame 6 takes 35 ms: it is not waited for, and frame 7's deadline counts from it.
    run.frames(1, 35);
    const double late = run.page.clock;
    run.frames(1, 1);
    EXPECT_DOUBLE_EQ(run.page.yields.back().wake_at, late + 10);
}

// The pace changes at the yield after the page changed it (its one way of setting it);
// unlimited gives the thread back about every 16 ms, and the page hears each frame's work.
TEST(PagePace, ThePageSetsThePaceAndUnlimitedYieldsEverySixteenMilliseconds) {
    PageRun run;
    run.page.pace = 100;
    run.frames(3, 1);
    run.page.at_yield = [](FakePage& p) { p.pace = 0; };
    run.frames(1, 1);  // its wait is the last paced one
    run.page.at_yield = nullptr;
    ASSERT_EQ(run.backend.pace(), 0);
    const std::size_t before = run.page.yields.size();
    run.frames(2000, 0.1);  // 200 ms of frames
    const std::size_t yields = run.page.yields.size() - before;
    EXPECT_GE(yields, 10u);
    EXPECT_LE(yields, 14u);
    for (std::size_t i = before + 1; i < run.page.yields.size(); ++i) {
        EXPECT_EQ(run.page.yields[i].wake_at, 0);
        EXPECT_LE(run.page.yields[i].at - run.page.yields[i - 1].at, PageYield::kEvery + 3);
    }
    // Every frame up to the last yield was reported once.
    EXPECT_EQ(run.page.worked_frames, static_cast<double>(run.page.drawn.back()));
}

// Pause holds the frame on the screen (yielding, never spinning), the one shown when the
// page paused, even in the middle of its wait; a step lets exactly one frame through;
// after Resume the pace starts afresh rather than racing to catch up.
TEST(PagePace, PauseHoldsTheFrameAndAStepLetsOneThrough) {
    PageRun run;
    run.page.pace = 100;
    run.frames(1, 1);
    int held = 0;
    run.page.at_yield = [&held](FakePage& p) {
        p.hold = held == 0 || p.hold;    // Pause while frame 2 waits
        if (++held == 5) p.steps = 1;    // a step while paused at frame 2
        if (held == 10) p.hold = false;  // then Resume at frame 3
    };
    run.frames(1, 1);  // frame 2 waits for its deadline, and is held there until the step
    EXPECT_EQ(held, 5);
    EXPECT_EQ(run.page.drawn.back(), 2u);
    // Drawn before its wait, and again as the hold starts: the page hears the frame it holds.
    EXPECT_EQ(std::count(run.page.drawn.begin(), run.page.drawn.end(), 2u), 2);
    run.frames(1, 1);  // frame 3 is held until Resume
    EXPECT_EQ(held, 10);
    EXPECT_EQ(run.page.drawn.back(), 3u);
    for (int i = 1; i < 10; ++i) {
        const auto& y = run.page.yields[run.page.yields.size() - 1 - static_cast<std::size_t>(i)];
        EXPECT_GT(y.wake_at, y.at);  // a held frame waits on a timer
    }
    run.page.at_yield = nullptr;
    const double resumed = run.page.clock;
    run.frames(1, 0);
    EXPECT_DOUBLE_EQ(run.page.yields.back().wake_at, resumed + 10);
}

// Steps asked for together (the side-by-side page's clock lets a batch through at once)
// run their frames without a yield or a draw, and the frame after the last is held and drawn.
TEST(PagePace, StepsAskedTogetherShowOnlyTheFrameTheyEndAt) {
    PageRun run;
    run.page.pace = 100;
    run.frames(1, 1);
    int seen = 0;
    run.page.at_yield = [&seen](FakePage& p) {
        ++seen;
        if (seen == 1) p.hold = true;    // Pause while frame 2 waits
        if (seen == 3) p.steps = 3;      // three steps at once while frame 2 is held
        if (seen == 4) p.hold = false;   // Resume at the frame they end at
    };
    run.frames(4, 0.01);
    EXPECT_EQ(run.page.drawn, (std::vector<std::uint64_t>{1, 2, 2, 5}));
    EXPECT_EQ(run.page.steps, 0);
    // Frame 2's wait, its hold twice, then frame 5's hold and its paced wait: frames 3 and
    // 4 never yielded.
    EXPECT_EQ(seen, 5);
}

// The page's keys are read at a yield and handed on at the next kbhit, after the script's;
// a getch with nothing waiting shows the frame and yields until a key comes.
TEST(PageKeys, KeysComeAtTheKbhitAfterTheYieldAndGetchWaitsForOne) {
    PageRun run;
    struct Script : host::Input {
        void at_kbhit(std::uint64_t n, host::KeyQueue& q) override {
            if (n == 2) q.push('s');
        }
        bool at_getch(std::uint64_t, host::KeyQueue&) override { return false; }
    };
    PageKeys page_keys(run.yield, run.canvas);
    host::InputChain keys(std::make_unique<Script>(), &page_keys);
    run.page.keys = {'a', 0, 72};
    run.frames(1, 1);  // the first frame's yield reads them
    host::KeyQueue queue;
    keys.at_kbhit(2, queue);
    EXPECT_EQ(queue.codes(), (std::vector<std::uint8_t>{'s', 'a', 0, 72}));
    queue.restart(0);
    keys.at_kbhit(3, queue);
    EXPECT_TRUE(queue.codes().empty());

    int waited = 0;
    run.page.at_yield = [&waited](FakePage& p) {
        if (++waited == 3) p.keys.push_back('g');
    };
    const std::size_t drawn = run.page.drawn.size();
    queue.restart(0);
    EXPECT_TRUE(keys.at_getch(3, queue));
    EXPECT_EQ(queue.codes(), (std::vector<std::uint8_t>{'g'}));
    EXPECT_EQ(waited, 3);
    EXPECT_EQ(run.page.drawn.size(), drawn + 1);
    // The page heard that those yields waited in a getch (a key now is taken there); a
    // frame's yields are not.
    for (std::size_t i = 0; i < run.page.yields.size(); ++i)
        EXPECT_EQ(run.page.yields[i].in_getch, i >= run.page.yields.size() - 3) << i;
}

// Going to a frame: the frames before it are neither drawn nor paced (the page still gets
// the thread, with the progress); that frame is drawn and held paused.
TEST(PageReplay, GoingToAFrameRunsUnseenAndHoldsIt) {
    PageRun run;
    run.page.pace = 100;
    host::web::ReplayPage seeking(run.backend, run.yield, 500);
    run.frames(seeking, 499, 0.5);  // 250 ms unseen
    EXPECT_TRUE(run.page.drawn.empty());
    EXPECT_GE(run.page.progressed.size(), 10u);
    for (std::uint64_t f : run.page.progressed) EXPECT_LT(f, 500u);
    int held = 0;
    run.page.at_yield = [&held](FakePage& p) {
        if (++held == 4) p.hold = false;
    };
    run.frames(seeking, 1, 0.5);
    EXPECT_EQ(run.page.reached_at, (std::vector<std::uint64_t>{500}));
    EXPECT_EQ(run.page.drawn, (std::vector<std::uint64_t>{500}));
    EXPECT_GE(held, 4);  // held there until the page let go
}

// A replayed log gives way to the page's keys: once the page has queued one, the log's keys
// are left behind (a new branch of the run from there).
TEST(PageReplay, TheLogGivesWayToThePagesFirstKey) {
    PageRun run;
    host::Replay replay;
    for (std::uint64_t f : {2, 4, 6}) replay.events.push_back(host::KeyEvent(f, ' '));
    PageKeys page_keys(run.yield, run.canvas);
    host::InputChain keys(std::make_unique<host::web::BranchingReplay>(replay, run.yield), &page_keys);
    host::KeyQueue queue;
    std::vector<std::uint8_t> got;
    for (std::uint64_t n = 1; n <= 6; ++n) {
        if (n == 4) {
            run.page.keys = {'x'};
            run.frames(1, 20);  // a frame that yields: the page's key is read
        }
        queue.restart(0);
        keys.at_kbhit(n, queue);
        got.insert(got.end(), queue.codes().begin(), queue.codes().end());
    }
    EXPECT_EQ(got, (std::vector<std::uint8_t>{' ', 'x'}));
}

// A run with a schedule of its own, put back from a snapshot to follow its log: the log's
// keys up to the frames it covers (the schedule's among them, once each), the schedule's
// own after them; after a branch (a key of the page's), the schedule's from there on.
TEST(PageReplay, AFollowedLogGoesOnWithTheRunsScheduleWhereItStops) {
    host::KeyList list;
    std::string error;
    ASSERT_TRUE(host::parse_key_list("3,8,12,end", list, error)) << error;
    // The run reached frame 5: its log holds the schedule's key at 3 and a key of the visitor's at 4.
    host::Replay replay;
    replay.events = {host::KeyEvent(3, ' '), host::KeyEvent(4, 'v')};
    struct Case {
        const char* what;
        int page_key_at;  // a key of the page's at this kbhit (0: none)
        std::vector<std::pair<std::uint64_t, std::uint8_t>> want;
    };
    const Case cases[] = {
        {"followed through", 0, {{3, ' '}, {4, 'v'}, {8, ' '}, {12, ' '}}},
        {"branched at 2", 2, {{2, 'p'}, {3, ' '}, {8, ' '}, {12, ' '}}},
    };
    for (const Case& c : cases) {
        PageRun run;
        PageKeys page_keys(run.yield, run.canvas);
        host::InputChain keys(std::make_unique<host::web::BranchingReplay>(
                                  replay, run.yield, 0,
                                  std::make_unique<host::ScheduleInput>(host::KeySchedule(list, 0)), 5),
                              &page_keys);
        std::vector<std::pair<std::uint64_t, std::uint8_t>> got;
        host::KeyQueue queue;
        for (std::uint64_t n = 1; n <= 14; ++n) {
            if (static_cast<int>(n) == c.page_key_at) {
                run.page.keys = {'p'};
                run.frames(1, 20);  // a frame that yields: the page's key is read
            }
            queue.restart(0);
            keys.at_kbhit(n, queue);
            for (std::uint8_t k : queue.codes()) got.emplace_back(n, k);
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// A counted run's rows reach the page at each kbhit, those of the frames a seek goes
// through unseen too (the page's counts are then the frame's it stops at).
TEST(PageCounts, EachFramesRowReachesThePageSeenOrNot) {
    PageRun run;
    host::web::ReplayPage seeking(run.backend, run.yield, 3);
    pc::Counts row;
    for (std::uint64_t n = 1; n <= 4; ++n) {
        row.video_written = 1000 * n;
        seeking.counts(n, row);
    }
    EXPECT_EQ(run.page.counted, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(run.page.counted_bytes.back(), 4000u);
}

}  // namespace
