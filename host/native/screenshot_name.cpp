/*
 * Reserves a numbered screenshot name by creating an empty file under it, which the window then
 * fills through write_png.
 */
#include "screenshot_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

bool new_screenshot_file(const std::string& program, std::string& path, std::string& error) {
    for (int i = 1; i <= 9999; ++i) {
        char number[8];
        // At most "-9999" and its terminator, six of the eight bytes.
        std::snprintf(number, sizeof number, "-%04d", i);
        path = program + number + ".png";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        // Only a taken name is worth another number; a read-only directory, say, would refuse them
        // all.
        if (errno != EEXIST) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    error = "no free screenshot name left in this directory";
    return false;
}

}  // namespace host
