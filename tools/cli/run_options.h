// The options that name a run, as bistabil-seed and bistabil-census take them: a TIME and a
// generator, each a row of the tool's option table, refused with one message wherever it is
// given; and the kernel that their runs are simulated by, as the environment forces it.
#ifndef BISTABIL_CLI_RUN_OPTIONS_H
#define BISTABIL_CLI_RUN_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "core/ring.h"
#include "core/window.h"

namespace bistabil_cli {

// What a TIME is, as a tool's --help says it after the option lines: three lines, the last
// without its line end, so that the help can go on after it.
inline constexpr char kTimeHelp[] =
    "TIME is Unix seconds, ISO 8601 (2026-12-22T06:35:25Z), a local time\n"
    "(2026-12-22 07:35:25) or a local day, 2026-12-22: its first second, or\n"
    "as --to its last.";

// Which second of a day an option takes for it: an option that starts a window takes the
// first, one that ends it the last.
enum class DayEnd { kFirst, kLast };

// The option `name` that takes a TIME (see ParseTimeSpan) into `time`.
Option TimeOption(std::string_view name, std::string help, std::optional<std::int64_t>& time,
                  DayEnd end = DayEnd::kFirst);

// --generator, which takes glibc or msvcrt into `generator`.
Option GeneratorOption(std::string help, std::optional<bistabil_core::Generator>& generator);

// Why no run can be visited over the window that --from and --to name, in those options' words;
// nothing when it can.
std::optional<std::string> WhyNotAWindow(const bistabil_core::Window& window);

// Where BISTABIL_KERNEL names no kernel that this processor runs (a typo, another case, one
// whose instructions it lacks), one line on standard error that names the variable, its value,
// the kernels this processor runs and the one taken; the run then goes on with that. Unset, or
// set but empty, it says nothing.
void WarnOfAnUntakenKernel(const std::string& program);

}  // namespace bistabil_cli

#endif  // BISTABIL_CLI_RUN_OPTIONS_H
