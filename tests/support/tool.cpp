/*
 * Puts the program's path before the arguments and hands the whole to RunProgram.
 */
#include "tool.h"

namespace bistabil_test {

// name_ is the path's last component: "build/bistabil-plot" gives "bistabil-plot".
Tool::Tool(std::filesystem::path exe) : exe_(exe.string()), name_(exe.filename().string()) {}

RunResult Tool::operator()(const std::vector<std::string>& arguments,
                           const std::filesystem::path& dir, const RunOptions& options) const {
    std::vector<std::string> argv = {exe_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgram(argv, dir, options);
}

}  // namespace bistabil_test
