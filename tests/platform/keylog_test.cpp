// The key log's rules: every log of tests/support/keylogs/ read as expected.txt says (the
// page's reader is held to the same file), the bounds on keys and gaps, and the writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "replay.h"
#include "support.h"

namespace {

const std::string kLogs = testsupport::source_dir() + "/tests/support/keylogs";

// A replay's keys as expected.txt writes them: 320.32,560.0.59,600g.13 ("-" for none).
std::string keys_text(const host::Replay& r) {
    std::string s;
    for (const auto& e : r.events) {
        if (!s.empty()) s += ',';
        s += std::to_string(e.frame());
        if (e.in_getch()) s += 'g';
        s += e.extended() ? ".0." : ".";
        s += std::to_string(e.code());
    }
    return s.empty() ? "-" : s;
}

std::string frame_text(const std::optional<std::uint64_t>& n) { return n ? std::to_string(*n) : "-"; }

std::string text_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(KeyLogRules, EveryLogOfTheSharedSetIsReadAsItsLineSays) {
    std::ifstream list(kLogs + "/expected.txt");
    ASSERT_TRUE(list) << kLogs;
    std::set<std::string> listed;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string file, outcome;
        words >> file >> outcome;
        listed.insert(file);
        const std::string path = kLogs + "/" + file;
        host::Replay r;
        std::string error;
        const bool ok = host::read_replay(path, r, error);
        if (outcome == "ok") {
            std::string program, clock, at, end, keys;
            words >> program >> clock >> at >> end >> keys;
            EXPECT_TRUE(ok) << file << ": " << error;
            if (!ok) continue;
            EXPECT_EQ(r.program, program) << file;
            EXPECT_EQ(std::to_string(r.clock), clock) << file;
            EXPECT_EQ(frame_text(r.at), at) << file;
            EXPECT_EQ(frame_text(r.end), end) << file;
            EXPECT_EQ(keys_text(r), keys) << file;
        } else {
            ASSERT_EQ(outcome, "refused") << line;
            std::string at_line, why;
            words >> at_line;
            std::getline(words >> std::ws, why);
            EXPECT_FALSE(ok) << file;
            EXPECT_EQ(error, path + (at_line == "-" ? "" : ":" + at_line) + ": " + why);
        }
    }
    // Every log there is in the list, so that no reader is spared one.
    for (const auto& entry : std::filesystem::directory_iterator(kLogs)) {
        const bool log = entry.path().extension() == ".keys";
        EXPECT_TRUE(!log || listed.count(entry.path().filename().string()))
            << entry.path() << " is not in expected.txt";
    }
}

// A million keys are read, in a few bytes each; one more is refused at its line, as soon
// as it is read.
TEST(KeyLogRules, ALogHoldsAtMostAMillionKeys) {
    testsupport::TempDir dir;
    std::string text = "mode13 keys 1\nprogram twirl\nclock 1\n";
    for (std::size_t k = 1; k <= host::kMaxKeys; ++k) text += "key " + std::to_string(k) + " 32\n";
    host::Replay r;
    std::string error;
    ASSERT_TRUE(host::read_replay(text_file(dir.file("full.keys"), text), r, error)) << error;
    EXPECT_EQ(r.events.size(), host::kMaxKeys);
    EXPECT_EQ(r.events.back(), host::KeyEvent(host::kMaxKeys, 32));
    text += "key 1000001 32\nend 1000001\n";
    EXPECT_FALSE(host::read_replay(text_file(dir.file("over.keys"), text), r, error));
    EXPECT_EQ(error, dir.file("over.keys") + ":1000004: more than 1000000 keys, more than a key log holds");
}

