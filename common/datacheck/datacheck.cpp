/*
 * Reads both data files before the toolkit loads them and turns the facts its examiners return
 * into two texts per file: what is missing, and why nothing in it is usable. The constructor
 * stores these texts, and the checks made after loading add them to a refusal, so the message
 * gives the cause as well as the symptom. Refusals go through one function that first frees the
 * program's data and does not return. warn() belongs after both load checks, otherwise a shortfall
 * could be printed as a warning and again in a refusal.
 */
#include "datacheck.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "file_kind.h"
#include "pc.h"

namespace datacheck {

namespace {

// Far beyond any file of ours; a larger one is not examined rather than read whole.
constexpr std::uintmax_t kMaxCheckedBytes = 64u << 20;

// Ends in a comma and a space because a phrase always follows; only 1 takes the singular, so an
// empty file reads "0 bytes, ".
std::string bytes_text(std::size_t size) { return std::to_string(size) + " byte" + (size == 1 ? "" : "s") + ", "; }

std::string size_text(long w, long h) { return std::to_string(w) + " x " + std::to_string(h); }

// The file's bytes when it is a regular file that can be read whole.
bool read_whole(const std::string& path, std::vector<std::uint8_t>& bytes) {
    struct stat file {};
    // The type is tested before fopen, which would block on a FIFO that has no writer.
    if (::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
    const auto size = static_cast<std::uintmax_t>(file.st_size);
    if (size > kMaxCheckedBytes) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Trimmed to what fread delivered, so the examiners and the reported length cover only bytes
    // really read. An empty file still counts as read, with size 0.
    bytes.resize(got);
    return true;
}

}  // namespace

std::string sprite_file_shortfall(const kro::sprite_file_facts& facts, std::size_t size) {
    using stop = kro::sprite_file_facts::stop;
    if (!facts.signature && !facts.cut_signature) return {};
    if (!facts.whole_header)
        return bytes_text(size) +
               "shorter than the 785-byte header of a sprite file (version, signature, 768 palette bytes, highest "
               "number); the palette bytes it lacks are not loaded and no sprite is";
    const std::int32_t n = facts.stop_number, highest = facts.highest;
    const std::string which = "sprite " + std::to_string(n);
    // With n = 2 and highest = 29 this gives "sprites 2..29"; when the last sprite is the one cut,
    // it gives just "sprite 29".
    const std::string absent = n < highest ? "sprites " + std::to_string(n) + ".." + std::to_string(highest) : which;
    switch (facts.stopped) {
        case stop::none:
        case stop::bad_size: return {};
        case stop::before_record:
        case stop::inside_record:
            return bytes_text(size) +
                   (facts.stopped == stop::before_record ? "ends before the record of "
                                                         : "ends inside the record of ") +
                   which + " (its header counts sprites up to " + std::to_string(highest) + "); " + absent +
                   " read as absent";
        case stop::inside_pixels:
            // Here the sprite itself is kept with its missing pixels zeroed, so the absent ones
            // start at n + 1, not at n as in the cases above.
            return bytes_text(size) + "ends inside the pixels of " + which + " (" +
                   size_text(facts.stop_width, facts.stop_height) + "); the missing pixels read as 0 (transparent)" +
                   (n < highest
                        ? " and sprites " + std::to_string(n + 1) + ".." + std::to_string(highest) + " as absent"
                        : "");
    }
    return {};
}

std::string pcx_shortfall(const kro::pcx_facts& facts, std::size_t size) {
    if (!facts.whole_header) {
        // An empty file has no first byte to judge, so it is still called short. A non-empty one
        // starting with another byte gets no text here, nor from pcx_fault, which needs a whole
        // header.
        if (size > 0 && facts.manufacturer != 10) return {};
        return bytes_text(size) + "shorter than the 128-byte header of a PCX picture; it does not load";
    }
    if (!facts.loads) return {};
    // Rows are tested before the palette because the palette follows them in the file. The count
    // of whole rows is also the zero-based number of the first incomplete one: 120 whole rows of
    // 200 name row 120.
    if (facts.whole_rows < facts.height)
        return bytes_text(size) + "ends before its " + size_text(facts.width, facts.height) + " picture does (row " +
               std::to_string(facts.whole_rows) +
               " of its run-length data); the missing pixels and palette bytes read as 255";
    if (!facts.whole_palette)
        return bytes_text(size) + "ends inside the palette after its " + size_text(facts.width, facts.height) +
               " picture (a marker byte and 768 palette bytes); the missing palette bytes read as 255";
    return {};
}

std::string sprite_file_fault(const kro::sprite_file_facts& facts, std::size_t size) {
    // The version and the 13-character signature take 15 bytes, so a shorter file cannot be said
    // to lack the signature.
    if (!facts.signature && !facts.cut_signature && size >= 15)
        return "lacks the signature \" Sprite File \" after its version";
    if (facts.stopped == kro::sprite_file_facts::stop::bad_size)
        return "sprite " + std::to_string(facts.stop_number) + " is " + size_text(facts.stop_width, facts.stop_height) +
               ", a size no image can have, and the loading stops there";
    return {};
}

std::string pcx_fault(const kro::pcx_facts& facts) {
    if (!facts.whole_header || facts.loads) return {};
    // The first byte is judged before depth and planes, which mean nothing in a file of another
    // format; the size is blamed only when all of these are right.
    if (facts.manufacturer != 10)
        return "starts with byte " + std::to_string(facts.manufacturer) + ", not 10 as a PCX picture does";
    if (facts.bits != 8 || facts.planes != 1)
        return "holds " + std::to_string(facts.bits) + (facts.bits == 1 ? " bit" : " bits") + " per pixel in " +
               std::to_string(facts.planes) + (facts.planes == 1 ? " plane" : " planes") + ", not 8 bits in 1 plane";
    return "is " + size_text(facts.width, facts.height) + ", a size no picture can have";
}

SceneFiles::SceneFiles(void (*give_back)())
    : give_back_(give_back), sprites_{"anim.spr", pc::data_path("anim.spr"), 0, {}, {}},
      picture_{"lunar.pcx", pc::data_path("lunar.pcx"), 0, {}, {}} {
    // The entries hold references, so the loop below fills the members themselves.
    const struct {
        File& file;
        const char* kind;
    } files[] = {{sprites_, "a sprite file"}, {picture_, "a PCX picture"}};
    std::vector<std::uint8_t> bytes;
    for (const auto& f : files) {
        struct stat status {};
        if (::stat(f.file.path.c_str(), &status) == 0) {
            // fopen takes a directory, and the loaders then read nothing from it.
            if (S_ISDIR(status.st_mode)) refuse(f.file, "cannot read: Is a directory");
            // This text survives because read_whole turns such a file down and the loop moves on
            // before fault is assigned again.
            if (!S_ISREG(status.st_mode)) f.file.fault = "is not a regular file";
        }
        if (!read_whole(f.file.path, bytes)) continue;
        f.file.size = bytes.size();
        const char* kind = filekind::kind_of(bytes.data(), bytes.size());
        // Both texts are still empty here for a regular file, so the refusal states only the
        // format mismatch. A null kind goes on to the examination.
        if (kind && std::strcmp(kind, f.kind) != 0) refuse(f.file, std::string("is ") + kind + ", not " + f.kind);
        if (&f.file == &sprites_) {
            const auto facts = kro::kroexaminesprites(bytes.data(), bytes.size());
            f.file.shortfall = sprite_file_shortfall(facts, bytes.size());
            f.file.fault = sprite_file_fault(facts, bytes.size());
        } else {
            const auto facts = kro::kroexaminepcx(bytes.data(), bytes.size());
            f.file.shortfall = pcx_shortfall(facts, bytes.size());
            f.file.fault = pcx_fault(facts);
        }
    }
}

// Callers carry on as if this cannot return: picture_loaded, for one, would otherwise pass a null
// file to fclose.
void SceneFiles::refuse(const File& file, const std::string& problem) const {
    give_back_();
    // The shortfall wins over the fault and leads the sentence, as in "3000 bytes, ends inside
    // ...; so it has no image 2 (needs images 0..29)".
    const std::string& why = file.shortfall.empty() ? file.fault : file.shortfall;
    pc::fail_data_file(file.name, why.empty() ? problem : why + "; so it " + problem);
}

// count must be at least 1, since an empty range leaves loaded at 0 and ends the program.
void SceneFiles::sprites_loaded(std::int16_t status, int open_error, const kro::block* images, int count) const {
    // The loader reports only an unopenable file; a wrong signature or missing records
    // show as null entries, which the animation cannot draw.
    if (status < 0)
        refuse(sprites_, open_error ? std::string("cannot open: ") + std::strerror(open_error) : "cannot be opened");
    int loaded = 0, first_missing = -1;
    for (int n = 0; n < count; ++n) {
        if (images[n]) ++loaded;
        else if (first_missing < 0) first_missing = n;
    }
    const std::string range = std::to_string(count - 1);
    // Tested before the first gap, or a file that yielded nothing would be reported as merely
    // lacking image 0.
    if (loaded == 0) refuse(sprites_, "is not a sprite file holding images 0.." + range);
    if (first_missing >= 0)
        refuse(sprites_, "has no image " + std::to_string(first_missing) + " (needs images 0.." + range + ")");
}

void SceneFiles::picture_loaded(kro::block picture) const {
    if (!picture) {
        // The loader's null covers several causes; an unopenable file is the common one.
        std::FILE* f = std::fopen(picture_.path.c_str(), "rb");
        // The message is built from errno before refuse runs give_back_, which could change it.
        if (!f) refuse(picture_, std::string("cannot open: ") + std::strerror(errno));
        std::fclose(f);
        // With a fault in the header the loader refused it; without, memory may have run out.
        refuse(picture_, picture_.fault.empty() ? "is not a loadable 256-colour PCX picture (or memory ran out)"
                                                : "is not a loadable 256-colour PCX picture");
    }
    // The page copies and the work screen rely on a full 320 x 200 page.
    const std::int16_t w = kro::krogetblockwidth(picture), h = kro::krogetblockheight(picture);
    if (w != pc::kScreenWidth || h != pc::kScreenHeight) refuse(picture_, "is " + size_text(w, h) + ", not 320 x 200");
}

// A fault alone prints nothing here; only files with a shortfall get a line.
void SceneFiles::warn() const {
    for (const File* f : {&sprites_, &picture_})
        if (!f->shortfall.empty()) pc::warn_data_file(f->name, f->shortfall, f->path);
}

}  // namespace datacheck
