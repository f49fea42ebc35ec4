// Recordings decoded again: the animated GIF, the raw stream and its converter, and the
// window's key mapping.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc.h"
#include "run.h"
#include "support.h"
#include "window_keys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// One dump is 64000 pixel indices followed by 256 palette entries of three bytes: 64000 + 768 =
// 64768. A raw recording is a row of such blocks with no header, so this is also the distance
// between its records.
constexpr std::size_t kDumpBytes = 64768;

// A frame as it looks: 64000 indices and their colours (r, g, b per pixel).
struct Picture {
    Bytes indices;
    Bytes rgb;
};

// Resolves each index through the palette stored behind the pixels and widens the DAC values to 8
// bits, so that a dump can be compared with decoded GIF or PNG colours. Index 5, for example,
// takes its colour from bytes 64015..64017. The dump must hold all kDumpBytes; the size is not
// tested here.
Picture picture_of_dump(const Bytes& dump) {
    Picture p;
    p.indices.assign(dump.begin(), dump.begin() + pc::kVideoBytes);
    p.rgb.resize(pc::kVideoBytes * 3);
    for (int i = 0; i < pc::kVideoBytes; ++i)
        for (int c = 0; c < 3; ++c) p.rgb[i * 3 + c] = pc::dac_to_8bit(dump[pc::kVideoBytes + p.indices[i] * 3 + c]);
    return p;
}

// The end state of `prog` run headless with a key at frame `frames`.
Bytes dump_after(const std::string& prog, std::uint64_t frames) {
    testsupport::TempDir dir;
    std::string path = dir.file("d.bin");
    auto r = testsupport::run(prog, {"--headless", "--frames", std::to_string(frames), "--dump", path});
    // EXPECT, not ASSERT: a fatal gtest assertion returns without a value and would not compile in
    // a function that returns Bytes.
    EXPECT_EQ(r.status, 0) << r.err;
    return testsupport::read_file(path);
}

struct GifFrame {
    Picture picture;  // the canvas after this frame
    // True when the image brings its own colour table instead of using the file's global one.
    bool local_map = false;
    // Hundredths of a second, the GIF unit; stays -1 when the image has no graphics control block,
    // which pulls delay_sum below the expected timeline.
    int delay = -1;
};

struct Gif {
    // Set only after the last image is composed. When it is false, frames may hold just the images
    // decoded before the failure, so callers assert ok before they look at anything else.
    bool ok = false;
    bool loops = false;
    std::vector<GifFrame> frames;
};

// Decodes with giflib and composes each frame onto the canvas, as a viewer does.
Gif decode_gif(const std::string& path) {
    Gif out;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (!gif) return out;
    // DGifSlurp reads the whole file into memory. The size test matters for the composition below,
    // whose canvas has exactly one screen of pixels.
    if (DGifSlurp(gif) != GIF_OK || gif->SWidth != pc::kScreenWidth || gif->SHeight != pc::kScreenHeight) {
        DGifCloseFile(gif, &code);
        return out;
    }
    if (gif->ImageCount > 0) {
        const SavedImage& first = gif->SavedImages[0];
        // The loop request takes two neighbouring blocks: the application block with the name,
        // then a data block of 1 and a 16-bit repeat count, where 0 means endless. Hence the
        // pairwise walk, which ends one block early and does nothing with fewer than two. giflib
        // attaches blocks that precede an image to that image, so the first one is the place to
        // look.
        for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
            const ExtensionBlock& a = first.ExtensionBlocks[i];
            const ExtensionBlock& b = first.ExtensionBlocks[i + 1];
            if (a.Function == APPLICATION_EXT_FUNC_CODE && a.ByteCount == 11 &&
                std::memcmp(a.Bytes, "NETSCAPE2.0", 11) == 0 && b.ByteCount == 3 && b.Bytes[0] == 1 &&
                b.Bytes[1] == 0 && b.Bytes[2] == 0)
                out.loops = true;
        }
    }
    // The canvas lives across the images, so a partial frame changes its own rectangle and
    // inherits the rest. Colours are stored as they were when a pixel was drawn: a later colour
    // table does not recolour untouched pixels. Disposal modes and transparency are not applied;
    // each image pixel replaces what lies under it.
    Picture canvas{Bytes(pc::kVideoBytes, 0), Bytes(pc::kVideoBytes * 3, 0)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        const GifImageDesc& d = im.ImageDesc;
        // A local table takes precedence over the global one. With neither there are no colours to
        // look up, and a rectangle reaching off the screen would write outside the canvas, so both
        // end the decoding with ok still false.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || d.Left < 0 || d.Top < 0 || d.Left + d.Width > pc::kScreenWidth ||
            d.Top + d.Height > pc::kScreenHeight) {
            DGifCloseFile(gif, &code);
            return out;
        }
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                std::uint8_t v = im.RasterBits[y * d.Width + x];
                // RasterBits is packed to the image's own width, while the canvas advances by the
                // screen width. On a 320-pixel screen, pixel (3, 1) of an image at left 10, top 2
                // lands at 3 * 320 + 13 = 973.
                int at = (d.Top + y) * pc::kScreenWidth + d.Left + x;
                canvas.indices[at] = v;
                // An index past the end of a short table takes entry 0 instead of reading beyond
                // the table.
                const GifColorType& c = map->Colors[v < map->ColorCount ? v : 0];
                canvas.rgb[at * 3] = c.Red;
                canvas.rgb[at * 3 + 1] = c.Green;
                canvas.rgb[at * 3 + 2] = c.Blue;
            }
        GifFrame f;
        // A copy, because the next image continues to draw on the same canvas.
        f.picture = canvas;
        f.local_map = d.ColorMap != nullptr;
        GraphicsControlBlock gcb;
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) f.delay = gcb.DelayTime;
        out.frames.push_back(std::move(f));
    }
    DGifCloseFile(gif, &code);
    out.ok = true;
    return out;
}

