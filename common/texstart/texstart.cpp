#include "texstart.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "file_kind.h"
#include "pc.h"

namespace texstart {

krogfx::color pal[256];
std::uint8_t thepic[kTextureBytes];
std::int16_t isin[360];
std::int16_t icos[360];

void fill_pic(const std::uint8_t* data, std::size_t size) {
    if (size > kReadBytes) size = kReadBytes;
    std::size_t n = 0;
    for (; n < size && n < kPaletteBytes; ++n) {
        krogfx::color& c = pal[n / 3];
        switch (n % 3) {
            case 0: c.r = data[n]; break;
            case 1: c.g = data[n]; break;
            default: c.b = data[n]; break;
        }
    }
    for (; n < size; ++n) thepic[n - kPaletteBytes] = data[n];
}

bool read_pic(std::FILE* f) {
    // Two requests, 768 then 65535 bytes, as the file is laid out; the texels go straight
    // into thepic, the palette bytes through fill_pic into their fields.
    std::uint8_t palette[kPaletteBytes];
    std::size_t got = std::fread(palette, 1, kPaletteBytes, f);
    fill_pic(palette, got);
    if (got == kPaletteBytes) (void)std::fread(thepic, 1, kReadBytes - kPaletteBytes, f);
    return !std::ferror(f);
}

std::string shortfall(std::uintmax_t size) {
    constexpr std::uintmax_t kFileBytes = kPaletteBytes + kTextureBytes;  // 66304
    if (size >= kFileBytes) return {};
    return std::to_string(size) + " byte" + (size == 1 ? "" : "s") +
           ", a texture file holds 66304 (768 palette bytes and 256 x 256 texels); the missing " +
           (size < kPaletteBytes ? "palette bytes and all texels" : "texels") + " read as 0";
}

void check_pic(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return;
    // Any bytes are a texture, but these signatures each hold a byte above 63, which no
    // palette of 6-bit values does: such a file was meant for something else. (A PCX
    // header is all small values and stays a texture, as before.)
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::uint8_t head[32];
        const std::size_t got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
        const char* kind = filekind::kind_of(head, got);
        if (kind && std::strcmp(kind, "a PCX picture") != 0)
            pc::fail_data_file("tmap.raw", std::string("is ") + kind + ", not a raw texture");
    }
    const std::string warning = shortfall(static_cast<std::uintmax_t>(file.st_size));
    if (!warning.empty()) pc::warn_data_file("tmap.raw", warning, path);
}

void load_pic() {
    std::string path = pc::data_path("tmap.raw");
    check_pic(path);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) pc::fail_data_file("tmap.raw", std::string("cannot open: ") + std::strerror(errno));
    errno = 0;
    bool ok = read_pic(f);
    int saved = errno;
    std::fclose(f);
    // A short file is fine (what it lacks stays 0); a file that fails to read is not.
    if (!ok) pc::fail_data_file("tmap.raw", std::string("cannot read: ") + std::strerror(saved ? saved : EIO));
    krogfx::setpalette(0, 255, pal);
}

void make_tables() {
    // 180 and 256 are single-precision constants in the recipe; both are exact
    // in float, so computing in double loses nothing. 3.1415 is a double constant.
    const double deg = static_cast<double>(180.0f);
    const double scale = static_cast<double>(256.0f);
    for (int i = 0; i < 360; ++i) {
        double a = (static_cast<double>(i) / deg) * 3.1415;
        isin[i] = static_cast<std::int16_t>(scale * std::sin(a));
        icos[i] = static_cast<std::int16_t>(scale * std::cos(a));
    }
}

void reset() {
    std::memset(pal, 0, sizeof pal);
    std::memset(thepic, 0, sizeof thepic);
    std::memset(isin, 0, sizeof isin);
    std::memset(icos, 0, sizeof icos);
}

}  // namespace texstart
