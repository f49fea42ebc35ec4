// Every program that reads a data file, and vgakit's readers, run headless against
// damaged copies of the data the build makes (missing, empty, cut, resized, hostile
// headers) and against every seed of the fuzz corpus. Each run must end cleanly, within
// a time limit: either as a normal run (what the loading rules prescribe for short files:
// exit 0, nothing on stderr, the end-of-run dump written) or as a refusal (exit 1 and one
// line on stderr naming the program, the file and where it was looked for). A file
// shorter than its format is told so in one line either way: a warning line naming it
// when it runs, or in its refusal line; no other file is. Under the sanitizer build any report fails the run too,
// since it is more than one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "kro.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

enum class Outcome { Runs, Fails, Either };

constexpr int kTimeLimit = 60;

struct Program {
    const char* name;
    const char* keys;  // a key for every phase; enough frames for the objects to wander
};
constexpr Program kTexturePrograms[] = {{"twirl", "50,100,150,200"}, {"pyramid", "200"}};
constexpr Program kSpritePrograms[] = {{"fullpage", "300"}, {"dirtyrect", "300"}};

// Every program and vgakit are part of the build: one that is missing fails its runs
// rather than leaving them out.
bool built(const char* name) {
    const bool there = fs::exists(testsupport::bin(name));
    EXPECT_TRUE(there) << name << " is not built";
    return there;
}

std::string describe(const testsupport::RunResult& r) {
    return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) + ", stderr:\n" + r.err;
}

bool one_line(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }

// A program run with `file` damaged in `dir` ended as `outcome` allows, after a warning
// line about the file when `warns` (without a value: with or without one).
void expect_clean_end(const Program& p, const std::string& dir, const std::string& file, Outcome outcome,
                      std::optional<bool> warns) {
    SCOPED_TRACE(std::string(p.name) + " with a damaged " + file);
    const std::string dump = dir + "/end.dump";
    fs::remove(dump);
    auto r = testsupport::run(p.name, {"--headless", "--keys", p.keys, "--data", dir, "--dump", dump}, kTimeLimit);
    ASSERT_EQ(r.signal, 0) << describe(r);
    std::error_code ec;
    const std::string size_words = std::to_string(fs::file_size(dir + "/" + file, ec)) + " byte";
    const std::string prefix = std::string(p.name) + ": " + file + ": ";
    const bool warned = !ec && one_line(r.err) && r.err.rfind(prefix + "warning: " + size_words, 0) == 0;
    EXPECT_EQ(r.out, "");
    const bool ran = r.status == 0 && (r.err.empty() || warned) && fs::exists(dump) && fs::file_size(dump) == 64768u;
    const bool refused = r.status == 1 && one_line(r.err) && r.err.rfind(prefix, 0) == 0 &&
                         r.err.find("(looked in " + dir + ")") != std::string::npos;
    if (warns) {
        const bool told = warned || (refused && !ec && r.err.rfind(prefix + size_words, 0) == 0);
        EXPECT_EQ(told, *warns) << describe(r);
    }
    switch (outcome) {
        case Outcome::Runs: EXPECT_TRUE(ran) << describe(r); break;
        case Outcome::Fails: EXPECT_TRUE(refused) << describe(r); break;
        case Outcome::Either: EXPECT_TRUE(ran || refused) << describe(r); break;
    }
}

// vgakit on a damaged file: success, or status 1 and one line "vgakit: ...".
void expect_vgakit_clean_end(const std::vector<std::string>& args) {
    SCOPED_TRACE("vgakit " + args[0] + " " + args[1]);
    const auto r = testsupport::run("vgakit", args, kTimeLimit);
    ASSERT_EQ(r.signal, 0) << describe(r);
    const bool ok = r.status == 0 && r.err.empty();
    const bool refused = r.status == 1 && one_line(r.err) && r.err.rfind("vgakit: ", 0) == 0;
    EXPECT_TRUE(ok || refused) << describe(r);
}

