// PCX pictures and sprite files: conversion to and from indexed PNG, and a description
// of what a data file holds.
//
// The files are checked here in full before the toolkit reads them: the toolkit's loaders
// accept short and damaged files silently, as the programs rely on, but a converter
// should say what is wrong. Once a file passes, the toolkit itself loads or writes it, so
// that what the tool shows is what the programs see.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "file_kind.h"
#include "kro.h"
#include "pc.h"
#include "png_io.h"

namespace vgakit {

namespace {

using Bytes = std::vector<std::uint8_t>;

// 768 palette bytes and 65536 texels make 66304. A raw texture carries no signature, so this exact
// length is all that identifies one, and the callers test it only after the formats that do have a
// signature.
constexpr std::size_t kRawTextureBytes = 768 + 256 * 256;
// The first 4 bytes of a block record hold its width and height, as block_of lays them out, so the
// pixels get what is left of the block limit.
constexpr long kMaxBlockPixels = kro::kMaxBlockBytes - 4;
// No data file of ours comes near this; it keeps a wrong argument from filling memory.
constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
// What the sprite programs take: 30 frames and a background of a whole screen.
constexpr std::size_t kSceneFrames = 30;
constexpr std::uint32_t kSceneWidth = 320, kSceneHeight = 200;
// The largest sprite sheet spr2png writes.
constexpr std::uint64_t kMaxSheetPixels = 1u << 26;

// Reads the file in 64 KB chunks and leaves its contents in bytes. The directory test comes first
// because on POSIX systems fopen can open a directory for reading and only the read then fails.
// The size limit is tested after each chunk, so bytes overshoots it by less than one chunk before
// the read is given up. An empty file is a success with no bytes, and on failure bytes may hold a
// part of the file, so callers must look at the result first.
bool read_all(const std::string& path, Bytes& bytes, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = path + " is a directory";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    std::uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kMaxFileBytes) {
            std::fclose(f);
            error = path + ": larger than 64 MB, not a data file of ours";
            return false;
        }
    }
    const bool failed = std::ferror(f);
    // Saved before fclose, which may set errno itself and so spoil the message.
    const int read_errno = errno;
    std::fclose(f);
    if (failed) error = "cannot read " + path + ": " + std::strerror(read_errno);
    return !failed;
}

// The side limits are tested before the product, so the multiplication runs on values of at most
// 32767 each. The result is at most 1073676289, which fits even a 32-bit long.
bool fits_block(long w, long h) { return w >= 1 && h >= 1 && w <= 32767 && h <= 32767 && w * h <= kMaxBlockPixels; }

std::string size_text(long w, long h) { return std::to_string(w) + " x " + std::to_string(h); }

// "a PNG picture, " and the like for a file that carries another format's signature, to
// go before what it is not; empty for anything else.
std::string what_it_is(const Bytes& b) {
    const char* kind = filekind::kind_of(b.data(), b.size());
    return kind ? std::string(kind) + ", " : std::string();
}

// --- PCX ------------------------------------------------------------------------------

