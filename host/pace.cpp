/*
 * Steps between paces, where 0 means unlimited: 10000 doubled gives 0, 0 slowed gives 10000.
 */
#include "pace.h"

namespace host {

double slower_pace(double fps) {
    if (fps <= 0) return kMaxFps;
    return std::max(kMinFps, fps / kPaceFactor);
}

double faster_pace(double fps) {
    if (fps <= 0) return 0;
    double f = fps * kPaceFactor;
    return f > kMaxFps ? 0 : f;
}

}  // namespace host
