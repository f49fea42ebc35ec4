// The run of one program: the machine's host link, the key schedule, the recorders and
// the report.
#include "session.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "keys.h"

namespace pc {

namespace {

std::atomic<int> stop_status{0};
static_assert(std::atomic<int>::is_always_lock_free, "request_stop runs in signal handlers");

// Back to text mode whatever the program left, as the end of a run must.
void restore_text_mode() {
    if (current_mode() != kModeText) {
        Regs r;
        r.ax = kModeText;
        intr(0x10, &r);
    }
}

// What the machine reports to during the run.
class Session : public HostLink {
public:
    Session(const Options& options, Backend& backend, std::vector<std::unique_ptr<Recorder>> recorders)
        : options_(options), schedule_(options.keys, options.frames_every), scripted_listed_(options.keys.size()),
          backend_(backend.wants_frames() ? &backend : nullptr), backend_modes_(&backend) {
        for (auto& r : recorders) (r->wants_frames() ? recorders_ : end_only_).push_back(std::move(r));
        std::string dir = options.data.empty() ? std::string(".") : options.data;
        std::error_code ec;
        auto abs = std::filesystem::absolute(dir, ec);
        data_dir_ = ec ? dir : abs.lexically_normal().string();
        if (data_dir_.size() > 1 && data_dir_.back() == '/') data_dir_.pop_back();
    }

    void on_kbhit(std::uint64_t n) override {
        if (schedule_.active()) {
            if (schedule_.key_at(n)) push_key(' ');
            else if (keys_run_out() && keys_waiting() == 0)
                push_key(' ');
        }
        if (stop_status.load(std::memory_order_relaxed) != 0 && keys_waiting() == 0) push_key(kStopKey);
        if (!recorders_.empty() || backend_) {
            Frame f = current_frame();
            for (auto& r : recorders_) r->frame(f);
            if (backend_) backend_->frame(f);
        }
    }

    void mode_changed(int before, int after) override {
        if (after == kModeText && before != kModeText) finish();
        if (before != after) backend_modes_->mode_changed(after);
    }

    void wait_for_key() override {
        if (keys_run_out() || stop_status.load(std::memory_order_relaxed) != 0) {
            push_key(keys_run_out() ? ' ' : kStopKey);
            return;
        }
        backend_modes_->wait_for_key();
    }

    void key_read() override { ++keys_read_; }

    long clock() override {
        if (options_.clock) return *options_.clock;
        return static_cast<long>(std::time(nullptr));
    }

    std::string data_path(const char* name) override {
        return (options_.data.empty() ? std::string(".") : options_.data) + "/" + name;
    }

    std::string data_directory() override { return data_dir_; }

    // The end captures: at the switch back to text mode, or when the program returns.
    void finish() {
        if (finished_) return;
        finished_ = true;
        Frame f = current_frame();
        for (auto& r : end_only_) r->finish(f);
        for (auto& r : recorders_) r->finish(f);
    }

    // A failed run makes no end captures.
    void abandon() { finished_ = true; }

    // The first recorder's error, or empty.
    std::string recorder_error() const {
        for (const auto* list : {&end_only_, &recorders_})
            for (const auto& r : *list) {
                std::string e = r->error();
                if (!e.empty()) return e;
            }
        return {};
    }

    // Closes the recorders' files.
    void close_recorders() {
        end_only_.clear();
        recorders_.clear();
    }

private:
    // Every scripted key has come and been read: from now on a key is always waiting.
    bool keys_run_out() const { return schedule_.exhausted() && keys_read_ >= scripted_listed_; }

    const Options& options_;
    KeySchedule schedule_;
    std::uint64_t scripted_listed_;
    std::uint64_t keys_read_ = 0;
    Backend* backend_;        // null when it does nothing per frame
    Backend* backend_modes_;  // the backend, for mode switches and waits
    std::vector<std::unique_ptr<Recorder>> recorders_;  // at every kbhit and at the end
    std::vector<std::unique_ptr<Recorder>> end_only_;   // only at the end
    bool finished_ = false;
    std::string data_dir_;
};

void (*current_program)() = nullptr;

void program_body() { current_program(); }

}  // namespace

void request_stop(int status) {
    int none = 0;
    stop_status.compare_exchange_strong(none, status, std::memory_order_relaxed);
}

int stop_requested() { return stop_status.load(std::memory_order_relaxed); }

void clear_stop() { stop_status.store(0, std::memory_order_relaxed); }

int run_session(const Options& options, const char* name, void (*program)(), Backend& backend,
                std::vector<std::unique_ptr<Recorder>> recorders) {
    Session session(options, backend, std::move(recorders));
    reset();
    attach(&session);
    current_program = program;
    int status = 0;
    std::string message;
    auto start = std::chrono::steady_clock::now();
    try {
        backend.execute(program_body);
        session.finish();
    } catch (const ProgramExit& e) {
        status = e.status;
        message = e.what();
    } catch (const std::exception& e) {
        status = 1;
        message = std::string("internal error: ") + e.what();
    }
    auto stop = std::chrono::steady_clock::now();
    if (status != 0) session.abandon();
    restore_text_mode();
    if (status == 0) {
        message = session.recorder_error();
        if (!message.empty()) status = 1;
    }
    session.close_recorders();
    attach(nullptr);
    if (status == 0) {
        std::string lost = backend.lost();
        if (!lost.empty()) {
            status = 1;
            message = lost;
        }
    }
    if (status == 0 && stop_requested() != 0) status = stop_requested();

    if (!message.empty()) std::cerr << name << ": " << message << "\n";
    if (options.bench) {
        double seconds = std::chrono::duration<double>(stop - start).count();
        std::uint64_t frames = frame_count();
        std::printf("%s: %llu frames, %.3f s, %.1f frames/s\n", name, static_cast<unsigned long long>(frames),
                    seconds, seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace pc
