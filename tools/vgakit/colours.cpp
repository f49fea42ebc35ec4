/*
 * Turns pictures into indices into one palette of 256 6-bit colours, and picks that palette when
 * neither the caller nor the pictures supply one. fit_pictures makes that choice; a new palette
 * comes from counting the colours of all pictures and handing the counts to libimagequant, after
 * which map_to_palette looks up each pixel's nearest entry. Counting and mapping both take their
 * pixels through pixel_colour, so the palette is chosen for the colours as they are before
 * dithering. For sprites, entry 0 is held back in both steps, because it stands for transparent
 * pixels.
 */
#include "colours.h"

#include <libimagequant.h>

#include <algorithm>
#include <unordered_map>

namespace vgakit {

namespace {

constexpr int kOpaque = 128;  // alpha from which a sprite's pixel is drawn

// A pixel's colour as mapping takes it: a sprite's transparent pixel has none (false).
bool pixel_colour(const std::uint8_t* p, bool sprite, int out[3]) {
    if (sprite) {
        // From alpha 128 up the colour is taken in full, without blending; out is left unset for a
        // transparent pixel.
        if (p[3] < kOpaque) return false;
        for (int c = 0; c < 3; ++c) out[c] = p[c];
    } else {
        // Lays the pixel on black; the 127 rounds to the nearest value. 201 at alpha 128 is 25728
        // / 255 = 100.9, and (25728 + 127) / 255 gives 101.
        for (int c = 0; c < 3; ++c) out[c] = (p[c] * p[3] + 127) / 255;
    }
    return true;
}

// Finds the nearest entry of one palette, from entry first on. The palette is widened to 8 bits
// once, at construction, and the cache holds for that palette alone, so each mapping makes its own
// object.
class Nearest {
public:
    Nearest(const Palette6& palette, int first)
        : colours_(shown_palette(reinterpret_cast<const std::uint8_t*>(palette.data()))), first_(first) {}
    std::uint8_t operator()(const std::uint8_t rgb[3]) {
        const std::uint32_t key = std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 | rgb[2];
        // Pictures repeat their colours: the search of 256 entries is done once for each.
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        int best = first_, best_distance = colour_distance(rgb, colours_[first_].data());
        for (int i = first_ + 1; i < 256; ++i) {
            const int d = colour_distance(rgb, colours_[i].data());
            // The strict comparison keeps the lowest index when distances tie.
            if (d < best_distance) best = i, best_distance = d;
        }
        cache_.emplace(key, static_cast<std::uint8_t>(best));
        return static_cast<std::uint8_t>(best);
    }
    const std::uint8_t* colour(int index) const { return colours_[index].data(); }

private:
    Palette8 colours_;
    int first_;
    std::unordered_map<std::uint32_t, std::uint8_t> cache_;
};

}  // namespace

int colour_distance(const std::uint8_t a[3], const std::uint8_t b[3]) {
    // From black, full red is at (639 * 65025) >> 8 = 162308 and full green at 4 * 65025 = 260100,
    // so green weighs more. The largest product, 767 * 65025, still fits an int.
    const int mean_red = (a[0] + b[0]) / 2;
    const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return (((512 + mean_red) * dr * dr) >> 8) + 4 * dg * dg + (((767 - mean_red) * db * db) >> 8);
}

std::vector<std::uint8_t> map_to_palette(const RgbaImage& image, const Palette6& palette, const Fitting& fitting) {
    const std::size_t w = image.width, h = image.height;
    std::vector<std::uint8_t> out(w * h, 0);
    // Starting at 1 keeps drawn sprite pixels off index 0, which out already holds for the
    // transparent ones.
    Nearest nearest(palette, fitting.sprite ? 1 : 0);
    // Errors carried to the rest of this row and to the next, in 1/16 units.
    std::vector<int> here(3 * (w + 2), 0), below(3 * (w + 2), 0);
    for (std::size_t y = 0; y < h; ++y) {
        // After the swap below holds the errors of the row just finished; they must go before this
        // row adds its own.
        std::fill(below.begin(), below.end(), 0);
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* p = image.rgba.data() + 4 * (y * w + x);
            int want[3];
            if (!pixel_colour(p, fitting.sprite, want)) continue;  // stays 0; takes and gives no error
            std::uint8_t rgb[3];
            for (int c = 0; c < 3; ++c) {
                int v = want[c];
                if (fitting.dither) v += here[3 * (x + 1) + c] / 16;
                // The clamp keeps the value in a byte, and since the error is measured from the
                // clamped value, it cannot pile up beyond what the palette can reach.
                rgb[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
            }
            const std::uint8_t index = nearest(rgb);
            out[y * w + x] = index;
            if (!fitting.dither) continue;
            const std::uint8_t* got = nearest.colour(index);
            for (int c = 0; c < 3; ++c) {
                // The weights 7, 3, 5 and 1 add up to 16, so the whole error is passed on. Wanting
                // 100 and getting 85 leaves 15: the pixel to the right receives 105, which adds
                // 105 / 16 = 6. Pixel x owns cell x + 1, so the spare cell at each end takes what
                // falls outside the row.
                const int e = rgb[c] - got[c];
                here[3 * (x + 2) + c] += 7 * e;
                below[3 * x + c] += 3 * e;
                below[3 * (x + 1) + c] += 5 * e;
                below[3 * (x + 2) + c] += e;
            }
        }
        std::swap(here, below);
    }
    return out;
}

namespace {

using Counts = std::unordered_map<std::uint32_t, unsigned>;

// How often each colour of image occurs, as mapping takes its pixels.
void count_colours(const RgbaImage& image, bool sprite, Counts& counts) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        int c[3];
        if (!pixel_colour(image.rgba.data() + i, sprite, c)) continue;
        // Packed as in Nearest; quantize unpacks the components from the same bit positions.
        ++counts[static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2])];
    }
}

