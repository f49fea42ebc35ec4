// Signals end a recording run through the program's normal exit: the files are finished
// and whole, and the status tells which signal it was. A second stop signal, of any kind,
// ends the process at once; the signals of a failed write only make the write fail.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "frame.h"
#include "pc.h"
#include "run.h"
#include "support.h"
#include "x_session.h"

namespace {

using namespace xsession;

// Waits (up to 20 s) until process pid runs a program of ours (it has left the test's
// spawn) and has a handler for sig: the "SigCgt" mask of /proc/PID/status has its bit.
bool catches(pid_t pid, int sig) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        std::error_code ec;
        auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
        if (ec || exe.parent_path() != std::filesystem::path(testsupport::bin("twirl")).parent_path()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        auto bytes = testsupport::read_file("/proc/" + std::to_string(pid) + "/status");
        std::string text(bytes.begin(), bytes.end());
        std::size_t at = text.find("SigCgt:");
        if (at != std::string::npos) {
            unsigned long long mask = std::stoull(text.substr(at + 7), nullptr, 16);
            if (mask & (1ull << (sig - 1))) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string text_of(const std::string& path) {
    auto bytes = testsupport::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The number of images of a GIF that decodes to its trailer, or -1 (with the reason as a
// test failure).
int whole_gif_images(const std::string& path) {
    auto bytes = testsupport::read_file(path);
    if (bytes.empty() || bytes.back() != 0x3B) {
        ADD_FAILURE() << path << ": no GIF trailer";
        return -1;
    }
    int code = 0;
    GifFileType* g = DGifOpenFileName(path.c_str(), &code);
    if (!g) {
        ADD_FAILURE() << path << ": " << GifErrorString(code);
        return -1;
    }
    int images = DGifSlurp(g) == GIF_OK ? g->ImageCount : -1;
    if (images < 0) ADD_FAILURE() << path << ": " << GifErrorString(g->Error);
    DGifCloseFile(g, &code);
    return images;
}

// The files of one recording run, in a directory of their own.
struct Recording {
    testsupport::TempDir dir;
    std::string gif = dir.file("run.gif"), raw = dir.file("run.raw"), dump = dir.file("end.bin"),
                keys = dir.file("run.keys");

    // The program's words: no key for a very long time, so that only a signal or a failed
    // write ends it.
    std::vector<std::string> words(const std::string& raw_to) const {
        return {testsupport::bin("shadeline1"),
                "--headless",
                "--frames",
                "1000000000",
                "--record",
                gif,
                "--record-raw",
                raw_to,
                "--dump",
                dump,
                "--record-keys",
                keys};
    }

    bool raw_has(std::size_t records) const { return testsupport::bytes_written(raw) >= records * host::kDumpBytes; }

    // Every recording but the raw stream is finished: the GIF to its trailer, the key log
    // to its end line, the dump of the end state.
    void expect_finished() const {
        SCOPED_TRACE("recordings");
        EXPECT_GE(whole_gif_images(gif), 1);
        std::string log = text_of(keys);
        EXPECT_TRUE(log.size() > 5 && log.rfind("\nend ") != std::string::npos && log.back() == '\n') << log;
        EXPECT_EQ(testsupport::read_file(dump).size(), static_cast<std::size_t>(host::kDumpBytes));
    }
};

void wait_until(double seconds, const std::function<bool()>& done) {
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A signal while recording, or as soon as the handlers are there, ends the run with every
// recording whole. So does a second signal right after the first (the process then ends by
// the second, once the recordings are finished).
TEST(Stopping, ASignalFinishesEveryRecordingThenExitsWithItsStatus) {
    struct Case {
        int sig;
        int status;    // the exit status, or -1: ended by `then`
        bool at_once;  // as soon as the handlers are there, before the program has started
        // A second signal at once after the first (0: none). Both may be pending together,
        // and are then taken lowest first: the pairs are in that order. (Two of the same
        // would be one.)
        int then = 0;
    };
    for (Case c :
         {Case{SIGINT, 130, false}, Case{SIGTERM, 143, false}, Case{SIGHUP, 129, false}, Case{SIGTERM, 143, true},
          Case{SIGHUP, 129, true}, Case{SIGINT, -1, false, SIGTERM}, Case{SIGHUP, -1, false, SIGTERM}}) {
        SCOPED_TRACE(testing::Message() << "signal " << c.sig << (c.at_once ? " at once" : " while recording")
                                        << (c.then ? " then " : "") << (c.then ? std::to_string(c.then) : ""));
        Recording rec;
        Child program;
        ASSERT_TRUE(program.start(rec.words(rec.raw), -1, rec.dir.path(), true));
        if (c.at_once) ASSERT_TRUE(catches(program.pid(), c.sig)) << "the handler never came";
        else wait_until(20, [&] { return rec.raw_has(20); });
        program.signal(c.sig);
        if (c.then) program.signal(c.then);
        EXPECT_EQ(program.wait(10), c.status);
        EXPECT_EQ(program.ended_by(), c.then);
        rec.expect_finished();

        auto raw_bytes = testsupport::read_file(rec.raw);
        if (!c.at_once) {
            EXPECT_GE(raw_bytes.size(), 20u * host::kDumpBytes);
        }
        EXPECT_EQ(raw_bytes.size() % host::kDumpBytes, 0u) << "the raw stream ends inside a record";
        // The run's end state is the last record, and the dump of the end.
        auto end = testsupport::read_file(rec.dump);
        ASSERT_GE(raw_bytes.size(), end.size());
        EXPECT_TRUE(std::equal(end.begin(), end.end(), raw_bytes.end() - host::kDumpBytes));
        EXPECT_EQ(static_cast<std::size_t>(whole_gif_images(rec.gif)), raw_bytes.size() / host::kDumpBytes);
    }
}

// A program that ignores Space and ends on Escape, told to stop by a signal of its own at
// frame 200, while --keys keeps a Space waiting whenever nothing is: the stop key comes
// ahead of the scheduled ones, and the run ends on that first signal with its recordings.
std::uint64_t stopped_at = 0;
bool gave_up = false;
void ignores_space_until_escape() {
    stopped_at = 0;
    gave_up = false;
    pc::Regs r;
    r.ax = 0x13;
    pc::intr(0x10, &r);
    for (;;) {
        pc::video_memory()[pc::frame_count() % pc::kVideoBytes] = 15;
        if (pc::kbhit() && pc::getch() == 27) break;
        if (pc::frame_count() == 200) raise(SIGTERM);
        if (pc::frame_count() > 100000) {
            gave_up = true;
            break;
        }
    }
    stopped_at = pc::frame_count();
}

TEST(Stopping, TheStopKeyComesAheadOfTheScheduledKeys) {
    testsupport::TempDir dir;
    std::string shot = dir.file("end.png"), keys = dir.file("run.keys");
    std::string program = "stoptest";
    std::vector<std::string> args{program,  "--headless",    "--keys", "100", "--screenshot",
                                  shot,     "--record-keys", keys};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = host::run(static_cast<int>(args.size()), argv.data(), "stoptest", ignores_space_until_escape);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_FALSE(gave_up) << "the program never saw Escape";
    EXPECT_EQ(stopped_at, 201u);
    auto png = testsupport::read_file(shot);
    ASSERT_GT(png.size(), 8u) << "no screenshot";
    EXPECT_EQ(png[1], 'P');
    std::string log = text_of(keys);
    EXPECT_NE(log.find("\nkey 200 32\nkey 201 27\n"), std::string::npos) << log;
}

// A second stop signal, the same or another, does not wait for the program: the process
// ends at once, by that signal. The program here is stuck reading its texture from a FIFO
// that no one writes, so it never reaches the exit that the first signal asks for.
TEST(Stopping, ASecondSignalEndsAtOnce) {
#ifdef __SANITIZE_THREAD__
    // Its runtime defers a signal to points of its own, and then does not restart the
    // interrupted read: the program sees its texture fail instead.
    GTEST_SKIP() << "signals are not delivered as the program has them under the thread sanitizer";
#endif
    struct Pair {
        int first, second;
    };
    for (Pair p : {Pair{SIGINT, SIGINT}, Pair{SIGINT, SIGTERM}, Pair{SIGTERM, SIGINT}, Pair{SIGHUP, SIGTERM},
                   Pair{SIGTERM, SIGHUP}}) {
        SCOPED_TRACE(testing::Message() << "signals " << p.first << " then " << p.second);
        testsupport::TempDir dir;
        std::string fifo = dir.file("tmap.raw");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Child program;
        ASSERT_TRUE(program.start({testsupport::bin("twirl"), "--headless", "--frames", "100", "--data", dir.path()},
                                  -1, dir.path(), true));
        // A writer that writes nothing: the program gets past opening the FIFO and waits in
        // its read.
        int writer = -1;
        wait_until(20, [&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
        ASSERT_GE(writer, 0) << "the program never opened its texture";
        ASSERT_TRUE(catches(program.pid(), p.first)) << "the handler never came";
        program.signal(p.first);
        EXPECT_EQ(program.wait(0.5), -1) << "the first signal should only ask the program to end";
        program.signal(p.second);
        program.wait(10);
        EXPECT_EQ(program.ended_by(), p.second);
        close(writer);
    }
}

// A stop signal before the program starts, while the host waits to open its key log (a
// FIFO no one writes), ends the run at once with one line and the signal's status.
TEST(Stopping, ASignalWhileTheInputsOpenEndsTheRunAtOnce) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(testing::Message() << "signal " << sig);
        testsupport::TempDir dir;
        std::string fifo = dir.file("run.keys"), err = dir.file("err.txt");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        Child program;
        ASSERT_TRUE(program.start({testsupport::bin("twirl"), "--headless", "--replay", fifo}, -1, dir.path(), false, err));
        ASSERT_TRUE(catches(program.pid(), sig)) << "the handler never came";
        // The kernel's wait for a FIFO's other end.
        const std::string wchan = "/proc/" + std::to_string(program.pid()) + "/wchan";
        wait_until(20, [&] { return text_of(wchan) == "wait_for_partner"; });
        ASSERT_EQ(text_of(wchan), "wait_for_partner") << "the program never waited to open its key log";
        program.signal(sig);
        EXPECT_EQ(program.wait(10), 128 + sig);
        EXPECT_EQ(text_of(err), std::string("twirl: stopped by a signal (") + strsignal(sig) + ") before the run started\n");
    }
}

// A reader gone from the pipe (SIGPIPE) and a file grown past its limit (SIGXFSZ) do not
// end the process: the write fails, the run ends saying why in one line, and every other
// recording is finished.
TEST(Stopping, AFailedWriteEndsTheRunWithTheOtherRecordingsWhole) {
    struct Case {
        const char* name;
        const char* says;
    };
    for (Case c : {Case{"pipe", "Broken pipe"}, Case{"file size limit", "File too large"}}) {
        SCOPED_TRACE(c.name);
        Recording rec;
        std::string err = rec.dir.file("err.txt");
        Child program;
        bool pipe_case = std::string(c.name) == "pipe";
        if (pipe_case) {
            // Close-on-exec: the program must not hold the reading end itself.
            int fds[2];
            ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
            ASSERT_TRUE(program.start(rec.words("/dev/fd/3"), fds[1], rec.dir.path(), false, err));
            close(fds[1]);
            // A few records read, then the reader goes.
            std::vector<char> buf(host::kDumpBytes);
            std::size_t got = 0;
            while (got < 5u * host::kDumpBytes) {
                ssize_t n = read(fds[0], buf.data(), buf.size());
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            close(fds[0]);
            EXPECT_GE(got, 5u * host::kDumpBytes);
        } else {
            // 4 MB in the shell's 512-byte blocks: the raw stream's 65th record passes it.
            std::vector<std::string> words{"/bin/sh", "-c", "ulimit -f 8192 && exec \"$0\" \"$@\""};
            auto rest = rec.words(rec.raw);
            words.insert(words.end(), rest.begin(), rest.end());
            ASSERT_TRUE(program.start(words, -1, rec.dir.path(), false, err));
        }
        EXPECT_EQ(program.wait(20), 1);
        EXPECT_EQ(program.ended_by(), 0);
        std::string said = text_of(err);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        rec.expect_finished();
    }
}

}  // namespace
