#include "trajectory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace bistabil_trajectory {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string DescribeByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') return "carriage return not followed by a line feed";
    if (byte >= 0x21 && byte < 0x7f) return std::string("'") + c + "' is not a 0 or 1";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", byte);
    return std::string("byte ") + hex + " is not a 0 or 1";
}

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    Trajectory Parse() {
        if (text_.empty()) throw TrajectoryError(1, 1, "empty file: expected lines of 0s and 1s");
        std::size_t pos = 0;
        // Editors hide a byte-order mark, so columns count from what follows it.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos = line_start_ = 3;
        while (pos < text_.size()) {
            const char c = text_[pos];
            if (c == '\n' || (c == '\r' && pos + 1 < text_.size() && text_[pos + 1] == '\n')) {
                // A comment before it holds the CR of its line end.
                if (line_ == 1) trajectory_.crlf = c == '\r' || (pos > 0 && text_[pos - 1] == '\r');
                EndLine(pos);
                pos += c == '\r' ? 2 : 1;
                ++line_;
                line_start_ = pos;
                values_ = 0;
            } else if (c == '#') {
                // A short line is reported where its comment starts, not past it.
                EndLine(pos);
                values_ = 0;
                // Whatever it holds, to the line feed; a CR before it is the comment's too.
                pos = std::min(text_.find('\n', pos), text_.size());
            } else if (IsBlank(c)) {
                ++pos;
            } else if (c == '0' || c == '1') {
                Value(pos);
                ++pos;
            } else {
                Fail(pos, DescribeByte(c));
            }
        }
        EndLine(pos);
        if (trajectory_.generations == 0) {
            throw TrajectoryError(1, 1, "no values: expected lines of 0s and 1s");
        }
        return std::move(trajectory_);
    }

  private:
    [[noreturn]] void Fail(std::size_t pos, const std::string& what) const {
        throw TrajectoryError(line_, static_cast<int>(pos - line_start_) + 1, what);
    }

    void Value(std::size_t pos) {
        const std::size_t next = pos + 1;
        if (next < text_.size() && !IsBlank(text_[next]) && text_[next] != '\n' &&
            text_[next] != '\r' && text_[next] != '#') {
            Fail(next, "values must be separated by white space");
        }
        ++values_;
        const int width = trajectory_.width;
        if (trajectory_.generations > 0 && values_ > width) {
            Fail(pos, "more values than the " + std::to_string(width) + " of line " +
                          std::to_string(first_line_));
        }
        if (values_ > kMaxSide) {
            Fail(pos, "more than " + std::to_string(kMaxSide) +
                          " values on a line: too large for a picture");
        }
        trajectory_.cells.push_back(static_cast<unsigned char>(text_[pos] - '0'));
    }

    void EndLine(std::size_t pos) {
        if (values_ == 0) return;  // blank, or only a comment
        if (trajectory_.generations == 0) {
            trajectory_.width = values_;
            first_line_ = line_;
        }
        if (values_ < trajectory_.width) {
            Fail(pos, std::to_string(values_) + " values, where line " +
                          std::to_string(first_line_) + " has " +
                          std::to_string(trajectory_.width));
        }
        ++trajectory_.generations;
        if (trajectory_.generations > kMaxSide ||
            static_cast<long long>(trajectory_.generations) * trajectory_.width > kMaxPixels) {
            throw TrajectoryError(line_, 1,
                                  "more than " + std::to_string(kMaxSide) + " lines or " +
                                      std::to_string(kMaxPixels) +
                                      " values in all: too large for a picture");
        }
    }

    std::string_view text_;
    Trajectory trajectory_;
    int line_ = 1;
    int first_line_ = 1;  // the first that holds values, which sets the width
    std::size_t line_start_ = 0;
    int values_ = 0;  // on the current line
};

}  // namespace

Trajectory ParseTrajectory(std::string_view text) { return Parser(text).Parse(); }

std::string ReadTrajectoryBytes(const std::string& path) {
    // The largest trajectory within the limits, written with CR LF and a little to spare.
    constexpr std::size_t kMaxBytes = 2 * kMaxPixels + 4 * kMaxSide + 16;
    const bool standard_input = path == "-";
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        standard_input ? stdin : std::fopen(path.c_str(), "rb"),
        standard_input ? [](std::FILE*) { return 0; } : &std::fclose);
    if (!file) throw std::runtime_error(std::strerror(errno));
    std::string contents;
    char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        contents.append(buffer, n);
        if (contents.size() > kMaxBytes) {
            throw std::runtime_error("larger than " + std::to_string(kMaxBytes) +
                                     " bytes: too large for a trajectory");
        }
    }
    if (std::ferror(file.get())) throw std::runtime_error(std::strerror(errno));
    return contents;
}

}  // namespace bistabil_trajectory
