/// \file
/// The sprite toolkit: blocks (heap pictures with a width/height header), the toolkit's
/// own drawing screen and clip rectangle, clipped opaque and transparent block drawing,
/// screen-to-screen rectangle copies, the sprite file reader, the PCX reader and writer,
/// palette and mode control. Separate from the screen core, though the names match.
///
/// Each operation is documented once, here; see the comments on each declaration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kro {

/// One palette entry: 6-bit DAC intensities.
struct color {
    /// red, green and blue, 0..63
    ///@{
    std::uint8_t r, g, b;
    ///@}
};

/// A handle to byte 0 of a block record: width (16-bit LE), height (16-bit LE), then
/// width * height pixel bytes, row-major. One heap allocation of width * height + 4 bytes,
/// never more than 65535. Null stands for no block (or for video memory where a screen
/// is expected).
using block = std::uint8_t*;

/// The largest block record, header included.
inline constexpr long kMaxBlockBytes = 65535;

/// The drawing screen: video memory or pixel 0 of a 320 x 200 block. Null until
/// vga256 / kronormscreen / krosetscreen; while it is null, kronewblock gives null and
/// kroputblock / krocls draw nothing.
extern std::uint8_t* abuf;
/// The clip rectangle of kroputblock and krocopyscreen, inclusive: 0, 0, 319, 199. No
/// operation changes it. Set by hand, it is applied only as far as it lies on the screen
/// (a wider rectangle never lets a write leave the 320 x 200 buffer).
///@{
extern std::int16_t tx, ty, bx, by;
///@}
/// The current drawing colour (only krosetcolor writes it).
extern std::uint8_t currentcolor;

// --- Blocks and drawing screens ---------------------------------------------------

