// twirl and pyramid end to end on the tmap.raw that the build makes: dump hashes of short
// and long runs (the short ones also checked by reference.py, an independent model), what
// the dumps must show whatever the hash, and the programs' state after a known frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc.h"
#include "pyramid.h"
#include "run.h"
#include "support.h"
#include "texstart.h"
#include "tline.h"
#include "twirl.h"

namespace {

std::vector<std::uint8_t> dump_of(const std::string& program, const std::vector<std::string>& extra) {
    testsupport::TempDir dir;
    std::vector<std::string> args{"--headless", "--data", testsupport::data_dir(), "--dump", dir.file("dump")};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testsupport::run(program, args, 240);
    EXPECT_EQ(r.status, 0) << r.err;
    return testsupport::read_file(dir.file("dump"));
}

struct HashedRun {
    const char* program;
    std::vector<std::string> args;
    const char* hash;
};

TEST(EndToEnd, DumpsMatchTheirKnownHashes) {
    const HashedRun runs[] = {
        {"pyramid", {"--keys", "1"}, "e9e91a02680e734f"},
        {"pyramid", {"--keys", "2"}, "855e89a727aead51"},
        {"pyramid", {"--keys", "400"}, "b21bffbd9c68f939"},
        {"twirl", {"--clock", "1000", "--keys", "1,2,3,4"}, "4c6bdc45b28de1ca"},
        {"twirl", {"--clock", "1000", "--keys", "3,5,8,10"}, "9dfe32a2e7f06cea"},
        {"twirl", {"--clock", "1000", "--keys", "700,1400,1600,2000"}, "373c98d696d35bd1"},
    };
    for (const auto& run : runs) {
        std::string name = run.program;
        for (const auto& a : run.args) name += " " + a;
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> dump = dump_of(run.program, run.args);
        ASSERT_EQ(dump.size(), 64768u);
        EXPECT_EQ(testsupport::fnv1a(dump), run.hash);
        // Row 0 is never drawn by any polygon of either program.
        for (int x = 0; x < 320; ++x) ASSERT_EQ(dump[x], 0) << x;
        // The DAC holds tmap.raw's palette.
        std::vector<std::uint8_t> raw = testsupport::read_file(testsupport::data_dir() + "/tmap.raw");
        ASSERT_EQ(raw.size(), 66304u);
        EXPECT_TRUE(std::equal(dump.begin() + 64000, dump.end(), raw.begin()));
    }
}

TEST(EndToEnd, PyramidNeverTouchesAnythingOutsideItsSquare) {
    std::vector<std::uint8_t> dump = dump_of("pyramid", {"--keys", "400"});
    ASSERT_EQ(dump.size(), 64768u);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (y < 37 || y > 164 || x < 96 || x > 224) {
                ASSERT_EQ(dump[y * 320 + x], 0) << x << "," << y;
            }
}

TEST(EndToEnd, TwirlSeedsFromTheClock) {
    // Phase 2's random targets differ with the clock; phase 1 alone does not use them.
    auto a = dump_of("twirl", {"--clock", "1000", "--keys", "2,40,41,42"});
    auto b = dump_of("twirl", {"--clock", "1001", "--keys", "2,40,41,42"});
    auto c = dump_of("twirl", {"--clock", std::to_string(1000 + 65536), "--keys", "2,40,41,42"});
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);  // only the low 16 bits of the time seed the generator
}

// --- State after a known frame (in process) -----------------------------------------------------

int run_program(void (*program)(), const std::string& keys) {
    std::vector<std::string> args{"prog",   "--headless", "--clock", "1000", "--data", testsupport::data_dir(),
                                  "--keys", keys};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::run(static_cast<int>(args.size()), argv.data(), "prog", program);
}

void reset_all() {
    texstart::reset();
    tline::reset();
    krogfx::reset();
    twirl::reset();
    pyramid::reset();
}

TEST(Pyramid, ApexAfterTheFirstFrame) {
    reset_all();
    ASSERT_EQ(run_program(pyramid::main, "1"), 0);
    EXPECT_EQ(pyramid::rotatectr, 7);
    for (const auto& t : pyramid::mypoly) {
        EXPECT_EQ(t[1].x, 179);  // 254 * 20 / 256 + 160
        EXPECT_EQ(t[1].y, 102);  // 31 * 20 / 256 + 100
    }
    EXPECT_EQ(tline::textureimage, texstart::thepic);
    reset_all();
}

TEST(Twirl, RotationsOfTheSquareAndTheTexture) {
    reset_all();
    texstart::make_tables();
    // The square's corner (96, 36) turned by 90 degrees lands on (223, 36).
    twirl::mypoly[0] = {96, 36, 0, 0};
    twirl::rotate_polygon_dest(90);
    EXPECT_EQ(twirl::rotatepoly[0].x, 223);
    EXPECT_EQ(twirl::rotatepoly[0].y, 36);
    // No turn, no margin: the texture's own corners.
    twirl::rotate_polygon_source(0, 0);
    const std::int16_t corners[4][2] = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(twirl::rotatepoly[v].sx, corners[v][0]) << v;
        EXPECT_EQ(twirl::rotatepoly[v].sy, corners[v][1]) << v;
    }
    reset_all();
}

TEST(Twirl, PhasesLeaveTheirCountersAsDescribed) {
    reset_all();
    // Phase 1 for 5 frames (angle 15), phase 2 for 2, phase 3 for 3 (angle 30), phase 4 for 2.
    ASSERT_EQ(run_program(twirl::main, "5,7,10,12"), 0);
    EXPECT_EQ(twirl::rotatectr, 30);
    EXPECT_EQ(twirl::distancectr, 8);
    EXPECT_EQ(twirl::mypoly[5].x, 8);
    EXPECT_EQ(twirl::mypoly[2].x, 311);
    reset_all();
}

}  // namespace