// Whether bytes are a 256-colour PCX picture that the toolkit loads exactly: a header it
// accepts, rows that the data holds in full and the palette after them.
bool check_pcx(const std::string& name, const Bytes& b, kro::pcx_facts& facts, std::string& error) {
    // The tests below run from the header towards the end of the file, and each one may count on
    // those before it. The first that fails gives the message, so their order decides what the
    // user reads about a file with several faults.
    facts = kro::kroexaminepcx(b.data(), b.size());
    // Only an empty file, or a short one that starts like a PCX picture, is called too short. A
    // short file of another kind falls through to the next test, which can say what it is.
    if (!facts.whole_header && (b.empty() || facts.manufacturer == 10)) {
        error = name + ": " + std::to_string(b.size()) + " byte" + (b.size() == 1 ? "" : "s") +
                ", shorter than the 128-byte header of a PCX picture";
        return false;
    }
    if (!facts.whole_header || facts.manufacturer != 10) {
        error = name + ": " + what_it_is(b) + "not a PCX picture";
        return false;
    }
    if (facts.bits != 8 || facts.planes != 1) {
        error = name + ": a PCX picture of " + std::to_string(facts.bits) + " bits per pixel in " +
                std::to_string(facts.planes) + " planes; only 256-colour pictures (8 bits, 1 plane) are supported";
        return false;
    }
    // Must stay ahead of fits_block, which also rejects sides below 1 but would have them reported
    // as too many pixels.
    if (facts.width < 1 || facts.height < 1) {
        error = name + ": the picture's extents are reversed (" + size_text(facts.width, facts.height) + ")";
        return false;
    }
    if (!fits_block(facts.width, facts.height)) {
        error = name + ": " + size_text(facts.width, facts.height) + " pixels is more than a block holds (" +
                std::to_string(kMaxBlockPixels) + " pixels)";
        return false;
    }
    // The count of whole rows is also the number, from 0, of the first row that is cut: with 150
    // whole rows out of 200 the message names row 150.
    if (facts.whole_rows < facts.height) {
        error = name + ": the file ends inside the picture data (row " + std::to_string(facts.whole_rows) + ")";
        return false;
    }
    // Tested before the marker, whose message reads the byte at data_end. read_palette_file also
    // relies on this when it takes the 768 bytes that follow the marker.
    if (!facts.whole_palette) {
        error = name + ": no 256-colour palette after the picture data";
        return false;
    }
    if (!facts.marker) {
        error = name + ": the byte after the picture data is " + std::to_string(b[facts.data_end]) +
                ", not the palette marker 12";
        return false;
    }
    return true;
}

// --- Sprite files ---------------------------------------------------------------------

// Whether bytes are a sprite file whose every record is whole and of a size a block holds.
bool check_sprites(const std::string& name, const Bytes& b, kro::sprite_file_facts& facts, std::string& error) {
    using stop = kro::sprite_file_facts::stop;
    // A file cut inside the signature is reported as short, one with other contents as not a
    // sprite file, and one cut before the records as ending in its header. Only after these do
    // stopped and stop_number say which record ended the examination.
    facts = kro::kroexaminesprites(b.data(), b.size());
    if (facts.cut_signature) {
        error = name + ": " + std::to_string(b.size()) + " byte" + (b.size() == 1 ? "" : "s") +
                ", shorter than the 785-byte header of a sprite file";
        return false;
    }
    if (!facts.signature) {
        error = name + ": " + what_it_is(b) + "not a sprite file (no \" Sprite File \" signature)";
        return false;
    }
    if (!facts.whole_header) {
        error = name + ": the file ends inside its palette or before the highest sprite number";
        return false;
    }
    const std::string which = "sprite " + std::to_string(facts.stop_number);
    // Only stop::none returns true. Every other case sets its message and breaks out to the return
    // false below, so a new case must set error as well.
    switch (facts.stopped) {
        case stop::none: return true;
        case stop::before_record: error = name + ": the file ends before the record of " + which; break;
        case stop::inside_record: error = name + ": the file ends inside the record of " + which; break;
        case stop::bad_size:
            error = name + ": " + which + " is " + size_text(facts.stop_width, facts.stop_height) +
                    ", not a size a block holds";
            break;
        case stop::inside_pixels: error = name + ": the file ends inside the pixels of " + which; break;
    }
    return false;
}

// --- PNG side -------------------------------------------------------------------------

void palette_to_png(const kro::color* pal, IndexedImage& image) {
    // All 256 entries are passed on, whether or not a pixel uses them, so the indices of the
    // pixels can be kept unchanged.
    image.palette_size = 256;
    static_assert(sizeof(kro::color) == 3, "a kro::color is its three DAC values");
    image.palette = shown_palette(reinterpret_cast<const std::uint8_t*>(pal));
}

// pal must have room for 256 entries. The values are copied without scaling, since both sides hold
// 6-bit levels.
void palette_to_kro(const Palette6& palette, kro::color* pal) {
    for (int i = 0; i < 256; ++i) pal[i] = {palette[i][0], palette[i][1], palette[i][2]};
}

