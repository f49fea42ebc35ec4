// Included first in every file of a counted build (cmake/Counted.cmake): the block copies
// and fills the code calls (memcpy, memmove, memset) report the bytes they move to the
// counting hooks, then run as they would. Each call's arguments are written twice, so they
// must have no side effects (the code's never have: pointers, offsets, sizes). The C
// library's headers come first, so that their own names stay as they are.
#pragma once

#include <sched.h>  // the browser's C library declares memcpy and memset again here
#include <string.h>

#include <cstddef>
#include <cstring>

extern "C" void mode13_count_copy(const void* to, const void* from, std::size_t n);
extern "C" void mode13_count_fill(const void* to, std::size_t n);

#define memcpy(to, from, n) memcpy((mode13_count_copy(to, from, n), to), from, n)
#define memmove(to, from, n) memmove((mode13_count_copy(to, from, n), to), from, n)
#define memset(to, value, n) memset((mode13_count_fill(to, n), to), value, n)
