/*
 * Builds the option rows that parse a time or a generator name into the caller's variables, and
 * words what is wrong with a window or with the kernel set in the environment. A bad option value
 * or window comes back as text for the caller to report, while a bad kernel is only warned of.
 */
#include "cli/run_options.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "cli/unix_time.h"
#include "core/kernels.h"
#include "core/runs.h"

namespace bistabil_cli {

Option TimeOption(std::string_view name, std::string help, std::optional<std::int64_t>& time,
                  DayEnd end) {
    // The row keeps a reference to `time`, which must outlive it.
    return {{name},
            "TIME",
            std::move(help),
            [&time, end](std::string_view value) -> std::optional<std::string> {
                const auto span = ParseTimeSpan(value);
                if (!span) return WhyNotATime(value);
                // A day spans many seconds: where local time is UTC, 1970-01-02 gives 86400 for
                // kFirst and 172799 for kLast. A refused value leaves `time` as it was.
                time = end == DayEnd::kFirst ? span->first : span->last;
                return std::nullopt;
            }};
}

Option GeneratorOption(std::string help, std::optional<bistabil_core::Generator>& generator) {
    return {{"--generator"},
            "NAME",
            std::move(help),
            [&generator](std::string_view value) -> std::optional<std::string> {
                // Assigned before the test, so a refused name leaves `generator` empty.
                generator = bistabil_core::GeneratorNamed(value);
                if (!generator)
                    return QuotedForDiagnostic(value) + " is not a generator: glibc or msvcrt";
                return std::nullopt;
            }};
}

std::optional<std::string> WhyNotAWindow(const bistabil_core::Window& window) {
    using bistabil_core::WindowFault;
    const std::optional<WindowFault> fault = bistabil_core::CheckWindow(window);
    if (!fault) return std::nullopt;
    switch (*fault) {
        case WindowFault::kReversed:
            return "--from is later than --to";
        case WindowFault::kTooWide:
            return "the window is wider than 2^32 seconds: use --all";
    }
    return std::nullopt;  // unreached: the switch words every fault
}

void WarnOfAnUntakenKernel(const std::string& program) {
    using namespace bistabil_core;
    const char* value = std::getenv(kKernelVariable);
    if (value == nullptr || *value == '\0') return;
    const auto named = KernelNamed(value);
    if (named && KernelRunsHere(*named)) return;
    std::vector<std::string> runs;
    for (const Kernel kernel : kKernels) {
        if (KernelRunsHere(kernel)) runs.emplace_back(KernelName(kernel));
    }
    std::string here = runs.front();  // plain runs everywhere
    // The last name is joined by "and", those before it by commas: a, b and c.
    for (std::size_t i = 1; i < runs.size(); ++i) {
        here += (i + 1 == runs.size() ? " and " : ", ") + runs[i];
    }
    // `named` tells the two cases apart: a known kernel that can't run here, or a value that is no
    // kernel's name.
    ReportError(program,
                std::string(kKernelVariable) + "=" + QuotedForDiagnostic(value) +
                    (named ? " needs instructions this processor lacks" : " names no kernel") +
                    "; this processor runs " + here + ": taking " + KernelName(ChosenKernel()));
}

}  // namespace bistabil_cli