// A block record of a picture's pixels.
Bytes block_of(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
    // The layout is the width and the height as 16-bit little-endian numbers, then the pixels row
    // by row. For 320 x 200 the header is 64, 1, 200, 0 and the record has 64004 bytes. The
    // callers have already limited both sides to 32767, so two bytes are enough for each, and
    // pixels must hold exactly width * height values.
    Bytes rec(4 + pixels.size());
    rec[0] = static_cast<std::uint8_t>(width & 0xFF);
    rec[1] = static_cast<std::uint8_t>(width >> 8);
    rec[2] = static_cast<std::uint8_t>(height & 0xFF);
    rec[3] = static_cast<std::uint8_t>(height >> 8);
    std::memcpy(rec.data() + 4, pixels.data(), pixels.size());
    return rec;
}

// Reads a PNG that fits a block (what holds any picture of the toolkit's).
bool read_block_png(const std::string& path, Picture& picture, std::string& error) {
    if (!read_picture(path, picture, error)) return false;
    if (!fits_block(picture.rgba.width, picture.rgba.height)) {
        error = path + ": " + size_text(picture.rgba.width, picture.rgba.height) +
                " pixels is too large: a picture holds at most " + std::to_string(kMaxBlockPixels) +
                " pixels, a side at most 32767 (a whole screen is 320 x 200)";
        return false;
    }
    return true;
}

// Accepts an optional minus sign and decimal digits, nothing else: a plus sign, a space or
// trailing text is refused. Six characters are just enough for -32768, and they keep v at 999999
// or less, so the sum cannot overflow before the range test. version is written only on success,
// which leaves the caller's default in place otherwise.
bool parse_version(const std::string& text, int& version) {
    if (text.empty() || text.size() > 6) return false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    // A minus sign on its own has no digits and would otherwise pass as 0.
    if (i == text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    if (text[0] == '-') v = -v;
    // The range of a signed 16-bit number.
    if (v < -32768 || v > 32767) return false;
    version = static_cast<int>(v);
    return true;
}

}  // namespace

bool read_palette_file(const std::string& path, Palette6& palette, std::string& error) {
    Bytes bytes;
    if (!read_all(path, bytes, error)) return false;
    palette = {};
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G') {
        IndexedImage image;
        if (!read_indexed_png_memory(bytes.data(), bytes.size(), path, image, error)) return false;
        palette = palette_of(image);
        return true;
    }
    if (kro::kroexaminesprites(bytes.data(), bytes.size()).signature) {
        // The palette as the sprite loader gives it, from a header that holds it whole.
        if (bytes.size() < 15 + 768) {
            error = path + ": the sprite file ends inside its palette";
            return false;
        }
        // i / 3 is the palette entry and i % 3 its channel: i = 4 reads byte 19 into the second
        // channel of entry 1. The values are 6-bit already, so the upper two bits are masked off
        // and nothing is shifted. The records after the palette are not checked here, because only
        // the palette is wanted.
        for (int i = 0; i < 768; ++i) palette[i / 3][i % 3] = bytes[15 + i] & 63;
        return true;
    }
    if (!bytes.empty() && bytes[0] == 10) {
        kro::pcx_facts facts;
        if (!check_pcx(path, bytes, facts, error)) return false;
        // The 1 skips the marker byte that check_pcx has confirmed. A PCX palette has 8-bit
        // levels, so they are shifted down to 6 bits: 255 becomes 63 and 130 becomes 32.
        for (int i = 0; i < 768; ++i) palette[i / 3][i % 3] = bytes[facts.data_end + 1 + i] >> 2;
        return true;
    }
    if (bytes.size() == kRawTextureBytes) {
        for (int i = 0; i < 768; ++i) palette[i / 3][i % 3] = bytes[i] & 63;
        return true;
    }
    error = path +
            ": no palette to take: not a sprite file, 256-colour PCX picture, raw texture (66304 bytes) "
            "or indexed PNG";
    return false;
}

