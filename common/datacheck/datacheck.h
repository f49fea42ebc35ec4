// The sprite programs' two data files, anim.spr and lunar.pcx: read and examined before
// the toolkit loads them, and whatever the programs say about them, in one line.
//
// The toolkit's loaders take a short file silently and fill what it lacks by their rules
// (the run must stay as it is), so a cut file shows as a wrong picture. A file that still
// runs gets one warning line naming it, its length, what it should hold and where it was
// read from; a file the
// program cannot use ends it with one line naming the file, where it was looked for and
// why, what it lacks included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kro.h"

namespace datacheck {

// What is missing from a file of size bytes with these facts, as the words after the
// file's name ("3000 bytes, ends inside the pixels of sprite 1 (52 x 28); the missing
// pixels read as 0 (transparent) and sprites 2..29 as absent"); empty when nothing is.
// A sprite file: shorter than the 785-byte header, or ending before or inside a record its
// highest number calls for; one without the signature, or with a record of a size no block
// can have, gets none. A PCX picture: shorter than its header, ending inside the rows the
// header declares, or inside the marker and palette after them; a header the loader
// refuses gets none.
std::string sprite_file_shortfall(const kro::sprite_file_facts& facts, std::size_t size);
std::string pcx_shortfall(const kro::pcx_facts& facts, std::size_t size);

// Why the loader finds nothing usable in a file with these facts though it is long
// enough to tell ("lacks the signature ...", "sprite 3 is 9 x 0, a size no image can have,
// ..."; "starts with byte 0, not 10 ...", "holds 1 bit per pixel ..."); empty when the
// facts show no such fault (the shortfall, or the loaded result, then says what is wrong).
std::string sprite_file_fault(const kro::sprite_file_facts& facts, std::size_t size);
std::string pcx_fault(const kro::pcx_facts& facts);

// The two files of one start of a sprite program.
class SceneFiles {
public:
    // Reads anim.spr and lunar.pcx where the host says they are (a file that is not a
    // regular one, or cannot be read, is left to the loaders). A file that carries another
    // format's signature, or is a directory, ends the program here. give_back frees what the program holds;
    // it is called before every refusal.
    explicit SceneFiles(void (*give_back)());

    const std::string& sprite_path() const { return sprites_.path; }
    const std::string& picture_path() const { return picture_.path; }

    // After kroloadsprites(palette, sprite_path(), images, 0, count - 1) returned status,
    // with errno right after it in open_error: ends the program unless images 0..count-1
    // are all there.
    void sprites_loaded(std::int16_t status, int open_error, const kro::block* images, int count) const;
    // After kroloadpcx256(picture_path(), ...): ends the program unless picture is a
    // 320 x 200 block.
    void picture_loaded(kro::block picture) const;
    // The one warning line of each file that loaded though shorter than its format says,
    // ending with the directory it was read from.
    void warn() const;

private:
    struct File {
        const char* name;
        std::string path;
        std::size_t size = 0;
        std::string shortfall;  // empty: nothing missing, or not read
        std::string fault;      // why the loader finds nothing usable; empty: no such fault seen
    };
    [[noreturn]] void refuse(const File& file, const std::string& problem) const;
    void (*give_back_)();
    File sprites_, picture_;
};

}  // namespace datacheck