int delay_sum(const Gif& g) {
    int s = 0;
    for (const auto& f : g.frames) s += f.delay;
    return s;
}

int timeline(std::uint64_t frames, double fps) { return static_cast<int>(std::llround(frames * 100.0 / fps)); }

// --- The GIF ---------------------------------------------------------------------------------------------

TEST(GifRecording, EveryFrameDecodesToTheDumpOfThatFrame) {
    constexpr int n = 5;
    for (const char* prog : {"shadeline1", "shadeline3"}) {
        SCOPED_TRACE(prog);
        testsupport::TempDir dir;
        std::string gif_path = dir.file("run.gif");
        auto r = testsupport::run(prog, {"--headless", "--frames", std::to_string(n), "--record", gif_path});
        ASSERT_EQ(r.status, 0) << r.err;
        Gif gif = decode_gif(gif_path);
        ASSERT_TRUE(gif.ok);
        EXPECT_TRUE(gif.loops);
        ASSERT_EQ(gif.frames.size(), static_cast<std::size_t>(n));
        // Frame k of the single recorded run is held against the end state of a separate run whose
        // key arrives at frame k. Frames count from 1 and the vector from 0.
        for (int k = 1; k <= n; ++k) {
            Picture want = picture_of_dump(dump_after(prog, k));
            EXPECT_TRUE(gif.frames[k - 1].picture.indices == want.indices) << "frame " << k;
            EXPECT_TRUE(gif.frames[k - 1].picture.rgb == want.rgb) << "frame " << k;
            EXPECT_FALSE(gif.frames[k - 1].local_map) << "the default palette throughout";
        }
        EXPECT_EQ(delay_sum(gif), timeline(n, 70));
    }
}

TEST(GifRecording, EveryKthFrameOnItsTimelineEndingOnTheEndState) {
    struct Case {
        std::uint64_t every;
        double fps;            // 0: the default
        std::uint64_t frames;  // the key arrives at this frame, which ends the run
        std::vector<std::uint64_t> recorded;
        // The initializer lets table rows leave the pace out; 0 then means that --fps is not
        // passed.
        double pace = 0;  // --fps (0: none)
    };
    const Case cases[] = {
        {3, 0, 10, {3, 6, 9, 10}},      // the end state differs from frame 9: one more frame
        {2, 25, 8, {2, 4, 6, 8}},       // the end state is frame 8: nothing added
        {100, 7.5, 5, {5}},             // nothing recorded on the way: the end state alone
        {2, 0, 8, {2, 4, 6, 8}, 40},    // a paced run's timeline is its pace
        {2, 25, 8, {2, 4, 6, 8}, 140},  // unless the GIF's is given
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("every " + std::to_string(c.every));
        testsupport::TempDir dir;
        std::string gif_path = dir.file("run.gif");
        std::vector<std::string> args{"--headless", "--frames", std::to_string(c.frames), "--record",
                                      gif_path,     "--every",  std::to_string(c.every)};
        // The rate options are passed only when a case sets them, so the other cases exercise the
        // program's own defaults.
        if (c.fps > 0) args.insert(args.end(), {"--gif-fps", std::to_string(c.fps)});
        if (c.pace > 0) args.insert(args.end(), {"--fps", std::to_string(c.pace)});
        auto r = testsupport::run("shadeline3", args);
        ASSERT_EQ(r.status, 0) << r.err;
        Gif gif = decode_gif(gif_path);
        ASSERT_TRUE(gif.ok);
        // The count is asserted before the loop indexes gif.frames by the expected list; a missing
        // frame ends the test here instead of reading past the vector.
        ASSERT_EQ(gif.frames.size(), c.recorded.size());
        for (std::size_t i = 0; i < c.recorded.size(); ++i)
            EXPECT_TRUE(gif.frames[i].picture.rgb == picture_of_dump(dump_after("shadeline3", c.recorded[i])).rgb)
                << "frame " << c.recorded[i];
        // The GIF rate wins over the pace, and the pace over the default of 70. The last case
        // expects 8 * 100 / 25 = 32 hundredths although it runs at 140; the one before it has only
        // its pace and expects 8 * 100 / 40 = 20. The length counts the frames run, not those
        // recorded.
        EXPECT_EQ(delay_sum(gif), timeline(c.frames, c.fps > 0 ? c.fps : c.pace > 0 ? c.pace : 70));
    }
}

