#include <gtest/gtest.h>

#include <algorithm>

#include "clock_stride.h"

namespace {

using host::web::ClockStride;

// Runs frames of ms_per_frame each on a fake clock starting at `now`, looking at the clock
// whenever the stride says so; returns the clock at the end.
double run(ClockStride& stride, double& now, double ms_per_frame, int frames) {
    for (int i = 0; i < frames; ++i) {
        now += ms_per_frame;
        if (stride.due()) stride.looked(now);
    }
    return now;
}

TEST(ClockStride, LooksAtEveryFrameUntilFramesProveCheap) {
    ClockStride stride;
    EXPECT_EQ(stride.every(), 1u);
    EXPECT_TRUE(stride.due());
    stride.looked(10);  // the first look: far from the start, no reason to grow
    EXPECT_EQ(stride.every(), 1u);
}

// Whatever a frame costs, the looks settle between kMin and kMax apart (or at every frame
// when one frame alone is longer), so that the yield stays close to its 16 ms.
TEST(ClockStride, SettlesSoThatLooksComeAQuarterToTwoMillisecondsApart) {
    struct Case {
        double ms_per_frame;
        double lowest_gap;
    };
    for (Case c : {Case{0.0005, ClockStride::kMin}, Case{0.004, ClockStride::kMin}, Case{0.08, ClockStride::kMin},
                   Case{5.0, 5.0}}) {
        ClockStride stride;
        double now = 0;
        run(stride, now, c.ms_per_frame, 200000);
        double gap = stride.every() * c.ms_per_frame;
        EXPECT_GE(gap, c.lowest_gap / 2) << c.ms_per_frame;
        EXPECT_LE(gap, std::max(ClockStride::kMax * 2, c.ms_per_frame)) << c.ms_per_frame;
    }
}

// Frames that turn a hundred times dearer (a program's next phase) bring the looks back
// within a few of them, rather than leaving the page without the thread for seconds.
TEST(ClockStride, ShrinksWhenFramesTurnDearer) {
    ClockStride stride;
    double now = 0;
    run(stride, now, 0.001, 200000);
    std::uint32_t cheap = stride.every();
    ASSERT_GT(cheap, 100u);
    double last_look = now;
    double longest = 0;
    for (int i = 0; i < 200000; ++i) {
        now += 0.1;
        if (stride.due()) {
            stride.looked(now);
            longest = std::max(longest, now - last_look);
            last_look = now;
        }
    }
    // The first look after the change comes one old stride late; the next ones are back
    // within the limits at once.
    EXPECT_LE(longest, cheap * 0.1 + 0.1);
    EXPECT_LE(stride.every() * 0.1, ClockStride::kMax);
}

TEST(ClockStride, NeverLongerThanItsLimit) {
    ClockStride stride;
    double now = 0;
    run(stride, now, 0, 1 << 22);  // a clock that never moves
    EXPECT_EQ(stride.every(), ClockStride::kLongest);
}

}  // namespace
