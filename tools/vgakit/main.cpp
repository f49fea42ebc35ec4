// vgakit: makes the data files of the programs and converts pictures to and from them.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "commands.h"

namespace vgakit {

namespace {

// Creates the directory with any missing parents; one that already exists is no error. The scene
// is made only after the texture has succeeded, and the first failure ends the command.
int cmd_make_data(const Args& args) {
    if (args.size() != 1) return usage("make-data DIR");
    std::error_code ec;
    std::filesystem::create_directories(args[0], ec);
    if (ec) return failure("cannot create " + args[0] + ": " + ec.message());
    std::string error;
    if (!make_texture(args[0], error)) return failure(error);
    if (!make_scene(args[0], error)) return failure(error);
    return 0;
}

// name is compared exactly with the first argument, the result of run becomes the exit status, and
// help is one line of the command list.
struct Command {
    const char* name;
    int (*run)(const Args&);
    const char* help;
};

// The order here is the order in which the help lists the commands. A new command needs only its
// entry here and a function of the Args type; names must differ, since the first match is run.
const Command commands[] = {
    {"make-data", cmd_make_data, "make-data DIR            write tmap.raw, anim.spr and lunar.pcx into DIR"},
    {"png2raw", cmd_png2raw,
     "png2raw IN.png OUT.raw [--palette FILE] [--dither] [--keep-black]   a 256 x 256 PNG as a raw texture"},
    {"raw2png", cmd_raw2png, "raw2png IN.raw OUT.png   a raw texture as an indexed PNG"},
    {"pcx2png", cmd_pcx2png, "pcx2png IN.pcx OUT.png   a 256-colour PCX picture as an indexed PNG"},
    {"png2pcx", cmd_png2pcx,
     "png2pcx IN.png OUT.pcx [--palette FILE] [--dither] [--keep-black]   a PNG as a 256-colour PCX picture"},
    {"spr2png", cmd_spr2png,
     "spr2png IN.spr OUTDIR | --sheet OUT.png   sprite images as PNG files (colour 0 transparent), or one sheet"},
    {"png2spr", cmd_png2spr,
     "png2spr OUT.spr FRAME.png... [--version V] [--palette FILE] [--dither]   a sprite file from PNG frames"},
    {"png2scene", cmd_png2scene,
     "png2scene DIR --background BG.png FRAME.png... [--dither]   frames and a 320 x 200 background under one palette "
     "as DIR/anim.spr and DIR/lunar.pcx"},
    {"info", cmd_info, "info FILE                what a raw texture, PCX picture or sprite file holds"},
};

void list_commands(std::FILE* to) {
    std::fprintf(to, "usage: vgakit COMMAND [ARGS]\n");
    for (const auto& c : commands) std::fprintf(to, "  %s\n", c.help);
}

}  // namespace
}  // namespace vgakit

int main(int argc, char** argv) {
    using namespace vgakit;
    // A file past `ulimit -f` fails its write, which says so, instead of ending vgakit
    // before it can remove what it wrote.
    std::signal(SIGXFSZ, SIG_IGN);
    // argc is tested first so that argv[1] is not compared when it is missing. Help that was asked
    // for goes to stdout with status 0; a missing command gets the same list on stderr with status
    // 2.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        list_commands(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const auto& c : commands)
        if (!std::strcmp(argv[1], c.name)) {
            Args words(argv + 2, argv + argc);
            // Has to come before run, because write_whole compares each output path with these
            // words to avoid overwriting an input.
            set_command_words(words);
            return c.run(words);
        }
    std::cerr << "vgakit: unknown command \"" << argv[1] << "\" (vgakit --help lists them)\n";
    return 2;
}
