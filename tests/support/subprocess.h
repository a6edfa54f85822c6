// Runs a program as a child process and collects what it printed and how it ended.
#ifndef BISTABIL_TESTS_SUBPROCESS_H
#define BISTABIL_TESTS_SUBPROCESS_H

#include <filesystem>
#include <string>
#include <vector>

namespace bistabil_test {

struct RunOptions {
    bool remove_working_dir = false;       // the child starts in a directory removed under it
    long long file_size_limit = -1;        // RLIMIT_FSIZE in bytes, SIGXFSZ as default; -1: none
    std::vector<std::string> environment;  // NAME=VALUE pairs added to this process's own
    std::filesystem::path stdin_path;      // read as standard input instead of /dev/null
    std::filesystem::path stdout_path;     // opened for writing as standard output; out stays ""
    bool stdout_terminal = false;  // standard output is a pseudo-terminal, output bytes as sent
};

struct RunResult {
    int exit_status = -1;  // -1 when the child did not exit normally
    int signal = 0;        // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Runs argv in working_dir; argv[0] is looked up on PATH when it has no slash.
RunResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& working_dir,
                     const RunOptions& options = {});

bool OnPath(const std::string& program);

// Runs argv on a real file system that fails it: a tmpfs of 8 KiB mounted at dir/fs in a private
// mount namespace of its own, so nothing outside the namespace sees it. Writable when old_file
// is null; otherwise holding FILE.txt with *old_file in it and remounted read-only. Before the
// namespace goes, FILE.txt is copied to dir/kept.txt and the file system's blocks and block
// size are written to dir/capacity. The exit status is the program's, or 125 if the tmpfs
// could not be made.
RunResult RunOnTmpfs(const std::filesystem::path& dir, const std::vector<std::string>& argv,
                     const std::string* old_file, const RunOptions& options = {});

// Empty when this process may mount a tmpfs in a private mount namespace; otherwise why not.
// Tries it once on dir, inside a namespace that ends at once.
std::string WhyCannotMount(const std::filesystem::path& dir);

// A fresh directory, removed with everything in it at the end of its scope.
class TempDir {
  public:
    TempDir();
    explicit TempDir(const std::filesystem::path& parent);  // made in parent, not in TMPDIR
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The names in `dir`, sorted.
std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_SUBPROCESS_H
