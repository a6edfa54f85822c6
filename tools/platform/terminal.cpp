/*
 * Asks isatty, an ioctl and the environment what the terminal can do; the UTF-8 and escape checks
 * ignore their stream, so callers pair them with IsTerminal themselves.
 */
#include "platform/terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal_environment.h"

namespace bistabil_platform {
namespace {

bool NamesUtf8(std::string name) {
    // std::tolower is undefined for a negative char, hence the cast.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    // A terminal may answer with 0 columns, which counts as not knowing.
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return ColumnsFromEnvironment();
}

bool TerminalTakesUtf8(std::FILE*) {
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    // Copied, since the next setlocale may overwrite the string returned.
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        // nl_langinfo reads the locale in force, so it must come before the restore.
        const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
        std::setlocale(LC_CTYPE, saved.c_str());
        return utf8;
    }
    // A locale that is not installed still tells what the terminal expects by its name.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first non-empty variable decides: LC_ALL=xx.ISO-8859-1 gives false even with
        // LANG=en_US.UTF-8.
        if (value != nullptr && *value != '\0') return NamesUtf8(value);
    }
    return false;
}

bool TerminalTakesEscapes(std::FILE*) {
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

bool WriteText(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// POSIX streams translate no line ends.
void MakeBinary(std::FILE*) {}

}  // namespace bistabil_platform
