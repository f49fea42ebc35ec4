// Blocks, the drawing screen, block drawing and screen copies.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kro.h"
#include "kro_internal.h"
#include "kro_testing.h"
#include "pc.h"

namespace kro {

std::uint8_t* abuf = nullptr;
std::int16_t tx = 0, ty = 0, bx = 319, by = 199;
std::uint8_t currentcolor = 0;

namespace {

constexpr std::int32_t kStride = 320;
constexpr std::int32_t kRows = 200;

long allocations_until_failure = 0;
long live = 0;
bool guarded = false;

// The clip rectangle as the drawing code applies it: never beyond the 320 x 200 screen,
// so that a clip rectangle set wider by hand cannot make a write leave the buffer.
struct Clip {
    std::int32_t left, top, right, bottom;
};
Clip effective_clip() {
    return {tx < 0 ? 0 : tx, ty < 0 ? 0 : ty, bx > kStride - 1 ? kStride - 1 : bx, by > kRows - 1 ? kRows - 1 : by};
}

// Whether two byte ranges share a byte; compared as addresses, since the two may lie in
// different objects.
bool overlaps(const std::uint8_t* a, std::size_t a_bytes, const std::uint8_t* b, std::size_t b_bytes) {
    const auto a0 = reinterpret_cast<std::uintptr_t>(a), b0 = reinterpret_cast<std::uintptr_t>(b);
    return a0 < b0 + b_bytes && b0 < a0 + a_bytes;
}

// A piece of a transparent row, N bytes at once: each nonzero source byte replaces the
// screen byte under it, each zero keeps it. Where the source is zero the screen byte is
// kept and the source adds nothing, so the rule is "keep the screen under the source's
// zeros, then add the source": one compare, one and, one or for the whole piece, with no
// branch (a kept byte is stored back unchanged).
typedef std::uint8_t bytes16 __attribute__((vector_size(16)));
typedef std::uint8_t bytes8 __attribute__((vector_size(8)));

template <typename Bytes>
inline Bytes load(const std::uint8_t* p) {
    Bytes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename Bytes>
inline void store(std::uint8_t* p, Bytes v) {
    std::memcpy(p, &v, sizeof v);
}
template <typename Bytes>
inline Bytes transparent_piece(Bytes screen, Bytes source) {
    return (screen & reinterpret_cast<Bytes>(source == 0)) | source;
}

// One transparent row: the same rule as testing each source byte and storing only the
// nonzero ones, without the per-byte test and branch that cost three quarters of a
// sprite program's frame. A row goes in 16-byte pieces and a last piece that ends with
// the row and overlaps the one before it, so that no row ends in a byte-by-byte tail:
// the rule gives the same byte from the screen byte as it was, so the overlap changes
// nothing. The last piece is read first, before the pieces before it are stored, since
// a read half over a store just made waits for it. A row under 16 bytes goes the same
// way in 8-byte pieces, or byte by byte under 8. The source and the screen never overlap
// here (see the caller).
void transparent_row(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    if (n >= 16) {
        const bytes16 last = transparent_piece(load<bytes16>(dst + n - 16), load<bytes16>(src + n - 16));
        for (std::size_t i = 0; i + 16 < n; i += 16)
            store(dst + i, transparent_piece(load<bytes16>(dst + i), load<bytes16>(src + i)));
        store(dst + n - 16, last);
    } else if (n >= 8) {
        const bytes8 last = transparent_piece(load<bytes8>(dst + n - 8), load<bytes8>(src + n - 8));
        store(dst, transparent_piece(load<bytes8>(dst), load<bytes8>(src)));
        store(dst + n - 8, last);
    } else {
        for (std::size_t i = 0; i < n; ++i)
            if (src[i]) dst[i] = src[i];
    }
}

// One row between two screens that share no byte. The rows the sprite programs move are
// tens of bytes long, where a call into the C library costs more than the move itself:
// 16-byte pieces, the last one overlapping the one before it, move any row of 16 bytes
// or more with no byte-by-byte tail, and shorter rows go in at most two overlapping
// pieces. Each byte ends up as a plain copy makes it. A counted build (whose counts are
// of each store) copies in pieces that never overlap, storing each byte once, as the
// copy reads: the same bytes, counted as a plain copy stores them.
void copy_row(std::uint8_t* __restrict to, const std::uint8_t* __restrict from, std::size_t n) {
#ifdef MODE13_COUNTED_BUILD
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) std::memcpy(to + i, from + i, 16);
    for (std::size_t piece = 8; piece > 0; piece /= 2)
        if (n - i >= piece) {
            std::memcpy(to + i, from + i, piece);
            i += piece;
        }
#else
    if (n >= 16) {
        std::size_t i = 0;
        for (; i + 16 <= n; i += 16) std::memcpy(to + i, from + i, 16);
        if (i < n) std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    }
#endif
}

// Whether p lies in video memory: a transparent put there stores only the bytes it draws.
// (Its address is fixed: taken once, so that the test costs a put no call.)
const std::uintptr_t video_base = reinterpret_cast<std::uintptr_t>(pc::video_memory());
bool in_video_memory(const std::uint8_t* p) {
    return reinterpret_cast<std::uintptr_t>(p) - video_base < static_cast<std::uintptr_t>(pc::kVideoBytes);
}

}  // namespace

namespace testing {
void fail_allocation(long n) { allocations_until_failure = n < 0 ? 0 : n; }
long live_blocks() { return live; }
void guard_allocations(bool on) { guarded = on; }
bool guard_intact(const unsigned char* b) {
    const std::uint8_t* guard = b + 4 + std::size_t(detail::get_word(b)) * std::size_t(detail::get_word(b + 2));
    for (int i = 0; i < kGuardBytes; ++i)
        if (guard[i] != kGuardByte) return false;
    return true;
}
}  // namespace testing

namespace detail {

bool block_size_ok(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return false;
    return std::int64_t{width} * height + 4 <= kMaxBlockBytes;
}

block allocate_block(std::int32_t width, std::int32_t height) {
    if (!block_size_ok(width, height)) return nullptr;
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) return nullptr;
    const auto bytes = static_cast<std::size_t>(width * height + 4);
    auto* b = static_cast<block>(std::malloc(bytes + (guarded ? testing::kGuardBytes : 0)));
    if (!b) return nullptr;
    if (guarded) std::memset(b + bytes, testing::kGuardByte, testing::kGuardBytes);
    ++live;
    put_word(b, width);
    put_word(b + 2, height);
    return b;
}

}  // namespace detail

