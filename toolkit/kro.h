// The sprite toolkit: blocks (heap pictures with a width/height header), the toolkit's
// own drawing screen and clip rectangle, clipped opaque and transparent block drawing,
// screen-to-screen rectangle copies, the sprite file reader, the PCX reader and writer,
// palette and mode control. Separate from the screen core, though the names match.
//
// Each operation is documented once, here; see the comments on each declaration.
#pragma once

#include <cstdint>

namespace kro {

// One palette entry: 6-bit DAC intensities.
struct color {
    std::uint8_t r, g, b;
};

// A handle to byte 0 of a block record: width (16-bit LE), height (16-bit LE), then
// width * height pixel bytes, row-major. One heap allocation of width * height + 4 bytes,
// never more than 65535. Null stands for no block (or for video memory where a screen
// is expected).
using block = std::uint8_t*;

// The largest block record, header included.
inline constexpr long kMaxBlockBytes = 65535;

// The drawing screen: video memory or pixel 0 of a 320 x 200 block. Null until
// vga256 / kronormscreen / krosetscreen.
extern std::uint8_t* abuf;
// The clip rectangle of kroputblock and krocopyscreen, inclusive: 0, 0, 319, 199.
extern std::int16_t tx, ty, bx, by;
// The current drawing colour (only krosetcolor writes it).
extern std::uint8_t currentcolor;

// --- Blocks and drawing screens ---------------------------------------------------

// A new block holding a copy of the rectangle with corners (x1, y1), (x2, y2) (either
// order) of the drawing screen. Null when the heap cannot supply it, when the record
// would exceed 65535 bytes, or when the rectangle reaches outside the drawing screen.
block kronewblock(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// Gives the block back to the heap; null is ignored.
void krofreeblock(block b);
// The width / height field; 0 for a null block.
std::int16_t krogetblockwidth(block b);
std::int16_t krogetblockheight(block b);
// Draws b with its top-left pixel at (x, y) into the drawing screen, clipped to the clip
// rectangle. mode 0: opaque; 1: transparent (source 0 leaves the screen pixel); any other
// mode, or a null block, draws nothing.
void kroputblock(std::int16_t x, std::int16_t y, block b, std::int16_t mode);
// Null: the drawing screen becomes video memory; a 320 x 200 block: its pixels; any other
// block: nothing changes.
void krosetscreen(block b);
// The drawing screen becomes video memory.
void kronormscreen();
// Copies the rectangle with top-left (x1, y1) and opposite corner (x2, y2) of the
// 320 x 200 screen source (null: video memory) to dest (null: video memory) at
// (destx, desty), clipped to the clip rectangle at the destination. Copies nothing unless
// source is 320 x 200 and (x1, y1) is on the screen. Never reads outside the source
// screen; overlapping areas of one buffer copy as if through a temporary.
void krocopyscreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, block source,
                   std::int16_t destx, std::int16_t desty, block dest);
// Sets all 64000 bytes of the drawing screen to colour.
void krocls(std::uint8_t colour);

// --- Sprite files -------------------------------------------------------------------

// Loads the sprite file name: its palette into palette, sprite n (start <= n <= end) into
// sprites[n]. -1 when the file cannot be opened, otherwise 0 (also for a wrong signature,
// which changes nothing). sprites needs at least end + 1 entries.
std::int16_t kroloadsprites(color* palette, const char* name, block* sprites, std::int16_t start, std::int16_t end);
// Frees and nulls every non-null entry start..end.
void krofreesprites(block* sprites, std::int16_t start, std::int16_t end);
// Writes a sprite file of format version `version` holding sprites[first..last] (null
// entries as absent records) and palette. The first number is 1 for versions <= 3 and 0
// otherwise; first must be that number. Returns whether the file was written completely.
bool krosavesprites(const char* name, const color* palette, const block* sprites, std::int16_t first,
                    std::int16_t last, std::int16_t version);

// --- PCX pictures -------------------------------------------------------------------

// Loads a 256-colour PCX picture into a new block and its palette (8-bit file values
// shifted right by 2) into palette. Null when the file cannot be opened, the header is
// short or not an 8-bit one-plane picture, its extents are reversed, the picture would
// exceed a block, or the heap cannot supply it.
block kroloadpcx256(const char* name, color* palette);
// Writes b and palette (6-bit values, shifted left by 2) as a PCX file. Returns whether
// the file was written completely.
bool krosavepcx256(const char* name, block b, const color* palette);

// --- Palette and mode ---------------------------------------------------------------

// Stores r, g, b (each clamped to 63) in palette[index]; the DAC is not touched.
void krosetrgb(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b, color* palette);
// currentcolor = colour.
void krosetcolor(std::uint8_t colour);
// Uploads entries start..finish of palette to the DAC: one index write, then r, g, b of
// each entry unchanged. No port access when finish is below start.
void krosetpalette(std::uint8_t start, std::uint8_t finish, const color* palette);
// Selects read index start (always), then reads DAC entries start..finish into palette.
void kroreadpalette(std::uint8_t start, std::uint8_t finish, color* palette);
// Drawing screen = video memory, then mode 13h.
void vga256();
// The whole word goes to the BIOS video service as AX (so 0..255 set that mode).
void krosetmode(std::int16_t mode);
// The current BIOS video mode, 0..255.
int krogetmode();
// 1 when the display combination service reports a VGA (08h) or MCGA (0Ch) colour display.
int vgadetected();

}  // namespace kro
