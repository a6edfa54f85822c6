// Opens FILE for reading and writing, sharing it with no one (with --share-read-write, sharing
// those but not its deletion or renaming), runs PROGRAM with ARGS while it holds it, and exits
// with PROGRAM's status: the Linux tests run it under Wine to see how a program treats a file
// that another process holds.
#include <process.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    DWORD share = 0;
    if (argc > 1 && std::wcscmp(argv[1], L"--share-read-write") == 0) {
        share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fputs("usage: hold_unshared [--share-read-write] FILE PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_unshared: cannot open the file: error %lu\n", GetLastError());
        return 2;
    }
    const intptr_t status = _wspawnv(_P_WAIT, argv[2], argv + 2);
    CloseHandle(held);
    if (status == -1) {
        std::perror("hold_unshared: cannot run the program");
        return 2;
    }
    return static_cast<int>(status);
}
