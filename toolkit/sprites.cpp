// Sprite files: the loader of the sprite programs and the writer of vgakit.
#include <cstdio>
#include <cstring>

#include "file_kind.h"
#include "kro.h"
#include "kro_internal.h"

namespace kro {

namespace {

constexpr std::size_t kSignatureBytes = filekind::kSpriteSignatureBytes;

// A word of the file; -1 when the file does not hold both of its bytes.
std::int16_t read_word(std::FILE* f) {
    // The low byte comes first, so bytes 2C 01 give 300. Two statements fix the order of the
    // reads, which operands of a single expression would not. Bytes FF FF give -1 as well, so a
    // caller that must tell this from the end of the file asks feof.
    const int lo = std::fgetc(f);
    const int hi = std::fgetc(f);
    if (lo == EOF || hi == EOF) return -1;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// The loader passes read_word's result straight in, so a missing version word (-1) counts as
// version 3 or below.
std::int16_t first_number(std::int32_t version) { return version <= 3 ? 1 : 0; }

// Closes the file on every return of the loader; f is null when the open failed.
struct File {
    std::FILE* f;
    ~File() {
        if (f) std::fclose(f);
    }
};

}  // namespace

// Returns -1 just for a file that does not open. A wrong or short signature gives 0 with palette
// and sprites untouched, so 0 alone does not mean that sprites were loaded.
std::int16_t kroloadsprites(color* palette, const char* name, block* sprites, std::int16_t start, std::int16_t end) {
    File file{std::fopen(name, "rb")};
    if (!file.f) return -1;
    std::FILE* f = file.f;
    const std::int16_t first = first_number(read_word(f));

    std::uint8_t signature[kSignatureBytes];
    const std::size_t got = std::fread(signature, 1, kSignatureBytes, f);
    if (got != kSignatureBytes || !filekind::sprite_signature_matches(signature, kSignatureBytes)) return 0;

    std::uint8_t raw[768];
    const std::size_t palette_bytes = std::fread(raw, 1, sizeof raw, f);
    // A palette cut short sets what it holds: 4 bytes fill entry 0 and the red of entry 1, and the
    // rest keeps the caller's values.
    for (std::size_t i = 0; i < palette_bytes; ++i) {
        color& c = palette[i / 3];
        (i % 3 == 0 ? c.r : i % 3 == 1 ? c.g : c.b) = raw[i];
    }

    const std::int16_t highest = read_word(f);
    // Entries are indexed by sprite number, and no sprite number is below 0.
    const std::int32_t lo = start < 0 ? 0 : start;
    // Cleared before any record is read, so an early break leaves null in the slots not reached.
    // Blocks still held there are not freed.
    for (std::int32_t n = lo; n <= end; ++n) sprites[n] = nullptr;

    for (std::int32_t n = first; n <= highest; ++n) {
        if (read_word(f) != 1) {
            if (std::feof(f)) break;  // every later flag would read as -1 too
            continue;
        }
        const std::int32_t width = read_word(f), height = read_word(f);
        // Sizes no block can have mean the rest of the file cannot be trusted.
        if (!detail::block_size_ok(width, height)) break;
        const std::int32_t bytes = width * height;
        // A sprite outside the range, or one whose allocation fails, falls through to the seek, so
        // that the next record is read from its own start.
        if (n >= lo && n <= end) {
            block b = detail::allocate_block(width, height);
            if (b) {
                const std::size_t read = std::fread(b + 4, 1, static_cast<std::size_t>(bytes), f);
                if (read < static_cast<std::size_t>(bytes))
                    std::memset(b + 4 + read, 0, static_cast<std::size_t>(bytes) - read);
                sprites[n] = b;
                continue;
            }
        }
        if (std::fseek(f, bytes, SEEK_CUR) != 0) break;
    }
    return 0;
}

void krofreesprites(block* sprites, std::int16_t start, std::int16_t end) {
    // n is wider than end: a 16-bit counter could not pass an end of 32767.
    for (std::int32_t n = start < 0 ? 0 : start; n <= end; ++n) {
        if (sprites[n]) {
            krofreeblock(sprites[n]);
            sprites[n] = nullptr;
        }
    }
}

bool krosavesprites(const char* name, const color* palette, const block* sprites, std::int16_t first, std::int16_t last,
                    std::int16_t version) {
    // The file has no field for the first number; the loader derives it from the version, so first
    // must agree.
    if (first != first_number(version) || !palette || (!sprites && last >= first)) return false;
    // Checked before the open, which would empty an existing file.
    for (std::int32_t n = first; n <= last; ++n)
        if (sprites[n] && !detail::block_size_ok(krogetblockwidth(sprites[n]), krogetblockheight(sprites[n])))
            return false;
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    bool ok = true;
    auto word = [&](std::int32_t v) {
        std::uint8_t b[2];
        detail::put_word(b, v);
        ok = ok && std::fwrite(b, 1, 2, f) == 2;
    };
    word(version);
    ok = ok && std::fwrite(filekind::kSpriteSignature, 1, kSignatureBytes, f) == kSignatureBytes;
    for (int i = 0; i < 256 && ok; ++i) {
        const std::uint8_t rgb[3] = {palette[i].r, palette[i].g, palette[i].b};
        ok = std::fwrite(rgb, 1, 3, f) == 3;
    }
    word(last);
    for (std::int32_t n = first; n <= last && ok; ++n) {
        const block b = sprites[n];
        if (!b) {
            word(0);
            continue;
        }
        const std::int32_t w = krogetblockwidth(b), h = krogetblockheight(b);
        word(1);
        word(w);
        word(h);
        ok = ok && std::fwrite(b + 4, 1, static_cast<std::size_t>(w * h), f) == static_cast<std::size_t>(w * h);
    }
    // fclose stands first so that it runs after a failed write too; its own failure counts, since
    // buffered bytes may be written only then.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace kro
