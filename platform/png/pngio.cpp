/*
 * Turns rows of palette indices into a PNG through libpng, on an open stream or in a file at a
 * path. The path form opens an OutputFile, hands its stream to the stream form and commits only
 * once that has succeeded. An error inside libpng stores its text in a local string and jumps back
 * to the setjmp, so cleanup and the final message follow it in one place for success and failure
 * alike.
 */
#include "pngio.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "output_file.h"
#include "png_handlers.h"

namespace pngio {

namespace {

// The writer's own output functions, which say why a write failed (libpng's say only
// "Write Error").
void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    // Cleared so that an errno left by an earlier call is not reported as this write's reason.
    errno = 0;
    if (std::fwrite(data, 1, length, static_cast<std::FILE*>(png_get_io_ptr(png))) == length) return;
    int saved = errno;
    png_error(png, saved != 0 ? std::strerror(saved) : "write failed");
}

void flush_bytes(png_structp png) {
    errno = 0;
    if (std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png))) == 0) return;
    int saved = errno;
    png_error(png, saved != 0 ? std::strerror(saved) : "write failed");
}

}  // namespace

bool write_indexed(std::FILE* f, const std::string& path, std::uint32_t width, std::uint32_t height,
                   const std::uint8_t* const* rows, const Rgb8 (&palette)[256], int palette_count, const Extras& extras,
                   std::string& error) {
    // Tested before libpng is set up, so a refused picture puts nothing into f.
    if (width == 0 || height == 0 || width > PNG_USER_WIDTH_MAX || height > PNG_USER_HEIGHT_MAX || !rows ||
        palette_count < 1 || palette_count > 256 || extras.sbit < 0 || extras.sbit > 8) {
        error = "cannot write " + path + ": empty or inconsistent picture";
        return false;
    }
    // libpng keeps this string's address as its error pointer, so it must outlive png and be
    // declared outside the setjmp block.
    std::string message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    png_color plte[256];
    for (int i = 0; i < 256; ++i) plte[i] = {palette[i].r, palette[i].g, palette[i].b};
    // volatile: read after a longjmp out of libpng.
    volatile bool ok = false;
    // Zero on the first pass; an error in a libpng call below comes back here with 1, skips the
    // block and leaves ok false.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, f, write_bytes, flush_bytes);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, plte, palette_count);
        if (extras.sbit > 0) {
            png_color_8 sig{};
            sig.red = sig.green = sig.blue = static_cast<png_byte>(extras.sbit);
            png_set_sBIT(png, info, &sig);
        }
        if (extras.transparent_0) {
            // Entries past the list are opaque: one alpha value says it all.
            png_byte alpha[1] = {0};
            png_set_tRNS(png, info, alpha, 1, nullptr);
        }
        if (extras.phys_x > 0 && extras.phys_y > 0)
            png_set_pHYs(png, info, extras.phys_x, extras.phys_y, PNG_RESOLUTION_UNKNOWN);
        // Writes out the chunks that precede the image data, so the png_set_ calls above must come
        // first.
        png_write_info(png, info);
        // libpng's row type is not const, though writing only reads the rows.
        png_write_image(png, const_cast<png_bytepp>(rows));
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Bytes may still sit in the stdio buffer, and a full disk may show only when they are
    // flushed.
    if (ok && std::fflush(f) != 0) {
        ok = false;
        message = std::strerror(errno);
    }
    if (!ok) error = "cannot write " + path + ": " + (message.empty() ? "write failed" : message);
    return ok;
}

bool write_indexed(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* const* rows,
                   const Rgb8 (&palette)[256], int palette_count, const Extras& extras, std::string& error) {
    outfile::OutputFile out;
    if (!out.open(path, error)) return false;
    std::FILE* f = out.stream();
    if (!f) {
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    // The && keeps commit from running after a failed write.
    return write_indexed(f, path, width, height, rows, palette, palette_count, extras, error) && out.commit(error);
}

}  // namespace pngio
