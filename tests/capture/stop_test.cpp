// SIGINT and SIGTERM end a recording run through the program's normal exit: the files are
// finished and whole, and the status tells which signal it was.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frame.h"
#include "support.h"
#include "x_session.h"

namespace {

using namespace xsession;

// Waits (up to 20 s) until process pid has a handler for SIGINT: the "SigCgt" mask of
// /proc/PID/status has SIGINT's bit.
bool catches_sigint(pid_t pid) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        auto bytes = testsupport::read_file("/proc/" + std::to_string(pid) + "/status");
        std::string text(bytes.begin(), bytes.end());
        std::size_t at = text.find("SigCgt:");
        if (at != std::string::npos) {
            unsigned long long mask = std::stoull(text.substr(at + 7), nullptr, 16);
            if (mask & (1ull << (SIGINT - 1))) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct StopCase {
    int sig;
    int status;
};

TEST(Stopping, ASignalFinishesEveryRecordingThenExitsWithItsStatus) {
    for (StopCase c : {StopCase{SIGINT, 130}, StopCase{SIGTERM, 143}}) {
        SCOPED_TRACE(c.sig);
        testsupport::TempDir dir;
        std::string gif = dir.file("run.gif"), raw = dir.file("run.raw"), dump = dir.file("end.bin");
        Child program;
        // No key for a very long time: only the signal can end it.
        ASSERT_TRUE(program.start({testsupport::bin("shadeline1"), "--headless", "--frames", "1000000000", "--record",
                                   gif, "--record-raw", raw, "--dump", dump},
                                  -1, dir.path(), true));
        auto deadline = Clock::now() + std::chrono::seconds(20);
        std::error_code ec;
        auto recorded = [&] {
            auto size = std::filesystem::file_size(raw, ec);
            return !ec && size >= 20u * pc::kDumpBytes;
        };
        while (!recorded() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        program.signal(c.sig);
        auto signalled = Clock::now();
        EXPECT_EQ(program.wait(10), c.status);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - signalled).count(), 5.0);

        auto raw_bytes = testsupport::read_file(raw);
        EXPECT_GE(raw_bytes.size(), 20u * pc::kDumpBytes);
        EXPECT_EQ(raw_bytes.size() % pc::kDumpBytes, 0u) << "the raw stream ends inside a record";
        // The run's end state is the last record, and the dump of the end.
        auto end = testsupport::read_file(dump);
        ASSERT_EQ(end.size(), static_cast<std::size_t>(pc::kDumpBytes));
        ASSERT_GE(raw_bytes.size(), end.size());
        EXPECT_TRUE(std::equal(end.begin(), end.end(), raw_bytes.end() - pc::kDumpBytes));

        int code = 0;
        GifFileType* g = DGifOpenFileName(gif.c_str(), &code);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(DGifSlurp(g), GIF_OK) << GifErrorString(g->Error);
        EXPECT_EQ(static_cast<std::size_t>(g->ImageCount), raw_bytes.size() / pc::kDumpBytes);
        DGifCloseFile(g, &code);
        auto gif_bytes = testsupport::read_file(gif);
        ASSERT_FALSE(gif_bytes.empty());
        EXPECT_EQ(gif_bytes.back(), 0x3B) << "no GIF trailer";
    }
}

// A second signal does not wait for the program: the process ends at once, by the signal.
// The program here is stuck opening its texture, a FIFO that no one writes, so it never
// reaches the exit that the first signal asks for.
TEST(Stopping, ASecondSignalEndsAtOnce) {
    testsupport::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("tmap.raw").c_str(), 0600), 0);
    Child program;
    ASSERT_TRUE(program.start({testsupport::bin("twirl"), "--headless", "--frames", "100", "--data", dir.path()}, -1,
                              dir.path(), true));
    // Once the run's handler for SIGINT is in place (the program then opens its texture
    // and stays there), the first signal can only ask it to end.
    ASSERT_TRUE(catches_sigint(program.pid())) << "the handler never came";
    program.signal(SIGINT);
    EXPECT_EQ(program.wait(0.5), -1) << "the first signal should only ask the program to end";
    program.signal(SIGINT);
    program.wait(10);
    EXPECT_EQ(program.ended_by(), SIGINT);
}

}  // namespace
