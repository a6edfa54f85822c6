// Appending one record whole to a trajectory file: what a failed append leaves is cut off
// again, and the reason given is the system's.
#ifndef BISTABIL_RECORD_FILE_H
#define BISTABIL_RECORD_FILE_H

#include <cstddef>
#include <stdexcept>
#include <string>

// A trajectory file that could not be emptied or written; what() is "FILE: reason".
class record_error : public std::runtime_error {
  public:
    record_error(const char* file, const char* reason)
        : std::runtime_error(std::string(file) + ": " + reason) {}
    // err is the errno of the failed call; where it tells nothing, `otherwise` is all that
    // can truly be said.
    record_error(const char* file, int err, const char* otherwise);
};

// Appends the `size` bytes of `record` to `file` in one write and closes it. Throws
// record_error if they cannot be written and closed completely; the file is then cut back to
// the bytes it held before.
void AppendRecord(const char* file, const char* record, std::size_t size);

#endif  // BISTABIL_RECORD_FILE_H
