// vgakit's commands. Each takes the words after the command name and returns the exit
// status; every failure prints one line "vgakit: ..." on stderr and returns non-zero.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "colours.h"
#include "kro.h"
#include "output_file.h"

namespace vgakit {

using Args = std::vector<std::string>;

// texture.cpp: raw textures (768-byte 6-bit palette + 256 x 256 texels).
int cmd_png2raw(const Args& args);
int cmd_raw2png(const Args& args);
// Writes tmap.raw into dir. False with a message on failure.
bool make_texture(const std::string& dir, std::string& error);

// convert.cpp: PCX pictures and sprite files.
int cmd_pcx2png(const Args& args);
int cmd_png2pcx(const Args& args);
int cmd_spr2png(const Args& args);
int cmd_png2spr(const Args& args);
int cmd_info(const Args& args);
// Sprite frames and a background under one palette: DIR/anim.spr and DIR/lunar.pcx.
int cmd_png2scene(const Args& args);

// scene.cpp: the sprite programs' data. Writes anim.spr and lunar.pcx into dir.
bool make_scene(const std::string& dir, std::string& error);

// Reads the palette of a sprite file, a 256-colour PCX picture, a raw texture or an
// indexed PNG (its 8-bit values >> 2; entries it lacks are black), told apart by their
// content. False with a one-line message naming the file.
bool read_palette_file(const std::string& path, Palette6& palette, std::string& error);

// Takes --palette FILE, --dither and --keep-black out of args (the other words stay, in order) and
// loads the palette. Returns 0, 2 for a --palette without its file, or 1 when the file
// gives no palette (the message already reported through failure).
int take_fit_options(Args& args, FitOptions& options);

// The words of the command being run (after its name), which write_whole checks its
// outputs against.
void set_command_words(const Args& words);

// Writes the file path whole: write() writes out (its stream, or the file of its
// writing_path()) and returns false with a message on failure (or none: "cannot write
// PATH"); the file then takes its name, or is dropped and the old one left as it was. False
// with a one-line message in error when path names the same file as another word of the
// command (one of its inputs), cannot be created, or cannot be written.
bool write_whole(const std::string& path, const std::function<bool(outfile::OutputFile&, std::string&)>& write,
                 std::string& error);

// krosavepcx256 and krosavesprites through write_whole: false with a one-line message.
bool save_pcx(const std::string& path, kro::block picture, const kro::color* palette, std::string& error);
bool save_sprites(const std::string& path, const kro::color* palette, const kro::block* sprites, int first, int last,
                  int version, std::string& error);

// Prints "vgakit: usage: vgakit TEXT" on stderr and returns 2.
int usage(const char* text);

// Reports "vgakit: message" (on stderr unless a sink is set) and returns 1.
int failure(const std::string& message);
// Where failure sends its messages instead of stderr (null: stderr again); returns the
// previous sink. For harnesses that check the messages.
using FailureSink = void (*)(const std::string& message);
FailureSink set_failure_sink(FailureSink sink);

}  // namespace vgakit
