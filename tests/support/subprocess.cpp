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
#include <utility>

extern char** environ;

namespace bistabil_test {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor closed at the end of its scope, so that no error path leaks one.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Both ends of a pipe, or of a pseudo-terminal: the parent reads, the child writes.
struct Channel {
    UniqueFd read;
    UniqueFd write;
};

// In the child: makes `fd` the descriptor `target`, open across exec. dup2 onto itself would
// keep the close-on-exec flag, so that case clears it instead.
bool MoveTo(int fd, int target) {
    if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
    return dup2(fd, target) == target;
}

// In the child, after fork: only async-signal-safe calls until exec. Every descriptor it opens
// is close-on-exec, so only the three it moves into place reach the program.
[[noreturn]] void StartChild(char* const argv[], char* const envp[], const char* working_dir,
                             const RunOptions& options, int out_fd, int err_fd) {
    if (!options.stdout_path.empty()) {
        out_fd = open(options.stdout_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (out_fd < 0) _exit(126);
    }
    if (!MoveTo(out_fd, STDOUT_FILENO) || !MoveTo(err_fd, STDERR_FILENO)) _exit(126);
    const char* in_path = options.stdin_path.empty() ? "/dev/null" : options.stdin_path.c_str();
    const int in_fd = open(in_path, O_RDONLY | O_CLOEXEC);
    if (in_fd < 0 && !options.stdin_path.empty()) _exit(126);
    if (in_fd >= 0 && !MoveTo(in_fd, STDIN_FILENO)) _exit(126);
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
                fds[i].fd = -1;  // the end: poll no more, its owner closes it
                --open_fds;
            }
        }
    }
}

Channel OpenPipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) ThrowErrno("pipe");
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// A pseudo-terminal for the child's standard output, passing bytes through unchanged (no CR
// before each LF): the parent reads what arrives from the master, the child writes the terminal.
Channel OpenTerminal() {
    Channel channel;
    channel.read = UniqueFd(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    const int master = channel.read.get();
    if (master < 0) ThrowErrno("posix_openpt");
    if (grantpt(master) != 0 || unlockpt(master) != 0) ThrowErrno("grantpt");
    const char* name = ptsname(master);
    if (name == nullptr) ThrowErrno("ptsname");
    channel.write = UniqueFd(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    const int terminal = channel.write.get();
    if (terminal < 0) ThrowErrno(name);
    termios mode;
    if (tcgetattr(terminal, &mode) != 0) ThrowErrno("tcgetattr");
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    if (tcsetattr(terminal, TCSANOW, &mode) != 0) ThrowErrno("tcsetattr");
    return channel;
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

    Channel out = options.stdout_terminal ? OpenTerminal() : OpenPipe();
    Channel err = OpenPipe();
    const pid_t pid = fork();
    if (pid < 0) ThrowErrno("fork");
    if (pid == 0) {
        StartChild(args.data(), env.data(), working_dir.c_str(), options, out.write.get(),
                   err.write.get());
    }
    out.write.Reset();
    err.write.Reset();

    RunResult result;
    Drain(out.read.get(), err.read.get(), result.out, result.err);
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

}  // namespace bistabil_test
