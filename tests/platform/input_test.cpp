// Where keys come from: the replay as an Input, its seek-and-branch form, and a replay that
// leaves its log ending with one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "in_process.h"
#include "input.h"
#include "pc.h"
#include "replay.h"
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
          {'k', 4, 0, {}},
          {'g', 4, 0, {13}},
          {'k', 5, 0, {}},
          {'g', 5, 0, {}},
          {'g', 6, 0, {}},
          {'k', 10, 0, {}}},
         4},
    };
    for (const Case& c : cases) {
        host::ReplayInput input(c.log, c.at);
        for (const Call& call : c.calls)
            EXPECT_EQ(play(input, call), want(call)) << c.what << ", at " << call.at << " " << call.n;
    }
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

}  // namespace
