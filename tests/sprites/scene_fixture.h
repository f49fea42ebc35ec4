// Shared set-up of the sprite program tests: small data files of chosen image sizes, a
// working directory to load them from, and an independent composition of the scene.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kro.h"
#include "kro_testing.h"
#include "pc.h"
#include "support.h"

namespace sprtest {

using Size = std::pair<int, int>;

// A block record in a vector: a pattern unique to seed, with colour 0 on every fifth
// pixel so that transparency shows.
inline std::vector<std::uint8_t> pattern_record(int w, int h, int seed) {
    std::vector<std::uint8_t> r(4 + static_cast<std::size_t>(w) * h);
    r[0] = static_cast<std::uint8_t>(w);
    r[1] = static_cast<std::uint8_t>(w >> 8);
    r[2] = static_cast<std::uint8_t>(h);
    r[3] = static_cast<std::uint8_t>(h >> 8);
    for (int i = 0; i < w * h; ++i)
        r[4 + static_cast<std::size_t>(i)] =
            (i + seed) % 5 == 0 ? 0 : static_cast<std::uint8_t>(1 + (i * 7 + seed * 13) % 250);
    return r;
}

inline void palette_of(kro::color (&pal)[256]) {
    for (int i = 0; i < 256; ++i)
        pal[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i / 4) % 64),
                  static_cast<std::uint8_t>((255 - i) % 64)};
}

// Writes a sprite file with images of those sizes: numbered from 0 for version 4, from 1
// for version 3.
inline void write_sprites(const std::string& path, const std::vector<Size>& sizes, int version = 4) {
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t n = 0; n < sizes.size(); ++n)
        records.push_back(pattern_record(sizes[n].first, sizes[n].second, static_cast<int>(n) + 1));
    const int first = version <= 3 ? 1 : 0;
    std::vector<kro::block> blocks(static_cast<std::size_t>(first), nullptr);
    for (auto& r : records) blocks.push_back(r.data());
    kro::color pal[256];
    palette_of(pal);
    ASSERT_TRUE(kro::krosavesprites(path.c_str(), pal, blocks.data(), static_cast<std::int16_t>(first),
                                    static_cast<std::int16_t>(blocks.size() - 1), static_cast<std::int16_t>(version)));
}

// Writes a PCX picture of that size whose pixels vary with position.
inline void write_picture(const std::string& path, int w, int h) {
    std::vector<std::uint8_t> r(4 + static_cast<std::size_t>(w) * h);
    r[0] = static_cast<std::uint8_t>(w);
    r[1] = static_cast<std::uint8_t>(w >> 8);
    r[2] = static_cast<std::uint8_t>(h);
    r[3] = static_cast<std::uint8_t>(h >> 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r[4 + static_cast<std::size_t>(y * w + x)] = static_cast<std::uint8_t>((x / 3 + y * 5) % 200 + 20);
    kro::color pal[256]{};
    ASSERT_TRUE(kro::krosavepcx256(path.c_str(), r.data(), pal));
}

// 30 images all of one size, or of sizes cycling through `sizes`.
inline std::vector<Size> thirty(std::vector<Size> sizes) {
    std::vector<Size> out;
    for (int n = 0; n < 30; ++n) out.push_back(sizes[static_cast<std::size_t>(n) % sizes.size()]);
    return out;
}

// The programs open their files by bare name when no host runs: work in dir meanwhile.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~InDirectory() { std::filesystem::current_path(saved_); }

private:
    std::filesystem::path saved_;
};

// Every test starts from a fresh machine and toolkit and must give every block back.
class Scene : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        kro::reset();
    }
    void TearDown() override { EXPECT_EQ(kro::testing::live_blocks(), 0) << "blocks leaked"; }

    // A directory holding anim.spr with these image sizes and a 320 x 200 lunar.pcx.
    std::string make_files(const std::vector<Size>& sizes) {
        write_sprites(dir_.file("anim.spr"), sizes);
        write_picture(dir_.file("lunar.pcx"), 320, 200);
        return dir_.path();
    }

    testsupport::TempDir dir_;
};

struct Placed {
    int x, y;
    kro::block image;
};

// The frame a correct program shows: the background with every object drawn in order,
// colour 0 left out and whatever lies off the screen dropped, pixel by pixel.
inline std::vector<std::uint8_t> compose(kro::block background, const std::vector<Placed>& objects) {
    std::vector<std::uint8_t> out(background + 4, background + 4 + pc::kVideoBytes);
    for (const Placed& o : objects) {
        const int w = kro::krogetblockwidth(o.image), h = kro::krogetblockheight(o.image);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const int sx = o.x + i, sy = o.y + j;
                const std::uint8_t p = o.image[4 + j * w + i];
                if (p && sx >= 0 && sx < 320 && sy >= 0 && sy < 200) out[static_cast<std::size_t>(sy * 320 + sx)] = p;
            }
    }
    return out;
}

inline std::vector<std::uint8_t> video() { return {pc::video_memory(), pc::video_memory() + pc::kVideoBytes}; }
inline std::vector<std::uint8_t> pixels(kro::block b) { return {b + 4, b + 4 + pc::kVideoBytes}; }

// The run time's generator, written out again: the programs never seed it.
class Lcg {
public:
    int operator()() {
        state_ = state_ * 22695477u + 1u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_ = 1;
};

}  // namespace sprtest
