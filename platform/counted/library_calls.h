// Included first in every file of a counted build's drawing libraries, after
// counted_calls.h (cmake/Counted.cmake). Their functions report each call
// (-finstrument-functions), but an inline function of a header that they share with the
// program, the host or the standard library is not theirs: the linker keeps one copy of it,
// maybe theirs, and the program's calls of it would count as library calls. So every
// header they include from outside is read here first, its functions marked not to report.
#pragma clang attribute push(__attribute__((no_instrument_function)), apply_to = function)
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pc.h"
#pragma clang attribute pop