// The palette libimagequant chooses for the counted colours, in entries first..255.
bool quantize(const Counts& counts, int first, Palette6& palette, std::string& error) {
    // Entries the quantizer does not fill stay black, entry 0 among them when first is 1.
    palette = {};
    if (counts.empty()) return true;  // nothing drawn: any palette will do
    std::vector<liq_histogram_entry> entries;
    entries.reserve(counts.size());
    for (const auto& [key, count] : counts)
        entries.push_back({{static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 8),
                            static_cast<unsigned char>(key), 255},
                           count});
    // The histogram's order is the hash map's; sorted, every build chooses the same palette.
    std::sort(entries.begin(), entries.end(), [](const liq_histogram_entry& a, const liq_histogram_entry& b) {
        const auto ka = std::uint32_t{a.color.r} << 16 | std::uint32_t{a.color.g} << 8 | a.color.b;
        const auto kb = std::uint32_t{b.color.r} << 16 | std::uint32_t{b.color.g} << 8 | b.color.b;
        return ka < kb;
    });

    liq_attr* attr = liq_attr_create();
    if (!attr) {
        error = "out of memory choosing a palette";
        return false;
    }
    liq_histogram* histogram = liq_histogram_create(attr);
    liq_result* result = nullptr;
    // The first step that fails sets status and the later ones are skipped, so the clean-up below
    // serves success and failure alike.
    liq_error status = histogram ? LIQ_OK : LIQ_OUT_OF_MEMORY;
    if (status == LIQ_OK) status = liq_set_max_colors(attr, 256 - first);
    // The DAC keeps 6 bits of each component: the quantizer need not tell apart what it drops.
    if (status == LIQ_OK) status = liq_set_min_posterization(attr, 2);
    if (status == LIQ_OK)
        status = liq_histogram_add_colors(histogram, attr, entries.data(), static_cast<int>(entries.size()), 0);
    if (status == LIQ_OK) status = liq_histogram_quantize(histogram, attr, &result);
    if (status == LIQ_OK) {
        // The palette belongs to result, so its colours are copied out before result is destroyed.
        const liq_palette* chosen = liq_get_palette(result);
        for (unsigned i = 0; i < chosen->count && first + i < 256; ++i) {
            const liq_color& c = chosen->entries[i];
            palette[first + i] = {eight_to_six(c.r), eight_to_six(c.g), eight_to_six(c.b)};
        }
    }
    if (result) liq_result_destroy(result);
    if (histogram) liq_histogram_destroy(histogram);
    liq_attr_destroy(attr);
    if (status != LIQ_OK) error = "cannot choose a palette (libimagequant error " + std::to_string(status) + ")";
    return status == LIQ_OK;
}

}  // namespace

