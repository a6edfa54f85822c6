/*
 * Creates a FIFO or a device node and, for a device, opens and closes it once to prove that it can
 * be used. Failures come back as text built from errno.
 */
#include "device_node.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bistabil_test {

std::string MakeNode(const std::filesystem::path& path, mode_t type, unsigned major,
                     unsigned minor) {
    const int made = type == S_IFIFO ? mkfifo(path.c_str(), 0644)
                                     : mknod(path.c_str(), type | 0644, makedev(major, minor));
    if (made != 0) {
        // Saved at once, since building the message allocates and may change errno.
        const int error = errno;
        const std::string why = "cannot make " + path.string() + ": " + std::strerror(error);
        // A device node only root may make, and no other file fails every write as it does.
        return error == EPERM && geteuid() != 0 ? "needs root: " + why : why;
    }
    // A FIFO is not tried: with no reader, a nonblocking open for writing fails with ENXIO.
    if (type == S_IFIFO) return "";
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return "cannot open the device node " + path.string() + ": " + std::strerror(errno);
    close(fd);
    return "";
}

std::string MakeFullDevice(const std::filesystem::path& path) {
    return MakeNode(path, S_IFCHR, 1, 7);
}

}  // namespace bistabil_test