// The two non-zero results need different handling. On 2 nothing has been printed and the caller
// must show its own usage text; on 1 the message is already out and the caller only passes the
// status on.
int take_fit_options(Args& args, FitOptions& options) {
    Args rest;
    std::string palette_file;
    bool palette_given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--dither") {
            options.dither = true;
        } else if (args[i] == "--keep-black") {
            options.keep_black = true;
        } else if (args[i] == "--palette") {
            // The word after --palette is taken as the file name even if it looks like an option.
            // When the option is repeated, the last file counts.
            if (i + 1 == args.size()) return 2;
            palette_file = args[++i];
            palette_given = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    args = rest;
    if (!palette_given) return 0;
    std::string error;
    if (!read_palette_file(palette_file, options.palette, error)) return failure(error);
    // A given palette is used as it is: one whose entry 0 is a colour cannot keep it black.
    if (options.keep_black && options.palette[0] != std::array<std::uint8_t, 3>{0, 0, 0})
        return failure(palette_file + ": entry 0 of its palette is not black, which --keep-black asks for");
    // Set last, so that options claims a palette only once it has been loaded and has passed the
    // --keep-black test.
    options.has_palette = true;
    return 0;
}

// The file is read twice: once into bytes, where check_pcx vets it, and once by the toolkit's
// loader, which opens it by name and supplies the pixels and palette that are written out.
int cmd_pcx2png(const Args& args) {
    if (args.size() != 2) return usage("pcx2png IN.pcx OUT.png");
    Bytes bytes;
    std::string error;
    kro::pcx_facts facts;
    if (!read_all(args[0], bytes, error) || !check_pcx(args[0], bytes, facts, error)) return failure(error);
    kro::color pal[256];
    kro::block b = kro::kroloadpcx256(args[0].c_str(), pal);
    if (!b) return failure("cannot load " + args[0]);
    IndexedImage image;
    image.width = static_cast<std::uint32_t>(kro::krogetblockwidth(b));
    image.height = static_cast<std::uint32_t>(kro::krogetblockheight(b));
    // The pixels start after the 4-byte size header. They are copied into image, so the block can
    // be freed straight away.
    image.pixels.assign(b + 4, b + 4 + std::size_t{image.width} * image.height);
    kro::krofreeblock(b);
    palette_to_png(pal, image);
    if (!write_indexed_png(args[1], image, true, error)) return failure(error);
    return 0;
}

int cmd_png2pcx(const Args& args) {
    const char* text = "png2pcx IN.png OUT.pcx [--palette FILE] [--dither] [--keep-black]";
    Args words = args;
    FitOptions options;
    // Options are taken out before the words are counted, so they may stand anywhere among the
    // file names.
    if (const int status = take_fit_options(words, options); status != 0) return status == 2 ? usage(text) : status;
    if (words.size() != 2) return usage(text);
    std::vector<Picture> pictures(1);
    std::string error;
    if (!read_block_png(words[0], pictures[0], error)) return failure(error);
    Palette6 palette;
    std::vector<std::vector<std::uint8_t>> indices;
    if (!fit_pictures(pictures, options, false, palette, indices, error)) return failure(words[0] + ": " + error);
    kro::color pal[256];
    palette_to_kro(palette, pal);
    // rec owns the bytes that save_pcx reads through a bare pointer, so it has to live until that
    // call returns.
    Bytes rec = block_of(pictures[0].rgba.width, pictures[0].rgba.height, indices[0]);
    if (!save_pcx(words[1], rec.data(), pal, error)) return failure(error);
    return 0;
}