void reset() {
    abuf = nullptr;
    tx = 0;
    ty = 0;
    bx = 319;
    by = 199;
    currentcolor = 0;
    allocations_until_failure = 0;
    guarded = false;
    detail::reset_pcx_header();
}

block kronewblock(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    const std::int32_t left = x1 < x2 ? x1 : x2, right = x1 < x2 ? x2 : x1;
    const std::int32_t top = y1 < y2 ? y1 : y2, bottom = y1 < y2 ? y2 : y1;
    if (!abuf || left < 0 || top < 0 || right >= kStride || bottom >= kRows) return nullptr;
    const std::int32_t width = right - left + 1, height = bottom - top + 1;
    block b = detail::allocate_block(width, height);
    if (!b) return nullptr;
    std::uint8_t* to = b + 4;
    const std::uint8_t* from = abuf + top * kStride + left;
    for (std::int32_t r = 0; r < height; ++r, to += width, from += kStride)
        std::memcpy(to, from, static_cast<std::size_t>(width));
    return b;
}

void krofreeblock(block b) {
    if (!b) return;
    std::free(b);
    --live;
}

std::int16_t krogetblockwidth(block b) { return b ? detail::get_word(b) : std::int16_t{0}; }
std::int16_t krogetblockheight(block b) { return b ? detail::get_word(b + 2) : std::int16_t{0}; }

