// Both programs as a whole: recorded frames of the made data, a key waiting at start, and
// unusable data files (exit status 1, one line naming the file, every block given back).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "dirtyrect.h"
#include "fullpage.h"
#include "scene_fixture.h"

namespace {

using namespace sprtest;

// Runs both sprite programs from start to end and checks the final picture, the handling of a
// waiting key, the error text and the release of memory. The tests loop over one table of programs
// and one of broken data directories, so both programs face the same failures. Child processes
// show the exit status and the error output, and take their directory from --data; in-process runs
// show the exception text and the number of live blocks, and need the machine, the block heap and
// the current directory set up first.
struct Program {
    const char* name;
    void (*main)();
    void (*reset)();
};
const Program programs[] = {{"fullpage", fullpage::main, fullpage::reset},
                            {"dirtyrect", dirtyrect::main, dirtyrect::reset}};

class Programs : public Scene {
protected:
    void TearDown() override {
        fullpage::reset();
        dirtyrect::reset();
        Scene::TearDown();
    }
};

// Dumps (video memory + DAC) after 1, 30, 31 and 600 frames of the data that make-data
// writes. 1, 30 and 31 frames are checked byte for byte against the model in
// reference.py; 600 frames were checked against it once when recorded.
TEST_F(Programs, RecordedFramesOfTheMadeData) {
    struct Recorded {
        const char* program;
        int frames;
        const char* hash;
    };
    // Frames 30 and 31 cover the wrap from the last image back to images 0 and 1. After the first
    // frame the programs part, because fullpage turns objects by the size of image 0 and dirtyrect
    // by the size of the image just drawn.
    const Recorded recorded[] = {
        {"fullpage", 1, "adc3f92b0d6b6a2a"},
        {"fullpage", 30, "6862f07369a6daa8"},
        {"fullpage", 31, "1fc723099151ea0d"},
        {"fullpage", 600, "4ade8e496b5b591b"},
        // The first frame of both programs is the same picture.
        {"dirtyrect", 1, "adc3f92b0d6b6a2a"},
        {"dirtyrect", 30, "0af9b194120723c0"},
        {"dirtyrect", 31, "596508893e80ba4e"},
        {"dirtyrect", 600, "34cc87e707c86869"},
    };
    for (const Recorded& r : recorded) {
        SCOPED_TRACE(std::string(r.program) + " " + std::to_string(r.frames));
        const std::string dump = dir_.file(std::string(r.program) + std::to_string(r.frames) + ".bin");
        // The key count serves as the frame count: the program ends after that many frames.
        const auto run = testsupport::run(r.program, {"--headless", "--keys", std::to_string(r.frames), "--data",
                                                      testsupport::data_dir(), "--dump", dump});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto bytes = testsupport::read_file(dump);
        // 320 * 200 bytes of video memory plus 256 * 3 bytes of DAC make 64768.
        ASSERT_EQ(bytes.size(), 64768u);
        EXPECT_EQ(testsupport::fnv1a(bytes), r.hash);
    }
}

TEST_F(Programs, AKeyWaitingAtStartStillGivesOneFrameAndStaysPending) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        pc::reset();
        kro::reset();
        InDirectory in(testsupport::data_dir());
        // The key is queued before main starts, so exactly one frame shows that the keyboard is
        // tested after a frame and not before it.
        pc::push_key('q');
        p.main();
        EXPECT_EQ(pc::frame_count(), 1u);
        EXPECT_EQ(pc::keys_waiting(), 1u);
        // main only looks at the key and leaves it in the queue, so this call is the one that
        // removes it.
        EXPECT_EQ(pc::getch(), 'q');
        EXPECT_EQ(pc::current_mode(), pc::kModeText);
        EXPECT_EQ(kro::testing::live_blocks(), 0);
    }
}

// Overwrites the 16-bit little-endian word at `at` of the file.
void patch16(const std::string& path, std::size_t at, int value) {
    auto bytes = testsupport::read_file(path);
    // at() throws when the offset lies beyond the file, so a wrong offset in a case fails loudly.
    // A value of 320 is stored as 0x40, then 0x01.
    bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    bytes.at(at + 1) = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    testsupport::write_file(path, bytes);
}

struct Broken {
    const char* what;
    // Gets an empty directory and creates all that the program will find there; a file it does not
    // write is a missing file.
    std::function<void(const testsupport::TempDir&)> make;
    const char* line;  // after "<program>: ", before " (looked in <dir>)"
};

