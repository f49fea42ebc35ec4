// Test hooks of the sprite toolkit: forced allocation failures and a count of live
// blocks, so that tests can drive the out-of-memory paths of kronewblock,
// kroloadsprites and kroloadpcx256 and check that nothing leaks. Programs never call these.
#pragma once

namespace kro::testing {

// Makes the n-th block allocation from now on fail as if the heap were exhausted
// (1 = the next one), once; 0 = no forced failure. Every block the toolkit makes counts
// (kronewblock, each sprite of kroloadsprites, kroloadpcx256's picture). kro::reset()
// also clears it.
void fail_allocation(long n);

// Blocks the toolkit has allocated and krofreeblock / krofreesprites have not freed yet.
long live_blocks();

// While on, every block is allocated with kGuardBytes more bytes after its pixels, set to
// kGuardByte, so that a write past a block's end shows in a release build too (without
// the address sanitizer). kro::reset() turns it off.
inline constexpr int kGuardBytes = 64;
inline constexpr unsigned char kGuardByte = 0xA5;
void guard_allocations(bool on);
// Whether the guard bytes after b's pixels are as they were made (b allocated with the
// guard on).
bool guard_intact(const unsigned char* b);

}  // namespace kro::testing
