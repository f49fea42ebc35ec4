// SDL keys to DOS getch codes.
#include "window_keys.h"

#include "pc.h"

namespace host::window {

namespace {

KeyMapping plain(std::uint8_t code) {
    KeyMapping m;
    m.codes[0] = code;
    m.count = 1;
    return m;
}

// The 0 has to come first: the program reads the codes one at a time, and the 0 is what marks the
// next one as a scan code.
KeyMapping extended(std::uint8_t scan) {
    KeyMapping m;
    m.codes[0] = pc::kExtendedKey;
    m.codes[1] = scan;
    m.count = 2;
    return m;
}

// count stays 0, so a host key carries no code for the program.
KeyMapping host(HostKey k) {
    KeyMapping m;
    m.host = k;
    return m;
}

}  // namespace

KeyMapping map_keydown(SDL_Keycode sym, std::uint16_t mod, bool paused) {
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    switch (sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return alt ? host(HostKey::fullscreen) : plain(pc::kKeyEnter);
        case SDLK_F12: return host(HostKey::screenshot);
        case SDLK_PAUSE: return host(HostKey::pause);
        // F11 is the host's only while paused; otherwise it goes to the program.
        case SDLK_F11: return paused ? host(HostKey::step) : extended(pc::kScanF11);
        case SDLK_F9: return host(HostKey::slower);
        case SDLK_F10: return host(HostKey::faster);
        case SDLK_ESCAPE: return plain(pc::kKeyEscape);
        case SDLK_BACKSPACE: return plain(pc::kKeyBackspace);
        case SDLK_TAB: return shift ? extended(pc::kScanShiftTab) : plain(pc::kKeyTab);
        case SDLK_HOME: return extended(pc::kScanHome);
        case SDLK_UP: return extended(pc::kScanUp);
        case SDLK_PAGEUP: return extended(pc::kScanPageUp);
        case SDLK_LEFT: return extended(pc::kScanLeft);
        case SDLK_RIGHT: return extended(pc::kScanRight);
        case SDLK_END: return extended(pc::kScanEnd);
        case SDLK_DOWN: return extended(pc::kScanDown);
        case SDLK_PAGEDOWN: return extended(pc::kScanPageDown);
        case SDLK_INSERT: return extended(pc::kScanInsert);
        case SDLK_DELETE: return extended(pc::kScanDelete);
        default: break;
    }
    // SDL numbers F1 to F8 in a row, so F3 gives kScanF1 + 2.
    if (sym >= SDLK_F1 && sym <= SDLK_F8) return extended(static_cast<std::uint8_t>(pc::kScanF1 + (sym - SDLK_F1)));
    // Must come before the Ctrl+letter range below, which would turn Ctrl+Q into code 17.
    if (ctrl && sym == SDLK_q) return host(HostKey::quit);
    // Ctrl+C gives 1 + 2 = 3.
    if (ctrl && sym >= SDLK_a && sym <= SDLK_z) return plain(static_cast<std::uint8_t>(1 + (sym - SDLK_a)));
    return {};
}

int map_text(const char* utf8, std::uint8_t* out, int max) {
    // out gets no terminating 0; the count returned is its only end.
    int n = 0;
    for (const char* p = utf8; *p != '\0' && n < max; ++p) {
        // Unsigned, so each byte of a multi-byte character is 128 or more and fails the range
        // test: "é" (0xC3 0xA9) gives nothing.
        auto c = static_cast<unsigned char>(*p);
        if (c >= 32 && c <= 126) out[n++] = c;
    }
    return n;
}

}  // namespace host::window
