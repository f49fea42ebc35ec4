// The run of one program: the machine's host link, its keys, the recorders and the report.
#include "session.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <new>
#include <optional>

#include "counts.h"
#include "data_lookup.h"
#include "input.h"
#include "keys.h"
#include "message.h"
#include "pace.h"
#include "paths.h"
#include "replay.h"

namespace host {

namespace {

bool stopping() { return stop_requested() != 0; }

// Back to text mode whatever the program left, as the end of a run must.
void restore_text_mode() {
    if (pc::current_mode() != pc::kModeText) {
        pc::Regs r;
        r.ax = pc::kModeText;
        pc::intr(0x10, &r);
    }
}

// What the machine reports to during the run.
class Session : public pc::HostLink {
public:
    Session(const Options& options, RunParts& parts, const char* name)
        : name_(name), options_(options), input_(*parts.input),
          backend_(parts.backend->wants_frames() ? parts.backend : nullptr), backend_modes_(parts.backend),
          could_run_(parts.could_run), unseen_until_(parts.unseen_until), end_at_(parts.end_at),
          counting_(host::counting(options) && pc::counted_build()) {
        for (auto& r : parts.recorders) (r->wants_frames() ? recorders_ : end_only_).push_back(std::move(r));
        if (parts.clock) clock_ = *parts.clock;
        else if (options.clock) clock_ = *options.clock;
        if (parts.pace) pacer_.emplace(*parts.pace);
        if (counting_) pace_control_ = parts.pace;
        data_places_ = data_places(options.data, current_directory(), parts.program_dir);
    }

    // Opens the key log (--record-keys) and the counts file (--record-counts). False with a
    // message when one cannot be created.
    bool open_key_log(const char* name, std::string& error) {
        if (counting_ && !options_.record_counts.empty()) {
            counts_log_.emplace();
            if (!counts_log_->open(options_.record_counts, error)) return false;
        }
        if (options_.record_keys.empty()) return true;
        key_log_.emplace();
        return key_log_->open(options_.record_keys, name, clock(), error);
    }

    // The start of the run: the pace's deadlines count from here.
    void begin() {
        if (pacer_) pacer_->begin();
    }

    void on_kbhit(std::uint64_t n) override {
        if (could_run_ && could_run_->trial_kbhit()) return;
        // The session's own queue, not a local one: its storage is kept from frame to
        // frame, and this function has nothing of its own to destroy when a call throws.
        KeyQueue& queue = kbhit_keys_;
        queue.restart(pc::keys_waiting());
        input_.at_kbhit(n, queue);
        take(n, queue, false);
        if (counting_) {
            frame_counts_.at_kbhit(n);
            if (counts_log_) counts_log_->row(n, frame_counts_.row());
            if (pace_control_) pace_control_->set_video_written(frame_counts_.row().video_written);
            backend_modes_->counts(n, frame_counts_.row());
        }
        const bool unseen = n < unseen_until_;
        if (!recorders_.empty() || backend_) {
            Frame f = current_frame();
            for (auto& r : recorders_) r->frame(f);
            if (backend_ && !unseen) backend_->frame(f);
        }
        if (n == end_at_) {
            finish(true);
            stopped_ = true;
            pc::fail(0, "stopped at frame " + std::to_string(n));
        }
        if (unseen) return;
        if (pacer_) pacer_->frame(n, stopping);
        if (could_run_) could_run_->after_kbhit();
    }

    // The run was ended by end_at, whole.
    bool stopped() const { return stopped_; }

    void mode_changed(int before, int after) override {
        if (could_run_) could_run_->leave();
        if (after == pc::kModeText && before != pc::kModeText) finish();
        if (before != after) backend_modes_->mode_changed(after);
    }

    void wait_for_key() override {
        if (could_run_) could_run_->leave();
        std::uint64_t n = pc::frame_count();
        KeyQueue queue(pc::keys_waiting());
        input_.at_getch(n, queue);
        take(n, queue, true);
    }

    std::int64_t clock() override {
        if (clock_) return *clock_;
        auto now = static_cast<std::int64_t>(std::time(nullptr));
        // A run whose keys are logged keeps the time it logged, so that its replay is exact.
        if (!options_.record_keys.empty()) clock_ = now;
        return now;
    }

    // A program may look up several files before it finds one of them bad (the sprite
    // programs look up their sprites and their picture first): each name keeps its place.
    std::string data_path(const char* name) override {
        DataFile f = find_data_file(data_places_, name);
        looked_in_[name] = f.looked_in;
        return f.path;
    }

