// A test's own directory, and what is in it.
#ifndef BISTABIL_TESTS_TEMP_DIR_H
#define BISTABIL_TESTS_TEMP_DIR_H

#include <filesystem>
#include <string>
#include <vector>

namespace bistabil_test {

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

// The bytes of the file at `path`; empty when it is absent.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_TEMP_DIR_H
