// What the program could reach unpaced, measured honestly. Timing the frames of a paced run
// reads far too low: each frame runs cold after its sleep (caches, the processor's clock).
// So the host now and then runs the same program on, unpaced and out of sight, for a short
// trial, and takes the median of the last trials as the figure. A native host forks the
// program for that (host/native/trials.h); the frames of the run itself never change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace host {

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
    // What the whole run of `frames` frames could have run at unpaced (whole_run_figure of
    // its trials), 0 without a trial.
    virtual double whole_run(std::uint64_t frames) const = 0;
};

// The steady figure of a few trials' frames/s: their median (0 for none), so that one
// trial slowed by a busy machine moves nothing.
inline double median_figure(std::vector<double> figures) {
    if (figures.empty()) return 0;
    std::sort(figures.begin(), figures.end());
    std::size_t m = figures.size() / 2;
    return figures.size() % 2 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

// A trial's figure and the run's frame it started at.
struct TrialFigure {
    std::uint64_t frame = 0;
    double fps = 0;
};

// The figure of a whole run of `frames` frames from its trials (in the order they ran): the
// run's frames over the time they would have taken unpaced. A program whose frames cost
// different amounts in different stretches (twirl's phases) is then compared with an
// unpaced run of the same frames, where the median of the last trials would only tell the
// last stretch's rate. Each trial's rate stands for the frames from its start to the next
// trial's (the first's also for those before it), smoothed as the median of itself and its
// two neighbours, so that one trial slowed by a busy machine moves little. 0 for no trial or no
// frame.
inline double whole_run_figure(const std::vector<TrialFigure>& trials, std::uint64_t frames) {
    if (trials.empty() || frames == 0) return 0;
    double seconds = 0;
    for (std::size_t i = 0; i < trials.size(); ++i) {
        // Three trials around this one (at either end, the three nearest).
        std::size_t from = i == 0 ? 0 : i - 1;
        if (from + 3 > trials.size()) from = trials.size() >= 3 ? trials.size() - 3 : 0;
        std::size_t to = std::min(trials.size(), from + 3);
        std::vector<double> near;
        for (std::size_t j = from; j < to; ++j) near.push_back(trials[j].fps);
        double fps = median_figure(near);
        std::uint64_t begin = i == 0 ? 0 : std::min(trials[i].frame, frames);
        std::uint64_t end = i + 1 < trials.size() ? std::min(trials[i + 1].frame, frames) : frames;
        if (end > begin && fps > 0) seconds += static_cast<double>(end - begin) / fps;
    }
    return seconds > 0 ? static_cast<double>(frames) / seconds : 0;
}

}  // namespace host
