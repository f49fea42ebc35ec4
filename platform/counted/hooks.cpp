// The hooks of a counted build. The program's code and the drawing libraries' are compiled
// (see cmake/Counted.cmake) so that
//   - every load and store they make calls __sanitizer_cov_loadN / __sanitizer_cov_storeN
//     with its address (clang's sanitizer coverage, trace-loads and trace-stores), after
//     the optimiser has done its work, so that a vectorised loop reports its 16-byte
//     stores as they happen;
//   - their calls of memcpy, memmove and memset first tell mode13_count_copy or _fill here
//     the bytes they move (counted_calls.h); the compiler neither makes such calls out of
//     a plain loop nor turns them into moves of its own (-fno-builtin-*), so that a loop's
//     stores stay stores and a call is counted once;
//   - each of the libraries' functions calls __cyg_profile_func_enter and _exit
//     (-finstrument-functions): the first entered while none is under way is a call from
//     the program.
// Only bytes inside video memory are counted: a store half over its edge counts the half
// that is in it. This file itself is compiled plainly.
#include <cstddef>
#include <cstdint>

#include "counting.h"

namespace {

const std::uintptr_t video = reinterpret_cast<std::uintptr_t>(pc::video_memory());
constexpr std::uintptr_t kBytes = pc::kVideoBytes;

// The bytes of [p, p + n) that are in video memory.
inline std::uint64_t in_video(const void* p, std::size_t n) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at >= video + kBytes || at + n <= video) return 0;
    const std::uintptr_t from = at < video ? video : at;
    const std::uintptr_t to = at + n > video + kBytes ? video + kBytes : at + n;
    return to - from;
}

inline void loaded(const void* p, std::size_t n) { pc::counting::work.video_read += in_video(p, n); }
inline void stored(const void* p, std::size_t n) { pc::counting::work.video_written += in_video(p, n); }

// Marks the executable as counted before anything of the run happens.
[[maybe_unused]] const bool marked = (pc::counting::counted = true);

}  // namespace

extern "C" {

void __sanitizer_cov_load1(const void* p) { loaded(p, 1); }
void __sanitizer_cov_load2(const void* p) { loaded(p, 2); }
void __sanitizer_cov_load4(const void* p) { loaded(p, 4); }
void __sanitizer_cov_load8(const void* p) { loaded(p, 8); }
void __sanitizer_cov_load16(const void* p) { loaded(p, 16); }
void __sanitizer_cov_store1(const void* p) { stored(p, 1); }
void __sanitizer_cov_store2(const void* p) { stored(p, 2); }
void __sanitizer_cov_store4(const void* p) { stored(p, 4); }
void __sanitizer_cov_store8(const void* p) { stored(p, 8); }
void __sanitizer_cov_store16(const void* p) { stored(p, 16); }

void mode13_count_copy(const void* to, const void* from, std::size_t n) {
    stored(to, n);
    loaded(from, n);
}
void mode13_count_fill(const void* to, std::size_t n) { stored(to, n); }

void __cyg_profile_func_enter(void*, void*) {
    if (pc::counting::library_depth++ == 0) ++pc::counting::work.library_calls;
}
void __cyg_profile_func_exit(void*, void*) { --pc::counting::library_depth; }

#ifdef __EMSCRIPTEN__
// -finstrument-functions passes each hook its call site, which wasm cannot give (and the
// hooks above never read).
void* emscripten_return_address(int) { return nullptr; }
#endif
}
