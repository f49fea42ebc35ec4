// The window's title: the program, the pace and what it could run at, or the frame it is
// paused at. Short enough for a real title bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// The most characters (UTF-8 code points) a title holds.
inline constexpr std::size_t kTitleMost = 80;

struct TitleFigures {
    std::string name;
    double shown = 0;                 // frames/s measured over the last half second
    double pace = 0;                  // frames/s asked for (0: unlimited)
    double could = 0;                 // what the program could run at unpaced (0: not known yet)
    bool paused = false;              // held by Pause
    std::uint64_t paused_at = 0;      // paused: the frame shown and held (0: not shown yet)
    std::int64_t video_written = -1;  // a counted run: the bytes the frame wrote to video memory (<0: none)
    std::string caption;              // --caption (empty: none), after the figures as far as it fits
};

// "shadeline1 - 70 frames/s at 70 (could run 15,700)", "twirl - 1,200 frames/s (unlimited)"
// (a counted run's brackets: "(counted: could run 2,000; 64,000 B to video)", the counted
// build's own rate and the bytes the frame wrote to video memory, which give way where the
// name would not be whole beside them, or "(counted, unlimited; 64,000 B to video)"),
// "twirl - paused at frame 364, at 70 (could run 9,800)" or "twirl - pausing", then
// " - " and as much of the caption as fits (cut at a word, with "..."). At most kTitleMost
// code points: a name too long for that is cut too.
std::string window_title(const TitleFigures& f);

// 15700 as "15,700" (rounded to a whole number).
std::string grouped(double v);

}  // namespace host
