// Shared set-up of the toolkit tests: a fresh machine and toolkit, and block helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kro.h"
#include "kro_testing.h"
#include "pc.h"

namespace kitest {

// A block record held in a vector (never passed to krofreeblock).
inline std::vector<std::uint8_t> make_record(int width, int height, std::uint8_t (*pixel)(int x, int y)) {
    std::vector<std::uint8_t> r(4 + static_cast<std::size_t>(width) * height);
    r[0] = static_cast<std::uint8_t>(width & 0xFF);
    r[1] = static_cast<std::uint8_t>((width >> 8) & 0xFF);
    r[2] = static_cast<std::uint8_t>(height & 0xFF);
    r[3] = static_cast<std::uint8_t>((height >> 8) & 0xFF);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) r[4 + static_cast<std::size_t>(y) * width + x] = pixel(x, y);
    return r;
}

// Every test starts from a fresh machine and toolkit and must give back every block.
class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        kro::reset();
        live_at_start_ = kro::testing::live_blocks();
    }
    void TearDown() override { EXPECT_EQ(kro::testing::live_blocks(), live_at_start_) << "blocks leaked"; }

private:
    long live_at_start_ = 0;
};

}  // namespace kitest
