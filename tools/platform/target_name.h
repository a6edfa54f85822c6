// What a name given for output stands for, as far as std::filesystem tells it alike on every
// platform: its kind and the file its chain of symbolic links ends in. Internal to
// bistabil_platform.
#ifndef BISTABIL_PLATFORM_TARGET_NAME_H
#define BISTABIL_PLATFORM_TARGET_NAME_H

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_ops.h"

namespace bistabil_platform {

// The symbolic links a path may pass through, as Linux allows.
inline constexpr int kMaxLinks = 40;

// The folder that `link` itself sits in, with every link on the way resolved.
inline std::filesystem::path FolderOf(const std::filesystem::path& link, std::error_code& error) {
    return std::filesystem::canonical(link.has_parent_path() ? link.parent_path() : ".", error);
}

// Where the symbolic link `link` leads; a relative target is taken from the link's folder.
inline std::filesystem::path LinkTarget(const std::filesystem::path& link, std::error_code& error) {
    const std::filesystem::path next = std::filesystem::read_symlink(link, error);
    return next.is_absolute() ? next : link.parent_path() / next;
}

// Whether `link` sits in /proc, where links stand for open files, not names: what they lead
// to is written in place as the other process has it open.
inline bool InProc(const std::filesystem::path& link) {
    std::error_code error;
    const std::filesystem::path dir = FolderOf(link, error);
    return !error && (dir == "/proc" || dir.generic_string().rfind("/proc/", 0) == 0);
}

// The file a chain of symbolic links ends in, found as the system finds it, so that a link
// that dangles names the file to create; nothing for a chain through /proc.
inline std::optional<std::filesystem::path> FinalTarget(std::filesystem::path path,
                                                        std::error_code& error) {
    for (int links = 0;; ++links) {
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
            error.clear();
            return path;
        }
        if (InProc(path)) return std::nullopt;
        if (links == kMaxLinks) {
            error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
            return std::nullopt;
        }
        path = LinkTarget(path, error);
        if (error) return std::nullopt;
    }
}

// The kind of what `path` names, the file to write and why it may not be written, as the
// system sees it through every link. `probe` tells whether an existing regular file may be
// opened for writing.
inline Target ResolveName(const std::filesystem::path& path,
                          std::error_code (*probe)(const std::filesystem::path&)) {
    namespace fs = std::filesystem;
    Target target;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A name that is not there, or leads nowhere, is a new file; any other failure is the
    // system's reason.
    const bool exists = status.type() != fs::file_type::not_found;
    if (error && exists) {
        target.refused = error;
        return target;
    }
    if (fs::is_directory(status)) {
        target.refused = std::make_error_code(std::errc::is_a_directory);
        return target;
    }
    const std::optional<fs::path> final = FinalTarget(path, error);
    if (error) {
        target.refused = error;
        return target;
    }
    if (!final || (exists && !fs::is_regular_file(status))) {
        target.kind = Target::Kind::kDirect;
        target.file = path;
        return target;
    }
    target.kind = exists ? Target::Kind::kRegular : Target::Kind::kNew;
    target.file = *final;
    if (exists) target.refused = probe(*final);
    return target;
}

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_TARGET_NAME_H
