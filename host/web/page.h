// The browser host's side of the page: everything the program's thread asks of the page's
// JavaScript, as one interface. The browser's implementation (page_hooks()) reads the
// object the page gives the module as Module.page, whose hooks web/page-contract.js
// lists (the page builds it there, and a test holds the two sides to that list). Under node there is no page: the host
// runs headless and none of this is called. Tests give the host a page of their own.
#pragma once

#include <cstdint>

#include "pc.h"

namespace host::web {

class Page {
public:
    virtual ~Page() = default;

    // Draws 320 x 200 RGBA pixels (4 bytes each, r g b a) on the page's canvas and tells
    // the page which frame it shows, with that frame's 64000 colour indices and its DAC
    // packed as a dump stores it (768 bytes), all valid only during the call.
    virtual void draw(const std::uint8_t* rgba, const std::uint8_t* pixels, const std::uint8_t* dac,
                      std::uint64_t frame) = 0;

    // The next key the page has queued (0..255), or -1 when none waits.
    virtual int take_key() = 0;

    // The pace the page asks for: frames per second, 0 for unlimited. The page's one way
    // of setting it.
    virtual double fps() = 0;

    // True while the page holds the program (Pause).
    virtual bool paused() = 0;
    // Takes one pending step request (a frame let through while paused); true when there was one.
    virtual bool take_step() = 0;

    // Gives the browser the thread until wake_at (now() milliseconds), or until it has
    // done what is waiting when that time has passed, at the kbhit of `frame` (in_getch:
    // in a getch after it, waiting for a key, which then is that frame's). In the
    // browser the program's stack is unwound and rewound around it (while it is unwound,
    // the page may take a snapshot of the run or put one back: web/snapshot.js). A run the
    // page has cancelled is never resumed.
    virtual void yield(double wake_at, std::uint64_t frame, bool in_getch) = 0;

    // The page's clock (performance.now(), milliseconds).
    virtual double now() = 0;

    // What the program did since the page last heard: frames run, and the milliseconds of
    // the program's own time they took (the waits for the pace, the yields and the
    // drawing left out).
    virtual void work(double frames, double ms) = 0;

    // Going to a frame unseen: the frame reached so far, and the one asked for once it is
    // there (the page then holds the run paused on it).
    virtual void progress(std::uint64_t frame) = 0;
    virtual void reached(std::uint64_t frame) = 0;

    // In a counted run, at frame n's kbhit: what the program did in it (see --record-counts).
    virtual void counts(std::uint64_t frame, const pc::Counts& row) = 0;

    // The run has ended with status; dump is its final frame laid out as --dump writes it
    // (64000 video bytes, then the DAC), valid only during the call.
    virtual void finished(int status, const std::uint8_t* dump, int size) = 0;
};

// True when a page drives this module (it gave Module.page before main).
bool page_present();

// The page of this module's Module.page (only when page_present()).
Page& page_hooks();

}  // namespace host::web