// A program that changes one DAC entry on some frames and one pixel on every frame:
// partial frames, palette changes, and a palette that returns to the first one.
std::vector<Picture> fixture_frames;

// A program in the form host::run takes: no arguments and no result, so it leaves its expected
// pictures in fixture_frames. The test calls it in its own process, which is what makes that
// global visible to it afterwards.
void palette_fixture() {
    fixture_frames.clear();
    pc::Regs r;
    r.ax = pc::kMode13h;
    pc::intr(0x10, &r);
    // Entry 1's colour before frame n+1's kbhit (-1: the default).
    const int red[] = {-1, 63, 63, -1, 20, 20};
    std::uint8_t* v = pc::video_memory();
    for (int n = 0;; ++n) {
        // Pixel (n, n), in the index whose colour changes. The diagonal of earlier frames stays on
        // the screen, so a new red value also alters pixels that this frame does not write.
        v[n * 321] = 1;
        // One more pixel, moving left along the bottom row from the right corner, with a new index
        // each time. Two far corners change at first, and the changed area differs from frame to
        // frame.
        v[199 * 320 + 319 - n] = static_cast<std::uint8_t>(n + 40);
        int want = red[n % 6];
        const pc::Rgb def = pc::default_palette()[1];
        // The DAC takes red, green and blue in this order after the index write, so the unchanged
        // green and blue have to be sent as well to complete the entry.
        pc::outportb(pc::kDacWriteIndex, 1);
        pc::outportb(pc::kDacData, static_cast<std::uint8_t>(want < 0 ? def.r : want));
        pc::outportb(pc::kDacData, def.g);
        pc::outportb(pc::kDacData, def.b);
        // The snapshot is taken before kbhit because that call ends the frame. The last frame is
        // therefore stored too, before the waiting key breaks the loop, and fixture_frames[n]
        // belongs to frame n + 1.
        Bytes dump(v, v + pc::kVideoBytes);
        for (int i = 0; i < 256; ++i)
            dump.insert(dump.end(), {pc::dac().entries()[i].r, pc::dac().entries()[i].g, pc::dac().entries()[i].b});
        fixture_frames.push_back(picture_of_dump(dump));
        if (pc::kbhit()) break;
    }
    pc::getch();
    r.ax = pc::kModeText;
    pc::intr(0x10, &r);
}

TEST(GifRecording, PaletteChangesGetTheirOwnColourTableAndAWholeFrame) {
    testsupport::TempDir dir;
    std::string gif_path = dir.file("fixture.gif");
    std::vector<std::string> args{"--headless", "--frames", "6", "--record", gif_path};
    std::vector<char*> argv{const_cast<char*>("fixture")};
    // argv points into the strings of args, so args must neither grow nor go away before the run
    // is over. The null pointer ends the array but is not counted: five options and the name give
    // argc 6.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(host::run(static_cast<int>(args.size() + 1), argv.data(), "fixture", palette_fixture), 0);
    Gif gif = decode_gif(gif_path);
    ASSERT_TRUE(gif.ok);
    ASSERT_EQ(gif.frames.size(), fixture_frames.size());
    // A local table depends on the difference from the first palette, not from the previous frame.
    // Frames 3 and 6 keep the palette of the frame before and still need one; frame 4 is back at
    // the default and does without.
    const bool local[] = {false, true, true, false, true, true};
    for (std::size_t i = 0; i < gif.frames.size(); ++i) {
        // This comparison also proves the whole frame: had a palette change been recorded as a
        // partial image, the canvas of decode_gif would keep the old colour in the diagonal pixels
        // outside it.
        EXPECT_TRUE(gif.frames[i].picture.rgb == fixture_frames[i].rgb) << "frame " << i + 1;
        EXPECT_TRUE(gif.frames[i].picture.indices == fixture_frames[i].indices) << "frame " << i + 1;
        EXPECT_EQ(gif.frames[i].local_map, local[i]) << "frame " << i + 1;
    }
}

