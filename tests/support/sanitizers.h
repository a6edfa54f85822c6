// What the tests tell a sanitized build of a program they run, in its environment.
#ifndef BISTABIL_TESTS_SANITIZERS_H
#define BISTABIL_TESTS_SANITIZERS_H

#include <string>

namespace bistabil_test {

// ASAN_OPTIONS=... as this process has it, `option` added: the run keeps the options the test
// preset chose, and only `option` is the test's own. Harmless for a build without sanitizers.
std::string AsanOptionsWith(const std::string& option);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_SANITIZERS_H
