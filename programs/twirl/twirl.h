// twirl: four texture-mapped effects in turn, each ended by one key: a full-screen quad
// whose texture rotates and zooms; the same quad with its four texture corners wandering
// towards random targets; a spinning square in the middle; a hexagon pinched at its
// middle row. The screen is never cleared between frames or phases.
#pragma once

#include <cstdint>

#include "tline.h"

namespace twirl {

// Screen corners of phases 1 and 2 (vertices 0..3), the corners' texture targets in phase
// 2 (sx, sy of 0..3), the square turned in phase 3 (0..3), the hexagon of phase 4 (0..5).
extern tline::tpoint mypoly[6];
// The quad drawn in phases 1 to 3 (vertices 0..3).
extern tline::tpoint rotatepoly[6];
// Rotation in degrees, 0..359; carries over from phase 1 into phase 3.
extern std::int16_t rotatectr;
// Zoom distance (phase 1), pinch depth (phase 4), and what is added to it per frame.
extern std::int16_t distancectr;
extern std::int16_t distancedir;

// Sets sx, sy of rotatepoly vertices 0..3 to the texture square (-d, -d) .. (d + 255,
// d + 255) turned by rot degrees about the point (160, 100) of texture space. rot must be
// 0..359 (it indexes the tables); screen positions are untouched.
void rotate_polygon_source(std::int16_t rot, std::int16_t distancectr);

// Sets x, y of rotatepoly vertices 0..3 to those of mypoly vertices 0..3 turned by rot
// degrees (0..359) about the screen centre (160, 100); texture coordinates are untouched.
void rotate_polygon_dest(std::int16_t rot);

// The program: start-up (mode 13h, tmap.raw, tables, random seed from the clock), the
// four phases, text mode.
void main();

// The globals back to their values at program start. For tests (the start-up's own
// globals are reset by texstart::reset).
void reset();

}  // namespace twirl
