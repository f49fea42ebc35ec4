#include "replay.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pc {

namespace {

constexpr const char* kHead = "mode13 keys 1";

template <typename T>
bool number(const std::string& word, T& out) {
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && p == word.data() + word.size() && !word.empty();
}

}  // namespace

bool read_replay(const std::string& path, Replay& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the key log " + path + ": " + std::strerror(errno);
        return false;
    }
    Replay r;
    std::string text;
    int line_no = 0;
    bool head = false, have_program = false, have_clock = false;
    auto bad = [&](const std::string& why) {
        error = path + ":" + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (std::getline(in, text)) {
        ++line_no;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text[0] == '#') continue;
        if (!head) {
            if (text != kHead)
                return bad("not a key log of this version (the first line must be \"" + std::string(kHead) + "\")");
            head = true;
            continue;
        }
        std::istringstream words(text);
        std::string what;
        words >> what;
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        if (r.end) return bad("nothing may follow the end line");
        if (what == "program") {
            if (rest.size() != 1 || have_program) return bad("one program line with one name");
            r.program = rest[0];
            have_program = true;
        } else if (what == "clock") {
            if (rest.size() != 1 || have_clock || !number(rest[0], r.clock))
                return bad("one clock line with whole seconds");
            have_clock = true;
        } else if (what == "key" || what == "getch") {
            KeyEvent e;
            e.in_getch = what == "getch";
            if (rest.size() < 2 || rest.size() > 3 || !number(rest[0], e.frame) || e.frame == 0)
                return bad("a key line is the frame (from 1) and one or two codes");
            for (std::size_t i = 1; i < rest.size(); ++i) {
                unsigned code = 0;
                if (!number(rest[i], code) || code > 255) return bad("key codes run from 0 to 255");
                e.codes.push_back(static_cast<std::uint8_t>(code));
            }
            if (!r.events.empty() && e.frame < r.events.back().frame) return bad("frame numbers must not fall");
            r.events.push_back(std::move(e));
        } else if (what == "end") {
            std::uint64_t n = 0;
            if (rest.size() != 1 || !number(rest[0], n)) return bad("the end line is the number of frames");
            if (!r.events.empty() && n < r.events.back().frame) return bad("the run ends before its last key");
            r.end = n;
        } else {
            return bad("unknown line \"" + text.substr(0, 40) + "\"");
        }
    }
    if (in.bad()) {
        error = "cannot read the key log " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!head) return bad("empty: not a key log");
    if (!have_program || !have_clock) return bad("the program and clock lines are missing");
    out = std::move(r);
    return true;
}

KeyLog::~KeyLog() {
    if (file_) std::fclose(file_);
}

bool KeyLog::open(const std::string& path, const std::string& program, long clock, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    line(kHead);
    line("program " + program);
    line("clock " + std::to_string(clock));
    if (!error_.empty()) {
        error = error_;
        return false;
    }
    return true;
}

void KeyLog::key(std::uint64_t frame, const std::uint8_t* codes, int count, bool in_getch) {
    std::string text = in_getch ? "getch" : "key";
    text += ' ';
    text += std::to_string(frame);
    for (int i = 0; i < count; ++i) {
        text += ' ';
        text += std::to_string(codes[i]);
    }
    line(text);
}

void KeyLog::end(std::uint64_t frames) {
    line("end " + std::to_string(frames));
    if (file_ && std::fclose(file_) != 0 && error_.empty())
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
    file_ = nullptr;
}

void KeyLog::line(const std::string& text) {
    if (!file_ || !error_.empty()) return;
    if (std::fputs(text.c_str(), file_) < 0 || std::fputc('\n', file_) == EOF || std::fflush(file_) != 0)
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

}  // namespace pc
