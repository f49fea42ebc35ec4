// Replays: a run's inputs, and nothing more. Frames depend only on the program, the
// calendar time time() reported and the keys with the frames at which they became
// waiting, so a run's key log (--record-keys) reproduces every frame when replayed
// (--replay), in any host.
//
// The key log is a text file, one item a line, written as the run goes:
//
//   mode13 keys 1              the format and its version
//   program twirl              the program it was recorded from
//   clock 1000000000           what time() reported (seconds since 1970)
//   key 320 32                 a key became waiting at the 320th kbhit call: its code
//   key 560 0 59               an extended key: 0 and its scan code (F1)
//   getch 600 13               a key that came while getch waited, after the 600th call
//   at 632                     the frame the run was showing when the log was saved
//   end 710                    the run ended after 710 kbhit calls
//
// The rules, the same in every reader of the format (the native one below, the one the
// browser's module is built from, and the page's; tests/support/keylogs/ holds good and
// bad logs that each of them is checked against):
//   - A line is the bytes up to a line feed, at most kMaxLine of them; a carriage return
//     before the line feed is dropped. Words are separated by spaces and tabs.
//   - Blank lines and lines from "#" are ignored wherever they are.
//   - The first other line is exactly "mode13 keys 1". A log that starts with a UTF-8
//     byte-order mark is refused (a key log is ASCII).
//   - One program line (one word) and one clock line: a whole number of seconds, from
//     -kMaxClock to kMaxClock, written in decimal with an optional "-".
//   - key and getch lines: the frame, from 1 to kMaxFrame, then one code from 0 to 255, or
//     two, the first of them 0 (an extended key). Frames never fall. At most kMaxKeys.
//   - At most one at line (a frame from 1 to kMaxFrame), anywhere between the head and the
//     end line; with an end line it lies at or before the end.
//   - At most one end line (the number of frames, up to kMaxFrame), not before the last
//     key, and nothing but blank lines and comments after it.
//   - No gap is longer than the bound (kMaxGap unless the replay's --max-gap raises it):
//     from the start (frame 0) to the first key, from key to key, from the last key to the
//     end, and, for a log without an end, from the last key to the at frame. A log that
//     waits longer could keep a run going for ever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "options.h"
#include "output_file.h"

namespace host {

// One key of a log, in eight bytes: a log of kMaxKeys keys takes 8 MB.
class KeyEvent {
public:
    KeyEvent() = default;
    // frame up to kMaxFrame; extended: the key is 0 then code.
    KeyEvent(std::uint64_t frame, std::uint8_t code, bool extended = false, bool in_getch = false)
        : bits_(frame << 10 | std::uint64_t{code} << 2 | (extended ? 2u : 0u) | (in_getch ? 1u : 0u)) {}
    // The kbhit call (from 1) at which it came.
    std::uint64_t frame() const { return bits_ >> 10; }
    // Its code, or an extended key's scan code.
    std::uint8_t code() const { return static_cast<std::uint8_t>(bits_ >> 2); }
    bool extended() const { return (bits_ & 2) != 0; }
    // It came while getch waited after that call.
    bool in_getch() const { return (bits_ & 1) != 0; }
    bool operator==(const KeyEvent&) const = default;

private:
    std::uint64_t bits_ = 0;
};
static_assert(sizeof(KeyEvent) == 8);

struct Replay {
    std::string program;
    std::int64_t clock = 0;
    std::vector<KeyEvent> events;
    std::optional<std::uint64_t> at;   // the frame it was saved at (absent: none said)
    std::optional<std::uint64_t> end;  // absent when the recorded run did not finish
};

// The longest line a key log may have (far more than any the format needs).
inline constexpr std::size_t kMaxLine = 4096;
// The most keys a log holds: a key a frame for four hours at 70 frames/s.
inline constexpr std::size_t kMaxKeys = 1000000;
// kMaxGap, the bound on gaps, and kMaxFrame and kMaxClock, the largest frame and clock, are
// the options' (options.h).

// Reads a key log, no gap in it longer than max_gap frames. False with a one-line message
// (naming the file and the line, and saying each value once) when it cannot be read or
// breaks a rule above; a line longer than kMaxLine, or a key past kMaxKeys, is refused as
// soon as it is read, so that a file of any size costs no more than the bounds.
bool read_replay(const std::string& path, Replay& out, std::string& error, std::uint64_t max_gap = kMaxGap);

// Whether a replay can be opened at frame at (an at line, or --at): empty when it can, or
// why not, to follow the frame's name ("lies past the end of the run (frame 710)"): past
// its end, or further than max_gap frames past its last key.
std::string at_refusal(const Replay& replay, std::uint64_t at, std::uint64_t max_gap = kMaxGap);

// Writes a key log as the run goes, every line flushed as it is written, to a temporary
// file beside its name that takes the name when the run ends.
class KeyLog {
public:
    // Creates path's temporary file and writes the head. False with a one-line message when
    // it cannot.
    bool open(const std::string& path, const std::string& program, std::int64_t clock, std::string& error);
    // A key of count codes (1, or 2 for 0 and a scan code). Past kMaxKeys keys the log
    // stops with an error (no reader would take it).
    void key(std::uint64_t frame, const std::uint8_t* codes, int count, bool in_getch);
    // The run ended after `frames` kbhit calls: the log takes its name. A log that is not
    // ended or stopped (a failed run), or that failed, is dropped, the old file left as it was.
    void end(std::uint64_t frames);
    // The run was stopped at frame `frame`, still going (a replay opened at a frame):
    // writes the at line and the log takes its name, with no end line.
    void stopped_at(std::uint64_t frame);
    // Empty, or a one-line message on what could not be written.
    const std::string& error() const { return error_; }

private:
    void line(const std::string& text);
    void close();
    outfile::OutputFile out_;
    std::FILE* file_ = nullptr;  // out_'s stream
    std::string path_, error_;
    std::size_t keys_ = 0;
};

}  // namespace host
