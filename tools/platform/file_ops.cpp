#include "platform/file_ops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/target_name.h"

namespace bistabil_platform {
namespace {

namespace fs = std::filesystem;

std::error_code LastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

std::error_code WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::error_code WriteAllAt(int fd, std::string_view bytes, off_t at) {
    while (!bytes.empty()) {
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return {};
}

// Makes `fd`'s file, of `old_size` bytes, as long as `bytes` without changing one of the old
// ones, so that the file is still whole when this fails: the process's file-size limit is
// asked first, then the room is taken (fallocate, where the file system has it) and the part
// of `bytes` past the old end is written. A failure cuts the file back to its old size.
std::error_code MakeRoom(int fd, off_t old_size, std::string_view bytes) {
    const auto old_length = static_cast<std::size_t>(old_size);
    if (bytes.size() <= old_length) return {};
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        bytes.size() > limit.rlim_cur) {
        return std::make_error_code(std::errc::file_too_large);
    }
    [[maybe_unused]] const auto more = static_cast<off_t>(bytes.size() - old_length);
#ifdef FALLOC_FL_KEEP_SIZE
    // Taken beyond the end, where no reader sees it yet.
    int taken;
    while ((taken = fallocate(fd, FALLOC_FL_KEEP_SIZE, old_size, more)) != 0 && errno == EINTR) {
    }
    if (taken != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return LastError();
#endif
    if (const std::error_code error = WriteAllAt(fd, bytes.substr(old_length), old_size)) {
        if (ftruncate(fd, old_size) != 0) {
            // Then the tail stays, past old bytes that are whole.
        }
#ifdef FALLOC_FL_PUNCH_HOLE
        // The room taken past the end, which cutting to the same size may keep.
        if (fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, old_size, more) != 0) {
            // Then it stays taken, unseen.
        }
#endif
        return error;
    }
    return {};
}

std::error_code ReadAll(int fd, std::string& bytes) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LastError();
        if (n == 0) return {};
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

// Closes `fd` and tells why that failed; the descriptor is gone either way.
std::error_code Close(int fd) { return close(fd) != 0 ? LastError() : std::error_code(); }

std::error_code CopyModeAndOwner(int fd, const fs::path& original) {
    struct stat st;
    if (stat(original.c_str(), &st) != 0) return LastError();
    // The owner first, since a change of owner clears the set-id bits. Only root may give a
    // file away; anyone may keep the group if they belong to it.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not an error: the picture is written, only under the writer's own name.
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) return LastError();
    return {};
}

// The signals whose default action ends the process, which a person, the system or a limit
// may send while a file is half made: GNU sort's list and the rest that Linux has. Not the
// signals of the process's own faults (SIGSEGV, SIGBUS, SIGABRT), after which nothing in it
// can be trusted.
constexpr int kEndingSignals[] = {
    SIGALRM,   SIGHUP, SIGINT, SIGPIPE, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGXFSZ
    SIGXFSZ,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The ending signals, with the real-time ones, whose default action ends the process too.
sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kEndingSignals) sigaddset(&set, signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
#endif
    return set;
}

// Holds the ending signals back for its lifetime; one that came meanwhile acts at the end.
class HeldSignals {
  public:
    HeldSignals() {
        const sigset_t set = EndingSignals();
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t before_;
};

// The file CreateWith made last, which an ending signal removes while it is not yet renamed.
// Set only while the signals are held, so that the handler never sees it half set. Once the
// file is renamed, the name is gone or may be another's new file: the device and inode kept
// here tell which, so that only the file made here is removed.
std::string temporary_name;
const char* volatile temporary = nullptr;
dev_t temporary_dev;
ino_t temporary_ino;

extern "C" void EndBySignal(int signal) {
    struct stat st;
    if (const char* name = temporary; name != nullptr && lstat(name, &st) == 0 &&
                                      st.st_dev == temporary_dev && st.st_ino == temporary_ino) {
        unlink(name);
    }
    // Then the process dies of the signal itself, as it would have without the handler, so
    // that the parent sees which signal ended it.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

// Installed once. An ending signal the process was started with ignored (nohup), or that the
// tool ignores itself (SIGPIPE, SIGXFSZ, for their write errors), stays ignored; each of the
// others removes the temporary before it ends the process.
void RemoveTemporaryOnSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = EndBySignal;
    action.sa_mask = EndingSignals();
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction old {};
        if (sigismember(&action.sa_mask, signal) == 1 && sigaction(signal, nullptr, &old) == 0 &&
            old.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

// Held by the in-place writers of `fd`'s file for their write and its restore, so that they
// follow one another; released when the descriptor closes. A file system that has no locks
// (EOPNOTSUPP, ENOLCK) is written unlocked.
std::error_code Lock(int fd) {
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        if (errno == EOPNOTSUPP || errno == ENOLCK) return {};
        return LastError();
    }
    return {};
}

std::optional<FileId> IdOf(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileId{static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino)};
}

// Opens `path` for writing, without creating or truncating it, and closes it again: the check
// that writing in place would make, with the process's effective ids.
std::error_code ProbeWritable(const fs::path& path) {
    // Not access(): that asks with the real ids, and for root it passes where a read-only
    // file system or an immutable file would still refuse. Opening is the check itself.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LastError();
    close(fd);
    return {};
}

// The descriptor of this process that `path` names through its descriptor folders, when it is
// open; nothing otherwise.
std::optional<int> OwnDescriptor(const fs::path& path) {
    // This process's descriptor folders as the system names them: /proc/PID/fd, and
    // /proc/PID/task/TID/fd of each of its threads, where /proc/thread-self/fd leads.
    std::vector<fs::path> own;
    std::error_code error;
    own.push_back(fs::canonical("/proc/self/fd", error));
    if (error) return std::nullopt;
    for (fs::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        fs::path folder = fs::canonical(task->path() / "fd", error);
        if (!error) own.push_back(std::move(folder));
        error.clear();
    }
    fs::path link = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        const fs::path dir = FolderOf(link, error);
        if (error) return std::nullopt;
        if (std::find(own.begin(), own.end(), dir) != own.end()) {
            const std::string name = link.filename().string();
            int fd = -1;
            const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), fd);
            if (failed != std::errc() || end != name.data() + name.size()) return std::nullopt;
            if (fcntl(fd, F_GETFD) == -1) return std::nullopt;
            return fd;
        }
        if (!fs::is_symlink(fs::symlink_status(link, error))) return std::nullopt;
        link = LinkTarget(link, error);
        if (error) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

Created CreateWith(const fs::path& path, std::string_view bytes, const fs::path* original) {
    Created created;
    // Private until it has the original's mode, which is given after the writes: a write by
    // anyone but root clears the set-group-ID bit.
    const mode_t mode = original != nullptr ? 0600 : 0666;
    RemoveTemporaryOnSignals();
    // Copied before the signals are held, since copying may run out of memory: once the file
    // is made, nothing may throw before the handler knows its name.
    std::string name = path.native();
    int fd = -1;
    {
        const HeldSignals held;
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) {
            temporary_name.swap(name);
            temporary_dev = st.st_dev;
            temporary_ino = st.st_ino;
            temporary = temporary_name.c_str();
        }
    }
    if (fd < 0) {
        created.error = LastError();
        return created;
    }
    created.made = true;
    std::error_code error = WriteAll(fd, bytes);
    if (!error && original != nullptr) error = CopyModeAndOwner(fd, *original);
    if (!error && fsync(fd) != 0) error = LastError();
    const std::error_code closed = Close(fd);
    if (!error) error = closed;
    if (error) unlink(path.c_str());
    created.error = error;
    return created;
}

