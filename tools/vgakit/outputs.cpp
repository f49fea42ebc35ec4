// vgakit's outputs: each written whole or not at all, and never over one of the command's inputs.
#include <sys/stat.h>

#include <utility>

#include "commands.h"

namespace vgakit {

namespace {

Args command_words;

// The file a name stands for, or none.
bool identity(const std::string& path, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// path names the same file as a word of the command other than the output itself: one that
// the command reads (a picture, a palette, a sprite file).
bool is_an_input(const std::string& path) {
    std::pair<dev_t, ino_t> out, word;
    if (!identity(path, out)) return false;
    int same = 0, written_as_is = 0;
    for (const std::string& w : command_words) {
        if (w == path) ++written_as_is;
        if (identity(w, word) && word == out) ++same;
    }
    // The output's own word is one of them when it is written as given.
    return same > (written_as_is > 0 ? 1 : 0);
}

}  // namespace

void set_command_words(const Args& words) { command_words = words; }

bool write_whole(const std::string& path, const std::function<bool(outfile::OutputFile&, std::string&)>& write,
                 std::string& error) {
    if (is_an_input(path)) {
        error = path + " is one of the command's inputs: give the output another name";
        return false;
    }
    outfile::OutputFile out;
    if (!out.open(path, error)) return false;
    if (!write(out, error)) {
        if (error.empty()) error = "cannot write " + path;
        return false;
    }
    return out.commit(error);
}

bool save_pcx(const std::string& path, kro::block picture, const kro::color* palette, std::string& error) {
    return write_whole(
        path,
        [&](outfile::OutputFile& out, std::string&) {
            return kro::krosavepcx256(out.writing_path().c_str(), picture, palette);
        },
        error);
}

bool save_sprites(const std::string& path, const kro::color* palette, const kro::block* sprites, int first, int last,
                  int version, std::string& error) {
    return write_whole(
        path,
        [&](outfile::OutputFile& out, std::string&) {
            return kro::krosavesprites(out.writing_path().c_str(), palette, sprites, static_cast<std::int16_t>(first),
                                       static_cast<std::int16_t>(last), static_cast<std::int16_t>(version));
        },
        error);
}

}  // namespace vgakit
