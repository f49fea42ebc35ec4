// The window's own keys: the one list of them, from which the window's key mapping, the
// list it prints when it opens and --help's are made. None of them reaches the program.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace host {

// What a key of the window's own does.
enum class HostKey {
    none,
    slower,      // half the pace
    faster,      // double the pace (past the top step: unlimited)
    fullscreen,  // fullscreen on and off
    screenshot,  // an indexed PNG of the picture shown
    pause,       // pauses or resumes the program
    step,        // while paused: one more frame
    quit,        // ends the run as closing the window does, with its own status
};

struct HostKeyRow {
    HostKey key;
    const char* name;  // the key, with its modifier ("Ctrl+Q")
    const char* does;  // in short, for the terminal and --help
    const char* full;  // in full, for the README's table (Markdown)
};

inline constexpr HostKeyRow kHostKeys[] = {
    {HostKey::slower, "F9", "halves the pace", "half the pace (down to 1 frame/s)"},
    {HostKey::faster, "F10", "doubles the pace (up to unlimited)",
     "double the pace (past 10,000 frames/s: unlimited; F9 comes back from there)"},
    {HostKey::pause, "Pause", "pauses and resumes",
     "pauses the program and resumes it (the title says \"paused at frame N\" once that frame is on the screen)"},
    {HostKey::step, "F11", "steps one frame while paused", "while paused, lets exactly one more frame run"},
    {HostKey::screenshot, "F12", "writes a screenshot",
     "writes the picture as an indexed PNG, `<program>-0001.png`, `-0002.png`, … in the current directory "
     "(never overwriting; under `scripts/demo`, the one it was started from)"},
    {HostKey::fullscreen, "Alt+Enter", "toggles fullscreen", "fullscreen on and off"},
    {HostKey::quit, "Ctrl+Q", "quits (exit status 3)",
     "ends the run as closing the window does, with exit status 3 (`scripts/demo` stops there)"},
};

// The README's table of the window's own keys (Markdown).
inline std::string host_keys_markdown() {
    std::string text = "| key | does |\n|---|---|\n";
    for (const HostKeyRow& row : kHostKeys) text += std::string("| ") + row.name + " | " + row.full + " |\n";
    return text;
}

// The list as lines of text, for the terminal and --help, none longer than 80 characters.
inline std::string host_keys_text() {
    std::string text = "The window's own keys (every other key goes to the program):\n";
    std::size_t line = 0;  // characters on the current line
    for (const HostKeyRow& row : kHostKeys) {
        const std::string item = std::string(row.name) + " " + row.does + (&row == std::end(kHostKeys) - 1 ? "." : ",");
        if (line > 0 && line + 1 + item.size() > 80) {
            text += '\n';
            line = 0;
        }
        text += line == 0 ? "  " : " ";
        text += item;
        line += (line == 0 ? 2 : 1) + item.size();
    }
    text += '\n';
    return text;
}

}  // namespace host