std::error_code MoveIntoPlace(const fs::path& from, const fs::path& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : LastError();
}

std::error_code WriteOver(const fs::path& path, std::string_view bytes) {
    // A file the user may write but not read has no old bytes to put back: it is still written,
    // after the checks for room and the size limit.
    bool readable = true;
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
        readable = false;
        fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return LastError();
    // Waited for before the signals are held, so that waiting can still be interrupted.
    if (const std::error_code error = Lock(fd)) {
        close(fd);
        return error;
    }
    const HeldSignals held;
    // The old bytes are all in memory before the first new one is written: running out of
    // memory (std::bad_alloc) leaves the file as it was.
    std::string old;
    off_t old_size = 0;
    try {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            old_size = st.st_size;
            if (readable) old.reserve(static_cast<std::size_t>(st.st_size));
        }
        if (readable) {
            if (const std::error_code error = ReadAll(fd, old)) {
                close(fd);
                return error;
            }
            old_size = static_cast<off_t>(old.size());
        }
    } catch (...) {
        close(fd);
        throw;
    }
    if (const std::error_code error = MakeRoom(fd, old_size, bytes)) {
        close(fd);
        return error;
    }
    // The head over the old bytes only now that the tail is there, and cut only then: a disk
    // that is full still has their room for putting them back.
    const auto old_length = static_cast<std::size_t>(old_size);
    std::error_code error = WriteAllAt(fd, bytes.substr(0, std::min(bytes.size(), old_length)), 0);
    if (!error && bytes.size() < old_length && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        error = LastError();
    if (!error && fsync(fd) != 0) error = LastError();
    if (error) {
        if (readable && !WriteAllAt(fd, old, 0) && ftruncate(fd, old_size) == 0) fsync(fd);
        close(fd);
        return error;
    }
    return Close(fd);
}

std::error_code WriteTo(const fs::path& path, std::string_view bytes) {
    // A regular file reached through another process's /proc is written in place as any
    // other, so that a failure leaves its old bytes; cut first, it would be lost.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return WriteOver(path, bytes);
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const std::error_code error = WriteAll(fd, bytes);
    const std::error_code closed = Close(fd);
    return error ? error : closed;
}

std::error_code WriteToDescriptor(int fd, std::string_view bytes) { return WriteAll(fd, bytes); }

std::optional<FileId> IdOfFile(const fs::path& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdOf(st);
}

std::optional<FileId> IdOfDescriptor(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return std::nullopt;
    return IdOf(st);
}

Target ResolveTarget(const fs::path& path) {
    if (const std::optional<int> fd = OwnDescriptor(path)) return ResolveDescriptor(*fd);
    Target target = ResolveName(path, ProbeWritable);
    target.id = IdOfFile(path);
    return target;
}

}  // namespace bistabil_platform
