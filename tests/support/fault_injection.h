// Faults in a program's system calls, made by Debian's strace: the kernel's answer replaced by
// an error, at one call of the program's own on the files named.
#ifndef BISTABIL_TESTS_FAULT_INJECTION_H
#define BISTABIL_TESTS_FAULT_INJECTION_H

#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"

namespace bistabil_test {

struct Fault {
    std::vector<std::string> paths;  // only calls on these count
    std::string traced;              // the calls counted, "openat,write"
    std::string failed;              // those of them that fail, "write,writev"
    std::string error;               // "EIO"
    int when;                        // the call that fails, counted from 1
};

// Runs argv under strace in `dir`, with `fault`; strace's log goes to dir/strace.log. -P
// counts only the calls on the paths, so `when` does not depend on the loader or runtime; it
// matches a name as written and a descriptor by the absolute path it resolves to.
RunResult RunWithFault(const Fault& fault, const std::vector<std::string>& argv,
                       const std::filesystem::path& dir, RunOptions options = {});

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_FAULT_INJECTION_H
