#include "pace.h"

namespace host {

double slower_pace(double fps) {
    if (fps <= 0) return kMaxFps;
    return std::max(kMinFps, fps / 2);
}

double faster_pace(double fps) {
    if (fps <= 0) return 0;
    double f = fps * 2;
    return f > kMaxFps ? 0 : f;
}

}  // namespace host
