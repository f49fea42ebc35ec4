// What the window's two threads share: the program's thread at its kbhit and getch, the
// window's thread at its events and refreshes. The window's news for the program (a frame
// wanted, keys, pause, closed) is one atomic word with a bit for each, so that a kbhit
// with no news costs one load of it (and one store of the frame number, for the title).
// The frame itself goes through the one-slot mailbox; the keys and the pause state are
// under one mutex, with a condition variable for a program waiting in getch or a pause.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "frame.h"
#include "input.h"
#include "mailbox.h"

namespace host {

class WindowLink {
public:
    // The bits of the news word.
    enum News : std::uint32_t { kFrameWanted = 1, kKeys = 2, kPaused = 4, kClosed = 8, kOpenAt = 16 };

    // wake: called on the program's thread after each frame it hands over (to wake the
    // window's loop); may be empty. The first frame is wanted from the start.
    explicit WindowLink(std::function<void()> wake = {});
    WindowLink(const WindowLink&) = delete;
    WindowLink& operator=(const WindowLink&) = delete;

    // --- the program's thread ---

    // At every kbhit, with the machine's frame: hands it over when the window wants one,
    // takes the keys the window has (keys() gives them at the next kbhit or getch), and
    // holds the program while the window is paused.
    void frame(const Frame& f) {
        number_.store(f.number, std::memory_order_relaxed);
        if (news_.load(std::memory_order_acquire) != 0) service(f);
    }

    // The window's keyboard as the run's device input: the keys typed in the window, and
    // once it is closed the stop key, alone. Its getch waits for a key (handing over the
    // machine's frame meanwhile whenever the window asks for one).
    Input& keys() { return keys_; }

    // --- the window's thread ---

    // Before the run: the program pauses itself at frame `at` (a replay opened there; 0:
    // none), and take_opened() then says so once.
    void open_at(std::uint64_t at);
    bool take_opened();

    // Asks for the next frame; false when one is asked for or waiting to be taken already.
    bool request_frame();
    // Whether a frame is waiting to be taken, and takes it (false: none, out untouched).
    bool frame_ready() const { return mailbox_.ready(); }
    bool take_frame(Picture& out) { return mailbox_.take(out); }
    // Keys for the program, in order (codes as getch returns them).
    void post_keys(const std::uint8_t* codes, int count);
    // Holds the program at its next kbhit (true) or lets it go on (false).
    void set_paused(bool paused);
    // While paused: lets one more frame through.
    void step();
    // The window is closed: the program is let go and finds the stop key waiting from now on.
    void close();
    // The frame number of the program's last kbhit (any thread).
    std::uint64_t number() const { return number_.load(std::memory_order_relaxed); }
    // The frame the program is held at while paused (0: none yet).
    std::uint64_t paused_at();

    // For tests: the mailbox.
    FrameMailbox& mailbox() { return mailbox_; }

private:
    class Keys : public Input {
    public:
        explicit Keys(WindowLink& link) : link_(link) {}
        void at_kbhit(std::uint64_t n, KeyQueue& queue) override;
        bool at_getch(std::uint64_t n, KeyQueue& queue) override;
        bool alone() const override { return closed_seen_; }

    private:
        friend class WindowLink;
        WindowLink& link_;
        // The program's thread's own: keys taken from the inbox and not handed to the run
        // yet, whether it has seen the window closed, and whether either holds (the one
        // thing a kbhit with nothing for it looks at).
        std::vector<std::uint8_t> pending_;
        bool closed_seen_ = false;
        bool due_ = false;
    };

    void service(const Frame& f);
    void hand_over(const Frame& f);
    void fetch_keys_locked();
    void announce(std::uint32_t bit);

    std::atomic<std::uint32_t> news_{kFrameWanted};
    std::atomic<std::uint64_t> number_{0};
    FrameMailbox mailbox_{true};
    std::function<void()> wake_;
    Keys keys_{*this};

    // Guarded by m_; cv_ wakes the program where it waits (getch, a pause).
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::uint8_t> inbox_;
    bool paused_ = false;
    int steps_ = 0;
    bool closed_ = false;
    std::uint64_t paused_at_ = 0;
    std::uint64_t open_at_ = 0;
    bool opened_ = false;  // the program paused itself at open_at_, not yet told to the window
};

}  // namespace host