// The reading commands of vgakit for a file of this name (input.any: all of them).
void run_vgakit_on(const std::string& dir, const std::string& file) {
    if (!built("vgakit")) return;
    const std::string path = dir + "/" + file;
    const std::string out = dir + "/vgakit-out";
    const bool any = file == "input.any";
    expect_vgakit_clean_end({"info", path});
    if (any || file == "tmap.raw") expect_vgakit_clean_end({"raw2png", path, out + ".png"});
    if (any || file == "lunar.pcx") expect_vgakit_clean_end({"pcx2png", path, out + ".png"});
    if (any || file == "anim.spr") expect_vgakit_clean_end({"spr2png", path, "--sheet", out + ".png"});
    if (any || file == "input.png") {
        expect_vgakit_clean_end({"png2pcx", path, out + ".pcx"});
        expect_vgakit_clean_end({"png2raw", path, out + ".raw"});
        expect_vgakit_clean_end({"png2spr", out + ".spr", path});
    }
}

// The build's three data files copied into dir.
void copy_data(const std::string& dir) {
    for (const char* name : {"tmap.raw", "anim.spr", "lunar.pcx"})
        fs::copy_file(testsupport::data_dir() + "/" + name, dir + "/" + name, fs::copy_options::overwrite_existing);
}

void run_programs_on(const std::string& dir, const std::string& file, Outcome outcome, std::optional<bool> warns) {
    if (file == "tmap.raw") {
        for (const Program& p : kTexturePrograms)
            if (built(p.name)) expect_clean_end(p, dir, file, outcome, warns);
    } else if (file == "anim.spr" || file == "lunar.pcx") {
        for (const Program& p : kSpritePrograms)
            if (built(p.name)) expect_clean_end(p, dir, file, outcome, warns);
    }
}

// --- Damage made on purpose -----------------------------------------------------------

// Changes the file's bytes; nullopt removes the file. A Damage with a Special puts
// something other than a file in its place instead.
using Change = std::function<std::optional<Bytes>(Bytes)>;

struct Damage {
    std::string name;  // test name: letters, digits, underscores
    std::string file;
    Change change;
    Outcome outcome;
    enum class Special { None, Directory, EndlessZeros, SymlinkLoop } special = Special::None;
};

Change missing() {
    return [](Bytes) -> std::optional<Bytes> { return std::nullopt; };
}
Change cut(long keep) {  // keep < 0 counts from the end
    return [keep](Bytes b) -> std::optional<Bytes> {
        const long n = keep < 0 ? static_cast<long>(b.size()) + keep : keep;
        b.resize(static_cast<std::size_t>(std::clamp(n, 0L, static_cast<long>(b.size()))));
        return b;
    };
}
Change half() {
    return [](Bytes b) -> std::optional<Bytes> {
        b.resize(b.size() / 2);
        return b;
    };
}
Change grow(std::size_t extra) {
    return [extra](Bytes b) -> std::optional<Bytes> {
        b.resize(b.size() + extra, 0xC5);
        return b;
    };
}
Change set8(std::size_t at, std::uint8_t v) {
    return [at, v](Bytes b) -> std::optional<Bytes> {
        b.at(at) = v;
        return b;
    };
}
Change set16(std::size_t at, int v) {
    return [at, v](Bytes b) -> std::optional<Bytes> {
        b.at(at) = static_cast<std::uint8_t>(v & 0xFF);
        b.at(at + 1) = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        return b;
    };
}
Change both(Change a, Change c) {
    return [a, c](Bytes b) -> std::optional<Bytes> {
        auto first = a(std::move(b));
        return first ? c(std::move(*first)) : std::nullopt;
    };
}
Change upper_signature() {
    return [](Bytes b) -> std::optional<Bytes> {
        for (std::size_t i = 2; i < 15; ++i) b.at(i) = static_cast<std::uint8_t>(std::toupper(b.at(i)));
        return b;
    };
}
// A whole new anim.spr (version 4, the palette of the original) whose 30 images have
// these sizes (the last size repeats), every pixel drawn (none transparent).
Change sprites_sized(std::vector<std::pair<int, int>> sizes) {
    return [sizes](Bytes original) -> std::optional<Bytes> {
        std::vector<Bytes> blocks;
        std::vector<kro::block> handles;
        for (std::size_t n = 0; n < 30; ++n) {
            const auto [w, h] = sizes[std::min(n, sizes.size() - 1)];
            Bytes b(static_cast<std::size_t>(w) * h + 4, static_cast<std::uint8_t>(1 + n));
            b[0] = static_cast<std::uint8_t>(w & 0xFF), b[1] = static_cast<std::uint8_t>(w >> 8);
            b[2] = static_cast<std::uint8_t>(h & 0xFF), b[3] = static_cast<std::uint8_t>(h >> 8);
            blocks.push_back(std::move(b));
        }
        for (auto& b : blocks) handles.push_back(b.data());
        kro::color palette[256];
        std::memcpy(palette, original.data() + 15, sizeof palette);
        testsupport::TempDir tmp;
        if (!kro::krosavesprites(tmp.file("s.spr").c_str(), palette, handles.data(), 0, 29, 4))
            throw std::runtime_error("cannot write a sprite file of these sizes");
        return testsupport::read_file(tmp.file("s.spr"));
    };
}
Change other_file(const char* name) {
    return
        [name](Bytes) -> std::optional<Bytes> { return testsupport::read_file(testsupport::data_dir() + "/" + name); };
}