// --- The raw stream -----------------------------------------------------------------------------------------

TEST(RawRecording, RecordsAreTheDumpsOfTheRecordedFrames) {
    struct Case {
        bool to_stdout;
        std::uint64_t every, frames;
        std::vector<std::uint64_t> recorded;
    };
    const Case cases[] = {{false, 2, 7, {2, 4, 6, 7}}, {true, 1, 3, {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to_stdout ? "stdout" : "file");
        testsupport::TempDir dir;
        std::string path = dir.file("run.raw");
        auto r = testsupport::run("shadeline3", {"--headless", "--frames", std::to_string(c.frames), "--every",
                                                 std::to_string(c.every), "--record-raw", c.to_stdout ? "-" : path});
        ASSERT_EQ(r.status, 0) << r.err;
        // A "-" as the file name sends the stream to standard output, where the test support
        // collects it as text; the bytes are copied unchanged.
        Bytes raw = c.to_stdout ? Bytes(r.out.begin(), r.out.end()) : testsupport::read_file(path);
        // The exact size rules out a header, padding or a stray message between the records.
        // Record i then starts at i * kDumpBytes. With every second frame of 7, the end state adds
        // a fourth record.
        ASSERT_EQ(raw.size(), c.recorded.size() * kDumpBytes);
        for (std::size_t i = 0; i < c.recorded.size(); ++i)
            EXPECT_TRUE(Bytes(raw.begin() + i * kDumpBytes, raw.begin() + (i + 1) * kDumpBytes) ==
                        dump_after("shadeline3", c.recorded[i]))
                << "record " << i + 1;
    }
}

TEST(RawRecording, ConverterTurnsRecordsIntoTheirColours) {
    std::string python = testsupport::on_path("python3");
    if (python.empty()) GTEST_SKIP() << "python3 is not installed";
    testsupport::TempDir dir;
    std::string raw = dir.file("run.raw"), rgb = dir.file("run.rgb");
    auto r = testsupport::run("shadeline3", {"--headless", "--frames", "2", "--record-raw", raw});
    ASSERT_EQ(r.status, 0) << r.err;
    r = testsupport::run(python, {testsupport::source_dir() + "/scripts/raw2rgb", raw, rgb});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes out = testsupport::read_file(rgb);
    // Two records of 64000 pixels become 2 * 64000 * 3 = 384000 bytes: the palettes are used up in
    // the conversion and do not appear in the output.
    ASSERT_EQ(out.size(), 2u * pc::kVideoBytes * 3);
    for (int k = 1; k <= 2; ++k)
        EXPECT_TRUE(Bytes(out.begin() + (k - 1) * pc::kVideoBytes * 3, out.begin() + k * pc::kVideoBytes * 3) ==
                    picture_of_dump(dump_after("shadeline3", k)).rgb)
            << "frame " << k;

    // A cut record is an error, not a shorter video.
    Bytes cut = testsupport::read_file(raw);
    // Leaves record 1 whole and 100 bytes of the second, so the converter has to notice the short
    // record and name it by its number, counted from 1.
    cut.resize(kDumpBytes + 100);
    ASSERT_TRUE(testsupport::write_file(raw, cut));
    r = testsupport::run(python, {testsupport::source_dir() + "/scripts/raw2rgb", raw, rgb});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("record 2"), std::string::npos) << r.err;
}

// --- Failures -------------------------------------------------------------------------------------------------

