#include "dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool write_dump(const std::string& path, const Frame& frame) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::uint8_t dac_bytes[768];
    pack_dac(frame.dac, dac_bytes);
    bool ok = std::fwrite(frame.pixels, 1, pc::kVideoBytes, f) == static_cast<std::size_t>(pc::kVideoBytes) &&
              std::fwrite(dac_bytes, 1, sizeof dac_bytes, f) == sizeof dac_bytes;
    int saved = errno;
    if (std::fclose(f) != 0) ok = false;
    else errno = saved;
    return ok;
}

std::string dump_at_end(const std::string& path, const Frame& frame) {
    if (path.empty() || write_dump(path, frame)) return {};
    return "cannot write " + path + ": " + std::strerror(errno);
}

}  // namespace host
