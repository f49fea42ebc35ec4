#include "x_watch.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>

namespace host::xwatch {

namespace {

std::atomic<bool> lost{false};
std::atomic<bool> gone{false};
std::atomic<unsigned long> watched{0};
std::atomic<void (*)()> resort{nullptr};

int on_x_io_error(Display*) {
    lost.store(true, std::memory_order_relaxed);
    if (auto f = resort.load(std::memory_order_relaxed)) f();
    return 0;
}

// An error about the watched window, destroyed by another client (xdotool windowclose),
// ends the run as a closed window does rather than the process, as Xlib's default handler
// would. Other errors are SDL's to live with (it expects some of them).
int on_x_error(Display*, XErrorEvent* e) {
    if ((e->error_code == BadWindow || e->error_code == BadDrawable) && e->resourceid != 0 &&
        e->resourceid == watched.load(std::memory_order_relaxed))
        gone.store(true, std::memory_order_relaxed);
    return 0;
}

}  // namespace

int watch(SDL_Window* window, void (*last_resort)()) {
    resort.store(last_resort, std::memory_order_relaxed);
    XSetIOErrorHandler(on_x_io_error);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display) {
        watched.store(info.info.x11.window, std::memory_order_relaxed);
        XSetErrorHandler(on_x_error);
        return ConnectionNumber(info.info.x11.display);
    }
    return -1;
}

bool display_lost() { return lost.load(std::memory_order_relaxed); }
void set_display_lost() { lost.store(true, std::memory_order_relaxed); }
bool window_gone() { return gone.load(std::memory_order_relaxed); }

bool connection_closed(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR)) return true;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace host::xwatch
