// dirtyrect: the scene of fullpage (ten animated objects bouncing over a background
// picture), shown by restoring each object's old rectangle in the work screen and
// copying only the union of its old and new rectangles to video memory.
// Draws only through the sprite toolkit (kro).
#pragma once

#include <cstdint>

#include "kro.h"

namespace dirtyrect {

// One animated object. width and height are those of the image drawn in the current
// frame; ox, oy, ox2, oy2 (inclusive) the rectangle it occupied when last copied to the
// screen, never clamped.
struct sprite {
    std::int16_t x, y, num, dx, dy, width, height;
    std::int16_t ox, oy, ox2, oy2;
};

inline constexpr int kObjects = 10;
inline constexpr int kImages = 30;

// The objects, processed and drawn in index order (object 9 on top).
extern sprite objects[kObjects];
// Images 0..29 of anim.spr; owned by this module between load_graphics and free_graphics.
extern kro::block sprite_images[kImages];
// The palette buffer both loaders fill (the DAC keeps anim.spr's palette).
extern kro::color pal[256];
// The background picture (320 x 200) and the off-screen frame (320 x 200), owned here.
extern kro::block backgroundscreen;
extern kro::block workscreen;
// The dirty rectangle of the object being copied, inclusive.
extern std::int16_t rx, ry, rx2, ry2;

// Warns about a data file shorter than its format (datacheck, one line each), loads
// anim.spr, uploads its palette, loads lunar.pcx, shows it and copies the screen into a
// new work screen. Expects vga256 to have run. When a file is missing or unusable
// (cannot be opened, with the open's reason; fewer than the 30 images 0..29; a picture
// that is not 320 x 200) or the work screen cannot be allocated, it frees every block it
// holds and ends the program through pc::fail_data_file / pc::fail (text mode, one line,
// exit status 1).
void load_graphics();
// Frees the images and both screens; the handles become null.
void free_graphics();
// Places the ten objects as fullpage does (image 0, its size, x = rand() % 320 - width,
// then y = rand() % 200 - height, moving +4, +4); the start rectangle becomes the old one.
void initialize_sprites();
// Restores every object's old rectangle in the work screen from the background; only its
// top-left corner is clamped to the screen, the copy's clipping cuts off the rest.
void erase_sprites();
// Advances every object's image, takes that image's size, moves it, turns it at the
// screen edges (tested on the new position) and draws it transparently into the work screen.
void draw_and_move_sprites();
// Grows rx, ry, rx2, ry2 to include (x, y)..(x2, y2), then raises the left and top edges
// to 0 and lowers the right and bottom edges to 319 and 199 (nothing else is corrected).
// sprite_num does not affect the result.
void expand_dirty_rectangle(std::int16_t sprite_num, std::int16_t x, std::int16_t y, std::int16_t x2, std::int16_t y2);
// For each object: copies the union of its old and new rectangles from the work screen
// to video memory, then records the new (unclamped) rectangle as the old one.
void copy_sprites();
// The program: mode 13h, load, place, then frames until a key waits (the key is left
// in the keyboard buffer), release, text mode.
void main();

// For tests: frees any blocks still held and zeroes the objects, the dirty rectangle and
// the palette buffer, as at program start.
void reset();

}  // namespace dirtyrect
