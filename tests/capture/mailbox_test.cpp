// The window's frame hand-over between the program's thread and the window's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "mailbox.h"

namespace {

// A frame whose every byte tells which frame it is, so that a torn copy shows.
struct Numbered {
    std::uint8_t pixels[pc::kVideoBytes];
    pc::Rgb dac[256];
    explicit Numbered(std::uint64_t n) {
        std::memset(pixels, static_cast<int>(n & 0xFF), sizeof pixels);
        auto v = static_cast<std::uint8_t>(n & 0x3F);
        for (auto& e : dac) e = {v, v, v};
    }
    host::Frame frame(std::uint64_t n) const { return host::Frame{pixels, dac, n, n}; }
};

// The first byte that differs from what frame number n holds, or -1.
long torn_at(const host::Picture& p) {
    auto b = static_cast<std::uint8_t>(p.number & 0xFF);
    for (long i = 0; i < pc::kVideoBytes; ++i)
        if (p.pixels[i] != b) return i;
    auto v = static_cast<std::uint8_t>(p.number & 0x3F);
    for (int i = 0; i < 256; ++i)
        if (p.dac[i].r != v || p.dac[i].g != v || p.dac[i].b != v) return pc::kVideoBytes + i;
    return p.dac_version == p.number ? -1 : -2;
}

TEST(FrameMailbox, TwoThreadsHammeringItNeverTearAFrame) {
    host::FrameMailbox box(true);
    std::atomic<bool> stop{false};
    std::thread program([&] {
        // Two alternating frames, rewritten in place as a program rewrites video memory.
        Numbered a(1), b(2);
        for (std::uint64_t n = 1; !stop.load(std::memory_order_relaxed); ++n) {
            Numbered& f = (n & 1) ? a : b;
            std::memset(f.pixels, static_cast<int>(n & 0xFF), sizeof f.pixels);
            auto v = static_cast<std::uint8_t>(n & 0x3F);
            for (auto& e : f.dac) e = {v, v, v};
            box.offer(f.frame(n));
        }
    });
    host::Picture seen;
    std::uint64_t taken = 0, last = 0;
    // A few thousand hand-overs, or what a slow (sanitized, loaded) build manages in a few
    // seconds once it has made at least 200; the minute is only there so that a mailbox that
    // hands nothing over fails rather than hangs.
    const auto start = std::chrono::steady_clock::now();
    auto enough = [&] {
        auto now = std::chrono::steady_clock::now();
        return taken >= 3000 || (taken >= 200 && now - start >= std::chrono::seconds(4)) ||
               now - start >= std::chrono::seconds(60);
    };
    while (!enough()) {
        box.request();
        if (!box.take(seen)) continue;
        ++taken;
        ASSERT_EQ(torn_at(seen), -1) << "frame " << seen.number;
        ASSERT_GT(seen.number, last) << "an old frame came again";
        last = seen.number;
    }
    stop = true;
    program.join();
    EXPECT_GE(taken, 200u);
}

TEST(FrameMailbox, WhileTheProgramFillsTheSlotTheWindowCanNeitherTakeNorAskAgain) {
    host::FrameMailbox box(true);
    std::mutex m;
    std::condition_variable cv;
    bool filled = false, go_on = false;
    box.set_fill_hook([&] {
        std::unique_lock lock(m);
        filled = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go_on; });
    });
    Numbered one(1);
    std::thread program([&] { EXPECT_TRUE(box.offer(one.frame(1))); });
    {
        // The program is held between filling the slot and handing it over.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return filled; }));
    }
    host::Picture seen;
    EXPECT_FALSE(box.request()) << "a second request would let the program refill a slot about to be read";
    EXPECT_FALSE(box.take(seen)) << "the window read a slot still being written";
    {
        std::lock_guard lock(m);
        go_on = true;
    }
    cv.notify_all();
    program.join();

    // Ready: the slot is the window's; the program's next frame must not touch it.
    Numbered two(2);
    box.set_fill_hook(nullptr);
    EXPECT_FALSE(box.request());
    EXPECT_FALSE(box.offer(two.frame(2)));
    ASSERT_TRUE(box.take(seen));
    EXPECT_EQ(seen.number, 1u);
    EXPECT_EQ(torn_at(seen), -1);
    EXPECT_FALSE(box.take(seen)) << "one frame is taken once";
    EXPECT_FALSE(box.offer(two.frame(2))) << "nothing was asked for";
    EXPECT_TRUE(box.request());
    EXPECT_TRUE(box.offer(two.frame(2)));
    ASSERT_TRUE(box.take(seen));
    EXPECT_EQ(seen.number, 2u);
}

}  // namespace
