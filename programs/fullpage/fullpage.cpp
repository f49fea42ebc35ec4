#include "fullpage.h"

#include <cerrno>
#include <cstring>

#include "datacheck.h"
#include "pc.h"

namespace fullpage {

sprite objects[kObjects];
kro::block sprite_images[kImages];
kro::color pal[256];
kro::block backgroundscreen = nullptr;
kro::block workscreen = nullptr;

void load_graphics() {
    // The checks and their messages are the sprite programs' shared ones (datacheck).
    const datacheck::SceneFiles files(free_graphics);
    // The loader fails only at its open, so errno right after it is that open's.
    errno = 0;
    const std::int16_t status = kro::kroloadsprites(pal, files.sprite_path().c_str(), sprite_images, 0, 29);
    files.sprites_loaded(status, errno, sprite_images, kImages);
    kro::krosetpalette(0, 255, pal);
    backgroundscreen = kro::kroloadpcx256(files.picture_path().c_str(), pal);
    files.picture_loaded(backgroundscreen);
    files.warn();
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

// The page goes as one block copy, the machine's fastest form of it (a vector copy
// natively, memory.copy in the browser), front to back as the routine reads.
void copypage(kro::block source, kro::block dest) {
    const std::uint8_t* from = source ? source + 4 : pc::video_memory();
    std::uint8_t* to = dest ? dest + 4 : pc::video_memory();
    std::memcpy(to, from, pc::kVideoBytes);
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
