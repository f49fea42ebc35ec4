// Where keys come from: the replay as an Input, its seek-and-branch form, and a replay that
// leaves its log ending with one line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "in_process.h"
#include "input.h"
#include "input_chain.h"
#include "pc.h"
#include "replay.h"
#include "session.h"
#include "support.h"

namespace {

host::Replay replay_of(std::vector<host::KeyEvent> events, std::optional<std::uint64_t> end) {
    host::Replay r;
    r.events = std::move(events);
    r.end = end;
    return r;
}

host::KeyEvent key(std::uint64_t frame, std::uint8_t code) { return {frame, code}; }
host::KeyEvent f1(std::uint64_t frame) { return {frame, 59, true}; }
host::KeyEvent getch_key(std::uint64_t frame, std::uint8_t code) { return {frame, code, false, true}; }

// One call of the input: at kbhit n or at a getch wait after kbhit n, with `waiting` keys
// already in the FIFO; what it hands over, or the message it ends the run with.
struct Call {
    char at;  // 'k' kbhit, 'g' getch
    std::uint64_t n;
    std::size_t waiting;
    std::vector<std::uint8_t> gives;
    const char* fails = nullptr;
};

std::string play(host::Input& input, const Call& c) {
    host::KeyQueue q(c.waiting);
    try {
        if (c.at == 'k') input.at_kbhit(c.n, q);
        else input.at_getch(c.n, q);
    } catch (const pc::ProgramExit& e) {
        return std::string("fails(") + std::to_string(e.status) + "): " + e.what();
    }
    std::string s;
    for (auto b : q.codes()) s += std::to_string(b) + " ";
    return s;
}

std::string want(const Call& c) {
    if (c.fails) return std::string("fails(2): ") + c.fails;
    std::string s;
    for (auto b : c.gives) s += std::to_string(b) + " ";
    return s;
}

TEST(ReplayInput, PlaysEachKeyAtItsFrameAndEndsWhenTheRunLeavesTheLog) {
    struct Case {
        const char* what;
        host::Replay log;
        std::vector<Call> calls;
        std::uint64_t at = 0;  // opened at this frame
    };
    const Case cases[] = {
        {"keys at their frames, an extended one as its two codes; past the end the stop key whenever nothing waits",
         replay_of({key(2, 32), key(2, 65), f1(3), key(4, 0)}, 5),
         {{'k', 1, 0, {}},
          {'k', 2, 0, {32, 65}},
          {'k', 3, 0, {0, 59}},
          {'k', 3, 2, {}},
          {'k', 4, 0, {0}},
          {'k', 5, 0, {}},
          {'k', 6, 1, {}},
          {'k', 7, 0, {27}},
          {'g', 7, 0, {27}}}},
        {"a getch key waits for the getch after its frame",
         replay_of({getch_key(3, 13), getch_key(3, 14), key(5, 32)}, 9),
         {{'k', 3, 0, {}}, {'g', 3, 0, {13, 14}}, {'k', 4, 0, {}}, {'k', 5, 0, {32}}}},
        {"a getch key whose frame has passed: the program went on without waiting",
         replay_of({getch_key(5, 13), key(8, 32)}, 9),
         {{'k', 5, 0, {}}, {'k', 6, 0, {}, "the run left the log at frame 5"}}},
        {"a getch the log does not hold",
         replay_of({key(8, 32)}, 9),
         {{'k', 1, 0, {}}, {'g', 1, 0, {}, "the run left the log at frame 1"}}},
        {"a log cut short (no end): the stop key once its keys are played",
         replay_of({key(2, 32)}, std::nullopt),
         {{'k', 1, 0, {}}, {'k', 2, 0, {32}}, {'k', 3, 0, {27}}, {'g', 3, 0, {27}}}},
        {"an empty log that ends at once", replay_of({}, 0), {{'k', 1, 0, {27}}}},
        {"opened at a frame: its keys to there, a getch key of that frame too, then none of its own",
         replay_of({key(2, 32), getch_key(4, 13), key(5, 32), getch_key(6, 14)}, 9),
         {{'k', 2, 0, {32}},
          {'k', 3, 0, {}},
          {'k', 4, 0, {}},
          {'g', 4, 0, {13}},
          {'k', 5, 0, {}},
          {'g', 5, 0, {}},
          {'g', 6, 0, {}},
          {'k', 10, 0, {}}},
         4},
        {"opened at a frame past the last key of a log cut short: no stop key on the way",
         replay_of({key(2, 32)}, std::nullopt),
         {{'k', 2, 0, {32}}, {'k', 3, 0, {}}, {'k', 300, 0, {}}, {'k', 301, 0, {}}},
         300},
    };
    for (const Case& c : cases) {
        host::ReplayInput input(c.log, c.at);
        for (const Call& call : c.calls)
            EXPECT_EQ(play(input, call), want(call)) << c.what << ", at " << call.at << " " << call.n;
    }
}

// An input that gives one key of its own at each call, and may be alone.
class Tagged : public host::Input {
public:
    Tagged(std::uint8_t code, bool gives_at_getch) : code_(code), gives_at_getch_(gives_at_getch) {}
    void at_kbhit(std::uint64_t, host::KeyQueue& queue) override { queue.push(code_); }
    bool at_getch(std::uint64_t, host::KeyQueue& queue) override {
        if (gives_at_getch_) queue.push(code_);
        return gives_at_getch_;
    }
    bool alone() const override { return alone_; }
    bool alone_ = false;

private:
    std::uint8_t code_;
    bool gives_at_getch_;
};

// The chain asks the script, then the device; a stopped run, or a device that is alone (a
// closed window), shuts out everything after it and before it.
TEST(InputChain, AsksTheScriptThenTheDeviceAndAStopOrAClosedDeviceComesAlone) {
    struct Case {
        const char* what;
        bool stopped, device_alone, script_gives_at_getch;
        std::size_t waiting;
        std::vector<std::uint8_t> at_kbhit, at_getch;
    };
    const Case cases[] = {
        {"script then device", false, false, true, 0, {1, 2}, {1}},
        {"getch: the first that hands over", false, false, false, 0, {1, 2}, {2}},
        {"stopped: the stop key alone", true, false, true, 0, {27}, {27}},
        {"stopped with a key waiting already: nothing more", true, false, true, 1, {}, {27}},
        {"stopped beats a closed device", true, true, true, 0, {27}, {27}},
        {"a device that is alone shuts out the script", false, true, true, 0, {2}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = std::make_unique<Tagged>(1, c.script_gives_at_getch);
        Tagged device(2, true);
        device.alone_ = c.device_alone;
        host::InputChain chain(std::move(script), &device);
        if (c.stopped) host::request_stop(143);
        host::KeyQueue k(c.waiting), g(c.waiting);
        chain.at_kbhit(7, k);
        EXPECT_TRUE(chain.at_getch(7, g));
        host::clear_stop();
        EXPECT_EQ(k.codes(), c.at_kbhit);
        EXPECT_EQ(g.codes(), c.at_getch);
    }
    // A script replaced while the device waits in a getch (a log followed from a snapshot
    // put back) is asked at once when the device comes back empty-handed.
    struct Following : host::Input {
        host::InputChain* chain = nullptr;
        void at_kbhit(std::uint64_t, host::KeyQueue&) override {}
        bool at_getch(std::uint64_t, host::KeyQueue&) override {
            chain->follow(std::make_unique<Tagged>(3, true));
            return false;
        }
    } device;
    host::InputChain followed(std::make_unique<Tagged>(1, false), &device);
    device.chain = &followed;
    host::KeyQueue f;
    EXPECT_TRUE(followed.at_getch(1, f));
    EXPECT_EQ(f.codes(), (std::vector<std::uint8_t>{3}));

    // Without a device and with a script that has nothing, a getch finds no key.
    host::InputChain bare(std::make_unique<Tagged>(1, false), nullptr);
    host::KeyQueue q;
    EXPECT_FALSE(bare.at_getch(1, q));
    EXPECT_TRUE(q.codes().empty());
}

// Every key that enters the machine is logged where it came: at its kbhit, or in a getch
// that found nothing waiting; the log then plays the same run back.
std::vector<std::pair<std::uint64_t, int>> seen;
void reads_past_its_keys() {
    seen.clear();
    while (!pc::kbhit()) {
    }
    seen.push_back({pc::frame_count(), pc::getch()});
    seen.push_back({pc::frame_count(), pc::getch()});  // nothing waits: the getch key
    while (!pc::kbhit()) {
    }
    seen.push_back({pc::frame_count(), pc::getch()});
}

TEST(ReplayInput, ARecordedRunLogsGetchKeysAsSuchAndPlaysBackTheSame) {
    testsupport::TempDir dir;
    std::string log = dir.file("run.keys");
    ASSERT_EQ(
        testsupport::run_in_process("inputtest", {"--headless", "--keys", "3", "--clock", "7", "--record-keys", log},
                                    reads_past_its_keys),
        0);
    auto recorded = seen;
    std::vector<std::pair<std::uint64_t, int>> want{{3, 32}, {3, 32}, {4, 32}};
    EXPECT_EQ(recorded, want);
    auto bytes = testsupport::read_file(log);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "mode13 keys 1\nprogram inputtest\nclock 7\nkey 3 32\ngetch 3 32\nkey 4 32\nend 4\n");
    ASSERT_EQ(testsupport::run_in_process("inputtest", {"--headless", "--replay", log}, reads_past_its_keys), 0);
    EXPECT_EQ(seen, recorded);
}

// A log whose getch key twirl never waits for: the run ends at once, with one line.
TEST(ReplayInput, ATwirlLogWithAGetchKeyEnds) {
    testsupport::TempDir dir;
    std::string t =
        "mode13 keys 1\nprogram twirl\nclock 1\ngetch 5 13\nkey 320 32\nkey 560 32\nkey 632 32\nkey 710 32\nend 710\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("g.keys"), std::vector<std::uint8_t>(t.begin(), t.end())));
    auto r = testsupport::run("twirl", {"--headless", "--replay", dir.file("g.keys")}, 20);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "twirl: the run left the log at frame 5\n");
}

