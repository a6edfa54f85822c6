// Runs the command in the variable BISTABIL_COMMAND as cmd.exe runs one typed after "cmd /c",
// on a command line of exactly those characters, and exits with its status: the Linux tests
// run it under Wine, which would write each double quote of an argument given from Linux as
// \", a form that cmd.exe does not take apart.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain() {
    const DWORD size = GetEnvironmentVariableW(L"BISTABIL_COMMAND", nullptr, 0);
    if (size == 0) {
        std::fputs("typed_in_cmd: BISTABIL_COMMAND is not set\n", stderr);
        return 2;
    }
    std::wstring command(size, L'\0');
    command.resize(GetEnvironmentVariableW(L"BISTABIL_COMMAND", command.data(), size));
    std::wstring line = L"cmd /c " + command;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "typed_in_cmd: cannot start cmd.exe: error %lu\n", GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
