/*
 * Walks the bytes of sprite and PCX files by their formats and words a warning when the data stops
 * too early. The two public checks pass their walker to check_file, which reads the file into
 * memory and sends a non-empty result to pc::warn. The walkers touch no files and return an empty
 * string both for complete data and for data they do not judge. In both, pos never passes size,
 * which keeps the unsigned size - pos from wrapping.
 */
#include "datacheck.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "kro.h"
#include "pc.h"

namespace datacheck {

namespace {

constexpr std::size_t kSpriteHeaderBytes = 785;  // version 2, signature 13, palette 768, highest 2
constexpr std::size_t kPcxHeaderBytes = 128;
constexpr std::size_t kPcxPaletteBytes = 769;  // the marker and 256 entries
// Far beyond any file of ours; a larger one is not checked rather than read whole.
constexpr std::uintmax_t kMaxCheckedBytes = 64u << 20;

// Little-endian and signed: the bytes 40 01 (hex) give 320, FF FF give -1.
int word(const std::uint8_t* b) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8))); }

// The sides are bounded before the product is taken, so w * h + 4 fits even a 32-bit long.
bool block_size_ok(long w, long h) {
    return w >= 1 && h >= 1 && w <= 32767 && h <= 32767 && w * h + 4 <= kro::kMaxBlockBytes;
}

std::string start(const std::string& name, std::size_t size) {
    return name + ": warning: " + std::to_string(size) + " byte" + (size == 1 ? "" : "s") + ", ";
}

std::string size_text(long w, long h) { return std::to_string(w) + " x " + std::to_string(h); }

void check_file(const std::string& path, const std::string& name,
                std::string (*shortfall)(const std::uint8_t*, std::size_t, const std::string&)) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxCheckedBytes) return;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Only the bytes really read are judged, should fread return fewer than the size promised.
    bytes.resize(got);
    const std::string warning = shortfall(bytes.data(), bytes.size(), name);
    if (!warning.empty()) pc::warn(warning);
}

}  // namespace

std::string sprite_file_shortfall(const std::uint8_t* data, std::size_t size, const std::string& name) {
    static const char signature[] = " sprite file ";
    // Compares without regard to case, and only the bytes present, so a file cut inside its
    // signature still gets the warning below.
    for (std::size_t i = 2; i < 15 && i < size; ++i) {
        int c = data[i];
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        if (c != signature[i - 2]) return {};
    }
    if (size < kSpriteHeaderBytes)
        return start(name, size) +
               "shorter than the 785-byte header of a sprite file (version, signature, 768 palette bytes, highest "
               "number); the palette bytes it lacks are not loaded and no sprite is";
    // Files up to version 3 number their sprites from 1, later ones from 0. If highest is below
    // first, the walk is empty and nothing is reported.
    const int first = word(data) <= 3 ? 1 : 0, highest = word(data + 783);
    std::size_t pos = kSpriteHeaderBytes;
    // A record is a 2-byte flag and, when that is 1, two 2-byte sides and w * h pixels. A 10 x 10
    // sprite 1 thus ends at 785 + 2 + 4 + 100 = 891; a file of just 891 bytes with highest 2 ends
    // before the record of sprite 2.
    for (int n = first; n <= highest; ++n) {
        const std::string which = "sprite " + std::to_string(n);
        const std::string absent =
            n < highest ? "sprites " + std::to_string(n) + ".." + std::to_string(highest) : which;
        if (size - pos < 2)
            return start(name, size) + (pos == size ? "ends before the record of " : "ends inside the record of ") +
                   which + " (its header counts sprites up to " + std::to_string(highest) + "); " + absent +
                   " read as absent";
        const int flag = word(data + pos);
        pos += 2;
        if (flag != 1) continue;
        if (size - pos < 4)
            return start(name, size) + "ends inside the record of " + which + "; " + absent + " read as absent";
        const long w = word(data + pos), h = word(data + pos + 2);
        pos += 4;
        // Without a usable size the next record cannot be found, so the walk stops here.
        if (!block_size_ok(w, h)) return {};
        const auto pixels = static_cast<std::size_t>(w * h);
        if (size - pos < pixels)
            return start(name, size) + "ends inside the pixels of " + which + " (" + size_text(w, h) +
                   "); the missing pixels read as 0 (transparent)" +
                   (n < highest
                        ? " and sprites " + std::to_string(n + 1) + ".." + std::to_string(highest) + " as absent"
                        : "");
        pos += pixels;
    }
    return {};
}

std::string pcx_shortfall(const std::uint8_t* data, std::size_t size, const std::string& name) {
    if (size < kPcxHeaderBytes) {
        if (size > 0 && data[0] != 10) return {};
        return start(name, size) + "shorter than the 128-byte header of a PCX picture; it does not load";
    }
    // The corners are inclusive: 0 and 319 give a width of 320.
    const long width = long{word(data + 8)} - word(data + 4) + 1;
    const long height = long{word(data + 10)} - word(data + 6) + 1;
    if (data[0] != 10 || data[3] != 8 || data[65] != 1 || !block_size_ok(width, height)) return {};
    // The mask undoes word's sign extension, so 0x8000 counts as 32768 bytes a line.
    const long per_line = word(data + 66) & 0xFFFF;
    const long row_bytes = per_line > width ? per_line : width;
    std::size_t pos = kPcxHeaderBytes;
    for (long r = 0; r < height; ++r) {
        // A byte from 0xC0 up is a run: 0xC5 and the value after it cover 5 bytes of the row. 0xC0
        // itself covers none, but pos still advances, so the loop ends. A run that overshoots the
        // row is not carried into the next, as x restarts at 0.
        for (long x = 0; x < row_bytes;) {
            if (pos >= size || (data[pos] >= 0xC0 && pos + 1 >= size))
                return start(name, size) + "ends before its " + size_text(width, height) + " picture does (row " +
                       std::to_string(r) + " of its run-length data); the missing pixels and palette bytes read as 255";
            if (data[pos] >= 0xC0) {
                x += data[pos] - 0xC0;
                pos += 2;
            } else {
                ++x;
                ++pos;
            }
        }
    }
    // Only the length is tested; the marker's value is not looked at.
    if (size - pos < kPcxPaletteBytes)
        return start(name, size) + "ends inside the palette after its " + size_text(width, height) +
               " picture (a marker byte and 768 palette bytes); the missing palette bytes read as 255";
    return {};
}

void check_sprite_file(const std::string& path, const std::string& name) {
    check_file(path, name, sprite_file_shortfall);
}

void check_pcx(const std::string& path, const std::string& name) { check_file(path, name, pcx_shortfall); }

}  // namespace datacheck
