// The readers when memory runs out: the sprite programs with each of their block
// allocations failing in turn (kro::testing::fail_allocation), vgakit's converters when
// the toolkit cannot supply a block, and vgakit's PNG reader when its picture buffer
// cannot be allocated (this binary's operator new can be made to refuse large requests).
// Each must end with its one-line failure and give back everything it took.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "commands.h"
#include "dirtyrect.h"
#include "fullpage.h"
#include "kro.h"
#include "kro_testing.h"
#include "pc.h"
#include "png_io.h"
#include "support.h"

// --- An operator new that can refuse ---------------------------------------------------

namespace {
// Requests of at least this many bytes fail while it is below the maximum.
std::size_t refuse_from = static_cast<std::size_t>(-1);

void* allocate(std::size_t n) {
    if (n >= refuse_from) return nullptr;
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;

class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
    ~InDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

struct SpriteProgram {
    const char* name;
    void (*main)();
    void (*reset)();
};
const SpriteProgram kPrograms[] = {{"fullpage", fullpage::main, fullpage::reset},
                                   {"dirtyrect", dirtyrect::main, dirtyrect::reset}};

// Runs the program in-process on the build's data with the n-th block allocation failing
// (0: none) and a key already waiting; the message it ended with, or "" for a normal end.
std::string run_failing(const SpriteProgram& p, long n) {
    pc::reset();
    kro::reset();
    p.reset();
    InDirectory in(testsupport::data_dir());
    pc::push_key(' ');
    kro::testing::fail_allocation(n);
    std::string message;
    try {
        p.main();
    } catch (const std::exception& e) {
        message = e.what();
        if (message.empty()) message = "(empty message)";
    }
    kro::testing::fail_allocation(0);
    return message;
}

// Every block the programs make (30 images, the picture, the work screen) failing in
// turn: each ends the program with one line, after giving every block back.
TEST(OutOfMemory, SpriteProgramsGiveUpCleanlyAtEveryAllocation) {
    for (const SpriteProgram& p : kPrograms) {
        SCOPED_TRACE(p.name);
        ASSERT_EQ(run_failing(p, 0), "");
        ASSERT_EQ(kro::testing::live_blocks(), 0);
        long n = 1;
        for (std::string message; !(message = run_failing(p, n)).empty(); ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + ": " + message);
            EXPECT_EQ(message.find('\n'), std::string::npos);
            const char* names = n <= 30 ? "anim.spr" : n == 31 ? "lunar.pcx" : "work screen";
            EXPECT_NE(message.find(names), std::string::npos);
            EXPECT_EQ(kro::testing::live_blocks(), 0);
            ASSERT_LT(n, 100) << "never starts";
        }
        EXPECT_EQ(n, 33) << "the programs make 32 blocks";
        EXPECT_EQ(kro::testing::live_blocks(), 0);
    }
}

// vgakit's converters load through the toolkit after checking the file; a block the
// toolkit cannot supply is a one-line failure, and nothing is kept.
TEST(OutOfMemory, VgakitConvertersReportAToolkitAllocationFailure) {
    testsupport::TempDir out;
    const std::string data = testsupport::data_dir();
    struct Case {
        int (*command)(const vgakit::Args&);
        vgakit::Args args;
        long blocks;  // allocations of a good run
    };
    const Case cases[] = {
        {vgakit::cmd_pcx2png, {data + "/lunar.pcx", out.file("lunar.png")}, 1},
        {vgakit::cmd_spr2png, {data + "/anim.spr", out.file("frames")}, 30},
        {vgakit::cmd_spr2png, {data + "/anim.spr", "--sheet", out.file("sheet.png")}, 30},
    };
    for (const Case& c : cases) {
        for (long n = 1; n <= c.blocks + 1; ++n) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + ", allocation " + std::to_string(n));
            kro::reset();
            kro::testing::fail_allocation(n);
            testing::internal::CaptureStderr();
            const int status = c.command(c.args);
            const std::string err = testing::internal::GetCapturedStderr();
            kro::testing::fail_allocation(0);
            if (n <= c.blocks) {
                EXPECT_EQ(status, 1);
                EXPECT_EQ(err.find("vgakit: "), 0u) << err;
                EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
            } else {
                EXPECT_EQ(status, 0) << err;
            }
            EXPECT_EQ(kro::testing::live_blocks(), 0);
        }
    }
}

// A picture whose pixel buffer cannot be had: the reader says so in one line instead of
// letting the allocation failure escape past libpng's clean-up.
TEST(OutOfMemory, PngReaderRefusesAPictureItCannotHold) {
    testsupport::TempDir dir;
    vgakit::IndexedImage image;
    image.width = 200;
    image.height = 100;
    image.pixels.assign(20000, 7);
    std::string error;
    ASSERT_TRUE(vgakit::write_indexed_png(dir.file("p.png"), image, false, error)) << error;
    const auto bytes = testsupport::read_file(dir.file("p.png"));

    for (bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "read_indexed_png" : "read_indexed_png_memory");
        vgakit::IndexedImage got;
        error.clear();
        bool ok = true, threw = false;
        refuse_from = 20000;
        try {
            ok = from_file ? vgakit::read_indexed_png(dir.file("p.png"), got, error)
                           : vgakit::read_indexed_png_memory(bytes.data(), bytes.size(), "p.png", got, error);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        refuse_from = static_cast<std::size_t>(-1);
        EXPECT_FALSE(threw) << "the allocation failure escaped the reader";
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find("p.png"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

}  // namespace
