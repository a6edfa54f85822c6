// The helper that runs every program the tests run: what the child is given.
#include "support/subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using bistabil_test::ReadFile;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::TempDir;

// Prints each of the descriptors 3 to 9 that is open; a shell redirects no higher.
const char kOpenDescriptors[] =
    "for fd in 3 4 5 6 7 8 9; do (: >&$fd) 2>/dev/null && echo $fd; done; exit 0";

// What this process itself leaves open across exec among those, and so passes to any child.
std::string InheritedByAnyChild() {
    std::string open;
    for (int fd = 3; fd <= 9; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) open += std::to_string(fd) + "\n";
    }
    return open;
}

TEST(RunProgramTest, TheChildGetsNoDescriptorBeyondItsStandardStreams) {
    struct Case {
        const char* name;
        bool files;     // standard input and output are files opened for the child
        bool terminal;  // standard output is a pseudo-terminal
    };
    const std::vector<Case> cases = {
        {"Pipes", false, false}, {"Files", true, false}, {"Terminal", false, true}};
    TempDir dir;
    std::ofstream(dir / "in").close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir / "out").close();
        RunOptions options;
        if (c.files) {
            options.stdin_path = dir / "in";
            options.stdout_path = dir / "out";
        }
        options.stdout_terminal = c.terminal;
        const RunResult run = RunProgram({"sh", "-c", kOpenDescriptors}, dir.path(), options);
        EXPECT_EQ(0, run.exit_status);
        EXPECT_EQ("", run.err);
        EXPECT_EQ(InheritedByAnyChild(), c.files ? ReadFile(dir / "out") : run.out);
    }
}

}  // namespace
