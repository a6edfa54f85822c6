// Names of files as the tools hold them, in UTF-8, and the system's own forms of them: on
// Windows UTF-16, whatever the ANSI code page, which cannot spell every name (std::filesystem
// and fopen there take a narrow name's bytes in that code page, or as Latin-1).
#ifndef BISTABIL_PLATFORM_NAMES_H
#define BISTABIL_PLATFORM_NAMES_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bistabil_platform {

std::filesystem::path PathFromName(const std::string& name);

// std::fopen of `name`.
std::FILE* OpenFile(const std::string& name, const char* mode);

// The files that a command-line operand names. A POSIX shell has expanded the operand's
// wildcards already, so there it names itself. cmd.exe leaves them to the program: there an
// operand whose last component holds `*` or `?` names the files (not folders) that it matches,
// in the folder it names, sorted as dir lists them; none when nothing matches. Any other
// operand names itself.
std::vector<std::string> FilesMatching(const std::string& operand);

#ifdef _WIN32
// The arguments that wmain gets, in UTF-8.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_NAMES_H