// The bound on gaps is the caller's: a longer session is read with a larger one, each gap
// against it, and an at frame too.
TEST(KeyLogRules, TheBoundOnGapsIsTheCallersForEveryGap) {
    testsupport::TempDir dir;
    const std::string head = "mode13 keys 1\nprogram twirl\nclock 1\n";
    struct Case {
        const char* body;
        std::uint64_t bound;
        const char* refusal;  // after "FILE:", or null when read
    };
    const Case cases[] = {
        {"key 250 32\ngetch 500 13\nend 750\n", 250, nullptr},
        {"key 251 32\n", 250, "4: frame 251 is more than 250 frames after the start"},
        {"key 250 32\ngetch 501 13\n", 250, "5: frame 501 is more than 250 frames after the key at frame 250"},
        {"key 250 32\nend 501\n", 250, "5: frame 501 is more than 250 frames after the key at frame 250"},
        {"key 250 32\nat 500\n", 250, nullptr},
        {"key 1 32\nkey 3 32\n", 1, "5: frame 3 is more than 1 frame after the key at frame 1"},
        {"at 251\n", 250, "4: at 251 lies more than 250 frames after the start"},
        {"key 9007199254740991 32\n", host::kMaxFrame, nullptr},
    };
    for (const Case& c : cases) {
        host::Replay r;
        std::string error;
        const std::string path = text_file(dir.file("gap.keys"), head + c.body);
        const bool ok = host::read_replay(path, r, error, c.bound);
        if (!c.refusal) {
            EXPECT_TRUE(ok) << c.body << error;
            continue;
        }
        EXPECT_FALSE(ok) << c.body;
        EXPECT_EQ(error.rfind(dir.file("gap.keys:") + c.refusal, 0), 0u) << error;
    }
}

// --at is held to what an at line is: within the log's end, and its gap.
TEST(KeyLogRules, AFrameToOpenAtIsWithinTheRunAndTheBound) {
    host::Replay r;
    r.events = {host::KeyEvent(5, 32), host::KeyEvent(900, 13, false, true)};
    EXPECT_EQ(host::at_refusal(r, 1), "");
    EXPECT_EQ(host::at_refusal(r, 100900), "");
    EXPECT_EQ(host::at_refusal(r, 100901),
              "lies more than 100000 frames after the last key (frame 900), longer than "
              "a replay waits (--max-gap raises the bound)");
    EXPECT_EQ(host::at_refusal(r, 100901, 100001), "");
    r.end = 1000;
    EXPECT_EQ(host::at_refusal(r, 1000), "");
    EXPECT_EQ(host::at_refusal(r, 1001), "lies past the end of the run (frame 1000)");
}

// What the writer writes, the reader reads back: keys of both kinds, a clock past 2038, and
// a run stopped at a frame closed with its at line and no end.
TEST(KeyLogWriter, WritesWhatTheReaderReadsBack) {
    testsupport::TempDir dir;
    const std::string path = dir.file("w.keys");
    {
        host::KeyLog log;
        std::string error;
        ASSERT_TRUE(log.open(path, "twirl", std::int64_t{1} << 40, error)) << error;
        const std::uint8_t space = 32, f1[] = {0, 59};
        log.key(3, &space, 1, false);
        log.key(9, f1, 2, true);
        log.stopped_at(12);
        EXPECT_EQ(log.error(), "");
    }
    auto bytes = testsupport::read_file(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "mode13 keys 1\nprogram twirl\nclock 1099511627776\nkey 3 32\ngetch 9 0 59\nat 12\n");
    host::Replay r;
    std::string error;
    ASSERT_TRUE(host::read_replay(path, r, error)) << error;
    EXPECT_EQ(r.clock, std::int64_t{1} << 40);
    EXPECT_EQ(r.events, (std::vector<host::KeyEvent>{host::KeyEvent(3, 32), host::KeyEvent(9, 59, true, true)}));
    EXPECT_EQ(r.at, 12u);
    EXPECT_FALSE(r.end);
}

// A log no reader would take is not written: past a million keys the writer stops, and says so.
TEST(KeyLogWriter, StopsPastAMillionKeys) {
    host::KeyLog log;
    std::string error;
    ASSERT_TRUE(log.open("/dev/null", "twirl", 1, error)) << error;
    const std::uint8_t space = 32;
    for (std::uint64_t k = 1; k <= host::kMaxKeys; ++k) log.key(k, &space, 1, false);
    EXPECT_EQ(log.error(), "");
    log.key(host::kMaxKeys + 1, &space, 1, false);
    EXPECT_EQ(
        log.error(),
        "cannot log more than 1000000 keys in /dev/null (a key log holds no more): it stops before frame 1000001");
}

}  // namespace
