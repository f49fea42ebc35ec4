// The window's watch over its X connection. Xlib's own handlers end the process at once
// when the server goes away or another client destroys the window, which would lose the
// recordings: these let the run end as a closed window does instead.
#pragma once

#include <SDL.h>

namespace host::xwatch {

// Puts Xlib's error handlers in place and, when the window is an X11 one, watches it;
// returns its connection's file descriptor (poll it to see the server go away), or -1.
// last_resort runs when Xlib itself finds the connection broken inside an SDL call: Xlib
// does not survive a return from there, so it must end the process.
int watch(SDL_Window* window, void (*last_resort)());

// True when the connection to the X server is found broken (from the handler, or by
// connection_closed).
bool display_lost();
void set_display_lost();

// True when another client destroyed the watched window.
bool window_gone();

// True when the X server has closed the connection on fd (nothing more will come).
bool connection_closed(int fd);

}  // namespace host::xwatch
