/*
 * Turns the argument of a time or generator option into a value stored through the caller's
 * reference. The returned string is the error message, so an empty optional means success.
 */
#include "run_options.h"

#include "unix_time.h"

namespace bistabil_seed {

std::optional<std::string> TakeTime(bistabil_cli::OptionArgument& option,
                                    std::optional<std::int64_t>& time) {
    const auto value = option.TakeValue();
    if (!value) return "option '" + std::string(option.name()) + "' needs a TIME";
    // Assigned before the check, so text that does not parse also clears a time stored earlier; a
    // missing argument returns above and leaves it as it was.
    time = ParseTime(*value);
    if (!time) {
        // Built with append rather than +: g++ 12 gives a false -Wrestrict warning for
        // "'" + std::string, and warnings are errors in CI.
        std::string what = "'";
        what.append(*value).append(
            "' is not a TIME: Unix seconds (or @SECONDS), YYYY-MM-DDThh:mm:ssZ or with an offset "
            "such as +01:00, or YYYY-MM-DD hh:mm:ss in local time");
        return what;
    }
    return std::nullopt;
}

std::optional<std::string> TakeGenerator(bistabil_cli::OptionArgument& option,
                                         std::optional<bistabil_core::Generator>& generator) {
    const auto value = option.TakeValue();
    if (!value) return "option '--generator' needs glibc or msvcrt";
    // As with times, an unknown name leaves `generator` empty, even if an earlier option had set
    // it.
    generator = bistabil_core::GeneratorNamed(*value);
    if (!generator) return "unknown generator '" + std::string(*value) + "': glibc or msvcrt";
    return std::nullopt;
}

}  // namespace bistabil_seed
