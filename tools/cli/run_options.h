// The options that name a run, as bistabil-seed and bistabil-census take them: a TIME and a
// generator, each refused with one message wherever it is given.
#ifndef BISTABIL_CLI_RUN_OPTIONS_H
#define BISTABIL_CLI_RUN_OPTIONS_H

#include <cstdint>
#include <optional>
#include <string>

#include "cli.h"
#include "ring.h"

namespace bistabil_cli {

// What a TIME is, as a tool's --help says it: two lines, the last without its line end, so that
// the help can go on after it.
inline constexpr char kTimeHelp[] =
    "TIME is Unix seconds, ISO 8601 (2026-12-22T06:35:25Z) or a local time\n"
    "(2026-12-22 07:35:25).";

// The option's TIME (see ParseTime) into `time`; an error message when it has none or it is
// no time.
std::optional<std::string> TakeTime(OptionArgument& option,
                                    std::optional<std::int64_t>& time);

// --generator's glibc or msvcrt into `generator`; an error message otherwise.
std::optional<std::string> TakeGenerator(OptionArgument& option,
                                         std::optional<bistabil_core::Generator>& generator);

}  // namespace bistabil_cli

#endif  // BISTABIL_CLI_RUN_OPTIONS_H
