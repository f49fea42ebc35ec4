// The browser host's side of the page: what the program thread asks of the page's
// JavaScript (web/play.js), and nothing else. Under node there is no page: the
// host runs headless and none of these is called.
#pragma once

#include <cstdint>

namespace host::web {

// True when a page drives this module (play.js set up its hooks before main).
bool page_present();

// Draws 320 x 200 RGBA pixels (4 bytes each, r g b a) on the page's canvas and tells the
// page which frame it shows, with that frame's 64000 colour indices and its DAC packed as
// a dump stores it (768 bytes), both valid only during the call.
void page_draw(const std::uint8_t* rgba, const std::uint8_t* pixels, const std::uint8_t* dac, std::uint64_t frame);

// The next key the page has queued (0..255), or -1 when none waits.
int page_take_key();

// The pace the page asks for: frames per second, 0 for unlimited.
double page_fps();

// True while the page holds the program (Pause); a step request lets one frame through.
bool page_paused();
// Takes one pending step request; true when there was one.
bool page_take_step();

// Gives the browser the thread until wake_at (performance.now() milliseconds), or at
// once when that time has passed. The program's stack is unwound and rewound around it.
void page_yield(double wake_at);

// Tells the page what the program did since it last heard: frames run, and the
// milliseconds of the program's own time they took (the waits for the pace, the yields
// and the drawing left out).
void page_work(double frames, double ms);

// How many times the program has given the browser the thread: the page's handlers (keys,
// buttons) run only then, so what they set can change only when this count has.
std::uint64_t page_yields();

// The page's clock (performance.now(), milliseconds).
double page_now();

// The run has ended with status; dump is its final frame laid out as --dump writes it
// (64000 video bytes, then the DAC).
void page_finished(int status, const std::uint8_t* dump, int size);

}  // namespace host::web
