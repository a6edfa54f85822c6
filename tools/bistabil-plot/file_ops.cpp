#include "posix_file.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bistabil_plot {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

bool NamesUtf8(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

bool LocaleIsUtf8() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        std::setlocale(LC_CTYPE, saved.c_str());
        return utf8;
    }
    // A locale that is not installed still tells what the terminal expects by its name.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return NamesUtf8(value);
    }
    return false;
}

std::error_code ProbeWritable(const std::filesystem::path& path) {
    // Not access(): that asks with the real ids, and for root it passes where a read-only
    // file system or an immutable file would still refuse. Opening is the check itself.
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LastError();
    close(fd);
    return {};
}

std::error_code CopyModeAndOwner(std::FILE* file, const std::filesystem::path& original) {
    struct stat st;
    if (stat(original.c_str(), &st) != 0) return LastError();
    const int fd = fileno(file);
    // The owner first, since a change of owner clears the set-id bits. Only root may give a
    // file away; anyone may keep the group if they belong to it.
    if (fchown(fd, st.st_uid, st.st_gid) != 0 &&
        fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not an error: the picture is written, only under the writer's own name.
    }
    if (fchmod(fd, st.st_mode & 07777) != 0) return LastError();
    return {};
}

std::error_code SyncFile(std::FILE* file) {
    if (std::fflush(file) != 0) return LastError();
    if (fsync(fileno(file)) != 0) return LastError();
    return {};
}

}  // namespace bistabil_plot