bool choose_palette(const std::vector<const RgbaImage*>& pictures, const Fitting& fitting, Palette6& palette,
                    std::string& error) {
    Counts counts;
    for (const RgbaImage* image : pictures) count_colours(*image, fitting.sprite, counts);
    return quantize(counts, fitting.sprite || fitting.keep_black ? 1 : 0, palette, error);
}

bool choose_scene_palette(const std::vector<const RgbaImage*>& frames, const RgbaImage& background, Palette6& palette,
                          std::string& error) {
    Counts counts;
    // Frames count as sprites and the background as an ordinary picture, but the palette starts at
    // entry 1 for both, since they share it.
    for (const RgbaImage* image : frames) count_colours(*image, true, counts);
    count_colours(background, false, counts);
    return quantize(counts, 1, palette, error);
}

bool uses_palette(const IndexedImage& image, const Palette6& palette) {
    bool used[256] = {};
    for (std::uint8_t p : image.pixels) used[p] = true;
    for (int i = 0; i < 256; ++i)
        if (used[i])
            for (int c = 0; c < 3; ++c)
                if (eight_to_six(image.palette[i][c]) != palette[i][c]) return false;
    return true;
}

Palette6 palette_of(const IndexedImage& image) {
    Palette6 out{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) out[i][c] = eight_to_six(image.palette[i][c]);
    return out;
}

}  // namespace vgakit

namespace vgakit {

namespace {

// Compares the full 8-bit colours of each picture with the first's. With 16 entries in the first
// and 20 in a later one, 0..15 must match and 16..19 must be black. An empty list gives true, so
// the caller tests for that itself.
bool share_one_palette(const std::vector<Picture>& pictures) {
    for (const Picture& p : pictures) {
        if (!p.indexed) return false;
        const IndexedImage& a = pictures.front().index;
        const IndexedImage& b = p.index;
        for (int i = 0; i < std::min(a.palette_size, b.palette_size); ++i)
            if (a.palette[i] != b.palette[i]) return false;
        // Entries only the later one defines count against the first's black.
        for (int i = a.palette_size; i < b.palette_size; ++i)
            if (b.palette[i] != std::array<std::uint8_t, 3>{0, 0, 0}) return false;
    }
    return true;
}

}  // namespace

bool fit_pictures(const std::vector<Picture>& pictures, const FitOptions& options, bool sprite, Palette6& palette,
                  std::vector<std::vector<std::uint8_t>>& indices, std::string& error) {
    indices.clear();
    const Fitting fitting{sprite, options.dither, options.keep_black};
    if (options.has_palette) {
        palette = options.palette;
    } else if (!pictures.empty() && share_one_palette(pictures) &&
               (!options.keep_black || palette_of(pictures.front().index)[0] == std::array<std::uint8_t, 3>{0, 0, 0})) {
        palette = palette_of(pictures.front().index);
        // The indices are taken over without mapping, so dither has no effect on this path.
        for (const Picture& p : pictures) indices.push_back(p.index.pixels);
        return true;
    } else {
        std::vector<const RgbaImage*> all;
        for (const Picture& p : pictures) all.push_back(&p.rgba);
        if (!choose_palette(all, fitting, palette, error)) return false;
    }
    for (const Picture& p : pictures) {
        // This test is for a given palette only; with a newly chosen one even indexed pictures are
        // mapped again.
        if (options.has_palette && p.indexed && uses_palette(p.index, palette)) indices.push_back(p.index.pixels);
        else indices.push_back(map_to_palette(p.rgba, palette, fitting));
    }
    return true;
}

}  // namespace vgakit
