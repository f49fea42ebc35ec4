// Indexed PNG screenshots, through the one PNG writer.
#include "screenshot.h"

#include "pngio.h"

namespace host {

bool write_png(const std::string& path, const Frame& frame, std::string& error) {
    outfile::OutputFile out;
    return out.open(path, error) && write_png(out, frame, error);
}

bool write_png(outfile::OutputFile& out, const Frame& frame, std::string& error) {
    pngio::Rgb8 palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {pc::dac_to_8bit(frame.dac[i].r), pc::dac_to_8bit(frame.dac[i].g),
                      pc::dac_to_8bit(frame.dac[i].b)};
    const std::uint8_t* rows[pc::kScreenHeight];
    for (int y = 0; y < pc::kScreenHeight; ++y) rows[y] = frame.pixels + y * pc::kScreenWidth;
    pngio::Extras extras;
    extras.sbit = 6;
    // Each pixel of mode 13h is 6/5 as tall as wide on a 4:3 screen.
    extras.phys_x = 6;
    extras.phys_y = 5;
    std::FILE* f = out.stream();
    if (!f) {
        error = "cannot write " + out.path() + ": out of memory";
        out.discard();
        return false;
    }
    if (!pngio::write_indexed(f, out.path(), pc::kScreenWidth, pc::kScreenHeight, rows, palette, 256, extras, error)) {
        out.discard();
        return false;
    }
    return out.commit(error);
}

}  // namespace host
