// The lists of names that a tool reads in place of file operands, for more names than a
// command line holds: --files0-from's, each name ended by a NUL as `find -print0` writes them,
// and --files-from's, one name a line as `dir /b` or `ls` writes them.
#ifndef BISTABIL_CLI_NAMES_FROM_H
#define BISTABIL_CLI_NAMES_FROM_H

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace bistabil_cli {

// The names of one list, read one at a time, as coreutils' wc and du read --files0-from.
class NamesFrom {
  public:
    enum class Ends {
        kNul,   // each name ended by a NUL, the last perhaps by the end of the list instead
        kLine,  // each ended by LF or CR LF, the last perhaps by the end; empty lines skipped
    };

    // `from` is the list's name, "-" for standard input.
    NamesFrom(std::string program, std::string from, Ends ends)
        : program_(std::move(program)), from_(std::move(from)), ends_(ends) {}

    // Reports why the list cannot be opened, as wc does, and returns false.
    bool Open();

    // The next name that can name a file, or nothing at the end of the list. An empty name
    // ended by a NUL, or "-" when the list is standard input, cannot: each is reported with
    // its place in the list and counts as an unreadable file.
    std::optional<std::string> Next();

    // Whether a name could not be taken, or the list could not be read to its end.
    bool failed() const { return failed_; }
    // The names refused, each a file not read.
    long long refused() const { return refused_; }

  private:
    std::string program_;
    std::string from_;
    Ends ends_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned_{nullptr, &std::fclose};
    std::FILE* file_ = nullptr;
    long long item_ = 0;
    long long refused_ = 0;
    bool failed_ = false;
};

}  // namespace bistabil_cli

#endif  // BISTABIL_CLI_NAMES_FROM_H
