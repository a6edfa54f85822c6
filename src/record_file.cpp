#include "record_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The system's reason for a failed call, where it left one to believe. After a short write,
// Wine's msvcrt leaves the EEXIST that opening for append set, which no write can cause.
const char* ReasonFor(int err, const char* otherwise) {
#ifdef _WIN32
    if (err == EEXIST) return otherwise;
#endif
    return err != 0 ? std::strerror(err) : otherwise;
}

}  // namespace

record_error::record_error(const char* file, int err, const char* otherwise)
    : record_error(file, ReasonFor(err, otherwise)) {}

void AppendRecord(const char* file, const char* record, std::size_t size) {
    std::ofstream fout;
    // Unbuffered, the record goes out in one write, and a write that failed is not tried again
    // by close after the file has been cut back. Asked for on both sides of open: libstdc++
    // takes it only while no file is open, the Microsoft library only once one is, and libc++
    // either way before the first write.
    fout.rdbuf()->pubsetbuf(nullptr, 0);
    errno = 0;
    fout.open(file, std::ios::out | std::ios::app);
    if (!fout) throw record_error(file, errno, "it cannot be opened");
    fout.rdbuf()->pubsetbuf(nullptr, 0);
    // Where the file ends before this record, so that a failed one can be cut off again;
    // -1 for a file that cannot seek. Asked of the open file: a stat by name costs more.
    const std::streamoff whole = fout.rdbuf()->pubseekoff(0, std::ios::end, std::ios::out);
    errno = 0;
    fout.write(record, static_cast<std::streamsize>(size));
    const bool written = !fout.fail();
    int err = errno;
    errno = 0;
    fout.close();
    if (written && !fout.fail()) return;
    if (written) err = errno;
    const record_error error(file, err, "the record could not be written whole");
    // A failed write may have left part of the record on disk; a failed close, all of it.
    std::error_code ignored;
    if (whole >= 0) std::filesystem::resize_file(file, static_cast<std::uintmax_t>(whole), ignored);
    throw error;
}
