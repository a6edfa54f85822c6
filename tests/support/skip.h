// Why a test cannot run here, said one way by every test that skips: "needs root: WHY" where
// only root may do what it checks, "needs a processor with WHAT" where no one may on this
// machine, otherwise "needs WHAT" and where to get it. An ordinary user's run
// (.ci/as-ordinary-user) lets only the first two kinds pass.
#ifndef BISTABIL_TESTS_SKIP_H
#define BISTABIL_TESTS_SKIP_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

// Skips the test when `missing`, one of the reasons below, is not empty.
#define BISTABIL_SKIP_WITHOUT(missing)                                               \
    if (const std::string bistabil_missing_ = (missing); !bistabil_missing_.empty()) \
    GTEST_SKIP() << bistabil_missing_

namespace bistabil_test {

// Empty for root, else "needs root: " and `why`.
std::string MissingRoot(const std::string& why);

// Empty when every one of `programs` is on PATH, else names the first missing and the script
// that installs it.
std::string MissingPrograms(std::initializer_list<const char*> programs);

// "needs a processor with " and `what`: no package brings it, and root skips it too.
std::string MissingProcessor(const std::string& what);

// "needs WHAT", and that tools/install-deps --tests brings it.
std::string Missing(const std::string& what);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_SKIP_H
