// kroloadsprites on any bytes, into the range 0..29 the sprite programs use. Beyond not
// crashing:
// - the result is 0 (the file opened); with a wrong signature neither the palette nor
//   any entry of the array changes;
// - otherwise the palette takes the file's bytes 15..782 as far as the file reaches and
//   keeps the rest; entries outside 0..29 are never touched; every loaded sprite is a
//   block of positive size within the block limit, and the entries are exactly those
//   of the model below (the loading rules, with the toolkit's documented choices for
//   what they leave open);
// - a second load gives the same palette and the same blocks; a load of the range 5..6
//   gives the same sprites 5 and 6 and touches nothing else;
// - when the k-th sprite's block cannot be allocated, that entry stays null and every
//   sprite that is loaded is the one of the full load;
// - what krosavesprites writes from the loaded sprites loads back the same;
// - freeing gives every block back.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "harness.h"
#include "kro.h"
#include "kro_testing.h"
#include "palettes.h"

namespace {

using fuzz::fill_pattern;
using fuzz::same_palette;

constexpr int kSlots = 40;  // the 30 the loader may fill, and a guard beyond
std::uint8_t sentinels[kSlots];

void fill_sentinels(kro::block* a) {
    for (int i = 0; i < kSlots; ++i) a[i] = &sentinels[i];
}

std::size_t block_bytes(kro::block b) {
    return static_cast<std::size_t>(kro::krogetblockwidth(b)) * kro::krogetblockheight(b) + 4;
}

bool is_sentinel(kro::block b) { return b >= sentinels && b < sentinels + kSlots; }

bool same_block(kro::block a, kro::block b) {
    if (!a || !b || is_sentinel(a) || is_sentinel(b)) return a == b;
    return block_bytes(a) == block_bytes(b) && std::memcmp(a, b, block_bytes(a)) == 0;
}

// The sprites 0..29 of a file with a right signature, by the loading rules: words past the
// end read as -1; records from the first number (1 for versions up to 3, else 0) to the
// highest; a present sprite of a size no block has ends the loading; a sprite the file
// ends in the middle of has 0 for its missing pixels; sprites out of range are passed over.
std::vector<std::vector<std::uint8_t>> model_sprites(const std::uint8_t* data, std::size_t size) {
    std::vector<std::vector<std::uint8_t>> out(30);
    std::size_t at = 0;
    auto word = [&]() -> std::int32_t {
        if (at + 2 > size) {
            at = size + 2;
            return -1;
        }
        at += 2;
        return static_cast<std::int16_t>(data[at - 2] | (data[at - 1] << 8));
    };
    const std::int32_t first = word() <= 3 ? 1 : 0;
    at = 783;
    const std::int32_t highest = word();
    for (std::int32_t n = first; n <= highest; ++n) {
        if (word() != 1) continue;
        const std::int32_t w = word(), h = word();
        if (w < 1 || h < 1 || w > 32767 || h > 32767 || std::int64_t{w} * h + 4 > kro::kMaxBlockBytes) break;
        const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (n < 30) {
            auto& b = out[static_cast<std::size_t>(n)];
            b.assign(4 + pixels, 0);
            b[0] = static_cast<std::uint8_t>(w & 0xFF), b[1] = static_cast<std::uint8_t>(w >> 8);
            b[2] = static_cast<std::uint8_t>(h & 0xFF), b[3] = static_cast<std::uint8_t>(h >> 8);
            for (std::size_t i = 0; i < pixels && at + i < size; ++i) b[4 + i] = data[at + i];
        }
        at += pixels;
    }
    return out;
}

std::int16_t load(const char* path, kro::color* palette, kro::block* sprites, std::int16_t start, std::int16_t end) {
    fuzz::Scribble scribble;
    return kro::kroloadsprites(palette, path, sprites, start, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_assert(sizeof(kro::color) == 3);
    static fuzz::MemFile file("spr");
    static fuzz::MemFile resaved("spr-resaved");
    file.fill(data, size);
    kro::reset();
    const long live = kro::testing::live_blocks();

    kro::color before[256], pal[256];
    fill_pattern(before);
    std::memcpy(pal, before, sizeof pal);
    kro::block sprites[kSlots];
    fill_sentinels(sprites);
    FUZZ_CHECK(load(file.path(), pal, sprites, 0, 29) == 0);

    static const char signature[] = " sprite file ";
    bool signed_ok = size >= 15;
    for (int i = 0; i < 13 && signed_ok; ++i) signed_ok = std::tolower(data[2 + i]) == signature[i];
    const kro::sprite_file_facts facts = kro::kroexaminesprites(data, size);
    FUZZ_CHECK(facts.signature == signed_ok);
    if (!signed_ok) {
        FUZZ_CHECK(same_palette(pal, before));
        for (int i = 0; i < kSlots; ++i) FUZZ_CHECK(sprites[i] == &sentinels[i]);
        FUZZ_CHECK(kro::testing::live_blocks() == live);
        return 0;
    }

    const auto* pal_bytes = reinterpret_cast<const std::uint8_t*>(pal);
    const auto* before_bytes = reinterpret_cast<const std::uint8_t*>(before);
    for (std::size_t i = 0; i < 768; ++i) FUZZ_CHECK(pal_bytes[i] == (15 + i < size ? data[15 + i] : before_bytes[i]));
    for (int i = 30; i < kSlots; ++i) FUZZ_CHECK(sprites[i] == &sentinels[i]);
    const auto model = model_sprites(data, size);
    long count = 0;
    for (int n = 0; n < 30; ++n) {
        kro::block b = sprites[n];
        const auto& m = model[static_cast<std::size_t>(n)];
        FUZZ_CHECK((b == nullptr) == m.empty());
        if (!b) continue;
        FUZZ_CHECK(b != &sentinels[n]);
        FUZZ_CHECK(kro::krogetblockwidth(b) >= 1 && kro::krogetblockheight(b) >= 1);
        FUZZ_CHECK(static_cast<long>(block_bytes(b)) <= kro::kMaxBlockBytes);
        FUZZ_CHECK(block_bytes(b) == m.size() && std::memcmp(b, m.data(), m.size()) == 0);
        ++count;
    }
    FUZZ_CHECK(kro::testing::live_blocks() == live + count);
    // The walk the programs' and vgakit's messages come from agrees with the load: every
    // whole sprite it finds is loaded at its size, and the only other one loaded is the
    // sprite the file ends inside.
    long whole = 0;
    for (const auto& im : facts.images) {
        FUZZ_CHECK(im.number >= 0);
        if (im.number >= 30) continue;
        ++whole;
        const kro::block s = sprites[im.number];
        FUZZ_CHECK(s && kro::krogetblockwidth(s) == im.width && kro::krogetblockheight(s) == im.height);
    }
    const bool cut_inside = facts.stopped == kro::sprite_file_facts::stop::inside_pixels && facts.stop_number < 30;
    FUZZ_CHECK(count == whole + (cut_inside ? 1 : 0));

    kro::color pal2[256];
    fill_pattern(pal2);
    kro::block again[kSlots];
    fill_sentinels(again);
    FUZZ_CHECK(load(file.path(), pal2, again, 0, 29) == 0);
    FUZZ_CHECK(same_palette(pal, pal2));
    for (int n = 0; n < kSlots; ++n) FUZZ_CHECK(same_block(sprites[n], again[n]));
    kro::krofreesprites(again, 0, 29);

    kro::block narrow[kSlots];
    fill_sentinels(narrow);
    FUZZ_CHECK(load(file.path(), pal2, narrow, 5, 6) == 0);
    for (int n = 0; n < kSlots; ++n) {
        if (n == 5 || n == 6) FUZZ_CHECK(same_block(sprites[n], narrow[n]));
        else FUZZ_CHECK(narrow[n] == &sentinels[n]);
    }
    kro::krofreesprites(narrow, 5, 6);

    if (count > 0) {
        const long k = 1 + static_cast<long>(data[size - 1]) % count;
        kro::block partial[kSlots];
        fill_sentinels(partial);
        kro::testing::fail_allocation(k);
        FUZZ_CHECK(load(file.path(), pal2, partial, 0, 29) == 0);
        kro::testing::fail_allocation(0);
        long seen = 0;
        for (int n = 0; n < 30; ++n) {
            if (!sprites[n]) {
                FUZZ_CHECK(partial[n] == nullptr);
                continue;
            }
            if (++seen == k) FUZZ_CHECK(partial[n] == nullptr);
            if (partial[n]) FUZZ_CHECK(same_block(sprites[n], partial[n]));
        }
        kro::krofreesprites(partial, 0, 29);
    }

    // A version of 4 numbers the records from 0, so every entry 0..29 has its place.
    FUZZ_CHECK(kro::krosavesprites(resaved.path(), pal, sprites, 0, 29, 4));
    kro::color pal3[256];
    kro::block reloaded[kSlots];
    fill_sentinels(reloaded);
    FUZZ_CHECK(load(resaved.path(), pal3, reloaded, 0, 29) == 0);
    FUZZ_CHECK(same_palette(pal, pal3));
    for (int n = 0; n < 30; ++n) FUZZ_CHECK(same_block(sprites[n], reloaded[n]));
    kro::krofreesprites(reloaded, 0, 29);

    kro::krofreesprites(sprites, 0, 29);
    for (int n = 0; n < 30; ++n) FUZZ_CHECK(sprites[n] == nullptr);
    FUZZ_CHECK(kro::testing::live_blocks() == live);
    return 0;
}
