// libpng's error and warning callbacks as the PNG reader and writer use them: an error's
// text goes into the std::string given as libpng's error pointer and libpng jumps back
// to its setjmp; warnings are dropped.
#pragma once

#include <png.h>

#include <string>

namespace pngio {

inline void on_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

inline void on_warning(png_structp, png_const_charp) {}

}  // namespace pngio
