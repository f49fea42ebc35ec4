/*
 * Turns a path into one spelling by text alone: a relative path is put after the working
 * directory, then its parts are kept on or dropped from a stack.
 */
#include "paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

std::string current_directory() {
    std::string dir(256, '\0');
    while (::getcwd(dir.data(), dir.size()) == nullptr) {
        // ERANGE means the buffer was too small, so it doubles; other errors, or a buffer past 1
        // MiB, end the search.
        if (errno != ERANGE || dir.size() > (1u << 20)) return ".";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

std::string normal_path(const std::string& path) {
    std::string full = (!path.empty() && path[0] == '/') ? path : current_directory() + "/" + path;
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= full.size();) {
        std::size_t slash = full.find('/', at);
        if (slash == std::string::npos) slash = full.size();
        std::string part = full.substr(at, slash - at);
        if (part == "..") {
            // At the root ".." has nothing to drop: "/a/../../b" becomes "/b".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace host
