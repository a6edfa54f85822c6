// bistabil-plot's file calls on Windows. Errors are the system's own codes, whose messages
// Windows words; a new file gets the permissions its folder hands down, as Windows does.
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "platform/file_ops.h"
#include "platform/target_name.h"

namespace bistabil_platform {
namespace {

namespace fs = std::filesystem;

std::error_code LastError() {
    const DWORD error = GetLastError();
    return {static_cast<int>(error != 0 ? error : ERROR_GEN_FAILURE), std::system_category()};
}

// Closed when it goes out of scope; the first failure to close is kept for the caller.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    std::error_code Close() {
        if (!ok()) return {};
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed ? std::error_code() : LastError();
    }

  private:
    HANDLE handle_;
};

// Others may go on reading and writing the file while it is open here: only a process that
// shares nothing is refused.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle Open(const fs::path& path, DWORD access, DWORD disposition, DWORD share = kShareAll) {
    return Handle(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::error_code WriteAll(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < (1u << 30) ? static_cast<DWORD>(bytes.size()) : 1u << 30;
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return LastError();
        if (written == 0) return std::make_error_code(std::errc::io_error);
        bytes.remove_prefix(written);
    }
    return {};
}

std::error_code ReadAll(HANDLE handle, std::string& bytes) {
    char buffer[1 << 16];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &read, nullptr)) return LastError();
        if (read == 0) return {};
        bytes.append(buffer, read);
    }
}

std::error_code Rewind(HANDLE handle) {
    LARGE_INTEGER start{};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) ? std::error_code() : LastError();
}

// Rewritten from the start and cut to the length written, on disk.
std::error_code Rewrite(HANDLE handle, std::string_view bytes) {
    std::error_code error = Rewind(handle);
    if (!error) error = WriteAll(handle, bytes);
    if (!error && !SetEndOfFile(handle)) error = LastError();
    if (!error && !FlushFileBuffers(handle)) error = LastError();
    return error;
}

// A pipe, a console or a device is no file; a disk file tells what it can of itself.
std::optional<FileId> IdOf(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(handle, &info)) {
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
        return FileId{
            info.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    }
    // The handles that Wine makes of Linux descriptors refuse the call above, yet tell their
    // file index here, as the low half of a 128-bit id; the volume serial of this call is not
    // the one above, so it stays unknown. An id that needs the high half would be another
    // file index than the one above, and stays unknown too.
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        unsigned long long low = 0;
        unsigned long long high = 0;
        std::memcpy(&low, id.FileId.Identifier, sizeof low);
        std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
        return FileId{kUnknownPart, high == 0 ? low : kUnknownPart};
    }
    return FileId{kUnknownPart, kUnknownPart};
}

// Opens `path` for writing, without creating or truncating it, and closes it again: the check
// that writing in place would make.
std::error_code ProbeWritable(const fs::path& path) {
    // Windows refuses a read-only file to every writer, administrators too. The attribute is
    // asked for on its own because under Wine run as root, where the files are POSIX ones
    // underneath, the open below would pass.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {ERROR_ACCESS_DENIED, std::system_category()};
    }
    // One that another process holds without sharing refuses this open.
    Handle file = Open(path, GENERIC_WRITE, OPEN_EXISTING);
    return file.ok() ? file.Close() : LastError();
}

}  // namespace

Created CreateWith(const fs::path& path, std::string_view bytes, const fs::path*) {
    Created created;
    // Shared with no one until it is whole.
    Handle file = Open(path, GENERIC_WRITE, CREATE_NEW, 0);
    if (!file.ok()) {
        created.error = LastError();
        return created;
    }
    created.made = true;
    std::error_code error = WriteAll(file.get(), bytes);
    if (!error && !FlushFileBuffers(file.get())) error = LastError();
    const std::error_code closed = file.Close();
    if (!error) error = closed;
    if (error) DeleteFileW(path.c_str());
    created.error = error;
    return created;
}

std::error_code MoveIntoPlace(const fs::path& from, const fs::path& to) {
    // Through to the disk before it returns, so that the new name never stands for a picture
    // that is not there yet.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? std::error_code()
               : LastError();
}

std::error_code WriteOver(const fs::path& path, std::string_view bytes) {
    Handle file = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (!file.ok()) return LastError();
    std::string old;
    if (const std::error_code error = ReadAll(file.get(), old)) return error;
    if (const std::error_code error = Rewrite(file.get(), bytes)) {
        Rewrite(file.get(), old);
        return error;
    }
    return file.Close();
}

std::error_code WriteTo(const fs::path& path, std::string_view bytes) {
    Handle file = Open(path, GENERIC_WRITE, OPEN_EXISTING);
    if (!file.ok()) return LastError();
    const std::error_code error = WriteAll(file.get(), bytes);
    const std::error_code closed = file.Close();
    return error ? error : closed;
}

std::error_code WriteToDescriptor(int fd, std::string_view bytes) {
    const std::intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) return std::make_error_code(std::errc::bad_file_descriptor);
    return WriteAll(reinterpret_cast<HANDLE>(handle), bytes);
}

std::optional<FileId> IdOfFile(const fs::path& path) {
    // No access asked for, so that a file another process holds without sharing still shows
    // who it is.
    Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.ok()) return std::nullopt;
    return IdOf(file.get());
}

std::optional<FileId> IdOfDescriptor(int fd) {
    const std::intptr_t handle = _get_osfhandle(fd);
    if (handle == -1) return std::nullopt;
    return IdOf(reinterpret_cast<HANDLE>(handle));
}

// Windows has no names for a process's descriptors: standard output is only ever "-".
Target ResolveTarget(const fs::path& path) {
    Target target = ResolveName(path, ProbeWritable);
    target.id = IdOfFile(path);
    return target;
}

}  // namespace bistabil_platform
