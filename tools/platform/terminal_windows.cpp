// The terminal on Windows is the console: asked and set through its handle, since the C
// runtime's _isatty counts any character device (NUL too) as one.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/terminal.h"
#include "platform/terminal_environment.h"
#include "platform/wide_text.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace bistabil_platform {
namespace {

// The console behind `stream`; nothing when the stream goes to a file, a pipe or a device.
HANDLE ConsoleOf(std::FILE* stream) {
    const std::intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    if (handle == -1 || !GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode)) return nullptr;
    return reinterpret_cast<HANDLE>(handle);
}

// The console outlives the program: the shell's next command gets back what it had.
UINT console_code_page = 0;
HANDLE console_with_mode = nullptr;
DWORD console_mode = 0;

void RestoreConsole() {
    if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
    if (console_with_mode != nullptr) SetConsoleMode(console_with_mode, console_mode);
}

void RestoreAtExit() {
    static const bool registered = std::atexit(RestoreConsole) == 0;
    (void)registered;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

int TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE console = ConsoleOf(stream);
    if (console != nullptr && GetConsoleScreenBufferInfo(console, &info)) {
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    return ColumnsFromEnvironment();
}

bool TerminalTakesUtf8(std::FILE* stream) {
    if (ConsoleOf(stream) == nullptr) return false;
    const UINT previous = GetConsoleOutputCP();
    if (previous == CP_UTF8) return true;
    if (!SetConsoleOutputCP(CP_UTF8)) return false;
    console_code_page = previous;
    RestoreAtExit();
    return true;
}

bool TerminalTakesEscapes(std::FILE* stream) {
    const HANDLE console = ConsoleOf(stream);
    DWORD mode = 0;
    if (console == nullptr || !GetConsoleMode(console, &mode)) return false;
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) return true;
    if (!SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
    console_with_mode = console;
    console_mode = mode;
    RestoreAtExit();
    return true;
}

bool WriteText(std::FILE* stream, std::string_view text) {
    const HANDLE console = ConsoleOf(stream);
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (console == nullptr || std::all_of(text.begin(), text.end(), ascii)) {
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    }
    // Bytes would be read in the console's code page, or split where the C runtime writes a
    // byte at a time.
    if (std::fflush(stream) != 0) return false;
    const std::wstring wide = WideFromUtf8(text);
    for (std::size_t at = 0; at < wide.size();) {
        // In pieces that older consoles take, each whole characters.
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        if (piece > 1 && IS_HIGH_SURROGATE(wide[at + piece - 1])) --piece;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, piece, &written, nullptr) || written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
}

void MakeBinary(std::FILE* stream) { _setmode(_fileno(stream), _O_BINARY); }

}  // namespace bistabil_platform
