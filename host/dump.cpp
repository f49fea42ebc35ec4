/*
 * Writes the pixels, then the packed DAC, to an output file that is committed only after both
 * writes succeed and discarded otherwise.
 */
#include "dump.h"

#include <cerrno>
#include <cstring>

namespace host {

bool write_dump(std::FILE* f, const Frame& frame) {
    std::uint8_t dac_bytes[768];
    pack_dac(frame.dac, dac_bytes);
    return std::fwrite(frame.pixels, 1, pc::kVideoBytes, f) == static_cast<std::size_t>(pc::kVideoBytes) &&
           std::fwrite(dac_bytes, 1, sizeof dac_bytes, f) == sizeof dac_bytes;
}

std::string DumpFile::write(const Frame& frame) {
    if (!out_.is_open()) return {};
    std::FILE* f = out_.stream();
    if (!f || !write_dump(f, frame)) {
        // Built before discard(), whose own calls could change errno; without a stream, ENOMEM
        // supplies the reason.
        std::string error = "cannot write " + out_.path() + ": " + std::strerror(f ? errno : ENOMEM);
        out_.discard();
        return error;
    }
    std::string error;
    out_.commit(error);
    return error;
}

}  // namespace host
