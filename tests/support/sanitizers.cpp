/*
 * The new option goes last, after a colon, since a later setting overrides an earlier one.
 */
#include "sanitizers.h"

#include <cstdlib>

namespace bistabil_test {

std::string AsanOptionsWith(const std::string& option) {
    const char* own = std::getenv("ASAN_OPTIONS");
    return "ASAN_OPTIONS=" + (own != nullptr && *own != '\0' ? std::string(own) + ":" : "") +
           option;
}

}  // namespace bistabil_test
