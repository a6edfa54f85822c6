// Runs a program as a child process and collects what it printed and how it ended.
#ifndef BISTABIL_TESTS_SUBPROCESS_H
#define BISTABIL_TESTS_SUBPROCESS_H

#include <filesystem>
#include <string>
#include <vector>

namespace bistabil_test {

struct RunOptions {
    bool remove_working_dir = false;       // the child starts in a directory removed under it
    long long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, SIGXFSZ as default; -1: none
    std::vector<std::string> environment;  // NAME=VALUE pairs added to this process's own
    std::filesystem::path stdin_path;      // read as standard input instead of /dev/null
    std::filesystem::path stdout_path;     // opened for writing as standard output; out stays ""
    bool stdout_terminal = false;  // standard output is a pseudo-terminal, output bytes as sent
};

struct RunResult {
    int exit_status = -1;  // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Runs argv in working_dir; argv[0] is looked up on PATH when it has no slash. The child gets
// its three standard streams and no other descriptor of this process's making.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                     const RunOptions& options = {});

bool OnPath(const std::string& program);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_SUBPROCESS_H
