#include "run_options.h"

#include <utility>

#include "unix_time.h"

namespace bistabil_cli {

Option TimeOption(std::string_view name, std::string help, std::optional<std::int64_t>& time,
                  DayEnd end) {
    return {{name},
            "TIME",
            std::move(help),
            [&time, end](std::string_view value) -> std::optional<std::string> {
                const auto span = ParseTimeSpan(value);
                if (!span) return WhyNotATime(value);
                time = end == DayEnd::kFirst ? span->first : span->last;
                return std::nullopt;
            }};
}

Option GeneratorOption(std::string help, std::optional<bistabil_core::Generator>& generator) {
    return {{"--generator"},
            "NAME",
            std::move(help),
            [&generator](std::string_view value) -> std::optional<std::string> {
                generator = bistabil_core::GeneratorNamed(value);
                if (!generator)
                    return QuotedForDiagnostic(value) + " is not a generator: glibc or msvcrt";
                return std::nullopt;
            }};
}

}  // namespace bistabil_cli
