// How often an unpaced run on the page looks at the clock (host/web, but free of the
// page so that it is tested natively).
#pragma once

#include <cstdint>

namespace host::web {

// How many frames run between two looks at the clock in an unpaced run: each look is a
// call out to JavaScript, which costs more than a whole frame of the fastest programs, so
// the stride doubles while looks come closer than kMin ms apart, and when they come
// further than kMax ms apart it is cut at once to what would have kept them kMin apart.
class ClockStride {
public:
    // The gaps between looks (milliseconds) that the stride keeps to.
    static constexpr double kMin = 0.25, kMax = 2;
    // The most frames between two looks.
    static constexpr std::uint32_t kLongest = 1u << 20;

    // True at the frames whose clock is to be read.
    bool due() { return ++since_ >= every_; }
    // The clock read at a due frame: now, in milliseconds.
    void looked(double now) {
        double gap = now - last_;
        if (gap < kMin && every_ < kLongest) {
            every_ *= 2;
        } else if (gap > kMax) {
            double frames = static_cast<double>(every_) * kMin / gap;
            every_ = frames < 1 ? 1 : static_cast<std::uint32_t>(frames);
        }
        last_ = now;
        since_ = 0;
    }
    // The frames from one look to the next.
    std::uint32_t every() const { return every_; }

private:
    std::uint32_t every_ = 1, since_ = 0;
    double last_ = 0;
};

}  // namespace host::web
