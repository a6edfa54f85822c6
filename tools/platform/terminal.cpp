#include "terminal.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bistabil_platform {
namespace {

bool NamesUtf8(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) == 1;
#endif
}

int TerminalColumns([[maybe_unused]] std::FILE* stream) {
#ifndef _WIN32
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    // As ls does: a terminal that does not know its size may have it in the environment.
    const char* columns = std::getenv("COLUMNS");
    if (columns == nullptr) return 0;
    int value = 0;
    const char* end = columns + std::strlen(columns);
    const auto [stop, error] = std::from_chars(columns, end, value);
    return error == std::errc() && stop == end && value > 0 ? value : 0;
}

bool LocaleIsUtf8() {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (const char* chosen = std::setlocale(LC_CTYPE, ""); chosen != nullptr) {
#ifdef _WIN32
        // Windows names its code page in the locale's name (".utf8", "English_X.1252").
        const bool utf8 = NamesUtf8(chosen);
#else
        const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
#endif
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

void MakeBinary([[maybe_unused]] std::FILE* stream) {
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

void ShowProgress(const char* program, const char* what, unsigned long long done,
                  unsigned long long total) {
    std::fprintf(stderr, "\r%s: %s %3d%% of %llu seconds", program, what,
                 static_cast<int>(100 * done / total), total);
    std::fflush(stderr);
}

}  // namespace bistabil_platform
