// Where a picture goes: how a target on the command line is written without harming what is
// there.
#ifndef BISTABIL_PLOT_OUTPUT_H
#define BISTABIL_PLOT_OUTPUT_H

#include <cstdio>
#include <functional>
#include <string>

namespace bistabil_plot {

// Calls `write` with a stream for `path` and sees the bytes to their place:
// - a regular file, or a new one, is written beside itself and renamed into place, so that a
//   failure leaves what was there; a replaced file keeps its permission bits, and its owner
//   and group where the process may set them;
// - a symbolic link is followed to its final file, which is what is replaced;
// - anything else that exists and is not a directory (a character device, a FIFO) is written
//   directly, and so is what a link into /proc leads to (/dev/stdout, /dev/fd/N);
// - a target the process may not write to is refused before anything is written.
// `write` throws on failure. Throws std::system_error with the system's reason, or what
// `write` threw.
void WriteOutput(const std::string& path, const std::function<void(std::FILE*)>& write);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_OUTPUT_H
