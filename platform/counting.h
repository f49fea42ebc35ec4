// The machine's counters as a counted build's hooks update them (platform/counted/): the
// machine's side of pc::counts(). Nothing else writes them.
#pragma once

#include "pc.h"

namespace pc::counting {

// The counts that pc::counts() reports.
extern Counts work;
// How many of the drawing libraries' functions are under way: a library function entered
// at depth 0 is a call from the program (reset() sets it to 0).
extern int library_depth;
// Set before main by the hooks of a counted build; pc::counted_build() reports it.
extern bool counted;

}  // namespace pc::counting
