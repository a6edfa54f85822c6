// Runs a program on a real file system that fails it, mounted where only that program sees it.
#ifndef BISTABIL_TESTS_TMPFS_H
#define BISTABIL_TESTS_TMPFS_H

#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"

namespace bistabil_test {

// Runs argv on a tmpfs of 8 KiB mounted at dir/fs in a private mount namespace of its own, so
// nothing outside the namespace sees it; an ordinary user gets the namespace inside a user
// namespace of their own. Writable when old_file is null; otherwise holding FILE.txt with
// *old_file in it and remounted read-only. Before the namespace goes, FILE.txt is copied to
// dir/kept.txt and the file system's blocks and block size are written to dir/capacity. The
// exit status is the program's, or 125 if the tmpfs could not be made.
RunResult RunOnTmpfs(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                     const std::string* old_file, const RunOptions& options = {});

// The command that runs what follows it in a private mount namespace, where it may mount: as
// root, or as root of a user namespace of its own.
std::vector<std::string> InPrivateMountNamespace();

// Empty when this process may mount a tmpfs in a private mount namespace; otherwise why not.
// Tries it once on dir, inside a namespace that ends at once.
std::string WhyCannotMount(const std::filesystem::path& dir);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_TMPFS_H
