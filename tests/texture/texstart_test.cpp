// The texture start-up: the sine and cosine tables, and how tmap.raw is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "krogfx.h"
#include "pc.h"
#include "run.h"
#include "support.h"
#include "texstart.h"
#include "tline.h"

namespace {

// Checks chosen angles exactly, then bounds the whole table, so a wrong rounding rule shows up
// even at angles not listed.
TEST(Tables, HoldTheTruncatedScaledValues) {
    texstart::reset();
    texstart::make_tables();
    struct Entry {
        int i, sin, cos;
    };
    // The pairs expose the truncation: at 30 degrees the sine comes to about 127.997 and is stored
    // as 127, while at 60 the cosine is about 128.007 and gives 128. At 225 the same shortfall
    // separates -180 from -181.
    const Entry entries[] = {{0, 0, 256},  {1, 4, 255},    {30, 127, 221},    {45, 181, 181}, {60, 221, 128},
                             {90, 255, 0}, {180, 0, -255}, {225, -180, -181}, {270, -255, 0}, {359, -4, 255}};
    for (const auto& e : entries) {
        EXPECT_EQ(texstart::isin[e.i], e.sin) << "isin[" << e.i << "]";
        EXPECT_EQ(texstart::icos[e.i], e.cos) << "icos[" << e.i << "]";
    }
    // 3.1415 falls short of pi and truncation rounds toward zero: only icos[0] reaches 256.
    for (int i = 0; i < 360; ++i) {
        ASSERT_LE(std::abs(texstart::isin[i]), 255) << i;
        if (i) {
            ASSERT_LE(std::abs(texstart::icos[i]), 255) << i;
        }
    }
    texstart::reset();
}

// A tmap.raw image: palette byte k = k mod 251 (so values above 63 occur), texel k =
// (k * 7 + 3) mod 256, and the last texel 0x77.
std::vector<std::uint8_t> sample_file(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t k = 0; k < size; ++k)
        bytes[k] = k < 768 ? static_cast<std::uint8_t>(k % 251) : static_cast<std::uint8_t>((k - 768) * 7 + 3);
    // The file is 768 palette bytes plus 65536 texels, so index 66303 is the last texel. A nonzero
    // marker there tells a loader that read it from one that left zero.
    if (size >= 66304) bytes[66303] = 0x77;
    return bytes;
}

// Maps a file offset to a colour component: k = 5 is pal[1].b.
std::uint8_t pal_byte(int k) {
    const krogfx::color& c = texstart::pal[k / 3];
    return k % 3 == 0 ? c.r : k % 3 == 1 ? c.g : c.b;
}

// What pal and thepic hold must be the file's first min(size, 66303) bytes, zeros after.
void expect_loaded(const std::vector<std::uint8_t>& file) {
    // For 769 bytes only texel 0 is expected from the file; for 66304, texel 65535 sits at offset
    // 66303, which is not below reach, so zero is expected. The same test keeps the index inside a
    // short file. A failed ASSERT leaves only this helper, and the calling test goes on.
    std::size_t reach = std::min<std::size_t>(file.size(), 66303);
    for (int k = 0; k < 768; ++k)
        ASSERT_EQ(pal_byte(k), static_cast<std::size_t>(k) < reach ? file[k] : 0) << "palette byte " << k;
    for (std::size_t t = 0; t < 65536; ++t)
        ASSERT_EQ(texstart::thepic[t], 768 + t < reach ? file[768 + t] : 0) << "texel " << t;
}

TEST(LoadRules, TheLastTexelIsNeverReadAndShortFilesLeaveZeros) {
    // The sizes straddle each border: 767 to 769 around the end of the palette, 66302 to 66304
    // around the last texel, and 70000 for a file with extra bytes.
    for (std::size_t size : {0, 1, 500, 767, 768, 769, 40000, 66302, 66303, 66304, 70000}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> file = sample_file(size);
        texstart::reset();
        texstart::fill_pic(file.data(), file.size());
        expect_loaded(file);

        // The same through a stream.
        texstart::reset();
        // The second reset matters: with the bytes from fill_pic still in place, a read_pic that
        // stored nothing would pass.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        if (size) {
            ASSERT_EQ(std::fwrite(file.data(), 1, size, f), size);
        }
        // Writing left the position at the end, and C requires repositioning between writing and
        // reading the same stream.
        std::rewind(f);
        // Even an empty file counts as a successful read; being short is not an error.
        EXPECT_TRUE(texstart::read_pic(f));
        std::fclose(f);
        expect_loaded(file);
    }
    texstart::reset();
}

