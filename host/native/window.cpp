// The window backend (SDL2). The window owns the main thread, as SDL wants for its
// window, events and rendering; the program runs on a second thread at its headless
// speed. The two meet in the window link (window_link.h) alone: one atomic word of news
// that the program's kbhit loads, the frame mailbox, and the keys and pause state.
// The emulated machine itself is only ever touched by the program's thread.
#include "window.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <type_traits>

#include "host_keys.h"
#include "mailbox.h"
#include "pace.h"
#include "screenshot.h"
#include "screenshot_name.h"
#include "session.h"
#include "window_keys.h"
#include "window_link.h"
#include "window_title.h"
#include "x_watch.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// What the last resort below needs: set once the window is open.
class WindowBackend;
WindowBackend* open_window = nullptr;
void lost_in_xlib();

bool have_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

class WindowBackend : public Backend {
public:
    WindowBackend(const Options& options, const char* name, PaceControl& pace)
        : options_(options), name_(name), pace_(pace), replaying_(!options.replay.empty()) {
        link_.open_at(options.at);
    }

    ~WindowBackend() override {
        if (open_window == this) open_window = nullptr;
        for (int fd : wake_pipe_)
            if (fd >= 0) ::close(fd);
        // With the X server gone SDL's clean-up would only talk to a dead connection; with
        // the window gone, about a window that is no more (and the GL driver's errors then
        // go to Xlib's default handler, which ends the process).
        if (xwatch::display_lost() || xwatch::window_gone()) return;
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    bool open(std::string& error);

    void execute(void (*body)()) override;
    // The program's thread, at every kbhit: one load when the window has no news.
    void frame(const Frame& f) override { link_.frame(f); }
    Input* input() override { return &link_.keys(); }
    void mode_changed(int mode) override { mode_.store(mode, std::memory_order_relaxed); }
    std::string bench_note() const override {
        double span = std::chrono::duration<double>(last_present_ - first_present_).count();
        char text[64];
        std::snprintf(text, sizeof text, ", shown %.1f frames/s",
                      presented_ > 1 && span > 0 ? static_cast<double>(presented_ - 1) / span : 0.0);
        return text;
    }
    std::string lost() const override {
        return xwatch::display_lost() ? "the display was lost (the X server went away)" : "";
    }

    // The last resort when Xlib itself finds the connection gone (see lost_in_xlib).
    void end_in_xlib();

private:
    // Any thread: wakes the window's loop.
    void wake();

    // --- window thread ---
    void handle(const SDL_Event& e);
    void key_down(const SDL_KeyboardEvent& k);
    void post_keys(const std::uint8_t* codes, int count);
    void set_paused(bool paused);
    void close_window_state();
    void close_window();
    void consume_frame();
    void render();
    void update_title(Clock::time_point now, bool now_please = false);
    void screenshot();

    int x_fd_ = -1;                // the X connection, watched for the server going away
    int wake_pipe_[2] = {-1, -1};  // the program wakes the window's poll with a byte here (X11)
    bool repaint_ = false;         // the window must be drawn again (a new frame, an expose)
    bool closed_ = false;          // the window is closed for the program (window thread)
    bool closed_by_other_ = false;
    bool paused_ = false;          // Pause holds the program (window thread)
    std::uint64_t presented_ = 0;  // new frames presented (window thread; read after execute)
    Clock::time_point first_present_{}, last_present_{};
    Options options_;
    std::string name_;
    PaceControl& pace_;
    bool replaying_;                  // a replay's keys only: the window's go nowhere (until its at frame)
    double last_paced_ = kWindowFps;  // the pace to come back to from unlimited
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int logical_h_ = 240;
    double period_ = 0;  // seconds between the display's refreshes (0: not known)

    std::atomic<int> mode_{pc::kModeText};
    std::atomic<bool> done_{false};

    WindowLink link_{[this] { wake(); }};

    // What the window shows (its own copy, for the screenshot and the redraws).
    Picture shown_;
    bool have_shown_ = false;
    std::uint64_t lut_version_ = 0;
    std::uint32_t lut_[256]{};

    Clock::time_point title_time_{};
    std::uint64_t title_number_ = 0;
    double fps_ = 0;
    std::string title_;
    std::uint32_t wake_event_ = 0;
};

bool WindowBackend::open(std::string& error) {
    const std::string hint = "; run with --headless and --keys or --frames";
    if (!have_display()) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)" + hint;
        return false;
    }
    // Only the display named in the environment will do: when it cannot be reached SDL
    // would otherwise fall back to an invisible offscreen window, and the program would
    // run with no way to end it. An SDL_VIDEODRIVER the user chose is honoured as it stands.
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool user_driver = chosen && *chosen;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    std::string drivers, displays;
    if (x && *x) {
        drivers = "x11";
        displays = std::string("\"") + x + "\"";
    }
    if (w && *w) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
        displays += (displays.empty() ? "\"" : " or \"") + std::string(w) + "\"";
    }
    if (!user_driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    // The run's own handlers are in place: SDL's would take SIGINT and SIGTERM over, and
    // put back, at SDL_Quit, whatever they found.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a GPU the picture is drawn by Mesa's software rasterizer, which starts a thread
    // per core and wakes every one of them at each present: for a 320 x 200 texture stretched
    // to a window that costs more than the stretching (a third of the run's processor time at
    // 10 frames/s on 15 cores). Two are plenty; a count the user set is left as it is. Set
    // here, before any other thread of the run exists.
    setenv("LP_NUM_THREADS", "2", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = "no display (cannot open " + (user_driver ? std::string(SDL_GetError()) : "the display " + displays) +
                ")" + hint;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!user_driver && (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0))) {
        error = "no display (cannot open the display " + displays + ")" + hint;
        return false;
    }
    wake_event_ = SDL_RegisterEvents(1);
    logical_h_ = options_.square_pixels ? pc::kScreenHeight : 240;

    int scale = options_.scale;
    SDL_Rect usable{0, 0, 1280, 1024};
    SDL_GetDisplayUsableBounds(0, &usable);
    if (scale == 0) {
        scale = 3;
        while (scale > 1 && (pc::kScreenWidth * scale > usable.w * 9 / 10 || logical_h_ * scale > usable.h * 9 / 10))
            --scale;
    }
    SDL_DisplayMode dm;
    if (SDL_GetCurrentDisplayMode(0, &dm) == 0 && dm.refresh_rate > 0) period_ = 1.0 / dm.refresh_rate;

    Uint32 flags = SDL_WINDOW_RESIZABLE | (options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(name_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pc::kScreenWidth * scale,
                               logical_h_ * scale, flags);
    if (!window_) {
        error = std::string("cannot open a window (") + SDL_GetError() + ")" + hint;
        return false;
    }
    open_window = this;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error = std::string("cannot render to the window (") + SDL_GetError() + ")" + hint;
        return false;
    }
    // After the renderer, which may have made the window anew (for OpenGL).
    x_fd_ = xwatch::watch(window_, lost_in_xlib);
    if (x_fd_ >= 0 && ::pipe2(wake_pipe_, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot open the window (") + std::strerror(errno) + ")";
        return false;
    }
    SDL_RenderSetLogicalSize(renderer_, pc::kScreenWidth, logical_h_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pc::kScreenWidth,
                                 pc::kScreenHeight);
    if (!texture_) {
        error = std::string("cannot make the window's texture (") + SDL_GetError() + ")";
        return false;
    }
    SDL_StartTextInput();
    // The window's own keys, once, for whoever started it from a terminal.
    if (::isatty(STDERR_FILENO)) std::fputs(host_keys_text().c_str(), stderr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

// --- Window thread -------------------------------------------------------------------------------

void WindowBackend::execute(void (*body)()) {
    std::exception_ptr failure;
    std::thread program([&] {
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
        done_.store(true, std::memory_order_release);
        wake();
    });

    // Frames are presented as they come, each once, but never more often than this: the
    // display's refresh or the mode's 70 frames/s, whichever is faster.
    const double refresh = period_ > 0 ? 1.0 / period_ : kWindowFps;
    const auto min_gap =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / std::max(refresh, kWindowFps)));
    auto next_present = Clock::now();
    title_time_ = next_present;
    bool stopping = false;
    bool pending = false;  // a frame is waiting in the mailbox (the program said so)
    while (!done_.load(std::memory_order_acquire)) {
        if (xwatch::display_lost()) {
            // No more SDL calls: close the window on the program's side and wait for it.
            close_window_state();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (xwatch::window_gone() && !closed_by_other_) {
            // Destroyed by another client: closed, and nothing more drawn into it.
            closed_by_other_ = true;
            close_window_state();
        }
        if (!stopping && stop_requested() != 0) {
            stopping = true;
            close_window();
        }
        auto now = Clock::now();
        // Sleep until something happens: an event, a frame, the title's next figures (or,
        // with a frame waiting, the earliest moment it may be presented). Rounded up, so
        // that the loop sleeps rather than spins in the last millisecond.
        auto until = title_time_ + std::chrono::milliseconds(500);
        if (pending) until = std::min(until, next_present);
        int wait_ms =
            until > now
                ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1
                : 0;
        SDL_Event e;
        if (x_fd_ >= 0) {
            // Wait on the connection itself, so that a server gone away is seen here, before
            // any Xlib call could find it; the program wakes the loop through its pipe.
            pollfd p[2] = {{x_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
            ::poll(p, 2, wait_ms);
            if (p[1].revents & POLLIN) {
                char drain[64];
                while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
                }
            }
            if (xwatch::connection_closed(x_fd_)) {
                xwatch::set_display_lost();
                continue;
            }
            while (SDL_PollEvent(&e)) handle(e);
        } else if (SDL_WaitEventTimeout(&e, wait_ms)) {
            handle(e);
            while (SDL_PollEvent(&e)) handle(e);
        }
        if (xwatch::window_gone()) continue;
        if (link_.take_opened()) {
            // The replay reached the frame it opens at (--at, or its at line): shown
            // paused, and from then on the window's keys go to the program.
            replaying_ = false;
            paused_ = true;
            update_title(Clock::now(), true);
        }
        now = Clock::now();
        pending = link_.frame_ready();
        if (pending && now >= next_present) {
            consume_frame();
            pending = false;
            repaint_ = true;
            next_present = std::max(next_present + min_gap, now);
        }
        if (repaint_) {
            render();
            repaint_ = false;
        }
        // Once a pass: the next frame, as soon as the last one is taken (the program offers
        // it at its next kbhit).
        link_.request_frame();
        update_title(now);
    }
    program.join();
    if (failure) std::rethrow_exception(failure);
}

void WindowBackend::wake() {
    if (wake_pipe_[1] >= 0) {
        char byte = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] ssize_t n = ::write(wake_pipe_[1], &byte, 1);
    } else {
        SDL_Event e{};
        e.type = wake_event_;
        SDL_PushEvent(&e);
    }
}

void WindowBackend::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: close_window(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) close_window();
            // What the window shows is drawn again, not asked for again.
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                repaint_ = true;
            break;
        case SDL_KEYDOWN: key_down(e.key); break;
        case SDL_TEXTINPUT: {
            std::uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
            int n = window::map_text(e.text.text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
            post_keys(codes, n);
            break;
        }
        default: break;
    }
}

