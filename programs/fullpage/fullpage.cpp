#include "fullpage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "datacheck.h"
#include "pc.h"

namespace fullpage {

sprite objects[kObjects];
kro::block sprite_images[kImages];
kro::color pal[256];
kro::block backgroundscreen = nullptr;
kro::block workscreen = nullptr;

namespace {

constexpr char kSpriteFile[] = "anim.spr";
constexpr char kPicture[] = "lunar.pcx";

// Nothing held may outlive a failed start, so the blocks go back before the program ends.
[[noreturn]] void give_up(const char* name, const std::string& problem) {
    free_graphics();
    pc::fail_data_file(name, problem);
}

// The loader reports only an unopenable file; a wrong signature or missing records show
// as null entries, which the animation cannot draw.
void check_sprites(std::int16_t status, int open_error) {
    if (status < 0)
        give_up(kSpriteFile,
                open_error ? std::string("cannot open: ") + std::strerror(open_error) : "cannot be opened");
    int loaded = 0, first_missing = -1;
    for (int n = 0; n < kImages; ++n) {
        if (sprite_images[n]) ++loaded;
        else if (first_missing < 0) first_missing = n;
    }
    if (loaded == 0) give_up(kSpriteFile, "is not a sprite file holding images 0..29");
    if (first_missing >= 0)
        give_up(kSpriteFile, "has no image " + std::to_string(first_missing) + " (needs images 0..29)");
}

// copypage and the work screen rely on a full 320 x 200 page.
void check_picture(const std::string& path) {
    if (!backgroundscreen) {
        // The loader's null covers several causes; an unopenable file is the common one.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) give_up(kPicture, std::string("cannot open: ") + std::strerror(errno));
        std::fclose(f);
        give_up(kPicture, "is not a loadable 256-colour PCX picture (or memory ran out)");
    }
    const std::int16_t w = kro::krogetblockwidth(backgroundscreen), h = kro::krogetblockheight(backgroundscreen);
    if (w != pc::kScreenWidth || h != pc::kScreenHeight)
        give_up(kPicture, "is " + std::to_string(w) + " x " + std::to_string(h) + ", not 320 x 200");
}

}  // namespace

void load_graphics() {
    const std::string sprites = pc::data_path(kSpriteFile);
    const std::string picture = pc::data_path(kPicture);
    datacheck::check_sprite_file(sprites, kSpriteFile);
    datacheck::check_pcx(picture, kPicture);
    // The loader fails only at its open, so errno right after it is that open's.
    errno = 0;
    const std::int16_t status = kro::kroloadsprites(pal, sprites.c_str(), sprite_images, 0, 29);
    check_sprites(status, errno);
    kro::krosetpalette(0, 255, pal);
    backgroundscreen = kro::kroloadpcx256(picture.c_str(), pal);
    check_picture(picture);
    kro::kroputblock(0, 0, backgroundscreen, 0);
    workscreen = kro::kronewblock(0, 0, 319, 199);
    if (!workscreen) {
        free_graphics();
        pc::fail(1, "out of memory for the 320 x 200 work screen");
    }
}

void free_graphics() {
    kro::krofreesprites(sprite_images, 0, 29);
    kro::krofreeblock(workscreen);
    kro::krofreeblock(backgroundscreen);
    workscreen = nullptr;
    backgroundscreen = nullptr;
}

void initialize_sprites() {
    for (sprite& s : objects) {
        s.num = 0;
        s.width = kro::krogetblockwidth(sprite_images[0]);
        s.height = kro::krogetblockheight(sprite_images[0]);
        s.x = static_cast<std::int16_t>(pc::rand() % 320 - s.width);
        s.y = static_cast<std::int16_t>(pc::rand() % 200 - s.height);
        s.dx = 4;
        s.dy = 4;
    }
}

void draw_and_move_sprites() {
    kro::krosetscreen(workscreen);
    for (sprite& s : objects) {
        s.num = static_cast<std::int16_t>(s.num + 1);
        if (s.num > 29) s.num = 0;
        s.x = static_cast<std::int16_t>(s.x + s.dx);
        s.y = static_cast<std::int16_t>(s.y + s.dy);
        if (s.x > 319 - s.width) s.dx = -4;
        else if (s.x < 0) s.dx = 4;
        if (s.y > 199 - s.height) s.dy = -4;
        else if (s.y < 0) s.dy = 4;
        kro::kroputblock(s.x, s.y, sprite_images[s.num], 1);
    }
}

// The loop is compiled twice where the compiler can choose at load time: with 32-byte
// vector moves for processors that have them, and plainly for the rest. Either way it is
// the same copy, front to back; only the width of the machine's moves differs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void copypage(kro::block source, kro::block dest) {
    const std::uint8_t* from = source ? source + 4 : pc::video_memory();
    std::uint8_t* to = dest ? dest + 4 : pc::video_memory();
    // Four-byte moves through memcpy: the pages carry no alignment or type of their own.
    for (int unit = 0; unit < pc::kVideoBytes / 4; ++unit, from += 4, to += 4) std::memcpy(to, from, 4);
}

void main() {
    kro::vga256();
    load_graphics();
    initialize_sprites();
    do {
        copypage(backgroundscreen, workscreen);
        draw_and_move_sprites();
        copypage(workscreen, nullptr);
    } while (!pc::kbhit());
    free_graphics();
    kro::krosetmode(3);
}

void reset() {
    free_graphics();
    std::memset(objects, 0, sizeof objects);
    std::memset(pal, 0, sizeof pal);
}

}  // namespace fullpage