    std::string data_directory(const char* name) override {
        auto found = looked_in_.find(name);
        return found != looked_in_.end() ? found->second : join_places(data_places_);
    }
    void warn(const std::string& message) override { print_message(name_.c_str(), message); }

    // The end captures: at the switch back to text mode, or when the program returns (or
    // is stopped at end_at: the key log then says where, and holds no end).
    void finish(bool stopped = false) {
        if (finished_) return;
        finished_ = true;
        Frame f = current_frame();
        for (auto& r : end_only_) r->finish(f);
        for (auto& r : recorders_) r->finish(f);
        if (key_log_) stopped ? key_log_->stopped_at(f.number) : key_log_->end(f.number);
    }

    // A failed run makes no end captures.
    void abandon() { finished_ = true; }

    // Every recorder's error, one line each (the counts file is closed first).
    std::vector<std::string> recorder_errors() {
        std::vector<std::string> errors;
        if (key_log_ && !key_log_->error().empty()) errors.push_back(key_log_->error());
        if (counts_log_) {
            counts_log_->close();
            if (!counts_log_->error().empty()) errors.push_back(counts_log_->error());
        }
        for (const auto* list : {&end_only_, &recorders_})
            for (const auto& r : *list) {
                std::string e = r->error();
                if (!e.empty()) errors.push_back(e);
            }
        return errors;
    }

    // The counts of a counted run (counting() true).
    bool counting() const { return counting_; }
    const FrameCounts& frame_counts() const { return frame_counts_; }

    // Closes the recorders' files (the unfinished ones of a failed run are dropped).
    void close_recorders() {
        counts_log_.reset();
        end_only_.clear();
        recorders_.clear();
    }

private:
    // The one place keys enter the machine: each is logged, an extended key (0 and its
    // scan code) as one, then put in the FIFO.
    void take(std::uint64_t n, const KeyQueue& queue, bool in_getch) {
        const auto& codes = queue.codes();
        for (std::size_t i = 0; i < codes.size();) {
            int count = (codes[i] == 0 && i + 1 < codes.size()) ? 2 : 1;
            if (key_log_) key_log_->key(n, &codes[i], count, in_getch);
            for (int k = 0; k < count; ++k) pc::push_key(codes[i + static_cast<std::size_t>(k)]);
            i += static_cast<std::size_t>(count);
        }
    }

