#include "output.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "posix_file.h"

namespace bistabil_plot {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Throw(std::error_code error) { throw std::system_error(error); }
[[noreturn]] void ThrowErrno(int error) { Throw({error, std::generic_category()}); }

// Whether `link` sits in /proc, where /dev/stdout and /dev/fd/N lead: its links stand for
// open files, not names, so what they lead to is written in place as the shell set it up.
bool InProc(const fs::path& link) {
    std::error_code error;
    const fs::path dir = fs::canonical(link.has_parent_path() ? link.parent_path() : ".", error);
    return !error && (dir == "/proc" || dir.native().rfind("/proc/", 0) == 0);
}

// The file a chain of symbolic links ends in, found as the system finds it, so that a link
// that dangles names the file to create; nothing for a chain through /proc.
std::optional<fs::path> FinalTarget(fs::path path) {
    constexpr int kMaxLinks = 40;  // as Linux allows
    for (int links = 0;; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        if (InProc(path)) return std::nullopt;
        if (links == kMaxLinks) ThrowErrno(ELOOP);
        const fs::path next = fs::read_symlink(path, error);
        if (error) Throw(error);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

std::FILE* Open(const fs::path& path, const char* mode) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (file == nullptr) ThrowErrno(errno != 0 ? errno : EIO);
    return file;
}

void Close(std::FILE* file) {
    errno = 0;
    if (std::fclose(file) != 0) ThrowErrno(errno != 0 ? errno : EIO);
}

void WriteInPlace(const fs::path& path, const std::function<void(std::FILE*)>& write) {
    std::FILE* file = Open(path, "wb");
    try {
        write(file);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    Close(file);
}

// Of a fixed length, so that a target whose name is as long as the system allows still has one.
fs::path TemporaryNameBeside(const fs::path& target) {
    static std::mt19937 random{std::random_device{}()};
    return target.parent_path() / (".bistabil-plot-" + std::to_string(random() % 1000000));
}

void ReplaceWith(const fs::path& target, bool exists,
                 const std::function<void(std::FILE*)>& write) {
    fs::path temporary;
    std::FILE* file = nullptr;
    // "x": never open a file that is already there, whatever it is.
    for (int attempt = 0; file == nullptr && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(target);
        errno = 0;
        file = std::fopen(temporary.c_str(), "wbx");
        // A file the user may write, in a folder they may not: what is left is writing in place.
        if (file == nullptr && errno == EACCES && exists) return WriteInPlace(target, write);
        if (file == nullptr && errno != EEXIST) ThrowErrno(errno != 0 ? errno : EIO);
    }
    if (file == nullptr) ThrowErrno(EEXIST);
    try {
        if (exists) {
            if (const std::error_code error = CopyModeAndOwner(file, target)) Throw(error);
        }
        write(file);
        if (const std::error_code error = SyncFile(file)) Throw(error);
        Close(std::exchange(file, nullptr));
        std::error_code error;
        fs::rename(temporary, target, error);
        if (error) Throw(error);
    } catch (...) {
        if (file != nullptr) std::fclose(file);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

}  // namespace

void WriteOutput(const std::string& path, const std::function<void(std::FILE*)>& write) {
    std::error_code error;
    // As the system sees it, through every link: /dev/stdout leads to what file descriptor 1
    // is, by links that name no file a temporary could sit beside.
    const fs::file_status status = fs::status(path, error);
    const bool exists = status.type() != fs::file_type::not_found;
    if (error && exists) Throw(error);
    if (fs::is_directory(status)) ThrowErrno(EISDIR);
    if (exists && !fs::is_regular_file(status)) return WriteInPlace(path, write);

    const std::optional<fs::path> target = FinalTarget(path);
    if (!target) return WriteInPlace(path, write);
    if (exists) {
        if (const std::error_code refused = ProbeWritable(*target)) Throw(refused);
    }
    ReplaceWith(*target, exists, write);
}

}  // namespace bistabil_plot
