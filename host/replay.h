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
//   key 560 0 59               an extended key: its two codes (F1)
//   getch 600 13               a key that came while getch waited, after the 600th call
//   end 710                    the run ended after 710 kbhit calls
//
// Frame numbers never fall; blank lines and lines from "#" are ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct KeyEvent {
    std::uint64_t frame = 0;          // the kbhit call (from 1) at which the codes came
    std::vector<std::uint8_t> codes;  // one code, or 0 and a scan code
    bool in_getch = false;            // came while getch waited after that call
};

struct Replay {
    std::string program;
    long clock = 0;
    std::vector<KeyEvent> events;
    std::optional<std::uint64_t> end;  // absent when the recorded run did not finish
};

// The longest line a key log may have (far more than any the format needs).
inline constexpr std::size_t kMaxLine = 4096;

// Reads a key log. False with a one-line message (naming the file and the line) when it
// cannot be read or is not a key log of this version; a line longer than kMaxLine is refused
// as soon as it is that long.
bool read_replay(const std::string& path, Replay& out, std::string& error);

// Writes a key log as the run goes; every line reaches the file when it is written.
class KeyLog {
public:
    KeyLog() = default;
    ~KeyLog();
    KeyLog(const KeyLog&) = delete;
    KeyLog& operator=(const KeyLog&) = delete;

    // Creates path and writes the head. False with a one-line message when it cannot.
    bool open(const std::string& path, const std::string& program, long clock, std::string& error);
    void key(std::uint64_t frame, const std::uint8_t* codes, int count, bool in_getch);
    // The run ended after `frames` kbhit calls; closes the file.
    void end(std::uint64_t frames);
    // Empty, or a one-line message on what could not be written.
    const std::string& error() const { return error_; }

private:
    void line(const std::string& text);
    std::FILE* file_ = nullptr;
    std::string path_, error_;
};

}  // namespace host
