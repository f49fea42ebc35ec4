// Indexed PNG screenshots (libpng).
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "screenshot.h"

namespace pc {

namespace {

void png_error_handler(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void png_warning_handler(png_structp, png_const_charp) {}

}  // namespace

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string png_message;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_message, png_error_handler, png_warning_handler);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = dac_to_8bit(frame.dac[i].r);
        palette[i].green = dac_to_8bit(frame.dac[i].g);
        palette[i].blue = dac_to_8bit(frame.dac[i].b);
    }
    png_bytep rows[kScreenHeight];
    for (int y = 0; y < kScreenHeight; ++y) rows[y] = const_cast<png_bytep>(frame.pixels + y * kScreenWidth);
    // volatile: read after a longjmp out of libpng.
    volatile bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_PLTE(png, info, palette, 256);
        png_color_8 sig{};
        sig.red = sig.green = sig.blue = 6;
        png_set_sBIT(png, info, &sig);
        // Each pixel of mode 13h is 6/5 as tall as wide on a 4:3 screen.
        png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
        png_write_info(png, info);
        png_write_image(png, rows);
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        png_message = std::strerror(errno);
    }
    if (!ok) error = "cannot write " + path + ": " + (png_message.empty() ? "write failed" : png_message);
    return ok;
}

}  // namespace pc