TEST(Recording, FilesThatCannotBeWrittenFailTheRun) {
    testsupport::TempDir dir;
    // The parent directories do not exist, so creating the file fails; /dev/full opens normally
    // and refuses the data later. The two failures have different messages and happen at different
    // times.
    std::string missing = dir.file("no/such/dir/x");
    // A full disk under a name that a PNG may have.
    std::string full_png = dir.file("full.png");
    std::filesystem::create_symlink("/dev/full", full_png);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{"--record", "/dev/full"}, "cannot write /dev/full: No space left on device"},
        {{"--record-raw", "/dev/full"}, "cannot write /dev/full: No space left on device"},
        {{"--screenshot", full_png}, "cannot write " + full_png + ": No space left on device"},
        {{"--record", missing + ".gif"}, "cannot create "},
        {{"--record-raw", missing}, "cannot create "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        std::string dump = dir.file("end.bin");
        // The cases share one directory, so a dump left by an earlier case would defeat the test
        // for its absence below.
        std::filesystem::remove(dump);
        std::vector<std::string> args{"--headless", "--frames", "3", "--dump", dump};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = testsupport::run("shadeline3", args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // One newline means one message: the failure is reported once and no follow-up errors come
        // after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // A recording that cannot start stops the run before the program: no end dump.
        if (c.says.rfind("cannot write ", 0) != 0) {
            EXPECT_FALSE(std::filesystem::exists(dump));
        }
    }
}

// --- Whole or untouched ------------------------------------------------------------------------------------

// The temporary files of outputs still in dir (".NAME.*.part").
std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Matches by both ends of the name, as in ".old.gif.x.part". A bare ".part" is not
        // counted, since it has no name between them.
        std::string name = entry.path().filename().string();
        if (name.size() > 5 && name[0] == '.' && name.substr(name.size() - 5) == ".part") left.push_back(name);
    }
    return left;
}

// A run that fails leaves the old file of every output it did not finish as it was; an
// output that it finished is whole. Failures: an output that cannot be created (the key log
// on a full disk, a missing directory), the program failing, a write failing at the end
// (the dump on a full disk) and one past the file-size limit (SIGXFSZ, ignored).
TEST(Recording, AFailedRunLeavesTheOldFilesOfWhatItDidNotFinish) {
    struct Case {
        const char* what;
        std::vector<std::string> words;  // the program and its options; OLD/ is the directory
        std::vector<std::string> kept;   // old files as they were
        std::vector<std::string> whole;  // new files, whole
    };
    // Three frames matter for the case with the size limit: 256 blocks of 512 bytes are 131072,
    // the raw stream needs 3 * 64768 = 194304, and the dump needs 64768. The stream fails there
    // while the dump is still completed.
    const std::vector<std::string> common{"--headless", "--frames", "3"};
    const Case cases[] = {
        {"a key log that cannot be written",
         {"shadeline3", "--record", "OLD/old.gif", "--record-raw", "OLD/old.raw", "--record-keys", "/dev/full"},
         {"old.gif", "old.raw"},
         {}},
        {"an output in a missing directory",
         {"shadeline3", "--dump", "OLD/old.bin", "--record", "OLD/old.gif", "--screenshot", "OLD/no/x.png"},
         {"old.bin", "old.gif"},
         {}},
        {"the program failing on its data",
         {"twirl", "--data", "OLD/empty", "--dump", "OLD/old.bin", "--record", "OLD/old.gif", "--record-keys",
          "OLD/old.keys"},
         {"old.bin", "old.gif", "old.keys"},
         {}},
        {"a dump on a full disk",
         {"shadeline3", "--dump", "/dev/full", "--screenshot", "OLD/old.png"},
         {},
         {"old.png"}},
        {"a raw stream past the file-size limit",
         // 128 KB in the shell's 512-byte blocks: two records of the raw stream pass it, a dump does not.
         {"/bin/sh", "-c", "ulimit -f 256 && exec \"$0\" \"$@\"", "shadeline3", "--record-raw", "OLD/old.raw", "--dump",
          "OLD/old.bin"},
         {"old.raw"},
         {"old.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        std::filesystem::create_directory(dir.file("empty"));
        // Each old file contains its own name, so a kept file can be checked later without storing
        // a copy: its content must still equal its name.
        for (const char* name : {"old.gif", "old.raw", "old.bin", "old.keys", "old.png"})
            ASSERT_TRUE(testsupport::write_file(dir.file(name), Bytes(name, name + std::strlen(name))));
        std::vector<std::string> args;
        for (std::string w : c.words) {
            // The tables are built before the temporary directory exists, so OLD/ is a placeholder
            // that is replaced for each case.
            if (w.rfind("OLD/", 0) == 0) w = dir.file(w.substr(4));
            // The common options go directly behind the program, wherever it stands. In the shell
            // case it is not the first word: sh takes it as $0 and the options after it as $@,
            // which the script then executes together.
            if (w == "shadeline3" || w == "twirl") {
                args.push_back(testsupport::bin(w));
                args.insert(args.end(), common.begin(), common.end());
            } else {
                args.push_back(w);
            }
        }
        std::string exe = args[0];
        args.erase(args.begin());
        auto r = testsupport::run(exe, args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const std::string& name : c.kept) {
            auto bytes = testsupport::read_file(dir.file(name));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), name) << name << " was changed";
        }
        // A whole old.bin is recognised by its size. The other name used in these lists is a PNG,
        // checked at both ends.
        for (const std::string& name : c.whole) {
            auto bytes = testsupport::read_file(dir.file(name));
            if (name == "old.bin") {
                EXPECT_EQ(bytes.size(), kDumpBytes);
            } else {
                // Guards the reads below, which take 4 bytes from the start and go back 8 from the
                // end. A PNG closes with the IEND chunk, whose last 8 bytes are its type and its
                // checksum.
                ASSERT_GE(bytes.size(), 20u) << name;
                EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG", 4), 0);
                EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 8, "IEND", 4), 0) << "a PNG cut short";
            }
        }
        // The message indexes the list without a test because gtest evaluates it only when the
        // expectation fails, that is, when the list has an entry.
        EXPECT_TRUE(temporaries_in(dir.path()).empty()) << temporaries_in(dir.path())[0];
    }
}

