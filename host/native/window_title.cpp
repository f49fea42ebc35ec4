#include "window_title.h"

namespace host {

namespace {

// The code points of text (UTF-8; a stray byte counts as one).
std::size_t length(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// The first `most` code points of text.
std::string first(const std::string& text, std::size_t most) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == most) return text.substr(0, i);
    }
    return text;
}

// text in at most `most` code points: whole, or cut after a word with "...".
std::string fitted(const std::string& text, std::size_t most) {
    if (length(text) <= most) return text;
    if (most < 3) return {};
    std::string cut = first(text, most - 3);
    std::size_t space = cut.find_last_of(' ');
    if (space != std::string::npos && space > 0) cut.erase(space);
    while (!cut.empty() && (cut.back() == ' ' || cut.back() == ',' || cut.back() == ':' || cut.back() == ';'))
        cut.pop_back();
    return cut + "...";
}

}  // namespace

std::string grouped(double v) {
    auto n = static_cast<long long>(v + 0.5);
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string window_title(const TitleFigures& f) {
    // A counted run's rate is the counted build's own (several times slower than the plain
    // program's): its brackets say so before they give it.
    const bool counted = f.video_written >= 0;
    auto figures_with = [&](const std::string& bytes) {
        const std::string pace = f.pace > 0 ? "at " + grouped(f.pace) + " (" + (counted ? "counted: " : "") +
                                                  "could run " + (f.could > 0 ? grouped(f.could) : "?") + bytes + ")"
                                            : std::string("(") + (counted ? "counted, " : "") + "unlimited" + bytes + ")";
        if (!f.paused) return grouped(f.shown) + " frames/s " + pace;
        return f.paused_at != 0 ? "paused at frame " + std::to_string(f.paused_at) + ", " + pace : std::string("pausing");
    };
    std::string figures = figures_with(
        counted ? "; " + grouped(static_cast<double>(f.video_written)) + " B to video" : "");
    // The frame's bytes give way where the name would not be whole beside them.
    if (counted && length(f.name) + 3 + length(figures) > kTitleMost) figures = figures_with("");
    const std::string dash = " - ";
    // The name gives way before the figures do.
    const std::size_t used = length(dash + figures);
    const std::size_t room = used < kTitleMost ? kTitleMost - used : 0;
    std::string title = fitted(f.name, room) + dash + figures;
    if (!f.caption.empty() && length(title) + length(dash) + 8 <= kTitleMost)
        title += dash + fitted(f.caption, kTitleMost - length(title) - length(dash));
    return title;
}

}  // namespace host
