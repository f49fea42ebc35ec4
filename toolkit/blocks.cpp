// Blocks, the drawing screen, block drawing and screen copies.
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

// The clip rectangle as the drawing code applies it: never beyond the 320 x 200 screen,
// so that a clip rectangle set wider by hand cannot make a write leave the buffer.
struct Clip {
    std::int32_t left, top, right, bottom;
};
Clip effective_clip() {
    return {tx < 0 ? 0 : tx, ty < 0 ? 0 : ty, bx > kStride - 1 ? kStride - 1 : bx, by > kRows - 1 ? kRows - 1 : by};
}

}  // namespace

namespace testing {
void fail_allocation(long n) { allocations_until_failure = n < 0 ? 0 : n; }
long live_blocks() { return live; }
}  // namespace testing

namespace detail {

bool block_size_ok(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return false;
    return std::int64_t{width} * height + 4 <= kMaxBlockBytes;
}

block allocate_block(std::int32_t width, std::int32_t height) {
    if (!block_size_ok(width, height)) return nullptr;
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) return nullptr;
    auto* b = static_cast<block>(std::malloc(static_cast<std::size_t>(width * height + 4)));
    if (!b) return nullptr;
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
    } else {
        for (; rows > 0; --rows, src += w, dst += kStride)
            for (std::size_t i = 0; i < n; ++i)
                if (src[i]) dst[i] = src[i];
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
    if (from == to && doff > soff) {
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