// Thirty runs writing one dump and one key log at once leave each file whole: the one of a
// run, not bytes of several.
TEST(Recording, ThirtyRunsOnOneNameLeaveOneWholeFile) {
    testsupport::TempDir dir;
    constexpr int kRuns = 30;
    // The longer a run (a key at frame 2 to 5048), the shorter its log (a clock of 16 digits
    // down to 2), so that the bytes of an earlier, longer log would show past a later one's.
    auto words = [&](int i, const std::string& dump, const std::string& keys) {
        // Run 0 gets 16 digits and run 29 gets 16 - 14 = 2. A leading 1 followed by zeros keeps
        // the number as long as its text.
        std::string clock(static_cast<std::size_t>(16 - i / 2), '0');
        clock[0] = '1';
        return std::vector<std::string>{"--headless", "--keys",        std::to_string(2 + i * i * 6),
                                        "--clock",    clock,           "--dump",
                                        dump,         "--record-keys", keys};
    };
    // What each run writes alone.
    std::vector<Bytes> dumps, logs;
    // The reference runs go one after another and reuse one pair of names, so each result is read
    // before the next run replaces it.
    for (int i = 0; i < kRuns; ++i) {
        std::string dump = dir.file("alone.bin"), keys = dir.file("alone.keys");
        auto r = testsupport::run("shadeline1", words(i, dump, keys));
        ASSERT_EQ(r.status, 0) << r.err;
        dumps.push_back(testsupport::read_file(dump));
        logs.push_back(testsupport::read_file(keys));
    }
    // All at once, on one name.
    std::vector<pid_t> pids;
    for (int i = 0; i < kRuns; ++i) {
        auto w = words(i, dir.file("one.bin"), dir.file("one.keys"));
        // All strings and pointers are prepared before the fork; the child then makes only system
        // calls. argv_words has to stay alive and unchanged, as argv points into it.
        std::vector<std::string> argv_words{testsupport::bin("shadeline1")};
        argv_words.insert(argv_words.end(), w.begin(), w.end());
        std::vector<char*> argv;
        for (auto& s : argv_words) argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit leaves without running the test program's exit
            // handlers a second time in the child, and 127 makes the parent's status check fail.
            _exit(127);
        }
        pids.push_back(pid);
    }
    // Waits for all the runs before reading, because a run still going could replace the files
    // between the two checks.
    for (pid_t pid : pids) {
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // Which run finishes last is not fixed, so the file may equal any of the references. The dump
    // and the log are checked separately and need not come from the same run.
    EXPECT_NE(std::find(dumps.begin(), dumps.end(), testsupport::read_file(dir.file("one.bin"))), dumps.end())
        << "the dump is none of the runs'";
    auto log = testsupport::read_file(dir.file("one.keys"));
    EXPECT_NE(std::find(logs.begin(), logs.end(), log), logs.end()) << std::string(log.begin(), log.end());
    EXPECT_TRUE(temporaries_in(dir.path()).empty());
}

// --- Pillow reads what we write --------------------------------------------------------------------------------

// A python3 that has Pillow, or empty.
std::string python_with_pillow() {
    // The first python3 on the path may lack Pillow while the system's has it, so both are tried.
    // An empty path means that none was found and is skipped.
    for (std::string py : {testsupport::on_path("python3"), std::string("/usr/bin/python3")}) {
        if (py.empty()) continue;
        if (testsupport::run(py, {"-c", "import PIL"}).status == 0) return py;
    }
    return {};
}