void WindowBackend::key_down(const SDL_KeyboardEvent& k) {
    const bool paused = paused_;
    window::KeyMapping m = window::map_keydown(k.keysym.sym, k.keysym.mod, paused);
    switch (m.host) {
        case window::HostKey::none: post_keys(m.codes, m.count); break;
        case window::HostKey::fullscreen: {
            bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
            SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            break;
        }
        case window::HostKey::screenshot:
            if (!k.repeat) screenshot();
            break;
        case window::HostKey::pause:
            if (!k.repeat) set_paused(!paused);
            break;
        case window::HostKey::step: link_.step(); break;
        case window::HostKey::quit:
            request_stop(kQuitStatus);
            close_window();
            break;
        case window::HostKey::slower:
        case window::HostKey::faster: {
            double now_fps = pace_.fps();
            double next = m.host == window::HostKey::slower ? (now_fps <= 0 ? last_paced_ : slower_pace(now_fps))
                                                            : faster_pace(now_fps);
            if (next > 0) last_paced_ = next;
            pace_.set_fps(next);
            // The figures start afresh at the new pace.
            title_time_ = Clock::now();
            title_number_ = link_.number();
            update_title(title_time_, true);
            break;
        }
    }
}

void WindowBackend::post_keys(const std::uint8_t* codes, int count) {
    if (!replaying_) link_.post_keys(codes, count);
}

