/*
 * Turns PNG bytes into palette indices, RGBA or both, and writes indexed pictures back to disk.
 * The readers that take a path load the whole file first and pass the bytes to their in-memory
 * counterparts, where the format checks are made. Indexed decoding drives libpng's row reader,
 * whose errors arrive by longjmp; the general reader runs that decoder first on indexed files and
 * then libpng's simplified reader over the same bytes. A failure returns false with the reason in
 * error, and a Picture may be partly filled by then. Writing goes through write_whole, so a failed
 * write is not committed.
 */
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "commands.h"
#include "pc.h"
#include "png_handlers.h"
#include "pngio.h"

namespace vgakit {

Palette8 shown_palette(const std::uint8_t* dac) {
    Palette8 out{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) out[i][c] = pc::dac_to_8bit(dac[i * 3 + c]);
    return out;
}

namespace {

// Borrows the bytes, which must outlive the decoding. pos never exceeds size, and the subtraction
// in read_memory counts on that.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void read_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing with what is left, not pos + length with size, cannot overflow: at pos 90 of 100 a
    // request for 11 bytes fails. png_error does not return, so the copy below never runs past the
    // data.
    if (length > r->size - r->pos) png_error(png, "file ends early");
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
}

// Shared by both readers: png is set up with its input; decodes into image.
bool decode(png_structp png, png_infop info, const std::string& name, IndexedImage& image, std::string& error,
            std::size_t max_pixels, std::string& message) {
    // Rows are kept outside the setjmp scope so that nothing with a destructor is
    // skipped by a longjmp.
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_colorp plte = nullptr;
    int plte_size = 0;
    // setjmp returns 0 at first; an error in the libpng calls below jumps back here with a
    // non-zero value. image is untouched at that point, since it is filled only after the last of
    // those calls.
    if (setjmp(png_jmpbuf(png))) {
        error = name + ": not a readable PNG (" + (message.empty() ? "damaged" : message) + ")";
        return false;
    }
    png_set_user_limits(png, 1u << 16, 1u << 16);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);  // unused chunks: not buffered whole
    png_read_info(png, info);
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    if (type != PNG_COLOR_TYPE_PALETTE) {
        error = name + ": not an indexed (palette) PNG; convert it to 256 colours first";
        return false;
    }
    // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass. The default
    // limit of 16777216 still admits 4096 x 4096.
    if (static_cast<std::size_t>(width) * height > max_pixels) {
        error = name + ": " + std::to_string(width) + " x " + std::to_string(height) + " is too large (at most " +
                std::to_string(max_pixels) + " pixels)";
        return false;
    }
    if (!png_get_PLTE(png, info, &plte, &plte_size)) plte_size = 0;
    // Unpacking gives one byte a pixel without scaling, so a 4-bit index 15 stays 15. The buffer
    // of width bytes a row depends on it, and it must be requested before png_read_update_info.
    if (depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Caught here so that the caller still reaches png_destroy_read_struct.
    try {
        pixels.assign(static_cast<std::size_t>(width) * height, 0);
        rows.resize(height);
    } catch (const std::bad_alloc&) {
        error = name + ": " + std::to_string(width) + " x " + std::to_string(height) + " is more than memory holds";
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * width;
    png_read_image(png, rows.data());
    // Reads on to IEND, so damage behind the pixels also fails before image changes.
    png_read_end(png, nullptr);

    image.width = width;
    image.height = height;
    image.palette = {};
    image.palette_size = plte_size;
    for (int i = 0; i < plte_size && i < 256; ++i) image.palette[i] = {plte[i].red, plte[i].green, plte[i].blue};
    image.pixels = std::move(pixels);
    return true;
}

}  // namespace

bool read_indexed_png_memory(const std::uint8_t* data, std::size_t size, const std::string& name, IndexedImage& image,
                             std::string& error, std::size_t max_pixels) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = name + ": not a PNG file";
        return false;
    }
    std::string message;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, pngio::on_error, pngio::on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = name + ": out of memory";
        return false;
    }
    MemoryReader reader{data, size, 0};
    png_set_read_fn(png, &reader, read_memory);
    bool ok = decode(png, info, name, image, error, max_pixels, message);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

namespace {

bool read_file_bytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t buf[65536];
    std::size_t n;
    bool too_large = false;
    try {
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            bytes.insert(bytes.end(), buf, buf + n);
            // Tested after the append: exactly 1 GiB passes, and bytes can exceed it by at most
            // one buffer before the loop stops.
            if (bytes.size() > (std::size_t{1} << 30)) {
                too_large = true;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        too_large = true;
    }
    // A zero count from fread means end of file or an error; ferror tells them apart and must be
    // asked before fclose.
    bool read_error = std::ferror(f);
    std::fclose(f);
    if (read_error || too_large) {
        error = (too_large ? path + ": too large to read" : "cannot read " + path);
        return false;
    }
    return true;
}

}  // namespace

bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error, std::size_t max_pixels) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, bytes, error)) return false;
    return read_indexed_png_memory(bytes.data(), bytes.size(), path, image, error, max_pixels);
}

bool read_picture_memory(const std::uint8_t* data, std::size_t size, const std::string& name, Picture& picture,
                         std::string& error, std::size_t max_pixels) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = name + ": not a PNG file";
        return false;
    }
    // Every chunk must fit in the file. libpng's simplified reader would otherwise set
    // aside as much memory as a damaged chunk's length claims (up to 2 GB) before
    // finding that the bytes are not there.
    for (std::size_t at = 8; at + 8 <= size;) {
        const std::size_t length = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                                   (std::size_t{data[at + 2]} << 8) | data[at + 3];
        // The loop condition keeps size - at - 8 from wrapping, and 4 bytes must remain for the
        // CRC. In a 40-byte file the first chunk has 24 bytes after its header: length 13 passes
        // and moves at to 33, length 21 leaves 3 and fails.
        if (length > size - at - 8 || size - at - 8 - length < 4) {
            error = name + ": not a readable PNG (a chunk runs past the end of the file)";
            return false;
        }
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;  // what follows is not read
        at += 12 + length;
    }
    // The colour type sits at a fixed place in the IHDR chunk that must come first.
    const bool indexed = size > 25 && data[25] == PNG_COLOR_TYPE_PALETTE;
    // Byte 25 follows the 8-byte signature, 8 of chunk header, 4 each of width and height, and 1
    // of bit depth. For other kinds picture.index keeps its old contents, so check indexed before
    // using it.
    if (indexed && !read_indexed_png_memory(data, size, name, picture.index, error, max_pixels)) return false;
    picture.indexed = indexed;

    // libpng's simplified reader turns every kind into 8-bit sRGB RGBA, gamma included.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    auto fail = [&](const std::string& what) {
        png_image_free(&image);
        error = name + ": not a readable PNG (" + what + ")";
        return false;
    };
    if (!png_image_begin_read_from_memory(&image, data, size)) return fail(image.message);
    if (image.width == 0 || image.height == 0) return fail("no pixels");
    if (static_cast<std::size_t>(image.width) * image.height > max_pixels) {
        png_image_free(&image);
        error = name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " is too large (at most " + std::to_string(max_pixels) + " pixels)";
        return false;
    }
    // Must follow begin_read, which sets format to the file's own, and precede PNG_IMAGE_SIZE,
    // which depends on it: 320 x 200 in RGBA takes 256000 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage& out = picture.rgba;
    try {
        out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    } catch (const std::bad_alloc&) {
        png_image_free(&image);
        error = name + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                " is more than memory holds";
        return false;
    }
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return fail(image.message);
    out.width = image.width;
    out.height = image.height;
    png_image_free(&image);
    return true;
}

bool read_picture(const std::string& path, Picture& picture, std::string& error, std::size_t max_pixels) {
    std::vector<std::uint8_t> bytes;
    if (!read_file_bytes(path, bytes, error)) return false;
    return read_picture_memory(bytes.data(), bytes.size(), path, picture, error, max_pixels);
}

bool write_indexed_png(const std::string& path, const IndexedImage& image, bool sbit6, std::string& error,
                       bool transparent_0) {
    // The row pointers below step by width, so a shorter buffer would be read past its end.
    if (image.pixels.size() != std::size_t{image.width} * image.height) {
        error = "cannot write " + path + ": empty or inconsistent picture";
        return false;
    }
    pngio::Rgb8 palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
    std::vector<const std::uint8_t*> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + std::size_t{y} * image.width;
    pngio::Extras extras;
    if (sbit6) extras.sbit = 6;
    extras.transparent_0 = transparent_0;
    // The lambda runs inside this call, so its captured references stay valid; returning false
    // keeps write_whole from committing.
    return write_whole(
        path,
        [&](outfile::OutputFile& out, std::string& e) {
            std::FILE* f = out.stream();
            if (!f) {
                e = "cannot write " + path + ": out of memory";
                return false;
            }
            return pngio::write_indexed(f, path, image.width, image.height, rows.data(), palette, 256, extras, e);
        },
        error);
}

}  // namespace vgakit
