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
    std::uint8_t r, g, b;  // red, green and blue, 0..63
};

// A handle to byte 0 of a block record: width (16-bit LE), height (16-bit LE), then
// width * height pixel bytes, row-major. One heap allocation of width * height + 4 bytes,
// never more than 65535. Null stands for no block (or for video memory where a screen
// is expected).
using block = std::uint8_t*;

// The largest block record, header included.
inline constexpr long kMaxBlockBytes = 65535;

// The drawing screen: video memory or pixel 0 of a 320 x 200 block. Null until
// vga256 / kronormscreen / krosetscreen; while it is null, kronewblock gives null and
// kroputblock / krocls draw nothing.
extern std::uint8_t* abuf;
// The clip rectangle of kroputblock and krocopyscreen, inclusive: 0, 0, 319, 199. No
// operation changes it. Set by hand, it is applied only as far as it lies on the screen
// (a wider rectangle never lets a write leave the 320 x 200 buffer).
extern std::int16_t tx, ty, bx, by;
// The current drawing colour (only krosetcolor writes it).
extern std::uint8_t currentcolor;

// --- Blocks and drawing screens ---------------------------------------------------

// A new block holding a copy of the rectangle with corners (x1, y1), (x2, y2) (either
// order) of the drawing screen; the clip rectangle does not apply. Null when the heap
// cannot supply it, when the record would exceed 65535 bytes, or when the rectangle
// reaches outside the drawing screen (nothing is allocated then). The caller owns the
// block and gives it back with krofreeblock.
block kronewblock(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// Gives the block back to the heap; null is ignored. Only for blocks the toolkit made.
void krofreeblock(block b);
// The width / height field (signed 16-bit); 0 for a null block.
std::int16_t krogetblockwidth(block b);
std::int16_t krogetblockheight(block b);
// Draws b with its top-left pixel at (x, y) into the drawing screen, clipped to the clip
// rectangle (positions computed in 32 bits, so no x + width wraps). mode 0: opaque;
// 1: transparent (source 0 leaves the screen pixel); any other mode, a null block or a
// block whose width or height field is 0 or less draws nothing.
void kroputblock(std::int16_t x, std::int16_t y, block b, std::int16_t mode);
// Null: the drawing screen becomes video memory; a 320 x 200 block: its pixels; any other
// block: nothing changes.
void krosetscreen(block b);
// The drawing screen becomes video memory.
void kronormscreen();
// Copies the rectangle with top-left (x1, y1) and opposite corner (x2, y2) of the
// 320 x 200 screen source (null: video memory) to the 320 x 200 screen dest (null: video
// memory) at (destx, desty), clipped to the clip rectangle at the destination. (x1, y1) is
// the top-left corner whatever x2, y2 are: only their distances count. Copies nothing
// unless source is 320 x 200 and (x1, y1) is on the screen, nor into a dest block that is
// not 320 x 200 (it would be written past its end). Never reads outside the source screen:
// where the destination position differs from the source position, the part of the
// rectangle beyond the source's right or bottom edge is not copied. Overlapping areas of
// one buffer copy as if through a temporary. Neither reads nor changes abuf.
void krocopyscreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, block source, std::int16_t destx,
                   std::int16_t desty, block dest);
// Sets all 64000 bytes of the drawing screen to colour (the clip rectangle does not apply).
void krocls(std::uint8_t colour);

// --- Sprite files -------------------------------------------------------------------

