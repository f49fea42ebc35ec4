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

}  // namespace kro::testing
