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
    const char* does;
};

inline constexpr HostKeyRow kHostKeys[] = {
    {HostKey::slower, "F9", "halves the pace"},
    {HostKey::faster, "F10", "doubles the pace (up to unlimited)"},
    {HostKey::pause, "Pause", "pauses and resumes"},
    {HostKey::step, "F11", "steps one frame while paused"},
    {HostKey::screenshot, "F12", "writes a screenshot"},
    {HostKey::fullscreen, "Alt+Enter", "toggles fullscreen"},
    {HostKey::quit, "Ctrl+Q", "quits (exit status 3)"},
};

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
