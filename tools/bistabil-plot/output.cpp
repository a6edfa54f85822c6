#include "output.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>

#include "file_ops.h"

namespace bistabil_plot {
namespace {

using bistabil_platform::Created;
using bistabil_platform::CreateWith;
using bistabil_platform::FolderOf;
using bistabil_platform::kMaxLinks;
using bistabil_platform::LinkTarget;
using bistabil_platform::MoveIntoPlace;
using bistabil_platform::ProbeWritable;
using bistabil_platform::WriteOver;
using bistabil_platform::WriteTo;

namespace fs = std::filesystem;

[[noreturn]] void Throw(std::error_code error) { throw std::system_error(error); }
[[noreturn]] void ThrowErrno(int error) { Throw({error, std::generic_category()}); }

// Whether `link` sits in /proc, where links stand for open files, not names: what they lead
// to is written in place as the other process has it open.
bool InProc(const fs::path& link) {
    std::error_code error;
    const fs::path dir = FolderOf(link, error);
    return !error && (dir == "/proc" || dir.generic_string().rfind("/proc/", 0) == 0);
}

// The file a chain of symbolic links ends in, found as the system finds it, so that a link
// that dangles names the file to create; nothing for a chain through /proc.
std::optional<fs::path> FinalTarget(fs::path path) {
    for (int links = 0;; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        if (InProc(path)) return std::nullopt;
        if (links == kMaxLinks) ThrowErrno(ELOOP);
        path = LinkTarget(path, error);
        if (error) Throw(error);
    }
}

// Of a fixed length, so that a target whose name is as long as the system allows still has one.
fs::path TemporaryNameBeside(const fs::path& target) {
    static std::mt19937 random{std::random_device{}()};
    return target.parent_path() / (".bistabil-plot-" + std::to_string(random() % 1000000));
}

// Why a file may not be made beside a target, or renamed over it, that the user may still
// write in place.
bool RefusedBeside(const std::error_code& error) {
    const std::errc e = static_cast<std::errc>(error.value());
    return error.category() == std::generic_category() &&
           (e == std::errc::permission_denied || e == std::errc::operation_not_permitted ||
            e == std::errc::device_or_resource_busy || e == std::errc::cross_device_link ||
            e == std::errc::read_only_file_system);
}

void Replace(const fs::path& target, bool exists, std::string_view bytes) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temporary = TemporaryNameBeside(target);
        const Created created = CreateWith(temporary, bytes, exists ? &target : nullptr);
        if (!created.made && created.error == std::errc::file_exists) continue;
        std::error_code error = created.error;
        if (!error) {
            error = MoveIntoPlace(temporary, target);
            if (!error) return;
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        if (!exists || !RefusedBeside(error)) Throw(error);
        if (const std::error_code failed = WriteOver(target, bytes)) Throw(failed);
        return;
    }
    ThrowErrno(EEXIST);
}

}  // namespace

void WriteOutput(const std::string& path, std::string_view bytes) {
    std::error_code error;
    // As the system sees it, through every link.
    const fs::file_status status = fs::status(path, error);
    const bool exists = status.type() != fs::file_type::not_found;
    if (error && exists) Throw(error);
    if (fs::is_directory(status)) ThrowErrno(EISDIR);
    const std::optional<fs::path> target = FinalTarget(path);
    if (!target || (exists && !fs::is_regular_file(status))) {
        if (const std::error_code failed = WriteTo(path, bytes)) Throw(failed);
        return;
    }
    if (exists) {
        if (const std::error_code refused = ProbeWritable(*target)) Throw(refused);
    }
    Replace(*target, exists, bytes);
}

}  // namespace bistabil_plot
