// What the tools need of the terminal and of the standard streams that the C++ standard
// library lacks. Portable: the Windows builds use it too.
#ifndef BISTABIL_PLATFORM_TERMINAL_H
#define BISTABIL_PLATFORM_TERMINAL_H

#include <cstdio>

namespace bistabil_platform {

bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` is, as the terminal says or else as COLUMNS says;
// 0 when neither knows.
int TerminalColumns(std::FILE* stream);

// Whether the environment's LC_CTYPE is UTF-8. Leaves this process's locale as it was.
bool LocaleIsUtf8();

// "PROGRAM: WHAT  12% of 4294967296 seconds" on standard error, over the line before: the
// progress of a long pass over seconds, shown where standard error is a terminal. The caller
// ends the line.
void ShowProgress(const char* program, const char* what, unsigned long long done,
                  unsigned long long total);

// Reads and writes go byte for byte: on Windows, a text-mode stream would turn each LF of a
// run's records into CR LF and the CR LF of msvcrt's into CR CR LF, and read CR LF as LF.
void MakeBinary(std::FILE* stream);

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_TERMINAL_H
