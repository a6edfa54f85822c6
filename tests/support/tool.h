// A companion program, run the way its tests run it: by the path of the one built.
#ifndef BISTABIL_TESTS_TOOL_H
#define BISTABIL_TESTS_TOOL_H

#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"

namespace bistabil_test {

// Called like the program on a command line: Plot({"-o", "x.png"}, dir), where
// `const Tool Plot(BISTABIL_PLOT_EXE)`.
class Tool {
  public:
    explicit Tool(std::filesystem::path exe);
    const std::string& exe() const { return exe_; }
    const std::string& name() const { return name_; }  // how it starts its messages

    // Runs it with `arguments` in `dir`.
    RunResult operator()(const std::vector<std::string>& arguments,
                         const std::filesystem::path& dir, const RunOptions& options = {}) const;

  private:
    std::string exe_;
    std::string name_;
};

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_TOOL_H
