// How the window turns SDL key events into what the program reads from getch, and which
// keys the host keeps for itself. Used by the window backend and its tests only.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "host_keys.h"

namespace host::window {

// The window's own keys (host_keys.h): they never reach the program.
using HostKey = host::HostKey;

// What one key press means: a host action, or up to two codes for the key FIFO
// (an extended key is 0 then its PC scan code).
struct KeyMapping {
    HostKey host = HostKey::none;
    std::uint8_t codes[2]{};
    int count = 0;
};

// A key press (SDL_KEYDOWN). Printable keys give nothing here unless Ctrl is held
// (Ctrl+letter: control codes 1..26): their characters come as text input
// (map_text) so that the keyboard layout and Shift are honoured. Enter 13, Escape 27,
// Backspace 8, Tab 9; cursor, editing and function keys F1..F11 extended (0, scan
// code; Shift+Tab 0, 15), except F9 and F10, the window's speed keys, and Ctrl+Q, which
// quits. Unknown keys give nothing.
KeyMapping map_keydown(SDL_Keycode sym, std::uint16_t mod, bool paused);

// Text input (SDL_TEXTINPUT, UTF-8): the printable ASCII characters 32..126 of it, at
// most max of them, into out; returns how many. Other characters (beyond ASCII) are
// dropped, since the program's code page cannot be guessed from them.
int map_text(const char* utf8, std::uint8_t* out, int max);

}  // namespace host::window
