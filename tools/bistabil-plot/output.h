// Where a picture goes: how a target on the command line is written without harming what is
// there.
#ifndef BISTABIL_PLOT_OUTPUT_H
#define BISTABIL_PLOT_OUTPUT_H

#include <string>
#include <string_view>

namespace bistabil_plot {

// Sees `bytes` to `path`:
// - a regular file, or a new one, is written beside itself and renamed into place, so that a
//   failure leaves what was there; a replaced file keeps its permission bits, and its owner
//   and group where the process may set them;
// - where no file may be made beside it, or the rename is refused (a folder the user may not
//   write, a sticky folder, a file mounted over the target), a file the user may write is
//   written in place, and its old bytes are put back if the new ones cannot be written whole;
// - a symbolic link is followed to its final file, which is what is replaced;
// - anything else that exists and is not a directory (a character device, a FIFO) is written
//   directly, and so is what a link into another process's /proc leads to;
// - a target the process may not write to is refused before anything is written.
// One of this process's own descriptors (OwnDescriptor) is the caller's to write.
// Throws std::system_error with the system's reason.
void WriteOutput(const std::string& path, std::string_view bytes);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_OUTPUT_H
