#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace bistabil_trajectory {

std::string VersionLine(const std::string& program) { return program + " " BISTABIL_VERSION; }

std::optional<Trajectory> LoadTrajectory(const std::string& program, const std::string& path) {
    try {
        return ParseTrajectory(ReadTrajectoryBytes(path));
    } catch (const TrajectoryError& e) {
        // The compiler's form, which editors jump to.
        std::cerr << path << ':' << e.line() << ':' << e.column() << ": " << e.what() << '\n';
    } catch (const std::exception& e) {
        std::cerr << program << ": " << path << ": " << e.what() << '\n';
    }
    return std::nullopt;
}

int FinishStandardOutput(const std::string& program, int status) {
    // std::cout writes through stdio's stdout, so stdout's own state tells of every write.
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = errno;
    if (flushed && !std::ferror(stdout) && std::cout) return status;
    std::cerr << program << ": write error";
    if (err != 0) std::cerr << ": " << std::strerror(err);
    std::cerr << '\n';
    return kExitFailed;
}

}  // namespace bistabil_trajectory