std::string data_dir_for_run;

// host::run is given a function without arguments, so the directory reaches load_pic through the
// --data option that run_loader passes.
void load_only() {
    krogfx::setvga256();
    texstart::load_pic();
    krogfx::setvideomode(3);
}

int run_loader(const std::string& dir) {
    std::vector<std::string> args{"loadtest", "--headless", "--keys", "1", "--data", dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return host::run(static_cast<int>(args.size()), argv.data(), "loadtest", load_only);
}

// Runs in process so that pal, thepic and the DAC can be inspected afterwards. They are global,
// hence the resets on both sides.
TEST(LoadRules, LoadPicUploadsThePaletteAsStoredInOneRun) {
    testsupport::TempDir dir;
    std::vector<std::uint8_t> file = sample_file(66304);
    ASSERT_TRUE(testsupport::write_file(dir.file("tmap.raw"), file));
    texstart::reset();
    krogfx::reset();
    ASSERT_EQ(run_loader(dir.path()), 0);
    expect_loaded(file);
    EXPECT_EQ(texstart::thepic[65535], 0);  // the file says 0x77
    // One index write, 768 data writes of the bytes as stored (the DAC keeps 6 bits).
    EXPECT_EQ(pc::dac().index_writes, 1u);
    EXPECT_EQ(pc::dac().data_writes, 768u);
    // Values above 63 prove that nothing is rescaled: palette byte 99, the red of entry 33, must
    // read back as 99 & 63 = 35, not 99 / 4 = 24.
    for (int i = 0; i < 256; ++i) {
        const pc::Rgb& e = pc::dac().entries()[i];
        ASSERT_EQ(e.r, pal_byte(i * 3) & 63) << i;
        ASSERT_EQ(e.g, pal_byte(i * 3 + 1) & 63) << i;
        ASSERT_EQ(e.b, pal_byte(i * 3 + 2) & 63) << i;
    }
    texstart::reset();
    krogfx::reset();
}

// The programs with an unusable tmap.raw: exit 1 and one line naming the file and the
// directory searched.
TEST(LoadRules, ProgramsFailWithOneLineWhenTmapRawCannotBeUsed) {
    for (const char* program : {"twirl", "pyramid"}) {
        // A directory of that name exists, so a loader that only checked for existence would miss
        // this case.
        for (bool as_directory : {false, true}) {
            SCOPED_TRACE(std::string(program) + (as_directory ? ": tmap.raw is a directory" : ": no tmap.raw"));
            testsupport::TempDir dir;
            if (as_directory) {
                ASSERT_TRUE(std::filesystem::create_directory(dir.file("tmap.raw")));
            }
            auto r = testsupport::run(program, {"--headless", "--data", dir.path(), "--keys", "1,2,3,4"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            // Needed before the newline check: on an empty string find() gives npos and size() - 1
            // wraps to the same value, so that check would pass.
            ASSERT_FALSE(r.err.empty());
            // The first newline must also be the last character, which means exactly one complete
            // line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find("tmap.raw"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(dir.path()), std::string::npos) << r.err;
        }
    }
}

TEST(LoadRules, ProgramsRunOnAShortFile) {
    testsupport::TempDir dir;
    // 1000 bytes give the full palette and 232 texels; the remaining texels stay zero.
    ASSERT_TRUE(testsupport::write_file(dir.file("tmap.raw"), sample_file(1000)));
    for (const char* program : {"twirl", "pyramid"}) {
        SCOPED_TRACE(program);
        // Each key ends one of twirl's four phases, so every phase draws from the short texture.
        auto r = testsupport::run(program, {"--headless", "--data", dir.path(), "--keys", "2,4,6,8"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

}  // namespace
