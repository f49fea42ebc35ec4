/*
 * Turns a key log into a Replay and writes one out as a run goes. read_replay pulls bytes through
 * a block buffer, gathers them into lines and checks each by its first word, while the frame of
 * the last key carries the order and gap checks from line to line. What depends on the whole log,
 * such as where the at frame lies, waits until the loop is done. KeyLog goes the other way: open
 * comes first, then each key becomes a line, and end or stopped_at closes the file; its first
 * error is kept and silences later writes.
 */
#include "replay.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "message.h"
#include "options.h"

namespace host {

namespace {

// Shared by the reader, which wants this exact line, and KeyLog::open, which writes it: a change
// here makes logs already recorded unreadable.
constexpr const char* kHead = "mode13 keys 1";

// The words of a line, split at spaces and tabs, into words (kept from line to line, so
// that a million lines cost no allocation each); views into line.
void split(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    for (std::size_t at = 0; at < line.size();) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t", at);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// The whole word must be the number: "12x" stops short of its end and fails, as does a value too
// large for T, or "-1" when T is unsigned.
template <typename T>
bool number(std::string_view word, T& out) {
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && p == word.data() + word.size() && !word.empty();
}

// A file's bytes through a buffer of its own: one call into the library (in the browser,
// into JavaScript) a block, not a byte.
class Bytes {
public:
    explicit Bytes(std::FILE* in) : in_(in) {}
    int next() {
        if (at_ == size_) {
            // A read error also gives 0 bytes and so looks like the end of the file; read_replay
            // tells the two apart with ferror after its loop.
            size_ = std::fread(buffer_, 1, sizeof buffer_, in_);
            at_ = 0;
            if (size_ == 0) return EOF;
        }
        // Without the cast a byte 0xFF could come out as -1 where char is signed, and pass for
        // EOF.
        return static_cast<unsigned char>(buffer_[at_++]);
    }

private:
    std::FILE* in_;
    char buffer_[16384];
    std::size_t at_ = 0, size_ = 0;
};

}  // namespace

// Everything is gathered in a local Replay and moved to out as the last step, so a refused log
// leaves out as it was.
bool read_replay(const std::string& path, Replay& out, std::string& error, std::uint64_t max_gap) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = "cannot read the key log " + path + ": " + std::strerror(errno);
        return false;
    }
    Replay r;
    std::string text;
    std::vector<std::string_view> rest;
    Bytes bytes(in);
    int line_no = 0;
    bool head = false, have_program = false, have_clock = false;
    std::uint64_t last = 0;  // the frame of the last key (0: the start)
    int at_line = 0;
    // Closes the file as well as setting the message, so it must be followed by a return and not
    // be used after the fclose below the loop.
    auto bad = [&](const std::string& why) {
        error = path + ":" + std::to_string(line_no) + ": " + why;
        std::fclose(in);
        return false;
    };
    // The frame a line names is too far past the last key.
    auto gap = [&](std::uint64_t frame) {
        return bad("frame " + std::to_string(frame) + " is more than " + frames(max_gap) + " after " +
                   (last == 0 ? std::string("the start") : "the key at frame " + std::to_string(last)) +
                   ", longer than a replay waits (--max-gap raises the bound)");
    };
    for (;;) {
        // One line, never more than kMaxLine bytes of it in memory: a file without line
        // ends (/dev/zero) is refused at its first kMaxLine bytes.
        text.clear();
        int c = 0;
        while ((c = bytes.next()) != EOF && c != '\n') {
            // A line of exactly kMaxLine bytes passes, a carriage return included in the count;
            // one more byte is refused. The line is not yet counted at this point, hence the
            // increment before the message.
            if (text.size() == kMaxLine) {
                ++line_no;
                return bad("a line longer than " + std::to_string(kMaxLine) + " bytes: not a key log");
            }
            text += static_cast<char>(c);
        }
        // A last line without a line feed still holds text and is handled like the others; the
        // next pass then finds EOF with nothing gathered and leaves.
        if (c == EOF && text.empty()) break;
        ++line_no;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Comes before the comment test, so a mark in front of "#" is refused too rather than
        // reported as a wrong first line.
        if (!head && text.rfind("\xEF\xBB\xBF", 0) == 0)
            return bad("starts with a byte-order mark: a key log is plain ASCII text, without one");
        if (text.empty() || text[0] == '#') continue;
        if (!head) {
            if (text != kHead)
                return bad("not a key log of this version (the first line must be \"" + std::string(kHead) + "\")");
            head = true;
            continue;
        }
        split(text, rest);
        const std::string_view what = rest.empty() ? std::string_view() : rest.front();
        if (!rest.empty()) rest.erase(rest.begin());
        // Tests whether an end line was seen, not its value, so "end 0" closes the log as well.
        if (r.end) return bad("nothing may follow the end line");
        if (what == "program") {
            if (rest.size() != 1 || have_program) return bad("one program line with one name");
            r.program = std::string(rest[0]);
            have_program = true;
        } else if (what == "clock") {
            // The number goes straight into r.clock before its range is checked; that is harmless
            // to the caller because r is dropped on a refusal.
            if (rest.size() != 1 || have_clock || !number(rest[0], r.clock) || r.clock < -kMaxClock ||
                r.clock > kMaxClock)
                return bad("one clock line with whole seconds (from -" + std::to_string(kMaxClock) + " to " +
                           std::to_string(kMaxClock) + ")");
            have_clock = true;
        } else if (what == "key" || what == "getch") {
            std::uint64_t frame = 0;
            if (rest.size() < 2 || rest.size() > 3 || !number(rest[0], frame) || frame == 0 || frame > kMaxFrame)
                return bad("a key line is the frame (from 1 to " + std::to_string(kMaxFrame) +
                           ") and one code, or 0 and a scan code");
            unsigned codes[2] = {0, 0};
            for (std::size_t i = 1; i < rest.size(); ++i)
                if (!number(rest[i], codes[i - 1]) || codes[i - 1] > 255) return bad("key codes run from 0 to 255");
            const bool extended = rest.size() == 3;
            if (extended && codes[0] != 0) return bad("two codes are an extended key: 0, then its scan code");
            // Must come before the gap test: the frames are unsigned, and a smaller frame would
            // wrap to a huge difference. Equal frames pass, so several keys can share one kbhit
            // call.
            if (frame < last) return bad("frame numbers must not fall");
            if (frame - last > max_gap) return gap(frame);
            if (r.events.size() == kMaxKeys)
                return bad("more than " + std::to_string(kMaxKeys) + " keys, more than a key log holds");
            // "key 560 0 59" stores code 59 marked extended, "key 320 32" stores 32 unmarked; the
            // leading 0 is implied by the mark.
            r.events.emplace_back(frame, static_cast<std::uint8_t>(codes[extended ? 1 : 0]), extended, what == "getch");
            last = frame;
        } else if (what == "at") {
            std::uint64_t n = 0;
            if (rest.size() != 1 || r.at || !number(rest[0], n) || n == 0 || n > kMaxFrame)
                return bad("one at line with a frame number (from 1 to " + std::to_string(kMaxFrame) + ")");
            // Just the range is checked here, since keys and the end line may still follow. The
            // line number is kept so that a later refusal names this line and not the last one
            // read.
            r.at = n;
            at_line = line_no;
        } else if (what == "end") {
            std::uint64_t n = 0;
            if (rest.size() != 1 || !number(rest[0], n) || n > kMaxFrame)
                return bad("the end line is the number of frames (up to " + std::to_string(kMaxFrame) + ")");
            if (n < last) return bad("the run ends before its last key");
            if (n - last > max_gap) return gap(n);
            r.end = n;
        } else {
            return bad("unknown line \"" + text.substr(0, 40) + "\"");
        }
    }
    bool failed = std::ferror(in) != 0;
    // fclose may change errno, so the cause of a read error is saved first.
    int saved = errno;
    std::fclose(in);
    if (failed) {
        error = "cannot read the key log " + path + ": " + std::strerror(saved);
        return false;
    }
    if (!head) {
        error = path + ": empty: not a key log";
        return false;
    }
    if (!have_program || !have_clock) {
        error = path + ": the program and clock lines are missing";
        return false;
    }
    if (r.at) {
        std::string why = at_refusal(r, *r.at, max_gap);
        if (!why.empty()) {
            error = path + ":" + std::to_string(at_line) + ": at " + std::to_string(*r.at) + " " + why;
            return false;
        }
    }
    out = std::move(r);
    return true;
}

