// vgakit's reading commands on any file: info, and each converter that takes the file as
// its input (pcx2png, spr2png to a sheet, raw2png, png2pcx, png2spr, png2raw). Beyond not
// crashing, hanging or leaking, each ends with status 0 or with status 1 and a one-line
// message, and a file that vgakit's own checks pass is one the toolkit then loads (a
// "cannot load" or "out of memory" message without a forced failure would mean the two
// disagree).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "harness.h"

namespace {

std::string last_message;

// The commands' failures are kept for the checks, not printed.
void keep_message(const std::string& message) { last_message = message; }

namespace fs = std::filesystem;

// Where the converters write: a scratch directory, in memory where the system has one,
// removed at exit.
struct Scratch {
    std::string dir;
    Scratch() {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = (base / ("vgakit_fuzzer." + std::to_string(getpid()))).string();
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void expect_clean_end(int (*command)(const vgakit::Args&), const vgakit::Args& args) {
    last_message.clear();
    const int status = command(args);
    FUZZ_CHECK(status == 0 || status == 1);
    if (status == 1) {
        FUZZ_CHECK(!last_message.empty() && last_message.find('\n') == std::string::npos);
        FUZZ_CHECK(last_message.rfind("cannot load", 0) != 0);
        FUZZ_CHECK(last_message.find("out of memory") == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemFile file("vgakit-input");
    // info prints what a file holds; the fuzzer's own report goes to stderr.
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    file.fill(data, size);
    static const Scratch scratch;
    static const bool sink = (vgakit::set_failure_sink(keep_message), true);
    (void)sink;
    const std::string in = file.path(), out = scratch.dir;
    fuzz::Scribble scribble;
    expect_clean_end(vgakit::cmd_info, {in});
    expect_clean_end(vgakit::cmd_pcx2png, {in, out + "/out.png"});
    expect_clean_end(vgakit::cmd_spr2png, {in, "--sheet", out + "/sheet.png"});
    expect_clean_end(vgakit::cmd_raw2png, {in, out + "/texture.png"});
    expect_clean_end(vgakit::cmd_png2pcx, {in, out + "/out.pcx"});
    expect_clean_end(vgakit::cmd_png2spr, {out + "/out.spr", in});
    expect_clean_end(vgakit::cmd_png2raw, {in, out + "/out.raw"});
    return 0;
}
