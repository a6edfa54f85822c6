/*
 * Turns a file or standard input into a run of names, read a character at a time. Open must
 * succeed before Next, which reads through the pointer that Open sets. Next reports a refused name
 * and moves on to the following one, so an empty result means the end of the list or a read error.
 */
#include "cli/names_from.h"

#include <cerrno>
#include <cstring>

#include "cli/cli.h"
#include "platform/names.h"
#include "platform/terminal.h"

namespace bistabil_cli {

bool NamesFrom::Open() {
    if (from_ == "-") {
        bistabil_platform::MakeBinary(stdin);
        // Left out of owned_, whose deleter would close standard input.
        file_ = stdin;
        return true;
    }
    // Cleared so that a failure that sets no errno is told as ENOENT, not as some earlier call's
    // error.
    errno = 0;
    owned_.reset(bistabil_platform::OpenFile(from_, "rb"));
    if (!owned_) {
        ReportError(program_, "cannot open " + QuotedForDiagnostic(from_) +
                                  " for reading: " + std::strerror(errno != 0 ? errno : ENOENT));
        return false;
    }
    file_ = owned_.get();
    return true;
}

std::optional<std::string> NamesFrom::Next() {
    const int end = ends_ == Ends::kNul ? '\0' : '\n';
    for (;;) {
        std::string name;
        int c;
        while ((c = std::getc(file_)) != EOF && c != end) name += static_cast<char>(c);
        if (c == EOF && std::ferror(file_)) {
            ReportError(program_, NameForDiagnostic(from_) +
                                      ": read error: " + std::strerror(errno != 0 ? errno : EIO));
            failed_ = true;
            return std::nullopt;
        }
        // A last name without its end mark is still returned; the call after it stops here.
        if (c == EOF && name.empty()) return std::nullopt;
        // Counts skipped lines too: in "a", an empty line, "b", the name b is item 3.
        ++item_;
        if (ends_ == Ends::kLine) {
            // A list written on Windows ends its lines in CR LF, and Notepad may start it
            // with a UTF-8 byte order mark; neither is part of a name.
            if (!name.empty() && name.back() == '\r') name.pop_back();
            if (item_ == 1 && name.rfind("\xef\xbb\xbf", 0) == 0) name.erase(0, 3);
            if (name.empty()) continue;
        }
        const std::string where = NameForDiagnostic(from_) + ":" + std::to_string(item_) + ": ";
        if (name.empty()) {
            ReportError(program_, where + "invalid zero-length file name");
        } else if (name == "-" && from_ == "-") {
            ReportError(program_, where +
                                      "when reading file names from standard input, no file "
                                      "name of '-' allowed");
        } else {
            return name;
        }
        failed_ = true;
        ++refused_;
    }
}

}  // namespace bistabil_cli