void kroputblock(std::int16_t x, std::int16_t y, block b, std::int16_t mode) {
    if (!b || !abuf || (mode != 0 && mode != 1)) return;
    const std::int32_t w = detail::get_word(b), h = detail::get_word(b + 2);
    if (w <= 0 || h <= 0) return;
    const Clip clip = effective_clip();
    // All positions in 32 bits: x + w cannot wrap past the right edge test.
    std::int32_t px = x, py = y;
    std::int32_t visible = px + w > clip.right ? clip.right + 1 - px : w;
    std::int32_t last = py + h - 1;
    if (last > clip.bottom) last = clip.bottom;
    // The source is kept as an offset until a row is known to exist, so that skipping
    // rows of a wholly clipped block never forms a pointer past the block.
    std::int32_t skip = 0;
    if (py < clip.top) {
        skip = (clip.top - py) * w;
        py = clip.top;
    }
    if (px < clip.left) {
        skip += clip.left - px;
        visible -= clip.left - px;
        px = clip.left;
    }
    if (visible <= 0 || last < py) return;
    const std::uint8_t* src = b + 4 + skip;
    std::uint8_t* dst = abuf + py * kStride + px;
    const auto n = static_cast<std::size_t>(visible);
    std::int32_t rows = last - py + 1;
    if (mode == 0) {
        // memmove: a full-screen block may be drawn onto itself as the drawing screen.
        for (; rows > 0; --rows, src += w, dst += kStride) std::memmove(dst, src, n);
    } else if (overlaps(src, std::size_t(rows - 1) * std::size_t(w) + n, dst, std::size_t(rows - 1) * kStride + n) ||
               in_video_memory(dst)) {
        // A block drawn onto itself as the drawing screen: byte by byte, front to back,
        // as the rule reads, since a later source byte may be one this call has written.
        // So too onto video memory, where each store is a bus transfer: the bytes the
        // rule keeps are not stored back.
        for (; rows > 0; --rows, src += w, dst += kStride)
            for (std::size_t i = 0; i < n; ++i)
                if (src[i]) dst[i] = src[i];
    } else {
        for (; rows > 0; --rows, src += w, dst += kStride) transparent_row(dst, src, n);
    }
}

void krosetscreen(block b) {
    if (!b) {
        abuf = pc::video_memory();
        return;
    }
    if (detail::get_word(b) == kStride && detail::get_word(b + 2) == kRows) abuf = b + 4;
}

void kronormscreen() { abuf = pc::video_memory(); }

void krocopyscreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, block source, std::int16_t destx,
                   std::int16_t desty, block dest) {
    std::uint8_t* from = source ? source + 4 : pc::video_memory();
    if (source && (detail::get_word(source) != kStride || detail::get_word(source + 2) != kRows)) return;
    if (x1 < 0 || x1 >= kStride || y1 < 0 || y1 >= kRows) return;
    // A smaller dest block would be written past its end if taken for a screen.
    if (dest && (detail::get_word(dest) != kStride || detail::get_word(dest + 2) != kRows)) return;
    std::uint8_t* to = dest ? dest + 4 : pc::video_memory();
    const Clip clip = effective_clip();
    std::int32_t dx = destx, dy = desty;
    std::int32_t cols = (x1 > x2 ? x1 - x2 : x2 - x1) + 1;
    std::int32_t h = (y1 > y2 ? y1 - y2 : y2 - y1) + 1;
    if (dx + cols > clip.right) cols = clip.right + 1 - dx;
    if (clip.bottom + 1 - dy < h) h = clip.bottom + 1 - dy;
    std::int32_t sx = x1, sy = y1;
    if (dy < clip.top) {
        sy += clip.top - dy;
        h -= clip.top - dy;
        dy = clip.top;
    }
    if (dx < clip.left) {
        sx += clip.left - dx;
        cols -= clip.left - dx;
        dx = clip.left;
    }
    // The source rectangle is clipped to the source screen as well: when the two
    // positions differ, destination clipping alone could read past a row's end or the
    // screen's last row.
    if (sx + cols > kStride) cols = kStride - sx;
    if (sy + h > kRows) h = kRows - sy;
    if (h <= 0 || cols <= 0) return;
    const std::int32_t soff = sy * kStride + sx, doff = dy * kStride + dx;
    const auto n = static_cast<std::size_t>(cols);
    // Within one buffer, rows go in the order that reads each source row before any
    // destination row overwrites it; memmove takes care of the overlap inside a row.
    if (!overlaps(from, pc::kVideoBytes, to, pc::kVideoBytes)) {
        std::uint8_t* d = to + doff;
        const std::uint8_t* s = from + soff;
        for (; h > 0; --h, d += kStride, s += kStride) copy_row(d, s, n);
    } else if (doff > soff) {
        for (std::int32_t r = h - 1; r >= 0; --r) std::memmove(to + doff + r * kStride, from + soff + r * kStride, n);
    } else {
        std::uint8_t* d = to + doff;
        const std::uint8_t* s = from + soff;
        for (; h > 0; --h, d += kStride, s += kStride) std::memmove(d, s, n);
    }
}

void krocls(std::uint8_t colour) {
    if (abuf) std::memset(abuf, colour, static_cast<std::size_t>(pc::kVideoBytes));
}

}  // namespace kro