/// A new block holding a copy of the rectangle with corners (x1, y1), (x2, y2) (either
/// order) of the drawing screen; the clip rectangle does not apply. Null when the heap
/// cannot supply it, when the record would exceed 65535 bytes, or when the rectangle
/// reaches outside the drawing screen (nothing is allocated then). The caller owns the
/// block and gives it back with krofreeblock.
block kronewblock(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
/// Gives the block back to the heap; null is ignored. Only for blocks the toolkit made.
void krofreeblock(block b);
/// The width / height field (signed 16-bit); 0 for a null block.
///@{
std::int16_t krogetblockwidth(block b);
std::int16_t krogetblockheight(block b);
///@}
/// Draws b with its top-left pixel at (x, y) into the drawing screen, clipped to the clip
/// rectangle (positions computed in 32 bits, so no x + width wraps). mode 0: opaque;
/// 1: transparent (source 0 leaves the screen pixel); any other mode, a null block or a
/// block whose width or height field is 0 or less draws nothing.
void kroputblock(std::int16_t x, std::int16_t y, block b, std::int16_t mode);
/// Null: the drawing screen becomes video memory; a 320 x 200 block: its pixels; any other
/// block: nothing changes.
void krosetscreen(block b);
/// The drawing screen becomes video memory.
void kronormscreen();
/// Copies the rectangle with top-left (x1, y1) and opposite corner (x2, y2) of the
/// 320 x 200 screen source (null: video memory) to the 320 x 200 screen dest (null: video
/// memory) at (destx, desty), clipped to the clip rectangle at the destination. (x1, y1) is
/// the top-left corner whatever x2, y2 are: only their distances count. Copies nothing
/// unless source is 320 x 200 and (x1, y1) is on the screen, nor into a dest block that is
/// not 320 x 200 (it would be written past its end). Never reads outside the source screen:
/// where the destination position differs from the source position, the part of the
/// rectangle beyond the source's right or bottom edge is not copied. Overlapping areas of
/// one buffer copy as if through a temporary. Neither reads nor changes abuf.
void krocopyscreen(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, block source, std::int16_t destx,
                   std::int16_t desty, block dest);
/// Sets all 64000 bytes of the drawing screen to colour (the clip rectangle does not apply).
void krocls(std::uint8_t colour);

// --- Sprite files -------------------------------------------------------------------

/// Loads the sprite file name: its palette into palette, sprite n (start <= n <= end) into
/// sprites[n], a new block the caller owns (free with krofreesprites). -1 when the file
/// cannot be opened, otherwise 0 (also for a wrong signature, which changes nothing).
/// sprites needs at least end + 1 entries; entries below 0 are never touched, so a
/// negative start counts as 0. Entries start..end are nulled first (blocks they held are
/// not freed). A word read past the end of the file counts as -1 (no sprite, no records);
/// palette bytes the file lacks keep their values; pixels of a sprite the file ends in
/// the middle of are 0. A sprite whose block cannot be allocated stays null and its
/// pixels are passed over. A present sprite whose width or height is 0 or less, or whose
/// block would exceed 65535 bytes, ends the loading there: the entries loaded so far stay,
/// the rest stay null, and the result is still 0.
std::int16_t kroloadsprites(color* palette, const char* name, block* sprites, std::int16_t start, std::int16_t end);
/// Frees and nulls every non-null entry start..end (a negative start counts as 0).
void krofreesprites(block* sprites, std::int16_t start, std::int16_t end);
/// Writes a sprite file of format version `version` holding sprites[first..last] (null
/// entries as absent records; highest number = last) and palette, in the layout
/// kroloadsprites reads. The first number is 1 for versions <= 3 and 0 otherwise; first
/// must be that number. Returns whether the file was written completely; false without
/// creating a file for a wrong first number or a block with an impossible size.
bool krosavesprites(const char* name, const color* palette, const block* sprites, std::int16_t first, std::int16_t last,
                    std::int16_t version);

// --- PCX pictures -------------------------------------------------------------------

/// Loads a 256-colour PCX picture into a new block (the caller owns it) and its palette
/// (8-bit file values shifted right by 2) into palette. Null, with palette untouched, when
/// the file cannot be opened, the header is short or not an 8-bit one-plane picture
/// (manufacturer 10, 8 bits per pixel, 1 plane), its extents are reversed (xmax < xmin or
/// ymax < ymin), the picture would exceed a block (width * height + 4 > 65535, or a side
/// over 32767), or the heap cannot supply it. A header that passes these tests becomes the
/// writer's header (a rejected one never does). Rows are run-length decoded regardless of
/// the encoding field; when bytes per line exceeds the width, each row decodes that many
/// bytes and keeps the first width. A file that ends early still loads: bytes past the end
/// read as FFh (missing pixels 255) and missing palette components are stored as 255.
block kroloadpcx256(const char* name, color* palette);
/// Writes b and palette (6-bit values, shifted left by 2 within a byte) as a PCX file:
/// the header buffer (start contents, or the last accepted file's header) with xmin,
/// ymin = 0, xmax, ymax = width - 1, height - 1 and bytes per line = width, then each row
/// run-length encoded on its own, marker 0Ch and the palette. Returns whether the file was
/// written completely; false, creating nothing, for a null block.
bool krosavepcx256(const char* name, block b, const color* palette);

// --- What a data file holds -----------------------------------------------------------
// The loaders take short and damaged files silently, filling what they lack by their
// rules; these walk a file's bytes by the same rules and report what they find, so that
// the programs and vgakit can say what is wrong in their own words.

/// A sprite file as kroloadsprites walks it.
struct sprite_file_facts {
    bool signature = false;      ///< bytes 2..14 hold " Sprite File " in either case
    bool cut_signature = false;  ///< the file ends before byte 15, and what it holds of it matches
    bool whole_header = false;   ///< the 785 bytes of version, signature, palette, highest number
    /// The version word, the first sprite number it implies, and the highest number (-1
    /// without a whole header).
    ///@{
    std::int16_t version = 0, first = 0, highest = -1;
    ///@}
    /// Why the walk stopped before the last record its highest number calls for.
    enum class stop {
        /// every record whole (or no header to walk)
        ///@{
        none,
        ///@}
        /// the file ends where a record's flag would start
        ///@{
        before_record,
        ///@}
        /// the file ends inside a record's flag or size
        ///@{
        inside_record,
        ///@}
        /// the file ends inside a present sprite's pixels (they load as 0)
        ///@{
        inside_pixels,
        ///@}
        /// a present sprite's size no block can have: the loader stops there
        ///@{
        bad_size,
        ///@}
    };
    /// See stop.
    stop stopped = stop::none;
    std::int32_t stop_number = 0;  ///< the sprite the walk stopped at
    /// inside_pixels, bad_size: its size
    ///@{
    std::int32_t stop_width = 0, stop_height = 0;
    ///@}
    /// A present sprite: its number and size.
    struct image {
        /// The sprite's number, width and height.
        ///@{
        std::int32_t number, width, height;
        ///@}
    };
    std::vector<image> images;  ///< the present sprites whose records are whole, in order
};
/// Walks size bytes of a sprite file (data may be null when size is 0) as kroloadsprites
/// would read them; reads nothing beyond size.
sprite_file_facts kroexaminesprites(const std::uint8_t* data, std::size_t size);

/// A PCX picture as kroloadpcx256 walks it.
struct pcx_facts {
    bool whole_header = false;  ///< the 128-byte header
    /// Header bytes 0 (10 for a PCX picture), 1, 2, 3 (bits per pixel) and 65 (planes);
    /// all but the manufacturer only with a whole header.
    ///@{
    int manufacturer = 0, version = 0, encoding = 0, bits = 0, planes = 0;
    ///@}
    /// from the extents (whole header only)
    ///@{
    std::int32_t width = 0, height = 0;
    ///@}
    std::int32_t per_line = 0;  ///< bytes per line, unsigned
    bool loads = false;         ///< the loader accepts the header (and a block holds the picture)
    /// With loads: the rows whose run-length data the file holds in full (height: all of
    /// them); then where that data ends, and whether the marker byte 12 and 768 palette
    /// bytes follow it.
    std::int32_t whole_rows = 0;
    std::size_t data_end = 0;    ///< where the row data ends (all rows whole)
    bool marker = false;         ///< the byte there is 12
    bool whole_palette = false;  ///< 769 bytes from there: the marker and the palette
};
/// Walks size bytes of a PCX picture (data may be null when size is 0) as kroloadpcx256
/// would read them; reads nothing beyond size.
pcx_facts kroexaminepcx(const std::uint8_t* data, std::size_t size);

// --- Palette and mode ---------------------------------------------------------------

/// Stores r, g, b (each above 63 replaced by 63) in palette[index]; the DAC is not touched.
void krosetrgb(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b, color* palette);
/// currentcolor = colour.
void krosetcolor(std::uint8_t colour);
/// Uploads entries start..finish of palette to the DAC: one index write, then r, g, b of
/// each entry unchanged. No port access when finish is below start.
void krosetpalette(std::uint8_t start, std::uint8_t finish, const color* palette);
/// Selects read index start (always, even when finish is below start), then reads DAC
/// entries start..finish into the same entries of palette.
void kroreadpalette(std::uint8_t start, std::uint8_t finish, color* palette);
/// Drawing screen = video memory, then mode 13h. The clip rectangle and currentcolor keep
/// their values.
void vga256();
/// The whole word goes to the BIOS video service as AX (so 0..255 set that mode). abuf is
/// not changed.
void krosetmode(std::int16_t mode);
/// The current BIOS video mode, 0..255.
int krogetmode();
/// 1 when the display combination service reports a VGA (08h) or MCGA (0Ch) colour
/// display, else 0. The emulated PC reports a VGA: 1.
int vgadetected();

// --- Tests ----------------------------------------------------------------------------

/// Back to the state at program start: abuf null, clip rectangle 0, 0, 319, 199,
/// currentcolor 0, the PCX header buffer at its start contents, no forced allocation
/// failure (kro_testing.h). Blocks are not freed.
void reset();

}  // namespace kro
