// What a data file holds, walked by the loaders' rules (see sprites.cpp and pcx.cpp).
#include "file_kind.h"
#include "kro.h"
#include "kro_internal.h"

namespace kro {

namespace {

// Walks the bytes of a sprite file or PCX picture held in memory and records how far its contents
// hold together, without building a block. Both walks start from default facts, fill in header
// fields as the size allows, then move one position forward through the records or rows. A failed
// check returns the facts gathered so far.
constexpr std::size_t kSpriteHeaderBytes = 785;  // version 2, signature 13, palette 768, highest 2
constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::size_t kPcxPaletteBytes = 769;  // the marker and 256 entries

// Whether the signature bytes the data holds match (all 13 of them, or as many as there are).
bool sprite_signature(const std::uint8_t* data, std::size_t size) {
    // Two bytes or fewer hold no signature byte, which counts as a match; testing this first also
    // keeps size - 2 from wrapping and a null data from being read.
    return size <= 2 || filekind::sprite_signature_matches(data + 2, size - 2);
}

}  // namespace

sprite_file_facts kroexaminesprites(const std::uint8_t* data, std::size_t size) {
    using stop = sprite_file_facts::stop;
    sprite_file_facts facts;
    facts.signature = size >= 15 && sprite_signature(data, size);
    facts.cut_signature = size < 15 && sprite_signature(data, size);
    facts.whole_header = size >= kSpriteHeaderBytes;
    if (size >= 2) facts.version = detail::get_word(data);
    facts.first = facts.version <= 3 ? 1 : 0;
    if (!facts.signature || !facts.whole_header) return facts;
    facts.highest = detail::get_word(data + 783);
    std::size_t pos = kSpriteHeaderBytes;
    // The 32-bit counter can step past a highest of 32767 and end the loop; a highest below first
    // walks no records.
    for (std::int32_t n = facts.first; n <= facts.highest; ++n) {
        facts.stop_number = n;
        // pos never exceeds size, so the subtraction cannot wrap. One leftover byte is half a flag
        // and counts as inside the record.
        if (size - pos < 2) {
            facts.stopped = pos == size ? stop::before_record : stop::inside_record;
            return facts;
        }
        const std::int16_t flag = detail::get_word(data + pos);
        pos += 2;
        if (flag != 1) continue;
        if (size - pos < 4) {
            facts.stopped = stop::inside_record;
            return facts;
        }
        facts.stop_width = detail::get_word(data + pos);
        facts.stop_height = detail::get_word(data + pos + 2);
        pos += 4;
        if (!detail::block_size_ok(facts.stop_width, facts.stop_height)) {
            facts.stopped = stop::bad_size;
            return facts;
        }
        const auto pixels = static_cast<std::size_t>(facts.stop_width * facts.stop_height);
        if (size - pos < pixels) {
            facts.stopped = stop::inside_pixels;
            return facts;
        }
        pos += pixels;
        facts.images.push_back({n, facts.stop_width, facts.stop_height});
    }
    facts.stop_number = 0;
    facts.stop_width = facts.stop_height = 0;
    return facts;
}

pcx_facts kroexaminepcx(const std::uint8_t* data, std::size_t size) {
    pcx_facts facts;
    if (size > 0) facts.manufacturer = data[0];
    facts.whole_header = size >= kPcxHeaderBytes;
    if (!facts.whole_header) return facts;
    facts.version = data[1];
    facts.encoding = data[2];
    facts.bits = data[3];
    facts.planes = data[65];
    facts.width = std::int32_t{detail::get_word(data + 8)} - detail::get_word(data + 4) + 1;
    facts.height = std::int32_t{detail::get_word(data + 10)} - detail::get_word(data + 6) + 1;
    facts.per_line = static_cast<std::uint16_t>(detail::get_word(data + 66));
    facts.loads = facts.manufacturer == 10 && facts.bits == 8 && facts.planes == 1 &&
                  detail::block_size_ok(facts.width, facts.height);
    if (!facts.loads) return facts;
    const std::int32_t row_bytes = facts.per_line > facts.width ? facts.per_line : facts.width;
    std::size_t pos = kPcxHeaderBytes;
    for (; facts.whole_rows < facts.height; ++facts.whole_rows) {
        for (std::int32_t x = 0; x < row_bytes;) {
            // A run needs its value byte too, so a run code in the last byte leaves the row
            // incomplete and whole_rows stays at the rows before it.
            if (pos >= size || (data[pos] >= 0xC0 && pos + 1 >= size)) return facts;
            if (data[pos] >= 0xC0) {
                // A run may overshoot the row: with row_bytes 320 and x at 300, code FFh adds 63
                // and ends the row at 363. The surplus is dropped, as in the loader, since the
                // next row starts at x = 0.
                x += data[pos] - 0xC0;
                pos += 2;
            } else {
                ++x;
                ++pos;
            }
        }
    }
    facts.data_end = pos;
    facts.marker = pos < size && data[pos] == 12;
    facts.whole_palette = size - pos >= kPcxPaletteBytes;
    return facts;
}

}  // namespace kro