// Offsets in the files: anim.spr has its version (0), signature (2), palette (15),
// highest number (783), then records from 785 (flag, width, height, pixels);
// lunar.pcx has its 128-byte header (manufacturer 0, bits per pixel 3, xmin 4, ymin 6,
// xmax 8, ymax 10, planes 65, bytes per line 66), the rows, the marker and 768 bytes.
std::vector<Damage> damages() {
    using O = Outcome;
    using S = Damage::Special;
    std::vector<Damage> d = {
        // tmap.raw: a short file fills what it reaches and the program runs on.
        {"tmap_missing", "tmap.raw", missing(), O::Fails},
        {"tmap_directory", "tmap.raw", nullptr, O::Either, S::Directory},
        {"tmap_endless_zeros", "tmap.raw", nullptr, O::Runs, S::EndlessZeros},
        {"tmap_symlink_loop", "tmap.raw", nullptr, O::Fails, S::SymlinkLoop},
        {"tmap_empty", "tmap.raw", cut(0), O::Runs},
        {"tmap_one_byte", "tmap.raw", cut(1), O::Runs},
        {"tmap_palette_short", "tmap.raw", cut(767), O::Runs},
        {"tmap_palette_only", "tmap.raw", cut(768), O::Runs},
        {"tmap_one_texel", "tmap.raw", cut(769), O::Runs},
        {"tmap_half", "tmap.raw", half(), O::Runs},
        {"tmap_without_last_two_texels", "tmap.raw", cut(-2), O::Runs},
        {"tmap_without_last_texel", "tmap.raw", cut(-1), O::Runs},
        {"tmap_one_byte_long", "tmap.raw", grow(1), O::Runs},
        {"tmap_a_megabyte_long", "tmap.raw", grow(1 << 20), O::Runs},

        // anim.spr: the programs need images 0..29.
        {"spr_missing", "anim.spr", missing(), O::Fails},
        {"spr_directory", "anim.spr", nullptr, O::Fails, S::Directory},
        {"spr_endless_zeros", "anim.spr", nullptr, O::Fails, S::EndlessZeros},
        {"spr_symlink_loop", "anim.spr", nullptr, O::Fails, S::SymlinkLoop},
        {"spr_empty", "anim.spr", cut(0), O::Fails},
        {"spr_version_only", "anim.spr", cut(2), O::Fails},
        {"spr_signature_cut", "anim.spr", cut(9), O::Fails},
        {"spr_palette_cut", "anim.spr", cut(400), O::Fails},
        {"spr_no_highest_number", "anim.spr", cut(783), O::Fails},
        {"spr_highest_number_cut", "anim.spr", cut(784), O::Fails},
        {"spr_no_records", "anim.spr", cut(785), O::Fails},
        {"spr_first_flag_cut", "anim.spr", cut(786), O::Fails},
        {"spr_first_size_cut", "anim.spr", cut(789), O::Fails},
        {"spr_first_pixels_cut", "anim.spr", cut(800), O::Fails},
        {"spr_half", "anim.spr", half(), O::Fails},
        {"spr_last_pixel_cut", "anim.spr", cut(-1), O::Either},
        {"spr_upper_case_signature", "anim.spr", upper_signature(), O::Runs},
        {"spr_wrong_signature", "anim.spr", set8(8, '_'), O::Fails},
        {"spr_numbered_from_one", "anim.spr", set16(0, 3), O::Fails},
        {"spr_version_most_negative", "anim.spr", set16(0, -32768), O::Fails},
        {"spr_highest_28", "anim.spr", set16(783, 28), O::Fails},
        {"spr_highest_max", "anim.spr", set16(783, 32767), O::Runs},
        {"spr_highest_negative", "anim.spr", set16(783, -1), O::Fails},
        {"spr_highest_most_negative", "anim.spr", set16(783, -32768), O::Fails},
        {"spr_first_absent", "anim.spr", set16(785, 0), O::Fails},
        {"spr_first_width_0", "anim.spr", set16(787, 0), O::Fails},
        {"spr_first_width_negative", "anim.spr", set16(787, -1), O::Fails},
        {"spr_first_height_0", "anim.spr", set16(789, 0), O::Fails},
        {"spr_first_over_a_block", "anim.spr", both(set16(787, 32767), set16(789, 32767)), O::Fails},
        {"spr_first_swallows_the_rest", "anim.spr", both(set16(787, 300), set16(789, 200)), O::Fails},
        {"spr_is_a_picture", "anim.spr", other_file("lunar.pcx"), O::Fails},
        // Valid files with images far larger or smaller than the screen: they are drawn
        // clipped wherever the objects wander.
        {"spr_all_1x1", "anim.spr", sprites_sized({{1, 1}}), O::Runs},
        {"spr_all_widest", "anim.spr", sprites_sized({{32767, 1}}), O::Runs},
        {"spr_all_tallest", "anim.spr", sprites_sized({{1, 32767}}), O::Runs},
        {"spr_all_at_the_block_limit", "anim.spr", sprites_sized({{3449, 19}}), O::Runs},
        {"spr_all_nearly_square", "anim.spr", sprites_sized({{255, 256}}), O::Runs},
        {"spr_small_first_then_large", "anim.spr", sprites_sized({{1, 1}, {300, 200}}), O::Runs},
        {"spr_large_first_then_small", "anim.spr", sprites_sized({{300, 200}, {3, 3}}), O::Runs},

        // lunar.pcx: the programs need a 320 x 200 picture; a cut body loads (255s).
        {"pcx_missing", "lunar.pcx", missing(), O::Fails},
        {"pcx_directory", "lunar.pcx", nullptr, O::Fails, S::Directory},
        {"pcx_endless_zeros", "lunar.pcx", nullptr, O::Fails, S::EndlessZeros},
        {"pcx_symlink_loop", "lunar.pcx", nullptr, O::Fails, S::SymlinkLoop},
        {"pcx_empty", "lunar.pcx", cut(0), O::Fails},
        {"pcx_header_cut", "lunar.pcx", cut(127), O::Fails},
        {"pcx_header_only", "lunar.pcx", cut(128), O::Runs},
        {"pcx_one_code", "lunar.pcx", cut(129), O::Runs},
        {"pcx_half", "lunar.pcx", half(), O::Runs},
        {"pcx_no_marker", "lunar.pcx", cut(-769), O::Runs},
        {"pcx_no_palette", "lunar.pcx", cut(-768), O::Runs},
        {"pcx_last_byte_cut", "lunar.pcx", cut(-1), O::Runs},
        {"pcx_long", "lunar.pcx", grow(5000), O::Runs},
        {"pcx_manufacturer_0", "lunar.pcx", set8(0, 0), O::Fails},
        {"pcx_one_bit", "lunar.pcx", set8(3, 1), O::Fails},
        {"pcx_three_planes", "lunar.pcx", set8(65, 3), O::Fails},
        {"pcx_version_0", "lunar.pcx", set8(1, 0), O::Runs},
        {"pcx_encoding_0", "lunar.pcx", set8(2, 0), O::Runs},
        {"pcx_shifted_extents", "lunar.pcx", both(set16(4, 10), set16(8, 329)), O::Runs},
        {"pcx_319_wide", "lunar.pcx", set16(8, 318), O::Fails},
        {"pcx_640_wide", "lunar.pcx", set16(8, 639), O::Fails},
        {"pcx_100_high", "lunar.pcx", set16(10, 99), O::Fails},
        {"pcx_201_high", "lunar.pcx", set16(6, -1), O::Fails},
        {"pcx_reversed_x", "lunar.pcx", set16(4, 320), O::Fails},
        {"pcx_reversed_y", "lunar.pcx", set16(10, -200), O::Fails},
        {"pcx_widest_extents", "lunar.pcx", both(set16(4, -32768), set16(8, 32767)), O::Fails},
        {"pcx_bytes_per_line_0", "lunar.pcx", set16(66, 0), O::Runs},
        {"pcx_bytes_per_line_max", "lunar.pcx", set16(66, 65535), O::Runs},
        {"pcx_is_a_sprite_file", "lunar.pcx", other_file("anim.spr"), O::Fails},
    };
    return d;
}