// A log's at line, or --at, ends a headless run at that frame: the dump is that frame as
// the raw stream recorded it, and a key log of the run ends with the same at line.
TEST(ReplayAt, AHeadlessRunEndsAtItsFrame) {
    testsupport::TempDir dir;
    const std::string text = "mode13 keys 1\nprogram twirl\nclock 1000000000\nkey 20 32\nkey 200 32\nat 300\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("at.keys"), std::vector<std::uint8_t>(text.begin(), text.end())));
    struct Case {
        std::vector<std::string> at;  // --at, if any
        std::uint64_t frame;          // where the run ends
    };
    for (const Case& c : {Case{{}, 300}, Case{{"--at", "150"}, 150}, Case{{"--at", "100200"}, 100200}}) {
        std::vector<std::string> args{
            "--headless",  "--replay", dir.file("at.keys"),     "--dump",        dir.file("d"),         "--record-raw",
            dir.file("r"), "--every",  std::to_string(c.frame), "--record-keys", dir.file("again.keys")};
        args.insert(args.end(), c.at.begin(), c.at.end());
        auto r = testsupport::run("twirl", args, 60);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        auto dump = testsupport::read_file(dir.file("d")), raw = testsupport::read_file(dir.file("r"));
        ASSERT_EQ(raw.size(), 64768u) << "the run went past frame " << c.frame;
        EXPECT_TRUE(dump == raw) << "the dump is not frame " << c.frame;
        auto again = testsupport::read_file(dir.file("again.keys"));
        std::string logged(again.begin(), again.end());
        std::string keys = c.frame < 200 ? "key 20 32\n" : "key 20 32\nkey 200 32\n";
        EXPECT_EQ(logged,
                  "mode13 keys 1\nprogram twirl\nclock 1000000000\n" + keys + "at " + std::to_string(c.frame) + "\n");
    }
}

