// What every run of the program must show, whatever the platform it ran on.
#ifndef BISTABIL_TESTS_RUN_EXPECTATIONS_H
#define BISTABIL_TESTS_RUN_EXPECTATIONS_H

#include <string_view>

#include "subprocess.h"

namespace bistabil_test {

// Exit status 0 and nothing on standard output or standard error.
void ExpectSilentSuccess(const RunResult& run);

// Exit status 1, nothing on standard output, and one line on standard error that names the
// file: "bistabil: FILE.txt: reason", ended by the platform's line end.
void ExpectReportedFailure(const RunResult& run, std::string_view line_end = "\n");

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_RUN_EXPECTATIONS_H