// The damages that leave a file shorter than what its format (or its own header) says it
// holds: the programs warn about these, and only these.
const std::set<std::string>& shorter_than_its_format() {
    static const std::set<std::string> names = {
        "tmap_empty",
        "tmap_one_byte",
        "tmap_palette_short",
        "tmap_palette_only",
        "tmap_one_texel",
        "tmap_half",
        "tmap_without_last_two_texels",
        "tmap_without_last_texel",
        "spr_empty",
        "spr_version_only",
        "spr_signature_cut",
        "spr_palette_cut",
        "spr_no_highest_number",
        "spr_highest_number_cut",
        "spr_no_records",
        "spr_first_flag_cut",
        "spr_first_size_cut",
        "spr_first_pixels_cut",
        "spr_half",
        "spr_last_pixel_cut",
        "spr_highest_max",
        "spr_first_swallows_the_rest",
        "pcx_empty",
        "pcx_header_cut",
        "pcx_header_only",
        "pcx_one_code",
        "pcx_half",
        "pcx_no_marker",
        "pcx_no_palette",
        "pcx_last_byte_cut",
        "pcx_201_high",
        "pcx_bytes_per_line_max",
    };
    return names;
}

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedData : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedData, EveryReaderEndsCleanly) {
    const Damage& d = GetParam();
    testsupport::TempDir dir;
    copy_data(dir.path());
    const std::string path = dir.file(d.file);
    if (d.special != Damage::Special::None) fs::remove(path);
    if (d.special == Damage::Special::Directory) {
        fs::create_directory(path);
    } else if (d.special == Damage::Special::EndlessZeros) {
        fs::create_symlink("/dev/zero", path);
    } else if (d.special == Damage::Special::SymlinkLoop) {
        fs::create_symlink(path, path);
    } else {
        const auto changed = d.change(testsupport::read_file(path));
        if (changed) ASSERT_TRUE(testsupport::write_file(path, *changed));
        else fs::remove(path);
    }
    run_programs_on(dir.path(), d.file, d.outcome, shorter_than_its_format().count(d.name) > 0);
    run_vgakit_on(dir.path(), d.file);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedData, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// An empty data directory: the four programs with data files refuse it naming the first
// file they miss; the six without data files run as usual.
TEST(EmptyDataDirectory, OnlyTheProgramsWithDataFilesRefuseIt) {
    testsupport::TempDir dir;
    const struct {
        Program program;
        const char* file;  // nullptr: reads none
    } cases[] = {
        {kTexturePrograms[0], "tmap.raw"}, {kTexturePrograms[1], "tmap.raw"}, {kSpritePrograms[0], "anim.spr"},
        {kSpritePrograms[1], "anim.spr"},  {{"shadeline1", "2"}, nullptr},    {{"shadeline2", "2"}, nullptr},
        {{"shadeline3", "2"}, nullptr},    {{"flatpoly", "2"}, nullptr},      {{"gouraud", "2"}, nullptr},
        {{"gouraudclip", "2"}, nullptr},
    };
    for (const auto& c : cases) {
        if (!built(c.program.name)) continue;
        expect_clean_end(c.program, dir.path(), c.file ? c.file : "", c.file ? Outcome::Fails : Outcome::Runs, false);
    }
}

// p run for a few frames on the build's data with file replaced by bytes; dir: where.
testsupport::RunResult run_with(const Program& p, const char* file, const Bytes& bytes, std::string& dir) {
    testsupport::TempDir data;
    copy_data(data.path());
    EXPECT_TRUE(testsupport::write_file(data.file(file), bytes));
    dir = data.path();
    return testsupport::run(p.name, {"--headless", "--keys", "3", "--data", data.path()}, kTimeLimit);
}

// The one line names the file, its length and what it should hold, and where the file was
// read from or looked for: as a warning when the run goes on, within the refusal when it cannot.
TEST(ShortDataFiles, SayInOneLineWhatTheyShouldHold) {
    const struct {
        Program program;
        const char* file;
        long keep;
        int status;
        const char* line;  // {DIR}: the data directory
    } cases[] = {
        {kTexturePrograms[0], "tmap.raw", 1000, 0,
         "twirl: tmap.raw: warning: 1000 bytes, a texture file holds 66304 (768 palette bytes and 256 x 256 texels); "
         "the "
         "missing texels read as 0 (read from {DIR})"},
        {kSpritePrograms[0], "lunar.pcx", 3000, 0,
         "fullpage: lunar.pcx: warning: 3000 bytes, ends before its 320 x 200 picture does (row 55 of its run-length "
         "data); "
         "the missing pixels and palette bytes read as 255 (read from {DIR})"},
        {kSpritePrograms[1], "anim.spr", -1, 0,
         "dirtyrect: anim.spr: warning: {SIZE} bytes, ends inside the pixels of sprite 29 (54 x 21); the missing "
         "pixels read as 0 "
         "(transparent) (read from {DIR})"},
        {kSpritePrograms[1], "anim.spr", 785, 1,
         "dirtyrect: anim.spr: 785 bytes, ends before the record of sprite 0 (its header counts sprites up to 29); "
         "sprites 0..29 read as absent; so it is not a sprite file holding images 0..29 (looked in {DIR})"},
        {kSpritePrograms[0], "anim.spr", 3000, 1,
         "fullpage: anim.spr: 3000 bytes, ends inside the pixels of sprite 1 (52 x 28); the missing pixels read as 0 "
         "(transparent) and sprites 2..29 as absent; so it has no image 2 (needs images 0..29) (looked in {DIR})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program.name) + " " + c.file);
        if (!built(c.program.name)) continue;
        const Bytes cut_file = *cut(c.keep)(testsupport::read_file(testsupport::data_dir() + "/" + c.file));
        std::string dir;
        const auto r = run_with(c.program, c.file, cut_file, dir);
        std::string line = c.line;
        if (const auto at = line.find("{DIR}"); at != std::string::npos) line.replace(at, 5, dir);
        if (const auto at = line.find("{SIZE}"); at != std::string::npos)
            line.replace(at, 6, std::to_string(cut_file.size()));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, line + "\n");
    }
}

// A picture of another format given in a data file's place is named for what it is.
TEST(ForeignDataFiles, AreNamedForWhatTheyAre) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    const struct {
        Program program;
        const char* file;
        Bytes bytes;
        const char* problem;
    } cases[] = {
        {kSpritePrograms[0], "lunar.pcx", png, "is a PNG picture, not a PCX picture"},
        {kSpritePrograms[1], "anim.spr", jpeg, "is a JPEG picture, not a sprite file"},
        {kSpritePrograms[0], "lunar.pcx", testsupport::read_file(testsupport::data_dir() + "/anim.spr"),
         "is a sprite file, not a PCX picture"},
        {kTexturePrograms[0], "tmap.raw", gif, "is a GIF picture, not a raw texture"},
        {kTexturePrograms[1], "tmap.raw", png, "is a PNG picture, not a raw texture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program.name) + " " + c.file + " " + c.problem);
        if (!built(c.program.name)) continue;
        std::string dir;
        const auto r = run_with(c.program, c.file, c.bytes, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string(c.program.name) + ": " + c.file + ": " + c.problem + " (looked in " + dir + ")\n");
    }
}

// --- The fuzz corpus ------------------------------------------------------------------

// Every seed (and every input kept from a fault found) of the readers' fuzzers, put in
// the place of the file that fuzzer reads.
struct Seed {
    std::string path;
    std::string file;  // the data file it replaces, or input.png / input.any for vgakit only
    std::string name;
};

constexpr std::pair<const char*, const char*> kHarnesses[] = {{"tmap_fuzzer", "tmap.raw"},
                                                              {"sprites_fuzzer", "anim.spr"},
                                                              {"pcx_fuzzer", "lunar.pcx"},
                                                              {"png_fuzzer", "input.png"},
                                                              {"vgakit_fuzzer", "input.any"}};

std::vector<Seed> seeds() {
    std::vector<Seed> out;
    for (const auto& [harness, file] : kHarnesses) {
        const fs::path dir = fs::path(testsupport::source_dir()) / "fuzz" / "corpus" / harness;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::string name = std::string(harness) + "_" + entry.path().filename().string();
            for (char& c : name)
                if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
            out.push_back({entry.path().string(), file, name});
        }
    }
    std::sort(out.begin(), out.end(), [](const Seed& a, const Seed& b) { return a.name < b.name; });
    return out;
}

void PrintTo(const Seed& s, std::ostream* os) { *os << s.path; }

class CorpusFile : public ::testing::TestWithParam<Seed> {};

TEST_P(CorpusFile, EveryReaderEndsCleanly) {
    const Seed& s = GetParam();
    testsupport::TempDir dir;
    copy_data(dir.path());
    fs::copy_file(s.path, dir.file(s.file), fs::copy_options::overwrite_existing);
    run_programs_on(dir.path(), s.file, Outcome::Either, std::nullopt);
    run_vgakit_on(dir.path(), s.file);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CorpusFile, ::testing::ValuesIn(seeds()),
                         [](const ::testing::TestParamInfo<Seed>& info) { return info.param.name; });

// The corpus is read with errors ignored, so a moved or empty corpus directory would
// quietly leave its reader untested.
TEST(Corpus, EveryReaderHasSeeds) {
    const std::vector<Seed> all = seeds();
    for (const auto& [harness, file] : kHarnesses) {
        const auto& reader = file;  // clang 14 cannot capture a structured binding in a lambda
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Seed& s) { return s.file == reader; }))
            << "no seeds for " << harness;
    }
}

}  // namespace
