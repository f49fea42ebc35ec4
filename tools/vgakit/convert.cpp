#include "commands.h"

namespace vgakit {

int cmd_pcx2png(const Args&) { return failure("pcx2png is not built yet"); }
int cmd_png2pcx(const Args&) { return failure("png2pcx is not built yet"); }
int cmd_spr2png(const Args&) { return failure("spr2png is not built yet"); }
int cmd_png2spr(const Args&) { return failure("png2spr is not built yet"); }
int cmd_info(const Args&) { return failure("info is not built yet"); }

}  // namespace vgakit