// Built on the first call and kept, so both tests that loop over the cases share one list.
const std::vector<Broken>& broken_cases() {
    static const std::vector<Broken> cases = {
        {"no sprite file", [](const testsupport::TempDir& d) { write_picture(d.file("lunar.pcx"), 320, 200); },
         "anim.spr: cannot open: No such file or directory"},
        {"no picture",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
         },
         "lunar.pcx: cannot open: No such file or directory"},
        {"29 images",
         [](const testsupport::TempDir& d) {
             auto sizes = thirty({{9, 9}});
             // Images 0..28 remain, so 29 is the first one missing.
             sizes.pop_back();
             write_sprites(d.file("anim.spr"), sizes);
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: has no image 29 (needs images 0..29)"},
        {"numbered from 1 (version 3)",
         [](const testsupport::TempDir& d) {
             // Thirty images are present, but a version 3 file numbers them from 1, which leaves
             // image 0 empty.
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}), 3);
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: has no image 0 (needs images 0..29)"},
        {"not a sprite file",
         [](const testsupport::TempDir& d) {
             testsupport::write_file(d.file("anim.spr"), std::vector<std::uint8_t>(900, 'x'));
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: lacks the signature \" Sprite File \" after its version; so it is not a sprite file holding "
         "images 0..29"},
        {"sprite file a directory",
         [](const testsupport::TempDir& d) {
             std::filesystem::create_directory(d.file("anim.spr"));
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: cannot read: Is a directory"},
        {"sprite file a device",
         [](const testsupport::TempDir& d) {
             // The device opens and reads without error and never ends, so the file type has to be
             // checked before the contents are read.
             std::filesystem::create_symlink("/dev/zero", d.file("anim.spr"));
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: is not a regular file; so it is not a sprite file holding images 0..29"},
        // Sprite 0's width, then sprite 3's height (the records of 9 x 9 images are 87 bytes).
        {"first sprite 0 wide",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
             // The first sprite record starts at byte 785 and its width is 2 bytes in, hence 787.
             patch16(d.file("anim.spr"), 787, 0);
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: sprite 0 is 0 x 9, a size no image can have, and the loading stops there; so it is not a "
         "sprite file holding images 0..29"},
        {"fourth sprite 0 high",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
             // A record is 6 bytes plus 81 pixels. Sprite 3 starts at 785 + 261 = 1046 and its
             // height is 4 bytes in, at 1050. Sprites 0..2 have loaded by then, so the message
             // names a missing image instead of rejecting the whole file as it does for sprite 0.
             patch16(d.file("anim.spr"), 785 + 3 * 87 + 4, 0);
             write_picture(d.file("lunar.pcx"), 320, 200);
         },
         "anim.spr: sprite 3 is 9 x 0, a size no image can have, and the loading stops there; so it has no image 3 "
         "(needs images 0..29)"},
        {"picture one row short",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
             write_picture(d.file("lunar.pcx"), 320, 199);
         },
         "lunar.pcx: is 320 x 199, not 320 x 200"},
        {"picture not a PCX",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
             testsupport::write_file(d.file("lunar.pcx"), std::vector<std::uint8_t>(300, 0));
         },
         "lunar.pcx: starts with byte 0, not 10 as a PCX picture does; so it is not a loadable 256-colour PCX "
         "picture"},
        {"picture a directory",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
             std::filesystem::create_directory(d.file("lunar.pcx"));
         },
         "lunar.pcx: cannot read: Is a directory"},
        {"picture of 1 bit per pixel",
         [](const testsupport::TempDir& d) {
             write_sprites(d.file("anim.spr"), thirty({{9, 9}}));
             write_picture(d.file("lunar.pcx"), 320, 200);
             // Byte 3 of a PCX header holds the bits per pixel. The word write also sets byte 4,
             // the low byte of the left edge, to 0.
             patch16(d.file("lunar.pcx"), 3, 1);
         },
         "lunar.pcx: holds 1 bit per pixel in 1 plane, not 8 bits in 1 plane; so it is not a loadable 256-colour "
         "PCX picture"},
    };
    return cases;
}

TEST_F(Programs, UnusableDataFilesEndTheRunWithOneLineAndStatusOne) {
    for (const Broken& b : broken_cases()) {
        testsupport::TempDir d;
        b.make(d);
        for (const Program& p : programs) {
            SCOPED_TRACE(std::string(p.name) + ": " + b.what);
            const auto run = testsupport::run(p.name, {"--headless", "--keys", "5", "--data", d.path()});
            EXPECT_EQ(run.status, 1);
            // The whole error output is compared, so a second line or any stray text fails the
            // test too.
            EXPECT_EQ(run.err, std::string(p.name) + ": " + b.line + " (looked in " + d.path() + ")\n");
        }
    }
}

// The same failures in-process, and the heap running out, must give back every block
// the program held before it ends.
TEST_F(Programs, FailuresReleaseEveryBlockFirst) {
    // Runs main from a clean state with the given allocation failing and returns the exception's
    // text. Allocations count from 1; 0 lets them all succeed, so that only the data files cause
    // the failure.
    auto fails_with = [](const Program& p, const std::string& dir, long failing_allocation) -> std::string {
        pc::reset();
        kro::reset();
        p.reset();
        InDirectory in(dir);
        kro::testing::fail_allocation(failing_allocation);
        try {
            p.main();
        } catch (const std::exception& e) {
            return e.what();
        }
        // This text matches no expected message, so a run that ends normally fails the comparison.
        return "(no failure)";
    };
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        for (const Broken& b : broken_cases()) {
            testsupport::TempDir d;
            b.make(d);
            // The exception carries no program name; the "<program>: " prefix seen in the child's
            // output is added outside main.
            EXPECT_EQ(fails_with(p, d.path(), 0), std::string(b.line) + " (looked in " + d.path() + ")") << b.what;
            // Read before the next reset, so the blocks must have been released by the program
            // itself.
            EXPECT_EQ(kro::testing::live_blocks(), 0) << b.what;
        }
        // 30 images, then the picture, then the work screen.
        const std::string good = make_files(thirty({{9, 9}}));
        // Allocations 1..30 are the images and 31 is the picture, so 31 blocks are held when the
        // 32nd fails.
        EXPECT_EQ(fails_with(p, good, 32), "out of memory for the 320 x 200 work screen");
        EXPECT_EQ(kro::testing::live_blocks(), 0);
        // The picture loader reports a bad file and a lack of memory alike, so the message has to
        // allow for both.
        EXPECT_EQ(fails_with(p, good, 31),
                  "lunar.pcx: is not a loadable 256-colour PCX picture (or memory ran out) (looked in " + good + ")");
        EXPECT_EQ(kro::testing::live_blocks(), 0);
        // Images count from 0, so the seventh allocation belongs to image 6; images 0..5 are
        // already held and must be given back.
        EXPECT_EQ(fails_with(p, good, 7), "anim.spr: has no image 6 (needs images 0..29) (looked in " + good + ")");
        EXPECT_EQ(kro::testing::live_blocks(), 0);
    }
}

}  // namespace