    std::string name_;
    const Options& options_;
    InputChain& input_;
    Backend* backend_;                                  // null when it does nothing per frame
    Backend* backend_modes_;                            // the backend, for mode switches
    CouldRun* could_run_;                               // null: no trials
    std::vector<std::unique_ptr<Recorder>> recorders_;  // at every kbhit and at the end
    std::vector<std::unique_ptr<Recorder>> end_only_;   // only at the end
    bool finished_ = false;
    std::uint64_t unseen_until_, end_at_;
    bool stopped_ = false;
    std::vector<std::string> data_places_;
    std::map<std::string, std::string> looked_in_;  // a data file's name: where it was found, or every place looked
    std::optional<std::int64_t> clock_;             // --clock, the replay's, or the one a key log holds
    std::optional<Pacer> pacer_;
    std::optional<KeyLog> key_log_;
    KeyQueue kbhit_keys_;  // the keys of the current kbhit
    bool counting_;        // a counted build asked to count
    FrameCounts frame_counts_;
    std::optional<CountsLog> counts_log_;
    PaceControl* pace_control_ = nullptr;  // where a counted run's figures go (the window's title)
};

// The program as the backend runs it, for run_until_fail.
struct Execution {
    Backend* backend;
    void (*program)();
};

void execute(void* execution) {
    auto* e = static_cast<Execution*>(execution);
    e->backend->execute(e->program);
}

}  // namespace

void print_out_of_memory(const char* name) {
    std::fputs(name, stderr);
    std::fputs(": out of memory\n", stderr);
    std::fflush(stderr);
}

MODE13_RUNS_ONCE bool load_replay(const Options& options, const char* name, Replay& replay, std::string& error) {
    if (!read_replay(options.replay, replay, error, options.max_gap)) return false;
    if (replay.program != name) {
        error = options.replay + ": recorded from " + replay.program + ", not from " + name;
        return false;
    }
    if (options.at != 0) {
        std::string why = at_refusal(replay, options.at, options.max_gap);
        if (!why.empty()) {
            error = "--at " + std::to_string(options.at) + " " + why + " in " + options.replay;
            return false;
        }
    }
    return true;
}

std::uint64_t opening_frame(const Options& options, const Replay& replay) {
    return options.at != 0 ? options.at : replay.at.value_or(0);
}

MODE13_RUNS_ONCE std::unique_ptr<Input> scripted_input(const Options& options, const Replay* replay, std::uint64_t at) {
    if (replay) return std::make_unique<ReplayInput>(*replay, at);
    if (options.keys.keys.empty() && options.frames_every == 0) return nullptr;
    // Headless, nothing but the schedule can end a run: one whose list ends with nothing
    // waiting is bounded as a replay's gaps are.
    return std::make_unique<ScheduleInput>(KeySchedule(options.keys, options.frames_every),
                                           options.headless ? kMaxGap : 0);
}

MODE13_RUNS_ONCE int run_session(const Options& options, const char* name, void (*program)(), RunParts parts) {
    Backend& backend = *parts.backend;
    int status = 0;
    std::vector<std::string> messages;
    std::chrono::steady_clock::time_point start, stop;
    bool counted = false;
    pc::Counts counted_total{};
    std::uint64_t counted_frames = 0;
    try {
        Session session(options, parts, name);
        std::string message;
        if (!session.open_key_log(name, message)) {
            print_message(name, message);
            return 1;
        }
        pc::reset();
        pc::attach(&session);
        start = std::chrono::steady_clock::now();
        session.begin();
        try {
            Execution execution{&backend, program};
            int exit_status = 0;
            std::string exit_message;
            const bool returned = pc::run_until_fail(execute, &execution, exit_status, exit_message);
            // A trial that fails ends here, before anything of the run's is touched.
            if (parts.could_run) parts.could_run->leave();
            if (returned) {
                session.finish();
            } else if (!session.stopped()) {
                status = exit_status;
                messages.push_back(exit_message);
            }
        } catch (const std::bad_alloc&) {
            if (parts.could_run) parts.could_run->leave();
            status = 1;
            messages.push_back("out of memory");
        } catch (const std::exception& e) {
            if (parts.could_run) parts.could_run->leave();
            status = 1;
            messages.push_back(std::string("internal error: ") + e.what());
        }
        stop = std::chrono::steady_clock::now();
        if (parts.could_run) parts.could_run->settle();
        if (status != 0) session.abandon();
        restore_text_mode();
        if (status == 0) {
            messages = session.recorder_errors();
            if (!messages.empty()) status = 1;
        }
        session.close_recorders();
        counted = session.counting();
        counted_total = session.frame_counts().total();
        counted_frames = session.frame_counts().frame();
        pc::attach(nullptr);
    } catch (const std::bad_alloc&) {
        // Out of memory outside the program (a recorder, the end captures): one line all the same.
        pc::attach(nullptr);
        print_out_of_memory(name);
        return 1;
    }
    if (status == 0) {
        std::string lost = backend.lost();
        if (!lost.empty()) {
            status = 1;
            messages.push_back(lost);
        }
    }
    if (status == 0 && stop_requested() != 0) status = stop_requested();

    for (const auto& m : messages) print_message(name, m);
    if (options.bench) {
        double seconds = std::chrono::duration<double>(stop - start).count();
        std::uint64_t frames = pc::frame_count();
        char line[160];
        std::snprintf(line, sizeof line, "%s: %llu frames, %.3f s, %.1f frames/s", name,
                      static_cast<unsigned long long>(frames), seconds,
                      seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
        std::string text = line;
        // A paced run also tells what the program could reach unpaced: its trials' figure
        // for the whole run (the same frames unpaced, whatever stretch each trial met). A
        // host that runs no trials (node) gives none: the paced frames' own time, each run
        // cold after a wait, would read a fraction of the truth.
        double could = parts.could_run ? parts.could_run->whole_run(frames) : 0;
        if (could > 0) {
            std::snprintf(line, sizeof line, ", could run %.1f frames/s", could);
            text += line;
        }
        text += backend.bench_note() + "\n";
        if (counted) {
            Bus own;
            std::string unused;
            const bool chosen = !options.bus.empty() && parse_bus(options.bus, own, unused);
            text += counts_bench_lines(name, counted_total, counted_frames,
                                       chosen ? std::span<const Bus>(&own, 1) : period_buses());
        }
        print_out(text);
    }
    return status;
}

}  // namespace host