// The input is checked in full before the output directory is created, so a damaged file leaves no
// empty directory behind. Both forms then share the loaded sprites and the palette, and differ
// only in how the pixels are laid out.
int cmd_spr2png(const Args& args) {
    const char* text = "spr2png IN.spr OUTDIR | spr2png IN.spr --sheet OUT.png";
    std::vector<std::string> words;
    std::string sheet_file;
    bool sheet = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--sheet") {
            if (sheet || i + 1 == args.size()) return usage(text);
            sheet = true;
            sheet_file = args[++i];
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage(text);
        } else {
            words.push_back(args[i]);
        }
    }
    // With --sheet the output name was taken along with the option, which leaves only the input
    // file here; without it the directory is the second word.
    if (words.size() != (sheet ? 1u : 2u)) return usage(text);
    const std::string& in = words[0];
    const std::string dir = sheet ? std::string() : words[1];
    Bytes bytes;
    std::string error;
    kro::sprite_file_facts facts;
    if (!read_all(in, bytes, error) || !check_sprites(in, bytes, facts, error)) return failure(error);
    if (facts.images.empty()) return failure(in + ": the file holds no images");
    if (!sheet) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return failure("cannot create " + dir + ": " + ec.message());
    }

    kro::color pal[256];
    // Indexed by sprite number, hence one slot more than the highest number: for a highest number
    // of 5 the slots are 0 to 5. Numbers without an image keep their null pointer.
    std::vector<kro::block> sprites(static_cast<std::size_t>(facts.highest) + 1, nullptr);
    if (kro::kroloadsprites(pal, in.c_str(), sprites.data(), 0, static_cast<std::int16_t>(facts.highest)) != 0)
        return failure("cannot open " + in);
    // Frees the loaded sprites on each return below, the failures included. It holds a reference
    // to sprites, which must therefore be declared before it so that it is destroyed after it.
    struct Free {
        std::vector<kro::block>& s;
        int last;
        ~Free() { kro::krofreesprites(s.data(), 0, static_cast<std::int16_t>(last)); }
    } release{sprites, facts.highest};

    IndexedImage image;
    palette_to_png(pal, image);
    if (!sheet) {
        for (const auto& im : facts.images) {
            const kro::block b = sprites[static_cast<std::size_t>(im.number)];
            // check_sprites has already found this image whole, so a slot still empty after a
            // successful load is put down to memory.
            if (!b) return failure(in + ": out of memory loading sprite " + std::to_string(im.number));
            image.width = static_cast<std::uint32_t>(im.width);
            image.height = static_cast<std::uint32_t>(im.height);
            // The one image is used again for each sprite: assign resizes the pixels to the new
            // size, while the palette set above stays.
            image.pixels.assign(b + 4, b + 4 + im.width * im.height);
            char file[32];
            // Two digits at least, so that names sort in number order up to 99: 7 gives
            // sprite-07.png and 123 gives sprite-123.png.
            std::snprintf(file, sizeof file, "sprite-%02d.png", im.number);
            if (!write_indexed_png(dir + "/" + file, image, true, error, true)) return failure(error);
        }
        return 0;
    }
    // One sheet: cells as large as the largest image, on a near-square grid, left to right
    // and top to bottom in number order; what a cell's image leaves free is colour 0.
    std::uint64_t cell_w = 1, cell_h = 1;
    for (const auto& im : facts.images) {
        cell_w = std::max<std::uint64_t>(cell_w, static_cast<std::uint64_t>(im.width));
        cell_h = std::max<std::uint64_t>(cell_h, static_cast<std::uint64_t>(im.height));
    }
    const std::uint64_t count = facts.images.size();
    // Finds the smallest number of columns whose square holds all images, then rounds the rows up.
    // 30 images give 6 columns and 5 rows; 7 images give 3 columns and 3 rows, with two cells left
    // free.
    std::uint64_t cols = 1;
    while (cols * cols < count) ++cols;
    const std::uint64_t rows = (count + cols - 1) / cols;
    if (cell_w * cols * cell_h * rows > kMaxSheetPixels)
        return failure(in + ": a sheet of these images would be " + std::to_string(cell_w * cols) + " x " +
                       std::to_string(cell_h * rows) + " pixels, too large; leave out --sheet");
    // These casts lose nothing, because the limit above was tested on the 64-bit product and keeps
    // both sides far below 32 bits.
    image.width = static_cast<std::uint32_t>(cell_w * cols);
    image.height = static_cast<std::uint32_t>(cell_h * rows);
    image.pixels.assign(std::size_t{image.width} * image.height, 0);
    for (std::uint64_t k = 0; k < count; ++k) {
        const auto& im = facts.images[k];
        const kro::block b = sprites[static_cast<std::size_t>(im.number)];
        if (!b) return failure(in + ": out of memory loading sprite " + std::to_string(im.number));
        // k counts images, not sprite numbers, so gaps in the numbering leave no gaps in the
        // sheet. With 6 columns, k = 8 lands in column 2 of row 1.
        const std::uint64_t x0 = (k % cols) * cell_w, y0 = (k / cols) * cell_h;
        // Copied row by row because a row of the sheet is as wide as all its cells together, while
        // the sprite's own rows follow each other directly.
        for (long y = 0; y < im.height; ++y)
            std::memcpy(image.pixels.data() + (y0 + static_cast<std::uint64_t>(y)) * image.width + x0,
                        b + 4 + y * im.width, static_cast<std::size_t>(im.width));
    }
    if (!write_indexed_png(sheet_file, image, true, error, true)) return failure(error);
    return 0;
}

