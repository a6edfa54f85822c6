// Device nodes and FIFOs made inside a test's own directory, never taken from /dev: a test
// whose code regressed into replacing its target must not replace the machine's devices.
#ifndef BISTABIL_TESTS_DEVICE_NODE_H
#define BISTABIL_TESTS_DEVICE_NODE_H

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace bistabil_test {

// Makes a node of `type` (S_IFIFO, S_IFCHR) at `path`; returns why it could not, or "" when
// it is there and, for a device, may be opened (a file system mounted nodev refuses that).
// The reason starts with "needs root" where only root could have made it.
std::string MakeNode(const std::filesystem::path& path, mode_t type, unsigned major = 0,
                     unsigned minor = 0);

// A node of /dev/full's numbers: every write to it fails with ENOSPC.
std::string MakeFullDevice(const std::filesystem::path& path);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_DEVICE_NODE_H