// Frames never fall within a log, so the last event holds the latest key. The test at > last
// guards the unsigned subtraction: with the last key at 560, at 632 is a gap of 72, while at 500
// has no gap to check.
std::string at_refusal(const Replay& replay, std::uint64_t at, std::uint64_t max_gap) {
    if (replay.end && at > *replay.end)
        return "lies past the end of the run (frame " + std::to_string(*replay.end) + ")";
    std::uint64_t last = replay.events.empty() ? 0 : replay.events.back().frame();
    if (at > last && at - last > max_gap)
        return "lies more than " + frames(max_gap) + " after " +
               (last == 0 ? std::string("the start") : "the last key (frame " + std::to_string(last) + ")") +
               ", longer than a replay waits (--max-gap raises the bound)";
    return {};
}

// The stream still belongs to out_; file_ merely borrows it, and being non-null marks the log as
// open.
bool KeyLog::open(const std::string& path, const std::string& program, std::int64_t clock, std::string& error) {
    path_ = path;
    if (!out_.open(path, error)) return false;
    file_ = out_.stream();
    if (!file_) {
        error = "cannot create " + path + ": out of memory";
        return false;
    }
    line(kHead);
    line("program " + program);
    line("clock " + std::to_string(clock));
    // line() returns nothing and skips its work after a failure, so one check covers all three
    // head lines.
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

void KeyLog::key(std::uint64_t frame, const std::uint8_t* codes, int count, bool in_getch) {
    // The key past the bound sets the error and is not written. Keys after it pass this test but
    // reach line(), which does nothing once error_ is set, so the message keeps naming the first
    // frame lost.
    if (++keys_ > kMaxKeys && error_.empty()) {
        error_ = "cannot log more than " + std::to_string(kMaxKeys) + " keys in " + path_ +
                 " (a key log holds no more): it stops before frame " + std::to_string(frame);
        return;
    }
    std::string text = in_getch ? "getch" : "key";
    text += ' ';
    text += std::to_string(frame);
    for (int i = 0; i < count; ++i) {
        text += ' ';
        text += std::to_string(codes[i]);
    }
    line(text);
}

// If the end line cannot be written, error_ is set before close() looks at it, and the file is
// discarded instead of taking its name.
void KeyLog::end(std::uint64_t frames) {
    line("end " + std::to_string(frames));
    close();
}

void KeyLog::stopped_at(std::uint64_t frame) {
    line("at " + std::to_string(frame));
    close();
}

// Clearing file_ first makes a second close do nothing and stops further lines. An earlier error
// means discard; otherwise commit gets error_ to report its own failure in.
void KeyLog::close() {
    if (!file_) return;
    file_ = nullptr;
    if (error_.empty()) out_.commit(error_);
    else out_.discard();
}

void KeyLog::line(const std::string& text) {
    if (!file_ || !error_.empty()) return;
    // The calls stop at the first that fails, so errno is read right after the one that set it.
    if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0)
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

}  // namespace host
