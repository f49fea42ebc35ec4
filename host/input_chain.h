// The run's keys as one Input: the sources asked in turn at every kbhit and getch wait,
// each supplying only its own keys.
#pragma once

#include <cstdint>
#include <memory>

#include "input.h"

namespace host {

// A stopped run (request_stop: a signal, the window's Ctrl+Q): from then on the stop key
// is waiting whenever nothing else is, and no other input is asked.
class StopInput final : public Input {
public:
    void at_kbhit(std::uint64_t n, KeyQueue& queue) override;
    bool at_getch(std::uint64_t n, KeyQueue& queue) override;
    bool alone() const override;
};

// The inputs of a run, asked in this order: the stop key of a stopped run, the script (a
// replay, --keys or --frames), then the device (a window's keyboard, a page's). When one
// of them is alone(), the first such is the only one asked.
class InputChain final : public Input {
public:
    // script and device may be null (none).
    InputChain(std::unique_ptr<Input> script, Input* device);
    // Each input's keys in turn, into the same queue.
    void at_kbhit(std::uint64_t n, KeyQueue& queue) override;
    // The first input that hands over a key; false when none does.
    bool at_getch(std::uint64_t n, KeyQueue& queue) override;
    // From the next call on, script is the chain's script instead (a log followed from a
    // snapshot put back); may be called from inside the device's own getch wait.
    void follow(std::unique_ptr<Input> script) {
        script_ = std::move(script);
        ++follows_;
    }

private:
    // The input that is alone now, or null.
    Input* alone_one();

    StopInput stop_;
    std::unique_ptr<Input> script_;
    Input* device_;
    std::uint64_t follows_ = 0;  // calls of follow()
};

}  // namespace host
