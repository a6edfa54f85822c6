#include "skip.h"

#include <unistd.h>

#include "subprocess.h"

namespace bistabil_test {

std::string MissingRoot(const std::string& why) {
    return geteuid() == 0 ? "" : "needs root: " + why;
}

std::string MissingPrograms(std::initializer_list<const char*> programs) {
    for (const char* program : programs) {
        if (!OnPath(program)) return Missing(program);
    }
    return "";
}

std::string MissingProcessor(const std::string& what) { return "needs a processor with " + what; }

// The package lists live in that script alone, so no message names a package.
std::string Missing(const std::string& what) {
    return "needs " + what + " (tools/install-deps --tests installs it)";
}

}  // namespace bistabil_test