TEST(Interop, PillowDecodesTheGifAndThePngToTheDumps) {
    // A second decoder, independent of giflib: agreement here shows that the files do not merely
    // suit the library used by decode_gif. Without Pillow the test is skipped, not failed.
    std::string py = python_with_pillow();
    if (py.empty()) GTEST_SKIP() << "no python3 with Pillow";
    testsupport::TempDir dir;
    std::string gif = dir.file("run.gif"), png = dir.file("end.png");
    auto r = testsupport::run("shadeline1", {"--headless", "--frames", "3", "--record", gif, "--screenshot", png});
    ASSERT_EQ(r.status, 0) << r.err;
    // Writes each GIF frame as RGB, then the PNG as RGB.
    const char* script =
        "import sys\n"
        "from PIL import Image\n"
        "out = open(sys.argv[3], 'wb')\n"
        "im = Image.open(sys.argv[1])\n"
        "for i in range(im.n_frames):\n"
        "    im.seek(i); out.write(im.convert('RGB').tobytes())\n"
        "p = Image.open(sys.argv[2])\n"
        "assert p.mode == 'P', p.mode\n"
        "out.write(p.convert('RGB').tobytes())\n";
    std::string rgb = dir.file("frames.rgb");
    r = testsupport::run(py, {"-c", script, gif, png, rgb});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes out = testsupport::read_file(rgb);
    const std::size_t size = pc::kVideoBytes * 3;
    // Three GIF frames and the PNG, each 192000 bytes of RGB, written back to back: 768000 in all.
    // The PNG starts at 3 * size and must show the same end state as frame 3.
    ASSERT_EQ(out.size(), 4 * size);
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(Bytes(out.begin() + (k - 1) * size, out.begin() + k * size) ==
                    picture_of_dump(dump_after("shadeline1", k)).rgb)
            << "GIF frame " << k;
    EXPECT_TRUE(Bytes(out.begin() + 3 * size, out.end()) == picture_of_dump(dump_after("shadeline1", 3)).rgb) << "PNG";
}

// --- The window's keys ---------------------------------------------------------------------------------------

TEST(WindowKeys, ProgramKeysAsGetchSeesThemAndHostKeysNever) {
    using host::window::HostKey;
    // One key press and its expected result: a host action, or the bytes the program reads. An
    // extended key is two bytes, 0 and then its code, so Up is {0, 72}. F11 is the one key whose
    // meaning depends on paused: a program key while running, a single step while paused.
    struct Case {
        SDL_Keycode sym;
        std::uint16_t mod;
        bool paused;
        HostKey host;
        std::vector<std::uint8_t> codes;
    };
    const Case cases[] = {
        {SDLK_RETURN, KMOD_NONE, false, HostKey::none, {13}},
        {SDLK_KP_ENTER, KMOD_NONE, false, HostKey::none, {13}},
        {SDLK_ESCAPE, KMOD_NONE, false, HostKey::none, {27}},
        {SDLK_BACKSPACE, KMOD_NONE, false, HostKey::none, {8}},
        {SDLK_TAB, KMOD_NONE, false, HostKey::none, {9}},
        {SDLK_TAB, KMOD_LSHIFT, false, HostKey::none, {0, 15}},
        {SDLK_UP, KMOD_NONE, false, HostKey::none, {0, 72}},
        {SDLK_DOWN, KMOD_NONE, false, HostKey::none, {0, 80}},
        {SDLK_LEFT, KMOD_NONE, false, HostKey::none, {0, 75}},
        {SDLK_RIGHT, KMOD_NONE, false, HostKey::none, {0, 77}},
        {SDLK_HOME, KMOD_NONE, false, HostKey::none, {0, 71}},
        {SDLK_PAGEDOWN, KMOD_NONE, false, HostKey::none, {0, 81}},
        {SDLK_DELETE, KMOD_NONE, false, HostKey::none, {0, 83}},
        {SDLK_F1, KMOD_NONE, false, HostKey::none, {0, 59}},
        {SDLK_F8, KMOD_NONE, false, HostKey::none, {0, 66}},
        {SDLK_F9, KMOD_NONE, false, HostKey::slower, {}},
        {SDLK_F10, KMOD_NONE, false, HostKey::faster, {}},
        {SDLK_F10, KMOD_NONE, true, HostKey::faster, {}},
        {SDLK_F11, KMOD_NONE, false, HostKey::none, {0, 133}},
        {SDLK_c, KMOD_LCTRL, false, HostKey::none, {3}},
        {SDLK_p, KMOD_RCTRL, false, HostKey::none, {16}},
        // Printable keys come as text input, never twice.
        {SDLK_a, KMOD_NONE, false, HostKey::none, {}},
        {SDLK_SPACE, KMOD_LSHIFT, false, HostKey::none, {}},
        // The host's own keys.
        {SDLK_RETURN, KMOD_LALT, false, HostKey::fullscreen, {}},
        {SDLK_KP_ENTER, KMOD_RALT, true, HostKey::fullscreen, {}},
        {SDLK_F12, KMOD_NONE, false, HostKey::screenshot, {}},
        {SDLK_F12, KMOD_LSHIFT, true, HostKey::screenshot, {}},
        {SDLK_PAUSE, KMOD_NONE, false, HostKey::pause, {}},
        {SDLK_PAUSE, KMOD_NONE, true, HostKey::pause, {}},
        {SDLK_F11, KMOD_NONE, true, HostKey::step, {}},
        {SDLK_q, KMOD_LCTRL, false, HostKey::quit, {}},
        {SDLK_q, KMOD_RCTRL, true, HostKey::quit, {}},
        {SDLK_q, KMOD_NONE, false, HostKey::none, {}},  // q itself is text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + (c.mod ? " with modifier" : "") +
                     (c.paused ? " paused" : ""));
        host::window::KeyMapping m = host::window::map_keydown(c.sym, c.mod, c.paused);
        EXPECT_EQ(m.host, c.host);
        EXPECT_EQ(std::vector<std::uint8_t>(m.codes, m.codes + m.count), c.codes);
        // Stated apart from the table so that a new row cannot allow both: a key the host acts on
        // must not reach the program as well.
        if (m.host != HostKey::none) {
            EXPECT_EQ(m.count, 0);
        }
    }

    std::uint8_t out[8];
    EXPECT_EQ(host::window::map_text("aZ 9~", out, 8), 5);
    EXPECT_EQ(std::string(out, out + 5), "aZ 9~");
    // The two bytes before x are one accented letter in UTF-8; both are dropped, so the count is 1
    // and x moves to the front of the output.
    EXPECT_EQ(host::window::map_text("\xc3\xa9x\x7f", out, 8), 1) << "beyond ASCII and DEL are dropped";
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(host::window::map_text("abcdef", out, 3), 3) << "never more than room";
}

