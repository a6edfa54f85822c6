// Where a picture goes: how a target on the command line is written without harming what is
// there.
#ifndef BISTABIL_PLOT_OUTPUT_H
#define BISTABIL_PLOT_OUTPUT_H

#include <string_view>

#include "platform/file_ops.h"

namespace bistabil_plot {

// Writes `bytes` to `target`, as ResolveTarget found it:
// - a regular file, or a new one, is written beside itself and renamed into place, so that a
//   failure leaves what was there; a replaced file keeps its permission bits, and its owner
//   and group where the process may set them;
// - where no file may be made beside it, or the rename is refused (a folder the user may not
//   write, a sticky folder, a file mounted over the target), a file the user may write is
//   written in place, and its old bytes are put back if the new ones cannot be written whole;
// - a device, a FIFO, or what a link into another process's /proc leads to is written
//   directly, a regular file there in place as above, and one of this process's descriptors
//   where it stands;
// - a target that was refused gets nothing.
// Throws std::system_error with the system's reason.
void WriteOutput(const bistabil_platform::Target& target, std::string_view bytes);

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_OUTPUT_H
