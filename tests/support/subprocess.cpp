#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

extern char** environ;

namespace bistabil_test {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// In the child, after fork: only async-signal-safe calls until exec.
[[noreturn]] void StartChild(char* const argv[], char* const envp[], const char* working_dir,
                             const RunOptions& options, int out_fd, int err_fd) {
    if (!options.stdout_path.empty()) {
        out_fd = open(options.stdout_path.c_str(), O_WRONLY | O_NOCTTY);
        if (out_fd < 0) _exit(126);
    }
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    const char* in_path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str();
    const int in_fd = open(in_path, O_RDONLY);
    if (in_fd < 0 && !options.stdin_path.empty()) _exit(126);
    if (in_fd >= 0) dup2(in_fd, STDIN_FILENO);
    if (chdir(working_dir) != 0) _exit(126);
    if (options.remove_working_dir && rmdir(working_dir) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
        // The default action, whatever this process has: the program must ignore it itself.
        signal(SIGXFSZ, SIG_DFL);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    execvpe(argv[0], argv, envp);
    _exit(127);
}

void Drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_fds = 2;
    char buffer[4096];
    while (open_fds > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ThrowErrno("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
}

// A pseudo-terminal for the child's standard output, passing bytes through unchanged (no CR
// before each LF). Sets `master` for reading what arrives; returns the terminal's side.
int OpenTerminal(int& master) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) ThrowErrno("posix_openpt");
    if (grantpt(master) != 0 || unlockpt(master) != 0) ThrowErrno("grantpt");
    const char* name = ptsname(master);
    if (name == nullptr) ThrowErrno("ptsname");
    const int terminal = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) ThrowErrno(name);
    termios mode;
    if (tcgetattr(terminal, &mode) != 0) ThrowErrno("tcgetattr");
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(terminal, TCSANOW, &mode) != 0) ThrowErrno("tcsetattr");
    return terminal;
}

// True when `entry` (NAME=VALUE) names a variable that `overrides` sets anew.
bool Overridden(const char* entry, const std::vector<std::string>& overrides) {
    const std::string_view name(entry, std::strcspn(entry, "="));
    for (const std::string& o : overrides) {
        if (o.compare(0, name.size() + 1, std::string(name) + "=") == 0) return true;
    }
    return false;
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                     const RunOptions& options) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!Overridden(*e, options.environment)) env.push_back(*e);
    }
    for (const std::string& e : options.environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (options.stdout_terminal) {
        out_pipe[1] = OpenTerminal(out_pipe[0]);
    } else if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        ThrowErrno("pipe");
    }
    if (pipe2(err_pipe, O_CLOEXEC) != 0) ThrowErrno("pipe");
    const pid_t pid = fork();
    if (pid < 0) ThrowErrno("fork");
    if (pid == 0)
        StartChild(args.data(), env.data(), working_dir.c_str(), options, out_pipe[1], err_pipe[1]);
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    Drain(out_pipe[0], err_pipe[0], result.out, result.err);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) ThrowErrno("waitpid");
    }
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// $1 the test's directory, $2 "ro" or "rw", $3 the old file, then the program. Only the
// program writes to standard output and standard error.
const char kOnTmpfs[] = R"(dir=$1; mode=$2; old=$3; shift 3
fs=$dir/fs
mkdir "$fs" && mount -t tmpfs -o size=8k tmpfs "$fs" || exit 125
stat -f -c '%b %S' "$fs" >"$dir/capacity" || exit 125
if [ "$mode" = ro ]; then
    printf %s "$old" >"$fs/FILE.txt" && mount -o remount,ro "$fs" || exit 125
fi
cd "$fs" && "$@"
status=$?
if [ -e "$fs/FILE.txt" ]; then cp "$fs/FILE.txt" "$dir/kept.txt" || exit 125; fi
exit $status)";

}  // namespace

RunResult RunOnTmpfs(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                     const std::string* old_file, const RunOptions& options) {
    std::vector<std::string> command = {"unshare",
                                        "-m",
                                        "--propagation",
                                        "private",
                                        "--",
                                        "sh",
                                        "-c",
                                        kOnTmpfs,
                                        "sh",
                                        dir.string(),
                                        old_file != nullptr ? "ro" : "rw",
                                        old_file != nullptr ? *old_file : ""};
    command.insert(command.end(), argv.begin(), argv.end());
    return RunProgram(command, dir, options);
}

std::string WhyCannotMount(const std::filesystem::path& dir) {
    const std::string cannot = "may not mount a tmpfs in a private namespace: ";
    if (!OnPath("unshare")) return cannot + "no unshare (apt-get install util-linux)";
    const RunResult probe = RunProgram({"unshare", "-m", "--propagation", "private", "--", "mount",
                                        "-t", "tmpfs", "-o", "size=4k", "tmpfs", dir.string()},
                                       dir);
    if (probe.exit_status == 0) return "";
    return cannot + (probe.err.empty() ? "unshare exited with " + std::to_string(probe.exit_status)
                                       : probe.err);
}

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

TempDir::TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "bistabil-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ThrowErrno("mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace bistabil_test
