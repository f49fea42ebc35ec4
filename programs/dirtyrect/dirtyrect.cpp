/*
 * Animates sprites over a still picture by redrawing only what changed. Each frame erase_sprites
 * restores the background in workscreen where the sprites last were, draw_and_move_sprites steps
 * and draws them there, and copy_sprites copies out one rectangle per sprite covering its old and
 * new place. The order matters: ox, oy, ox2 and oy2 must hold the old place until copy_sprites has
 * used them. The images and both screens are globals that free_graphics releases.
 */
#include "dirtyrect.h"

#include <cerrno>
#include <cstring>

#include "datacheck.h"
#include "pc.h"

namespace dirtyrect {

sprite objects[kObjects];
kro::block sprite_images[kImages];
kro::color pal[256];
kro::block backgroundscreen = nullptr;
kro::block workscreen = nullptr;
std::int16_t rx = 0, ry = 0, rx2 = 0, ry2 = 0;

void load_graphics() {
    // The checks and their messages are the sprite programs' shared ones (datacheck).
    const datacheck::SceneFiles files(free_graphics);
    // The loader fails only at its open, so errno right after it is that open's.
    errno = 0;
    const std::int16_t status = kro::kroloadsprites(pal, files.sprite_path().c_str(), sprite_images, 0, 29);
    files.sprites_loaded(status, errno, sprite_images, kImages);
    kro::krosetpalette(0, 255, pal);
    // Stored in the global before it is checked, so that a refusal, which calls free_graphics,
    // also frees this block.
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
        s.ox = s.x;
        s.oy = s.y;
        s.ox2 = static_cast<std::int16_t>(s.x + s.width - 1);
        s.oy2 = static_cast<std::int16_t>(s.y + s.height - 1);
    }
}

void erase_sprites() {
    kro::krosetscreen(workscreen);
    for (const sprite& s : objects) {
        // The corner is source and target position alike, so clamping it once keeps background and
        // work screen aligned: ox -20 copies from column 0 to column 0.
        const std::int16_t left = s.ox < 0 ? 0 : s.ox > 319 ? 319 : s.ox;
        const std::int16_t top = s.oy < 0 ? 0 : s.oy > 199 ? 199 : s.oy;
        kro::krocopyscreen(left, top, s.ox2, s.oy2, backgroundscreen, left, top, workscreen);
    }
}

void draw_and_move_sprites() {
    kro::krosetscreen(workscreen);
    for (sprite& s : objects) {
        s.num = static_cast<std::int16_t>(s.num + 1);
        if (s.num > 29) s.num = 0;
        s.width = kro::krogetblockwidth(sprite_images[s.num]);
        s.height = kro::krogetblockheight(sprite_images[s.num]);
        s.x = static_cast<std::int16_t>(s.x + s.dx);
        s.y = static_cast<std::int16_t>(s.y + s.dy);
        // Tested after the step, so the turn takes effect next frame: at width 52, x going from
        // 264 to 268 passes 267, is drawn at 268, and then moves back to 264.
        if (s.x > 319 - s.width) s.dx = -4;
        else if (s.x < 0) s.dx = 4;
        if (s.y > 199 - s.height) s.dy = -4;
        else if (s.y < 0) s.dy = 4;
        kro::kroputblock(s.x, s.y, sprite_images[s.num], 1);
    }
}

// Widens rx, ry, rx2 and ry2, which the caller has set to the new place, to take in the old one,
// then clips to the screen. Old columns 100..151 and new 104..155 give 100..155.
void expand_dirty_rectangle(std::int16_t, std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2) {
    if (x < rx) rx = x;
    if (x2 > rx2) rx2 = x2;
    if (y < ry) ry = y;
    if (y2 > ry2) ry2 = y2;
    if (rx < 0) rx = 0;
    if (rx2 > 319) rx2 = 319;
    if (ry < 0) ry = 0;
    if (ry2 > 199) ry2 = 199;
}

void copy_sprites() {
    for (std::int16_t i = 0; i < kObjects; ++i) {
        sprite& s = objects[i];
        const auto x2 = static_cast<std::int16_t>(s.x + s.width - 1);
        const auto y2 = static_cast<std::int16_t>(s.y + s.height - 1);
        rx = s.x;
        ry = s.y;
        rx2 = x2;
        ry2 = y2;
        expand_dirty_rectangle(i, s.ox, s.oy, s.ox2, s.oy2);
        kro::krocopyscreen(rx, ry, rx2, ry2, workscreen, rx, ry, nullptr);
        s.ox = s.x;
        s.oy = s.y;
        s.ox2 = x2;
        s.oy2 = y2;
    }
}

void main() {
    // The mode is set first because load_graphics already sets the palette and draws the picture.
    kro::vga256();
    load_graphics();
    initialize_sprites();
    do {
        erase_sprites();
        draw_and_move_sprites();
        copy_sprites();
    } while (!pc::kbhit());
    free_graphics();
    kro::krosetmode(3);
}

void reset() {
    free_graphics();
    std::memset(objects, 0, sizeof objects);
    std::memset(pal, 0, sizeof pal);
    rx = ry = rx2 = ry2 = 0;
}

}  // namespace dirtyrect
