// What the tools need of the terminal and of the standard streams that the C++ standard
// library lacks: terminal.cpp for POSIX, terminal_windows.cpp for the Windows console.
#ifndef BISTABIL_PLATFORM_TERMINAL_H
#define BISTABIL_PLATFORM_TERMINAL_H

#include <cstdio>

namespace bistabil_platform {

bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` is, as the terminal says or else as COLUMNS says;
// 0 when neither knows.
int TerminalColumns(std::FILE* stream);

// Whether the terminal that `stream` is shows UTF-8 as the characters it encodes: on POSIX when
// the environment's LC_CTYPE is UTF-8 (this process's locale is left as it was), on Windows
// when the console takes UTF-8 as its output code page, as it is set to until the program
// ends.
bool TerminalTakesUtf8(std::FILE* stream);

// Whether the terminal that `stream` is follows ANSI escape sequences (colours): unless TERM is
// "dumb" on POSIX, where the console can be set to on Windows (until the program ends).
bool TerminalTakesEscapes(std::FILE* stream);

// Reads and writes go byte for byte: on Windows, a text-mode stream would turn each LF of a
// run's records into CR LF and the CR LF of msvcrt's into CR CR LF, and read CR LF as LF.
void MakeBinary(std::FILE* stream);

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_TERMINAL_H