void WindowBackend::set_paused(bool paused) {
    paused_ = paused;
    link_.set_paused(paused);
    // The figures leave the paused time out.
    title_time_ = Clock::now();
    title_number_ = link_.number();
    update_title(title_time_, true);
}

void WindowBackend::close_window_state() {
    if (closed_) return;
    closed_ = true;
    link_.close();
    pace_.release();  // a paced wait ends now, not at its deadline
}

void WindowBackend::close_window() {
    close_window_state();
    SDL_HideWindow(window_);
}

void WindowBackend::consume_frame() {
    std::uint64_t before = shown_.number;
    if (!link_.take_frame(shown_)) return;
    if (!have_shown_ || shown_.number != before) {
        auto now = Clock::now();
        if (presented_ == 0) first_present_ = now;
        last_present_ = now;
        ++presented_;
    }
    have_shown_ = true;

    if (shown_.dac_version != lut_version_) {
        dac_to_argb(shown_.dac, lut_);
        lut_version_ = shown_.dac_version;
    }
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) != 0) return;
    for (int y = 0; y < pc::kScreenHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
        const std::uint8_t* src = shown_.pixels + y * pc::kScreenWidth;
        for (int x = 0; x < pc::kScreenWidth; ++x) row[x] = lut_[src[x]];
    }
    SDL_UnlockTexture(texture_);
}

