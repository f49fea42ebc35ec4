// Draws a frame at a time and gives up at the 40th, with a message of its own and status 3.
#include <mode13/krogfx.h>
#include <mode13/pc.h>
#include <mode13/run.h>

#include <cstdint>
#include <string>

namespace giveup {

void main() {
    krogfx::setvga256();
    int frame = 0;
    do {
        krogfx::drawcolor(static_cast<std::uint8_t>(frame));
        krogfx::horizontal_line(0, 319, static_cast<std::int16_t>(frame % 200));
        if (++frame == 40) pc::fail(3, "gave up at frame " + std::to_string(frame));
    } while (!pc::kbhit());
    krogfx::setvideomode(3);
}

}  // namespace giveup

int main(int argc, char** argv) { return host::run(argc, argv, "giveup", giveup::main); }