// The first plain word is the output file and the rest are the frames, which get consecutive
// sprite numbers in the order given. All frames are fitted together, so they share the one palette
// a sprite file has.
int cmd_png2spr(const Args& args) {
    const char* text = "png2spr OUT.spr FRAME.png... [--version V] [--palette FILE] [--dither]";
    Args rest = args;
    FitOptions options;
    if (const int status = take_fit_options(rest, options); status != 0) return status == 2 ? usage(text) : status;
    std::vector<std::string> words;
    int version = 4;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // The value is consumed together with the option, so a negative version such as -1 never
        // reaches the test for unknown options below.
        if (rest[i] == "--version") {
            if (i + 1 == rest.size() || !parse_version(rest[i + 1], version)) return usage(text);
            ++i;
        } else if (rest[i].size() > 1 && rest[i][0] == '-') {
            return usage(text);
        } else {
            words.push_back(rest[i]);
        }
    }
    if (words.size() < 2) return usage(text);
    // Files of version 3 and below, negative versions included, number their sprites from 1, later
    // ones from 0.
    const int first = version <= 3 ? 1 : 0;
    const std::size_t frames = words.size() - 1;
    // frames is at least 1 here, so the subtraction cannot wrap. From 0 there is room for 32768
    // frames, from 1 for 32767.
    if (first + frames - 1 > 32767) return failure("too many frames: sprite numbers end at 32767");

    std::string error;
    std::vector<Picture> pictures(frames);
    for (std::size_t k = 0; k < frames; ++k)
        if (!read_block_png(words[k + 1], pictures[k], error)) return failure(error);
    Palette6 palette;
    std::vector<std::vector<std::uint8_t>> indices;
    if (!fit_pictures(pictures, options, true, palette, indices, error)) return failure(error);
    std::vector<Bytes> records;
    for (std::size_t k = 0; k < frames; ++k)
        records.push_back(block_of(pictures[k].rgba.width, pictures[k].rgba.height, indices[k]));
    // The records now hold all that is still needed, so the decoded pictures are dropped before
    // the file is written.
    pictures.clear();
    kro::color pal[256];
    palette_to_kro(palette, pal);
    // sprites is indexed by sprite number and only points into records, which must stay unchanged
    // until save_sprites returns. Three frames at version 3 give four slots: slot 0 stays null,
    // slots 1 to 3 are filled, and the last number is 1 + 3 - 1 = 3.
    std::vector<kro::block> sprites(static_cast<std::size_t>(first) + frames, nullptr);
    for (std::size_t k = 0; k < frames; ++k) sprites[static_cast<std::size_t>(first) + k] = records[k].data();
    if (!save_sprites(words[0], pal, sprites.data(), first, first + static_cast<int>(frames) - 1, version, error))
        return failure(error);
    return 0;
}