// --at where it cannot apply is refused before the run, in one line.
TEST(ReplayAt, AFrameTheLogCannotReachIsRefused) {
    testsupport::TempDir dir;
    const std::string text = "mode13 keys 1\nprogram twirl\nclock 1\nkey 20 32\nend 400\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("e.keys"), std::vector<std::uint8_t>(text.begin(), text.end())));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--at", "401"}, "twirl: --at 401 lies past the end of the run (frame 400) in " + dir.file("e.keys") + "\n"},
        {{"--at", "5"}, ""},
        {{"--at", "400"}, ""},
    };
    for (const auto& [at, err] : cases) {
        std::vector<std::string> args{"--headless", "--replay", dir.file("e.keys"), "--data", testsupport::data_dir()};
        args.insert(args.end(), at.begin(), at.end());
        auto r = testsupport::run("twirl", args, 60);
        EXPECT_EQ(r.status, err.empty() ? 0 : 2) << at[1];
        EXPECT_EQ(r.err, err);
    }
    auto r = testsupport::run("twirl", {"--headless", "--keys", "5", "--at", "5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "twirl: --at opens a replay at a frame: it needs --replay\n");
}

// A long session is replayed with a larger bound (here opened at an early frame, so that the
// test is short); the same log is refused without it.
TEST(ReplayAt, MaxGapRaisesTheBoundOnGaps) {
    testsupport::TempDir dir;
    const std::string text = "mode13 keys 1\nprogram shadeline1\nclock 1\nkey 150000 32\nend 150000\n";
    ASSERT_TRUE(testsupport::write_file(dir.file("long.keys"), std::vector<std::uint8_t>(text.begin(), text.end())));
    auto refused = testsupport::run("shadeline1", {"--headless", "--replay", dir.file("long.keys")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "shadeline1: " + dir.file("long.keys") +
                               ":4: frame 150000 is more than 100000 frames after the start, longer than a replay "
                               "waits (--max-gap raises the bound)\n");
    auto taken = testsupport::run(
        "shadeline1", {"--headless", "--replay", dir.file("long.keys"), "--max-gap", "150000", "--at", "5", "--bench"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out.rfind("shadeline1: 5 frames", 0), 0u) << taken.out;
}

}  // namespace