// Loads the sprite file name: its palette into palette, sprite n (start <= n <= end) into
// sprites[n], a new block the caller owns (free with krofreesprites). -1 when the file
// cannot be opened, otherwise 0 (also for a wrong signature, which changes nothing).
// sprites needs at least end + 1 entries; entries below 0 are never touched, so a
// negative start counts as 0. Entries start..end are nulled first (blocks they held are
// not freed). A word read past the end of the file counts as -1 (no sprite, no records);
// palette bytes the file lacks keep their values; pixels of a sprite the file ends in
// the middle of are 0. A sprite whose block cannot be allocated stays null and its
// pixels are passed over. A present sprite whose width or height is 0 or less, or whose
// block would exceed 65535 bytes, ends the loading there: the entries loaded so far stay,
// the rest stay null, and the result is still 0.
std::int16_t kroloadsprites(color* palette, const char* name, block* sprites, std::int16_t start, std::int16_t end);
// Frees and nulls every non-null entry start..end (a negative start counts as 0).
void krofreesprites(block* sprites, std::int16_t start, std::int16_t end);
// Writes a sprite file of format version `version` holding sprites[first..last] (null
// entries as absent records; highest number = last) and palette, in the layout
// kroloadsprites reads. The first number is 1 for versions <= 3 and 0 otherwise; first
// must be that number. Returns whether the file was written completely; false without
// creating a file for a wrong first number or a block with an impossible size.
bool krosavesprites(const char* name, const color* palette, const block* sprites, std::int16_t first, std::int16_t last,
                    std::int16_t version);

// --- PCX pictures -------------------------------------------------------------------

// Loads a 256-colour PCX picture into a new block (the caller owns it) and its palette
// (8-bit file values shifted right by 2) into palette. Null, with palette untouched, when
// the file cannot be opened, the header is short or not an 8-bit one-plane picture
// (manufacturer 10, 8 bits per pixel, 1 plane), its extents are reversed (xmax < xmin or
// ymax < ymin), the picture would exceed a block (width * height + 4 > 65535, or a side
// over 32767), or the heap cannot supply it. A header that passes these tests becomes the
// writer's header (a rejected one never does). Rows are run-length decoded regardless of
// the encoding field; when bytes per line exceeds the width, each row decodes that many
// bytes and keeps the first width. A file that ends early still loads: bytes past the end
// read as FFh (missing pixels 255) and missing palette components are stored as 255.
block kroloadpcx256(const char* name, color* palette);
// Writes b and palette (6-bit values, shifted left by 2 within a byte) as a PCX file:
// the header buffer (start contents, or the last accepted file's header) with xmin,
// ymin = 0, xmax, ymax = width - 1, height - 1 and bytes per line = width, then each row
// run-length encoded on its own, marker 0Ch and the palette. Returns whether the file was
// written completely; false, creating nothing, for a null block.
bool krosavepcx256(const char* name, block b, const color* palette);

// --- Palette and mode ---------------------------------------------------------------

// Stores r, g, b (each above 63 replaced by 63) in palette[index]; the DAC is not touched.
void krosetrgb(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b, color* palette);
// currentcolor = colour.
void krosetcolor(std::uint8_t colour);
// Uploads entries start..finish of palette to the DAC: one index write, then r, g, b of
// each entry unchanged. No port access when finish is below start.
void krosetpalette(std::uint8_t start, std::uint8_t finish, const color* palette);
// Selects read index start (always, even when finish is below start), then reads DAC
// entries start..finish into the same entries of palette.
void kroreadpalette(std::uint8_t start, std::uint8_t finish, color* palette);
// Drawing screen = video memory, then mode 13h. The clip rectangle and currentcolor keep
// their values.
void vga256();
// The whole word goes to the BIOS video service as AX (so 0..255 set that mode). abuf is
// not changed.
void krosetmode(std::int16_t mode);
// The current BIOS video mode, 0..255.
int krogetmode();
// 1 when the display combination service reports a VGA (08h) or MCGA (0Ch) colour
// display, else 0. The emulated PC reports a VGA: 1.
int vgadetected();

// --- Tests ----------------------------------------------------------------------------

// Back to the state at program start: abuf null, clip rectangle 0, 0, 319, 199,
// currentcolor 0, the PCX header buffer at its start contents, no forced allocation
// failure (kro_testing.h). Blocks are not freed.
void reset();

}  // namespace kro
