/*
 * Puts a strace command line in front of the program's own and hands the whole to RunProgram, so
 * the result comes back as from a plain run.
 */
#include "fault_injection.h"

#include "sanitizers.h"

namespace bistabil_test {

RunResult RunWithFault(const Fault& fault, const std::vector<std::string>& argv,
                       const std::filesystem::path& dir, RunOptions options) {
    std::vector<std::string> command = {"strace", "-f", "-o", (dir / "strace.log").string()};
    for (const std::string& path : fault.paths) command.insert(command.end(), {"-P", path});
    // With failed "write,writev", error "EIO" and when 2, the second option reads
    // inject=write,writev:error=EIO:when=2.
    command.insert(command.end(), {"-e", "trace=" + fault.traced, "-e",
                                   "inject=" + fault.failed + ":error=" + fault.error +
                                       ":when=" + std::to_string(fault.when)});
    command.insert(command.end(), argv.begin(), argv.end());
    // LeakSanitizer cannot run under ptrace; the leak check has its own runs without strace.
    options.environment.push_back(AsanOptionsWith("detect_leaks=0"));
    return RunProgram(command, dir, options);
}

}  // namespace bistabil_test
