#include "commands.h"

namespace vgakit {

int cmd_png2raw(const Args&) { return failure("png2raw is not built yet"); }
int cmd_raw2png(const Args&) { return failure("raw2png is not built yet"); }
bool make_texture(const std::string&, std::string&) { return true; }

}  // namespace vgakit
