// Where a run's keys come from. The session asks its one Input at every kbhit and
// whenever getch finds nothing waiting; the keys it is handed are logged (--record-keys)
// and put in the machine's FIFO in one place, the session. An Input never touches the
// machine's keyboard itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "keys.h"
#include "pc.h"
#include "replay.h"

namespace host {

// The keys an Input hands over at one kbhit or getch wait, in order. An extended key is
// 0 followed by its scan code.
class KeyQueue {
public:
    // already_waiting: keys in the machine's FIFO before this hand-over.
    explicit KeyQueue(std::size_t already_waiting = 0) : before_(already_waiting) {}

    // Empties the queue for the next hand-over, keeping its storage.
    void restart(std::size_t already_waiting) {
        codes_.clear();
        before_ = already_waiting;
    }

    void push(std::uint8_t code) { codes_.push_back(code); }
    // Keys that will be waiting once these are in the FIFO.
    std::size_t waiting() const { return before_ + codes_.size(); }
    const std::vector<std::uint8_t>& codes() const { return codes_; }

private:
    std::size_t before_;
    std::vector<std::uint8_t> codes_;
};

// One source of keys: a schedule, a replay, a window's or a page's keyboard.
class Input {
public:
    virtual ~Input() = default;
    // At the n-th kbhit (from 1): the keys that become waiting now.
    virtual void at_kbhit(std::uint64_t n, KeyQueue& queue) = 0;
    // getch found nothing waiting after the n-th kbhit: hands over at least one key (and
    // returns true), waiting for one if this input can (a window); false when none can come.
    virtual bool at_getch(std::uint64_t n, KeyQueue& queue) = 0;
    // True while this input's keys are the only ones: in a chain (input_chain.h) the
    // inputs around it are then not asked (a stopped run, a closed window).
    virtual bool alone() const { return false; }
};

// --keys and --frames: each listed key at its call (an extended one as 0 and its scan code,
// in one hand-over, as getch reads it); once every listed key has come and been read, a
// Space is always waiting (so that a program waiting for one more key ends), unless the
// list ends with "end". Then nothing waits, and with a bound (not 0: a run no one can end
// otherwise, headless) a run that goes on that many frames past the last key ends with one
// line ("the run went on ...", status 2), as a replay's gaps are bounded.
class ScheduleInput : public Input {
public:
    explicit ScheduleInput(KeySchedule schedule, std::uint64_t bound = 0)
        : schedule_(std::move(schedule)), bound_(bound) {}
    void at_kbhit(std::uint64_t n, KeyQueue& queue) override;
    bool at_getch(std::uint64_t n, KeyQueue& queue) override;
    // Goes on from call n + 1, as if the calls up to n had been asked (their keys came
    // another way: a log that holds them).
    void skip_to(std::uint64_t n) { schedule_.skip_to(n); }

private:
    KeySchedule schedule_;
    std::uint64_t bound_;
};

// A key log played back: each key at its frame, each getch key at the getch after its
// frame. The run must follow the log: a getch event whose frame has passed, or a getch
// the log does not hold, ends the program ("the run left the log at frame N", status 2).
// Past the log's end (or its last key, for a log cut short) the stop key is always waiting;
// a log read by read_replay() has no gap before that longer than its bound, so every replay
// ends. Opened at a frame (stop_at, not 0) no stop key comes, and it hands over nothing
// after that frame: the run goes on with the next input's keys (a window's), or is stopped
// there by the host.
// The replay must outlive this input.
class ReplayInput : public Input {
public:
    explicit ReplayInput(const Replay& replay, std::uint64_t stop_at = 0) : replay_(replay), stop_at_(stop_at) {}
    void at_kbhit(std::uint64_t n, KeyQueue& queue) override;
    bool at_getch(std::uint64_t n, KeyQueue& queue) override;

private:
    bool over(std::uint64_t n) const;
    const Replay& replay_;
    std::uint64_t stop_at_;
    std::size_t next_ = 0;
};

// Puts a logged key in queue as the keyboard delivers it: one code, or 0 and a scan code.
inline void push_key_event(const KeyEvent& e, KeyQueue& queue) {
    if (e.extended()) queue.push(0);
    queue.push(e.code());
}

// The key a stopped run, or a closed window, keeps waiting.
inline constexpr std::uint8_t kStopKey = pc::kKeyEscape;

}  // namespace host
