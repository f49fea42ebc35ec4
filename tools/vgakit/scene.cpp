#include "commands.h"

namespace vgakit {

bool make_scene(const std::string&, std::string&) { return true; }

}  // namespace vgakit
