#include "run_options.h"

#include "unix_time.h"

namespace bistabil_cli {

std::optional<std::string> TakeTime(OptionArgument& option,
                                    std::optional<std::int64_t>& time) {
    const auto value = option.TakeValue();
    if (!value) return "option '" + std::string(option.name()) + "' needs a TIME";
    time = ParseTime(*value);
    if (!time) return WhyNotATime(*value);
    return std::nullopt;
}

std::optional<std::string> TakeGenerator(OptionArgument& option,
                                         std::optional<bistabil_core::Generator>& generator) {
    const auto value = option.TakeValue();
    if (!value) return "option '--generator' needs glibc or msvcrt";
    generator = bistabil_core::GeneratorNamed(*value);
    if (!generator) return "unknown generator '" + std::string(*value) + "': glibc or msvcrt";
    return std::nullopt;
}

}  // namespace bistabil_cli
