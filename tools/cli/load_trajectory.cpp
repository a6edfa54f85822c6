#include "cli/load_trajectory.h"

#include <cstdio>
#include <new>

#include "cli/cli.h"
#include "platform/terminal.h"

namespace bistabil_cli {

std::optional<bistabil_trajectory::Trajectory> LoadTrajectory(const std::string& program,
                                                              const std::string& path) {
    // Read byte for byte: on Windows a text-mode standard input turns CR LF into LF, and the
    // line ends tell which platform wrote the file (Trajectory::crlf).
    if (path == "-") bistabil_platform::MakeBinary(stdin);
    try {
        return bistabil_trajectory::ReadTrajectoryFile(path);
    } catch (const bistabil_trajectory::TrajectoryError& e) {
        // As compilers print their errors, PATH:LINE:COLUMN, so that an editor can jump to
        // the place in the file.
        bistabil_platform::WriteText(
            stderr, NameForDiagnostic(path) + ":" + std::to_string(e.line()) + ":" +
                        std::to_string(e.column()) + ": " + e.what() + "\n");
    } catch (const std::bad_alloc&) {
        throw;  // running out of memory is the tool's failure, not the file's: main says so
    } catch (const std::exception& e) {
        ReportError(program, NameForDiagnostic(path) + ": " + e.what());
    }
    return std::nullopt;
}

}  // namespace bistabil_cli
