// The entry point's half on Windows: wmain's UTF-16 arguments turned into UTF-8 inside the
// run, where running out of memory for them ends as any other run's does.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/names.h"

namespace bistabil_cli {
namespace {

int (*tool_run)(int argc, char** argv) = nullptr;
wchar_t** wide_argv = nullptr;

int RunInUtf8(int argc, char**) {
    std::vector<std::string> arguments = bistabil_platform::Utf8Arguments(argc, wide_argv);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return tool_run(argc, argv.data());
}

}  // namespace

int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, wchar_t** argv) {
    tool_run = run;
    wide_argv = argv;
    return RunTool(program, RunInUtf8, argc, static_cast<char**>(nullptr));
}

}  // namespace bistabil_cli