void WindowBackend::render() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (have_shown_ && mode_.load(std::memory_order_relaxed) == pc::kMode13h) {
        SDL_Rect whole{0, 0, pc::kScreenWidth, logical_h_};
        SDL_RenderCopy(renderer_, texture_, nullptr, &whole);
    }
    SDL_RenderPresent(renderer_);
}

void WindowBackend::update_title(Clock::time_point now, bool now_please) {
    double dt = std::chrono::duration<double>(now - title_time_).count();
    if (dt < 0.5 && !paused_ && title_number_ != 0 && !now_please) return;
    std::uint64_t n = link_.number();
    if (dt >= 0.5 && !paused_) {
        fps_ = static_cast<double>(n - title_number_) / dt;
        title_time_ = now;
        title_number_ = n;
    }
    TitleFigures figures;
    figures.name = name_;
    figures.shown = fps_;
    figures.pace = pace_.fps();
    // What the program could reach unpaced: the steady figure of its trials (could_run.h).
    figures.could = pace_.could_run();
    figures.paused = paused_;
    // The paused frame once the window shows it, so that what it shows and what F12
    // writes are the frame the program stopped at.
    std::uint64_t at = paused_ ? link_.paused_at() : 0;
    if (at != 0 && have_shown_ && shown_.number == at) figures.paused_at = at;
    // In a counted run, the bytes the current frame wrote to video memory.
    figures.video_written = pace_.video_written();
    figures.caption = options_.caption;
    std::string title = window_title(figures);
    if (title != title_) {
        title_ = title;
        SDL_SetWindowTitle(window_, title_.c_str());
    }
}

void WindowBackend::screenshot() {
    if (!have_shown_) {
        std::fprintf(stderr, "%s: no frame to take a screenshot of yet\n", name_.c_str());
        return;
    }
    std::string path, error;
    if (!new_screenshot_file(name_, path, error)) {
        std::fprintf(stderr, "%s: %s\n", name_.c_str(), error.c_str());
        return;
    }
    if (write_png(path, shown_.frame(), error)) std::fprintf(stderr, "%s: screenshot written to %s\n", name_.c_str(), path.c_str());
    else std::fprintf(stderr, "%s: %s\n", name_.c_str(), error.c_str());
}

void WindowBackend::end_in_xlib() {
    // The program does not touch X: let it end through its own exit, which finishes every
    // recording, then end the process from here, as Xlib requires.
    close_window_state();
    for (int i = 0; i < 500 && !done_.load(std::memory_order_acquire); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::fprintf(stderr, "%s: %s\n", name_.c_str(), lost().c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

void lost_in_xlib() {
    if (open_window) open_window->end_in_xlib();
    std::fprintf(stderr, "the display was lost (the X server went away)\n");
    std::_Exit(1);
}

}  // namespace

}  // namespace host

// The module's entry point (see OpenWindow).
extern "C" __attribute__((visibility("default"))) host::Backend* mode13_open_window(const host::Options& options,
                                                                                  const char* name,
                                                                                  host::PaceControl& pace,
                                                                                  std::string& error) {
    auto backend = std::make_unique<host::WindowBackend>(options, name, pace);
    if (!backend->open(error)) return nullptr;
    return backend.release();
}
static_assert(std::is_same_v<decltype(&mode13_open_window), host::OpenWindow>, "the entry point is as window.h says");
