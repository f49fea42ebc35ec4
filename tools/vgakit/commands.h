// vgakit's commands. Each takes the words after the command name and returns the exit
// status; every failure prints one line "vgakit: ..." on stderr and returns non-zero.
#pragma once

#include <string>
#include <vector>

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

// scene.cpp: the sprite programs' data. Writes anim.spr and lunar.pcx into dir.
bool make_scene(const std::string& dir, std::string& error);

// Prints "vgakit: message" on stderr and returns 1.
int failure(const std::string& message);

}  // namespace vgakit
