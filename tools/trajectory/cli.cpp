#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace bistabil_trajectory {
namespace {

int first_write_errno = 0;  // of the first failed WriteStandardOutput

}  // namespace

std::string VersionLine(const std::string& program) { return program + " " BISTABIL_VERSION; }

std::string UnknownOption(std::string_view arg) {
    return "unknown option '" + std::string(arg) + "'";
}

std::optional<std::string> ParseArguments(int argc, char** argv, CommonOptions& options,
                                          const OptionHandler& own) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            if (options.trajectories.empty()) options.trajectory = arg;
            options.trajectories.emplace_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (!own) {
            return UnknownOption(arg);
        } else if (auto error = own(arg, i)) {
            return error;
        }
    }
    // Told only now: the option that allows several may come after them.
    if (options.trajectories.size() > 1 && !options.many_trajectories) {
        return "more than one trajectory: '" + options.trajectories[1] + "'";
    }
    return std::nullopt;
}

int UsageError(const std::string& program, const std::string& usage, const std::string& what) {
    std::cerr << program << ": " << what << '\n' << usage << '\n';
    return kExitUsage;
}

std::optional<int> AnswerHelpOrVersion(const std::string& program, const CommonOptions& options,
                                       const std::function<void()>& print_help) {
    if (options.help) {
        print_help();
    } else if (options.version) {
        std::cout << VersionLine(program) << '\n';
    } else {
        return std::nullopt;
    }
    return FinishStandardOutput(program, kExitOk);
}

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

bool WriteStandardOutput(std::string_view bytes) {
    std::cout.flush();  // keep the order of what went through std::cout before
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
    if (first_write_errno == 0) first_write_errno = errno;
    return false;
}

int FinishStandardOutput(const std::string& program, int status) {
    // std::cout writes through stdio's stdout, so stdout's own state tells of every write.
    // Its flush is stdout's, and only the first failed flush knows why: glibc drops the
    // buffer then.
    errno = 0;
    std::cout.flush();
    int err = errno;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed && err == 0) err = errno;
    if (err == 0) err = first_write_errno;
    if (flushed && !std::ferror(stdout) && std::cout) return status;
    std::cerr << program << ": write error";
    if (err != 0) std::cerr << ": " << std::strerror(err);
    std::cerr << '\n';
    return kExitFailed;
}

}  // namespace bistabil_trajectory