// Reads and checks all pictures and chooses the palette before it creates the directory, so bad
// input leaves nothing on disk. --palette is refused like any unknown option, since the palette is
// always worked out from the pictures.
int cmd_png2scene(const Args& args) {
    const char* text = "png2scene DIR --background BG.png FRAME.png... [--dither]";
    std::string dir, background_file;
    Args frame_files;
    bool dither = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--background") {
            if (!background_file.empty() || i + 1 == args.size()) return usage(text);
            background_file = args[++i];
        } else if (args[i] == "--dither") {
            dither = true;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage(text);
        } else if (dir.empty()) {
            dir = args[i];
        } else {
            frame_files.push_back(args[i]);
        }
    }
    if (dir.empty() || background_file.empty() || frame_files.empty()) return usage(text);
    // 30 is a minimum: further frames are accepted and written too, numbered on from 30.
    if (frame_files.size() < kSceneFrames)
        return failure(std::to_string(frame_files.size()) + " frame" + (frame_files.size() == 1 ? "" : "s") +
                       "; the sprite programs animate " + std::to_string(kSceneFrames) + " (images 0..29)");

    std::string error;
    Picture background;
    if (!read_picture(background_file, background, error)) return failure(error);
    if (background.rgba.width != kSceneWidth || background.rgba.height != kSceneHeight)
        return failure(background_file + ": " + size_text(background.rgba.width, background.rgba.height) +
                       " pixels; the background is a whole screen, 320 x 200");
    std::vector<Picture> frames(frame_files.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (!read_block_png(frame_files[k], frames[k], error)) return failure(error);

    // The programs show the background with the sprite file's palette: one for both.
    std::vector<const RgbaImage*> frame_pixels;
    // These pointers lead into frames, so that vector must not grow or shrink until the palette
    // has been chosen.
    for (const Picture& f : frames) frame_pixels.push_back(&f.rgba);
    Palette6 palette;
    if (!choose_scene_palette(frame_pixels, background.rgba, palette, error)) return failure(error);
    kro::color pal[256];
    palette_to_kro(palette, pal);

    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return failure("cannot create " + dir + ": " + ec.message());
    std::vector<Bytes> records;
    for (const Picture& f : frames)
        records.push_back(block_of(f.rgba.width, f.rgba.height, map_to_palette(f.rgba, palette, {true, dither})));
    std::vector<kro::block> sprites;
    for (Bytes& r : records) sprites.push_back(r.data());
    const std::string sprite_file = dir + "/anim.spr", picture_file = dir + "/lunar.pcx";
    // Version 4 goes with a first number of 0, the same pairing that cmd_png2spr makes.
    if (!save_sprites(sprite_file, pal, sprites.data(), 0, static_cast<int>(sprites.size()) - 1, 4, error))
        return failure(error);
    Bytes picture = block_of(kSceneWidth, kSceneHeight, map_to_palette(background.rgba, palette, {false, dither}));
    if (!save_pcx(picture_file, picture.data(), pal, error)) return failure(error);
    return 0;
}

// Formats with a signature are tried first and the raw texture, known only by its length, last.
// Sprite files and PCX pictures must pass their full check before anything is printed, so a
// damaged one gives just the error message and no partial description.
int cmd_info(const Args& args) {
    if (args.size() != 1) return usage("info FILE");
    const std::string& name = args[0];
    Bytes bytes;
    std::string error;
    if (!read_all(name, bytes, error)) return failure(error);
    if (kro::kroexaminesprites(bytes.data(), bytes.size()).signature) {
        kro::sprite_file_facts facts;
        if (!check_sprites(name, bytes, facts, error)) return failure(error);
        std::printf("%s: sprite file, version %d, sprite numbers %d..%d, %zu image%s\n", name.c_str(), facts.version,
                    facts.first, facts.highest, facts.images.size(), facts.images.size() == 1 ? "" : "s");
        for (const auto& im : facts.images) std::printf("  sprite %d: %d x %d\n", im.number, im.width, im.height);
        return 0;
    }
    if (!bytes.empty() && bytes[0] == 10) {
        kro::pcx_facts facts;
        if (!check_pcx(name, bytes, facts, error)) return failure(error);
        std::printf("%s: PCX picture, version %d, %d x %d, 256 colours, %d bytes per line%s\n", name.c_str(),
                    facts.version, facts.width, facts.height, facts.per_line,
                    facts.encoding == 1 ? "" : " (encoding field not 1; decoded as run-length all the same)");
        return 0;
    }
    if (bytes.size() == kRawTextureBytes) {
        std::printf("%s: raw texture, 256 x 256 texels, 768-byte palette\n", name.c_str());
        return 0;
    }
    return failure(name + ": " + what_it_is(bytes) + "not a raw texture (66304 bytes), PCX picture or sprite file");
}

}  // namespace vgakit
