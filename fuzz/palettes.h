// Palette helpers of the toolkit harnesses: a pattern no file loads by accident (values
// above 63), to tell a palette left alone from one a reader wrote.
#pragma once

#include <cstdint>
#include <cstring>

#include "kro.h"

namespace fuzz {

inline void fill_pattern(kro::color* palette) {
    for (int i = 0; i < 256; ++i)
        palette[i] = {static_cast<std::uint8_t>(100 + i % 90), static_cast<std::uint8_t>(64 + i % 100),
                      static_cast<std::uint8_t>(70 + i % 120)};
}

inline bool same_palette(const kro::color* a, const kro::color* b) {
    static_assert(sizeof(kro::color) == 3);
    return std::memcmp(a, b, 256 * sizeof(kro::color)) == 0;
}

}  // namespace fuzz
