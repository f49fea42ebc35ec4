// pyramid: a square pyramid seen from above, four textured triangles sharing an apex
// that circles the screen centre, redrawn until a key is pressed.
#pragma once

#include <cstdint>

#include "tline.h"

namespace pyramid {

// Four triangles (top, right, bottom, left) of three vertices each; vertex 1 of every
// triangle is the apex and the only vertex that moves.
extern tline::tpoint mypoly[4][3];
// The apex's angle in degrees, 0..359.
extern std::int16_t rotatectr;

// The program: start-up (mode 13h, tmap.raw, tables), the loop, text mode.
void main();

// The globals back to their values at program start. For tests (the start-up's own
// globals are reset by texstart::reset).
void reset();

}  // namespace pyramid
