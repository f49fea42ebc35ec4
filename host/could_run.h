// What the program could reach unpaced, measured honestly. Timing the frames of a paced run
// reads far too low: each frame runs cold after its sleep (caches, the processor's clock).
// So the host now and then runs the same program on, unpaced and out of sight, for a short
// trial, and takes the median of the last trials as the figure. A native host forks the
// program for that (host/native/trials.h); the frames of the run itself never change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pc {

// The session's side of the trials. All on the program's thread.
class CouldRun {
public:
    virtual ~CouldRun() = default;
    // First thing at every kbhit. True in a trial, which does nothing else at a kbhit (no
    // keys, no recorders, no backend, no pace): it only counts the frames, and ends itself.
    virtual bool trial_kbhit() = 0;
    // Last thing at a kbhit of the run: may start a trial (when a pace is set).
    virtual void after_kbhit() = 0;
    // The program leaves its frames (getch, a mode switch, its end): in a trial, the trial
    // ends here with what it has, and so does its process; else nothing.
    virtual void leave() = 0;
    // After the run: waits (briefly) for a trial still on its way, so that a short run has
    // its figure too.
    virtual void settle() = 0;
};

// The steady figure of a few trials' frames/s: their median (0 for none), so that one
// trial slowed by a busy machine moves nothing.
inline double median_figure(std::vector<double> figures) {
    if (figures.empty()) return 0;
    std::sort(figures.begin(), figures.end());
    std::size_t m = figures.size() / 2;
    return figures.size() % 2 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

}  // namespace pc
