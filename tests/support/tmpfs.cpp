#include "tmpfs.h"

#include <unistd.h>

#include "skip.h"

namespace bistabil_test {
namespace {

// $1 the test's directory, $2 "ro" or "rw", $3 the old file, then the program. Only the
// program writes to standard output and standard error. The remount asks for ro alone: the
// options mount would add from the mount table name the user outside a user namespace, which
// the kernel refuses inside one.
const char kOnTmpfs[] = R"(dir=$1; mode=$2; old=$3; shift 3
fs=$dir/fs
mkdir "$fs" && mount -t tmpfs -o size=8k tmpfs "$fs" || exit 125
stat -f -c '%b %S' "$fs" >"$dir/capacity" || exit 125
if [ "$mode" = ro ]; then
    printf %s "$old" >"$fs/FILE.txt" && mount --options-mode ignore -o remount,ro "$fs" || exit 125
fi
cd "$fs" && "$@"
status=$?
if [ -e "$fs/FILE.txt" ]; then cp "$fs/FILE.txt" "$dir/kept.txt" || exit 125; fi
exit $status)";

}  // namespace

// Root may mount in one as it is, and must where it runs in a chroot, in which the kernel
// refuses a user namespace; an ordinary user may only in a user namespace of their own.
std::vector<std::string> InPrivateMountNamespace() {
    std::vector<std::string> command = {"unshare", "-m", "--propagation", "private"};
    if (geteuid() != 0) command.push_back("--map-root-user");
    command.push_back("--");
    return command;
}

RunResult RunOnTmpfs(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                     const std::string* old_file, const RunOptions& options) {
    std::vector<std::string> command = InPrivateMountNamespace();
    command.insert(command.end(),
                   {"sh", "-c", kOnTmpfs, "sh", dir.string(), old_file != nullptr ? "ro" : "rw",
                    old_file != nullptr ? *old_file : ""});
    command.insert(command.end(), argv.begin(), argv.end());
    return RunProgram(command, dir, options);
}

std::string WhyCannotMount(const std::filesystem::path& dir) {
    const std::string cannot = "may not mount a tmpfs in a private namespace: ";
    if (const std::string missing = MissingPrograms({"unshare"}); !missing.empty()) return missing;
    std::vector<std::string> probe_command = InPrivateMountNamespace();
    probe_command.insert(probe_command.end(),
                         {"mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", dir.string()});
    const RunResult probe = RunProgram(probe_command, dir);
    if (probe.exit_status == 0) return "";
    return cannot + (probe.err.empty() ? "unshare exited with " + std::to_string(probe.exit_status)
                                       : probe.err);
}

}  // namespace bistabil_test
