// Shared by the toolkit's sources: the one place blocks are allocated.
#pragma once

#include <cstdint>

#include "kro.h"

namespace kro::detail {

// A new block of width x height pixels (contents undefined) with its header filled in.
// Null when the sizes cannot form a block (width or height outside 1..32767, or a record
// over kMaxBlockBytes), when a forced test failure is due, or when the heap is exhausted.
// The size is computed in 32 bits, so no product wraps into a small allocation.
block allocate_block(std::int32_t width, std::int32_t height);

// Whether width x height can form a block at all (the tests of allocate_block before it
// touches the heap).
bool block_size_ok(std::int32_t width, std::int32_t height);

// The header buffer of the PCX writer back to its start contents (kro::reset).
void reset_pcx_header();

// Little-endian 16-bit word access.
inline std::int16_t get_word(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void put_word(std::uint8_t* p, std::int32_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace kro::detail
