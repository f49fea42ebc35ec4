// The run of one program: the machine's host link, the key schedule, the recorders and
// the report.
#include "session.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>

#include "data_lookup.h"
#include "keys.h"
#include "pace.h"
#include "replay.h"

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
    Session(const Options& options, RunParts& parts)
        : options_(options), schedule_(options.keys, options.frames_every), scripted_listed_(options.keys.size()),
          backend_(parts.backend->wants_frames() ? parts.backend : nullptr), backend_modes_(parts.backend) {
        for (auto& r : parts.recorders) (r->wants_frames() ? recorders_ : end_only_).push_back(std::move(r));
        if (parts.replay) {
            replay_ = ReplayKeys(parts.replay->events, parts.replay->end);
            replaying_ = true;
            clock_ = parts.replay->clock;
        } else if (options.clock) {
            clock_ = *options.clock;
        }
        if (parts.pace) pacer_.emplace(*parts.pace);
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        data_places_ = data_places(options.data, ec ? std::string(".") : cwd, parts.program_dir);
        looked_in_ = join_places(data_places_);
    }

    // Opens the key log (--record-keys). False with a message when it cannot be created.
    bool open_key_log(const char* name, std::string& error) {
        if (options_.record_keys.empty()) return true;
        key_log_.emplace();
        return key_log_->open(options_.record_keys, name, clock(), error);
    }

    // The start of the run: the pace's deadlines count from here.
    void begin() {
        if (pacer_) pacer_->begin();
    }

    void on_kbhit(std::uint64_t n) override {
        if (pacer_) pacer_->arrived();
        if (replaying_) {
            codes_.clear();
            replay_.at_kbhit(n, codes_);
            for (std::uint8_t c : codes_) push_key(c);
            // Past the recorded run a key is always waiting, so that it ends.
            if (codes_.empty() && replay_.over(n) && keys_waiting() == 0) push_key(kStopKey);
        } else if (schedule_.active()) {
            if (schedule_.key_at(n)) push_key(' ');
            else if (keys_run_out() && keys_waiting() == 0) push_key(' ');
        }
        if (stop_status.load(std::memory_order_relaxed) != 0 && keys_waiting() == 0) push_key(kStopKey);
        if (!recorders_.empty() || backend_) {
            Frame f = current_frame();
            for (auto& r : recorders_) r->frame(f);
            if (backend_) backend_->frame(f);
        }
        if (key_log_) log_arrivals(n, false);
        if (pacer_) pacer_->frame(n, [] { return stop_status.load(std::memory_order_relaxed) != 0; });
    }

    void key_arrived(std::uint8_t code) override {
        if (key_log_) arrived_.push_back(code);
    }

    void mode_changed(int before, int after) override {
        if (after == kModeText && before != kModeText) finish();
        if (before != after) backend_modes_->mode_changed(after);
    }

    void wait_for_key() override {
        std::uint64_t n = frame_count();
        if (replaying_) {
            codes_.clear();
            replay_.in_getch(n, codes_);
            for (std::uint8_t c : codes_) push_key(c);
            if (codes_.empty() && replay_.over(n)) push_key(kStopKey);
        } else if (keys_run_out()) {
            push_key(' ');
        }
        if (keys_waiting() == 0 && stop_status.load(std::memory_order_relaxed) != 0) push_key(kStopKey);
        if (keys_waiting() == 0) backend_modes_->wait_for_key();
        if (key_log_) log_arrivals(n, true);
    }

    void key_read() override { ++keys_read_; }

    long clock() override {
        if (clock_) return *clock_;
        auto now = static_cast<long>(std::time(nullptr));
        // A run whose keys are logged keeps the time it logged, so that its replay is exact.
        if (!options_.record_keys.empty()) clock_ = now;
        return now;
    }

    // The programs read their files one after the other and report a bad one at once, so
    // the last lookup is the one a failure is about.
    std::string data_path(const char* name) override {
        DataFile f = find_data_file(data_places_, name);
        looked_in_ = f.looked_in;
        return f.path;
    }

    std::string data_directory() override { return looked_in_; }

    // The end captures: at the switch back to text mode, or when the program returns.
    void finish() {
        if (finished_) return;
        finished_ = true;
        Frame f = current_frame();
        for (auto& r : end_only_) r->finish(f);
        for (auto& r : recorders_) r->finish(f);
        if (key_log_) key_log_->end(f.number);
    }

    // A failed run makes no end captures.
    void abandon() { finished_ = true; }

    // The first recorder's error, or empty.
    std::string recorder_error() const {
        if (key_log_ && !key_log_->error().empty()) return key_log_->error();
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
    // Writes the keys that came during this kbhit (or getch wait) to the key log, an
    // extended key (0 and its scan code) as one.
    void log_arrivals(std::uint64_t n, bool in_getch) {
        for (std::size_t i = 0; i < arrived_.size();) {
            int count = (arrived_[i] == 0 && i + 1 < arrived_.size()) ? 2 : 1;
            key_log_->key(n, &arrived_[i], count, in_getch);
            i += static_cast<std::size_t>(count);
        }
        arrived_.clear();
    }

    // Every scripted key has come and been read: from now on a key is always waiting.
    bool keys_run_out() const { return schedule_.exhausted() && keys_read_ >= scripted_listed_; }

    const Options& options_;
    KeySchedule schedule_;
    std::uint64_t scripted_listed_;
    std::uint64_t keys_read_ = 0;
    Backend* backend_;                                  // null when it does nothing per frame
    Backend* backend_modes_;                            // the backend, for mode switches and waits
    std::vector<std::unique_ptr<Recorder>> recorders_;  // at every kbhit and at the end
    std::vector<std::unique_ptr<Recorder>> end_only_;   // only at the end
    bool finished_ = false;
    std::vector<std::string> data_places_;
    std::string looked_in_;      // where the last data file was found, or every place looked
    std::optional<long> clock_;  // --clock, the replay's, or the one a key log holds
    bool replaying_ = false;
    ReplayKeys replay_;
    std::vector<std::uint8_t> codes_;
    std::optional<Pacer> pacer_;
    std::optional<KeyLog> key_log_;
    std::vector<std::uint8_t> arrived_;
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

bool load_replay(const Options& options, const char* name, Replay& replay, std::string& error) {
    if (!read_replay(options.replay, replay, error)) return false;
    if (replay.program != name) {
        error = options.replay + ": recorded from " + replay.program + ", not from " + name;
        return false;
    }
    return true;
}

int run_session(const Options& options, const char* name, void (*program)(), RunParts parts) {
    Backend& backend = *parts.backend;
    PaceControl* pace = parts.pace;
    Session session(options, parts);
    std::string message;
    if (!session.open_key_log(name, message)) {
        std::cerr << name << ": " << message << "\n";
        return 1;
    }
    reset();
    attach(&session);
    current_program = program;
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    session.begin();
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
        std::printf("%s: %llu frames, %.3f s, %.1f frames/s", name, static_cast<unsigned long long>(frames), seconds,
                    seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
        // A paced run also tells what the program could reach unpaced: frames over the
        // program's own time, the waits left out.
        PaceControl::Reading r = pace ? pace->read() : PaceControl::Reading{};
        if (r.frames > 0 && r.busy_seconds > 0)
            std::printf(", could run %.1f frames/s", static_cast<double>(r.frames) / r.busy_seconds);
        std::printf("%s\n", backend.bench_note().c_str());
        std::fflush(stdout);
    }
    return status;
}

}  // namespace pc
