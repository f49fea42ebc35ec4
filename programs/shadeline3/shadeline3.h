// shadeline3: 200 colour ramps per frame, a register-only count-down loop.
#pragma once

#include <cstdint>

namespace shadeline3 {

// Fills row y from x1 to x2 with indices climbing from c1 towards c2 (8.8 fixed point,
// one division per run). Draws nothing when x2 < x1. No clipping: callers pass x 0..319.
void shadeline(std::int16_t x1, std::int16_t c1, std::int16_t x2, std::int16_t c2, std::int16_t y);
// The program: a new random end index each frame until a key.
void main();

}  // namespace shadeline3
