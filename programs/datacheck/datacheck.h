// Whether the sprite programs' data files hold all that their formats say, checked at
// start-up before the toolkit loads them.
//
// The toolkit's loaders take a short file silently and fill what it lacks by their rules
// (the run must stay as it is), so a cut anim.spr or lunar.pcx shows as a wrong picture.
// These checks only add one warning line on stderr naming the file, its length and what
// it should hold; they never stop the program, and files that are not of the format at
// all are left to the loaders and the programs' own refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace datacheck {

// What is missing from a sprite file of these bytes, as the warning line
// "NAME: warning: N bytes, ..." (empty when nothing is): shorter than the 785-byte header
// (version, signature, palette, highest number), or ending before or inside one of the
// records its highest number calls for, walked by the loader's rules. A file whose
// signature does not match, or whose record has a size no block can have, gets none.
std::string sprite_file_shortfall(const std::uint8_t* data, std::size_t size, const std::string& name);

// The same for a 256-colour PCX picture: shorter than its 128-byte header, ending inside
// the run-length rows of the picture size its header declares, or inside the marker and
// 768-byte palette after them. A header the loader refuses gets none.
std::string pcx_shortfall(const std::uint8_t* data, std::size_t size, const std::string& name);

// Reads the regular file at path (anything else, or a file that cannot be read, is left
// to the loader) and warns through pc::warn with the shortfall, if any, under name.
void check_sprite_file(const std::string& path, const std::string& name);
void check_pcx(const std::string& path, const std::string& name);

}  // namespace datacheck
