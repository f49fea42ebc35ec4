#include "window_link.h"

#include <utility>

namespace host {

WindowLink::WindowLink(std::function<void()> wake) : wake_(std::move(wake)) {}

// --- The program's thread --------------------------------------------------------------------

void WindowLink::service(const Frame& f) {
    const std::uint32_t news = news_.load(std::memory_order_acquire);
    if (news & kFrameWanted) hand_over(f);
    if ((news & ~std::uint32_t{kFrameWanted}) == 0) return;
    std::unique_lock lock(m_);
    fetch_keys_locked();
    if ((news & kOpenAt) && f.number >= open_at_) {
        // The frame the replay opens at: held there as Pause holds it.
        paused_ = true;
        steps_ = 0;
        opened_ = true;
        news_.fetch_or(kPaused, std::memory_order_relaxed);
        news_.fetch_and(~std::uint32_t{kOpenAt}, std::memory_order_relaxed);
        if (wake_) wake_();
    }
    if (paused_) paused_at_ = f.number;
    while (paused_ && !closed_) {
        if (steps_ > 0) {
            --steps_;
            break;
        }
        // The window stays live while the program waits here: it may ask for the frame
        // again (after a step), and keys pile up for the program.
        if (news_.load(std::memory_order_relaxed) & kFrameWanted) {
            lock.unlock();
            hand_over(f);
            lock.lock();
            continue;
        }
        cv_.wait(lock);
    }
    fetch_keys_locked();
    if (closed_) keys_.closed_seen_ = keys_.due_ = true;
}

void WindowLink::hand_over(const Frame& f) {
    // Lowered before the offer: the window cannot ask again until it has taken this one.
    news_.fetch_and(~std::uint32_t{kFrameWanted}, std::memory_order_acq_rel);
    if (mailbox_.offer(f) && wake_) wake_();
}

void WindowLink::fetch_keys_locked() {
    if (inbox_.empty()) return;
    keys_.pending_.insert(keys_.pending_.end(), inbox_.begin(), inbox_.end());
    keys_.due_ = true;
    inbox_.clear();
    news_.fetch_and(~std::uint32_t{kKeys}, std::memory_order_relaxed);
}

void WindowLink::Keys::at_kbhit(std::uint64_t, KeyQueue& queue) {
    if (!due_) return;
    for (std::uint8_t c : pending_) queue.push(c);
    pending_.clear();
    due_ = closed_seen_;
    if (closed_seen_ && queue.waiting() == 0) queue.push(kStopKey);
}

bool WindowLink::Keys::at_getch(std::uint64_t n, KeyQueue& queue) {
    WindowLink& l = link_;
    if (!pending_.empty()) {
        at_kbhit(n, queue);
        return true;
    }
    std::unique_lock lock(l.m_);
    for (;;) {
        if (!l.inbox_.empty() || l.closed_) {
            l.fetch_keys_locked();
            if (l.closed_) closed_seen_ = due_ = true;
            at_kbhit(n, queue);
            return true;
        }
        // The program waits here with its picture on the screen: the window may ask for it
        // again (an expose, a new window size) and must not wait for a key to get it.
        if (l.news_.load(std::memory_order_relaxed) & kFrameWanted) {
            lock.unlock();
            l.hand_over(current_frame());
            lock.lock();
            continue;
        }
        l.cv_.wait(lock);
    }
}

// --- The window's thread ---------------------------------------------------------------------

void WindowLink::announce(std::uint32_t bit) {
    {
        // Under the lock, so that a program about to wait in getch or in a pause cannot
        // miss the news between looking at it and waiting.
        std::lock_guard lock(m_);
        news_.fetch_or(bit, std::memory_order_release);
    }
    cv_.notify_all();
}

void WindowLink::open_at(std::uint64_t at) {
    std::lock_guard lock(m_);
    open_at_ = at;
    if (at != 0) news_.fetch_or(kOpenAt, std::memory_order_release);
}

bool WindowLink::take_opened() {
    std::lock_guard lock(m_);
    return std::exchange(opened_, false);
}

bool WindowLink::request_frame() {
    if (!mailbox_.request()) return false;
    announce(kFrameWanted);
    return true;
}

void WindowLink::post_keys(const std::uint8_t* codes, int count) {
    if (count <= 0) return;
    {
        std::lock_guard lock(m_);
        inbox_.insert(inbox_.end(), codes, codes + count);
        news_.fetch_or(kKeys, std::memory_order_release);
    }
    cv_.notify_all();
}

void WindowLink::set_paused(bool paused) {
    {
        std::lock_guard lock(m_);
        paused_ = paused;
        steps_ = 0;
        if (paused) news_.fetch_or(kPaused, std::memory_order_release);
        else news_.fetch_and(~std::uint32_t{kPaused}, std::memory_order_release);
    }
    cv_.notify_all();
}

void WindowLink::step() {
    {
        std::lock_guard lock(m_);
        ++steps_;
    }
    cv_.notify_all();
}

void WindowLink::close() {
    {
        std::lock_guard lock(m_);
        closed_ = true;
        news_.fetch_or(kClosed, std::memory_order_release);
    }
    cv_.notify_all();
}

std::uint64_t WindowLink::paused_at() {
    std::lock_guard lock(m_);
    return paused_at_;
}

}  // namespace host