// Every named key that a window gives reaches the program as the machine's list names it.
TEST(WindowKeys, NamedKeysAsTheMachineListsThem) {
    // F9, F10 and F12 are absent because the window keeps them for the host, as the table of the
    // previous test shows.
    const std::pair<SDL_Keycode, const char*> keys[] = {
        {SDLK_BACKSPACE, "Backspace"},
        {SDLK_TAB, "Tab"},
        {SDLK_RETURN, "Enter"},
        {SDLK_ESCAPE, "Escape"},
        {SDLK_F1, "F1"},
        {SDLK_F8, "F8"},
        {SDLK_F11, "F11"},
        {SDLK_HOME, "Home"},
        {SDLK_UP, "Up"},
        {SDLK_PAGEUP, "PageUp"},
        {SDLK_LEFT, "Left"},
        {SDLK_RIGHT, "Right"},
        {SDLK_END, "End"},
        {SDLK_DOWN, "Down"},
        {SDLK_PAGEDOWN, "PageDown"},
        {SDLK_INSERT, "Insert"},
        {SDLK_DELETE, "Delete"},
    };
    for (const auto& [sym, name] : keys) {
        const pc::NamedKey* key = pc::find_key(name);
        ASSERT_NE(key, nullptr) << name;
        // Builds the expected bytes from the machine's own key list, with the prefix for extended
        // keys. The window's mapping and that list are thus held against each other, and a code
        // changed in just one of them fails here.
        std::vector<std::uint8_t> codes;
        if (key->extended) codes.push_back(pc::kExtendedKey);
        codes.push_back(key->code);
        host::window::KeyMapping m = host::window::map_keydown(sym, KMOD_NONE, false);
        EXPECT_EQ(std::vector<std::uint8_t>(m.codes, m.codes + m.count), codes) << name;
    }
    // ShiftTab stands outside the loop because it needs a modifier, while the loop presses each
    // key without one.
    host::window::KeyMapping back = host::window::map_keydown(SDLK_TAB, KMOD_LSHIFT, false);
    EXPECT_EQ(std::vector<std::uint8_t>(back.codes, back.codes + back.count),
              (std::vector<std::uint8_t>{pc::kExtendedKey, pc::find_key("ShiftTab")->code}));
}

}  // namespace
