// fullpage: ten animated objects bounce over a background picture; every frame is
// composed in an off-screen work screen and copied to video memory as a whole page.
// Draws only through the sprite toolkit (kro).
#pragma once

#include <cstdint>

#include "kro.h"

namespace fullpage {

// One animated object. Positions may lie partly off the screen; dx and dy are +4 or -4;
// width and height are those of image 0 for the whole run (the bounce tests use them).
struct sprite {
    std::int16_t x, y, num, dx, dy, width, height;
};

inline constexpr int kObjects = 10;
inline constexpr int kImages = 30;

// The objects, processed and drawn in index order (object 9 on top).
extern sprite objects[kObjects];
// Images 0..29 of anim.spr; owned by this module between load_graphics and free_graphics.
extern kro::block sprite_images[kImages];
// The palette buffer both loaders fill (after load_graphics it holds lunar.pcx's palette;
// the DAC keeps anim.spr's).
extern kro::color pal[256];
// The background picture (320 x 200) and the off-screen frame (320 x 200), owned here.
extern kro::block backgroundscreen;
extern kro::block workscreen;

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
// Places the ten objects: image 0, its size, x = rand() % 320 - width, then
// y = rand() % 200 - height, moving +4, +4.
void initialize_sprites();
// Advances every object's image and position, turns it at the screen edges (tested on
// the new position with the image-0 size) and draws it transparently into the work screen.
void draw_and_move_sprites();
// Copies the 64000 pixels of one 320 x 200 page to another (null: video memory) in
// four-byte units. No size check: both must be full screens.
void copypage(kro::block source, kro::block dest);
// The program: mode 13h, load, place, then frames until a key waits (the key is left
// in the keyboard buffer), release, text mode.
void main();

// For tests: frees any blocks still held and zeroes the objects and the palette buffer,
// as at program start.
void reset();

}  // namespace fullpage
