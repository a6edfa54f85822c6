// What the tools need of the terminal and of the standard streams that the C++ standard
// library lacks: terminal.cpp for POSIX, terminal_windows.cpp for the Windows console.
#ifndef BISTABIL_PLATFORM_TERMINAL_H
#define BISTABIL_PLATFORM_TERMINAL_H

#include <cstdio>
#include <string_view>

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

// Writes the UTF-8 `text` to `stream` as std::fwrite does, and returns whether all of it went
// out (errno tells why not). On Windows a console shows text that is not ASCII as the UTF-16
// it is written as there; a file or a pipe gets the bytes.
bool WriteText(std::FILE* stream, std::string_view text);

// Reads and writes go byte for byte: on Windows, a text-mode stream would turn each LF of a
// run's records into CR LF and the CR LF of msvcrt's into CR CR LF, and read CR LF as LF.
void MakeBinary(std::FILE* stream);

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_TERMINAL_H
