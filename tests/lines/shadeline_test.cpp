// The shaded horizontal line in its three versions, and the three programs end to end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krogfx.h"
#include "pc.h"
#include "shadeline1.h"
#include "shadeline2.h"
#include "shadeline3.h"
#include "support.h"

namespace {

using Shadeline = void (*)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t);

class ShadelineVersions : public ::testing::TestWithParam<Shadeline> {
protected:
    void SetUp() override {
        pc::reset();
        krogfx::reset();
        krogfx::setvga256();
    }
    static std::vector<int> row(int y, int x1, int x2) {
        std::vector<int> out;
        for (int x = x1; x <= x2; ++x) out.push_back(pc::video_memory()[y * 320 + x]);
        return out;
    }
};

TEST_P(ShadelineVersions, IndicesClimbFromStartTowardsEnd) {
    struct Case {
        std::int16_t x2, c1, c2, y;
        std::vector<int> head, tail;  // first and last indices of the run
    };
    const Case cases[] = {
        // Full row to 255: step 204, ends at 254, not 255.
        {319, 0, 255, 0, {0, 0, 1, 2, 3}, {252, 253, 254}},
        // 121 pixels to 255: step 541.
        {120, 0, 255, 199, {0, 2, 4}, {253}},
        // 121 pixels to 120: step 256, pixel x has index x.
        {120, 0, 120, 199, {0, 1, 2, 3}, {118, 119, 120}},
        // First frame of the programs: col 90 (346 mod 256) on row 0, step 72.
        {319, 0, 90, 0, {0, 0, 0, 0, 1}, {89}},
        // End index 0: span 1, all 0.
        {319, 0, 0, 5, {0, 0, 0}, {0, 0}},
        // c1 = c2: every pixel c1.
        {99, 77, 77, 6, {77, 77}, {77, 77}},
        // A falling ramp: span -99 over 101 pixels, step -250: 200, 199, ... 102.
        {100, 200, 100, 7, {200, 199, 198}, {102}},
    };
    for (const auto& c : cases) {
        GetParam()(0, c.c1, c.x2, c.c2, c.y);
        auto got = row(c.y, 0, c.x2);
        std::vector<int> head(got.begin(), got.begin() + static_cast<long>(c.head.size()));
        std::vector<int> tail(got.end() - static_cast<long>(c.tail.size()), got.end());
        EXPECT_EQ(head, c.head) << "c1 " << c.c1 << " c2 " << c.c2 << " x2 " << c.x2;
        EXPECT_EQ(tail, c.tail) << "c1 " << c.c1 << " c2 " << c.c2 << " x2 " << c.x2;
        if (c.x2 < 319) {
            EXPECT_EQ(pc::video_memory()[c.y * 320 + c.x2 + 1], 0) << "wrote past x2";
        }
    }
}

TEST_P(ShadelineVersions, AccumulatorAbove32767GivesTheHighByte) {
    // Starting at index 200 (acc 51200) and rising by 56 * 256 / 31 = 462 a pixel: the
    // accumulator passes 32767 from the start and ends at 65060, index 254.
    GetParam()(10, 200, 40, 255, 3);
    auto got = row(3, 10, 40);
    ASSERT_EQ(got.size(), 31u);
    EXPECT_EQ(got.front(), 200);
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i], got[i - 1]);
    EXPECT_EQ(got[15], 227);  // (51200 + 15 * 462) >> 8
    EXPECT_EQ(got.back(), 254);
}

TEST_P(ShadelineVersions, EmptyRunDrawsNothing) {
    GetParam()(50, 0, 49, 255, 0);
    GetParam()(50, 0, 10, 255, 1);
    for (int i = 0; i < pc::kVideoBytes; ++i) ASSERT_EQ(pc::video_memory()[i], 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, ShadelineVersions,
                         ::testing::Values(&shadeline1::shadeline, &shadeline2::shadeline, &shadeline3::shadeline),
                         [](const auto& info) { return "shadeline" + std::to_string(info.index + 1); });

TEST(ShadelineAgreement, TheFirstTwoVersionsDrawWhatTheThirdDraws) {
    // A spread of runs, rising, falling and wrapping, drawn by each version on a fresh screen.
    auto draw = [](Shadeline version) {
        pc::reset();
        krogfx::reset();
        krogfx::setvga256();
        for (std::int16_t c = 0; c < 256; c += 17)
            for (std::int16_t y = 0; y < 200; y += 13)
                version(static_cast<std::int16_t>(y % 40), c, static_cast<std::int16_t>(319 - y),
                        static_cast<std::int16_t>(255 - c), y);
        return std::vector<std::uint8_t>(pc::video_memory(), pc::video_memory() + pc::kVideoBytes);
    };
    const std::vector<std::uint8_t> reference = draw(&shadeline3::shadeline);
    for (auto [name, version] :
         {std::pair{"shadeline1", &shadeline1::shadeline}, std::pair{"shadeline2", &shadeline2::shadeline}})
        EXPECT_EQ(draw(version), reference) << name;
}

// End to end: the whole dump after N frames, against hashes checked against the
// reference model (tests/lines/reference.py).
TEST(LinePrograms, DumpsAfterNFrames) {
    struct Case {
        int frames;
        const char* hash;
    };
    const Case cases[] = {{1, "73bf053074599c6a"}, {2, "16e9fcd9464b23c7"}, {50, "8d41bb27f55c0ba7"}};
    for (const char* prog : {"shadeline1", "shadeline2", "shadeline3"}) {
        for (const auto& c : cases) {
            testsupport::TempDir dir;
            auto r =
                testsupport::run(prog, {"--headless", "--keys", std::to_string(c.frames), "--dump", dir.file("d")});
            ASSERT_EQ(r.status, 0) << prog << " " << r.err;
            auto bytes = testsupport::read_file(dir.file("d"));
            ASSERT_EQ(bytes.size(), 64768u);
            EXPECT_EQ(testsupport::fnv1a(bytes), c.hash) << prog << " after " << c.frames;
        }
    }
}

TEST(LinePrograms, PixelsRightOfEachRowStayZero) {
    testsupport::TempDir dir;
    auto r = testsupport::run("shadeline3", {"--headless", "--keys", "20", "--dump", dir.file("d")});
    ASSERT_EQ(r.status, 0) << r.err;
    auto bytes = testsupport::read_file(dir.file("d"));
    ASSERT_EQ(bytes.size(), 64768u);
    for (int y = 1; y < 200; ++y)
        for (int x = 320 - y; x < 320; ++x) ASSERT_EQ(bytes[y * 320 + x], 0) << x << "," << y;
}

}  // namespace
