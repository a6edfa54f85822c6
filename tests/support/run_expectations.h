// What every run of the program must show, whatever the platform it ran on.
#ifndef BISTABIL_TESTS_RUN_EXPECTATIONS_H
#define BISTABIL_TESTS_RUN_EXPECTATIONS_H

#include <filesystem>
#include <string>
#include <string_view>

#include "subprocess.h"

namespace bistabil_test {

// Exit status 0 and nothing on standard output or standard error.
void ExpectSilentSuccess(const RunResult& run);

// Exit status 1, nothing on standard output, and one line on standard error that names the
// file: "bistabil: FILE.txt: reason", ended by the platform's line end.
void ExpectReportedFailure(const RunResult& run, std::string_view line_end = "\n");

// Exit status 2, nothing on standard output, and on standard error "PROGRAM: what" followed by
// `usage_line`, which ends in a line feed.
void ExpectUsageError(const RunResult& run, const std::string& program,
                      const std::string& usage_line);

// A run on a real file system that fails it (RunOnTmpfs).
struct RealFileSystemCase {
    const char* name;
    bool read_only;      // else full
    const char* reason;  // all that follows "bistabil: FILE.txt: " on standard error
};

// What a read-only case starts with in FILE.txt.
inline const std::string kOldFile = "an older run's trajectory\n";

// Exit 1, nothing on standard output, the one line with the case's reason, and the file left in
// dir/kept.txt: as many whole records as the full file system holds, or the old file untouched.
void ExpectRealFileSystemFailure(const RunResult& run, const std::filesystem::path& dir,
                                 const RealFileSystemCase& c, std::string_view line_end = "\n");

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_RUN_EXPECTATIONS_H
