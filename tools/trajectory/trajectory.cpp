#include "trajectory/trajectory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/names.h"

namespace bistabil_trajectory {
namespace {

// Where the reader's bytes come from, a piece at a time; 0 at the end.
class Source {
  public:
    virtual ~Source() = default;
    virtual std::size_t Read(char* into, std::size_t room) = 0;
};

class TextSource : public Source {
  public:
    explicit TextSource(std::string_view text) : text_(text) {}
    std::size_t Read(char* into, std::size_t room) override {
        const std::size_t n = std::min(room, text_.size());
        std::memcpy(into, text_.data(), n);
        text_.remove_prefix(n);
        return n;
    }

  private:
    std::string_view text_;
};

class FileSource : public Source {
  public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::size_t Read(char* into, std::size_t room) override {
        errno = 0;
        const std::size_t n = std::fread(into, 1, room, file_);
        if (n == 0 && std::ferror(file_)) {
            throw std::runtime_error(std::strerror(errno != 0 ? errno : EIO));
        }
        return n;
    }

  private:
    std::FILE* file_;
};

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What ends a word, and so a value: a blank, a comma, a line end (LF, or CR LF) or a comment.
// `next` is the byte after `c`, 0 past the end.
constexpr bool EndsWord(char c, char next) {
    return IsBlank(c) || c == ',' || c == '\n' || c == '#' || (c == '\r' && next == '\n');
}

// Printable ASCII other than the space: what a word may hold, up to what ends it.
bool IsGraphic(char c) { return c > ' ' && c < '\x7f'; }

// What a word means as a decimal number, fed a byte at a time: numpy.savetxt writes a 1 as
// 1.000000000000000000e+00, and a spreadsheet may write 1.0.
class Decimal {
  public:
    void Feed(char c) {
        const bool digit = c >= '0' && c <= '9';
        const bool sign = c == '+' || c == '-';
        switch (state_) {
            case kStart:
            case kSign:
            case kWhole:
                if (sign && state_ == kStart) {
                    negative_ = c == '-';
                    state_ = kSign;
                } else if (digit) {
                    Digit(c, false);
                    state_ = kWhole;
                } else if (c == '.') {
                    state_ = kPoint;
                } else {
                    Exponent(c);
                }
                return;
            case kPoint:
            case kFraction:
                if (digit) {
                    Digit(c, true);
                    state_ = kFraction;
                } else {
                    Exponent(c);
                }
                return;
            case kExponent:
            case kExponentSign:
            case kExponentDigits:
                if (sign && state_ == kExponent) {
                    exponent_negative_ = c == '-';
                    state_ = kExponentSign;
                } else if (digit) {
                    // Past any mantissa a trajectory can hold, the exponent may as well stop.
                    if (exponent_ < kHuge) exponent_ = exponent_ * 10 + (c - '0');
                    state_ = kExponentDigits;
                } else {
                    state_ = kNot;
                }
                return;
            case kNot:
                return;
        }
    }

    bool IsNumber() const {
        return mantissa_digits_ > 0 && (state_ == kWhole || state_ == kPoint ||
                                        state_ == kFraction || state_ == kExponentDigits);
    }

    // 0 or 1 for a number that equals it, -1 for any other.
    int Cell() const {
        if (!IsNumber()) return -1;
        if (nonzero_ == 0) return 0;
        const long long power = place_ + (exponent_negative_ ? -exponent_ : exponent_);
        return nonzero_ == 1 && only_ == '1' && power == 0 && !negative_ ? 1 : -1;
    }

  private:
    static constexpr long long kHuge = 1LL << 40;

    void Exponent(char c) {
        state_ = (c == 'e' || c == 'E') && mantissa_digits_ > 0 ? kExponent : kNot;
    }

    void Digit(char c, bool fraction) {
        ++mantissa_digits_;
        if (fraction) ++decimals_;
        if (c != '0') {
            ++nonzero_;
            only_ = c;
            place_ = fraction ? -decimals_ : 0;
        } else if (nonzero_ > 0 && !fraction) {
            ++place_;
        }
    }

    enum State {
        kStart,
        kSign,
        kWhole,
        kPoint,
        kFraction,
        kExponent,
        kExponentSign,
        kExponentDigits,
        kNot
    };
    State state_ = kStart;
    bool negative_ = false;
    bool exponent_negative_ = false;
    long long mantissa_digits_ = 0;
    long long decimals_ = 0;  // digits after the point so far
    long long nonzero_ = 0;   // nonzero digits of the mantissa
    char only_ = '0';         // the last of them
    long long place_ = 0;     // the power of ten of that digit, before the exponent
    long long exponent_ = 0;
};

// Eight bytes as a number, the first the lowest, whatever the machine's byte order.
std::uint64_t Load8(const char* p) {
    std::uint64_t word = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(&word, p, sizeof word);
#else
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(p[i]);
#endif
    return word;
}

std::string DescribeByte(char c) {
    if (c == '\r') return "carriage return not followed by a line feed";
    if (c == '\v') return "vertical tab: values must be separated by spaces, tabs or commas";
    if (c == '\f') return "form feed: values must be separated by spaces, tabs or commas";
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(c));
    return std::string("byte ") + hex + " is not a 0 or 1";
}

class Reader {
  public:
    Reader(Source& source, std::size_t buffer_size)
        : source_(source), buffer_(std::max<std::size_t>(buffer_size, 16)) {
        p_ = end_ = buffer_.data();
    }

    Trajectory Read() {
        Fill(3);
        if (p_ == end_) throw TrajectoryError(1, 1, "empty file: expected lines of 0s and 1s");
        // Editors hide a byte-order mark, so columns count from what follows it.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
            p_ += 3;
            line_start_ = 3;
        }
        // Windows' editors save "Unicode" as UTF-16, every value a byte and a zero.
        if (Fill(2) >= 2 &&
            (std::memcmp(p_, "\xFF\xFE", 2) == 0 || std::memcmp(p_, "\xFE\xFF", 2) == 0)) {
            Fail(Position(),
                 "UTF-16 text (it starts with a byte-order mark): save it as UTF-8 "
                 "or ASCII, e.g. iconv -f UTF-16 -t UTF-8");
        }
        for (;;) {
            // The steps look at most kInView bytes ahead and never fill; only Word and
            // SkipComment, which run on past those, fill as they go.
            if (end_ - p_ < kInView && Fill(kInView) == 0) break;
            const char c = *p_;
            if (c == '0' || c == '1') {
                if (!FourValues()) Value();
            } else if (IsBlank(c)) {
                ++p_;
            } else if (c == ',') {
                Comma();
            } else if (c == '\n' || (c == '\r' && At(1) == '\n')) {
                LineEnd(c == '\r', c == '\r' ? 2 : 1);
            } else if (LastCarriageReturnAt(0)) {
                LineEnd(true, 1);
            } else if (c == '#') {
                // A short line is reported where its comment starts, not past it.
                EndLine();
                values_ = 0;
                SkipComment();
            } else {
                Word();
            }
        }
        EndLine();
        if (trajectory_.generations == 0) {
            throw TrajectoryError(1, 1, "no values: expected lines of 0s and 1s");
        }
        trajectory_.bytes = Position();
        trajectory_.line_end = line_ > 1;
        return std::move(trajectory_);
    }

  private:
    // Read's loop has this many bytes in view at each step, or all that are left of the input.
    static constexpr std::ptrdiff_t kInView = 8;

    // Moves what is left to the buffer's start and reads until `want` bytes are there or the
    // input ends. Returns the bytes there. p_ and end_ follow the bytes; any other pointer into
    // the buffer would be left behind, so whatever must outlive a Fill is held as a Position.
    std::size_t Fill(std::size_t want) {
        char* const start = buffer_.data();
        if (p_ != start) {
            const std::size_t left = static_cast<std::size_t>(end_ - p_);
            std::memmove(start, p_, left);
            consumed_ += p_ - start;
            p_ = start;
            end_ = start + left;
        }
        while (!at_end_ && static_cast<std::size_t>(end_ - p_) < want) {
            const std::size_t n =
                source_.Read(end_, buffer_.size() - static_cast<std::size_t>(end_ - start));
            if (n == 0) at_end_ = true;
            end_ += n;
        }
        return static_cast<std::size_t>(end_ - p_);
    }

    // The byte `n` ahead of the current one, or 0 past those in view; it never fills.
    char At(std::ptrdiff_t n) const { return n < end_ - p_ ? p_[n] : '\0'; }

    // A CR that is the input's last byte ends the last line, as CR LF would: a CR LF
    // conversion that writes a CR before every LF leaves one after the file's last line feed.
    bool LastCarriageReturnAt(std::ptrdiff_t n) const {
        return at_end_ && end_ - p_ == n + 1 && p_[n] == '\r';
    }

    bool EndsWordAt(std::ptrdiff_t n) const {
        return EndsWord(At(n), At(n + 1)) || LastCarriageReturnAt(n);
    }

    long long Position() const { return consumed_ + (p_ - buffer_.data()); }

    [[noreturn]] void Fail(long long position, const std::string& what) const {
        throw TrajectoryError(line_, position - line_start_ + 1, what);
    }

    void NewLine() {
        ++line_;
        line_start_ = Position();
        values_ = 0;
    }

    std::string FirstLine() const { return "line " + std::to_string(first_line_); }

    // What to say of the current line, the first with values, when it holds the columns'
    // names, and how to drop it.
    std::string ColumnNames() const {
        return "line " + std::to_string(line_) + " looks like column names";
    }
    std::string DropLine() const { return "sed " + std::to_string(line_) + "d"; }

    // A word of `length` digits, all of them in `word`, as a number; -1 for any other word.
    static long long WholeNumber(const std::string& word, std::size_t length) {
        if (length > 9 || word.size() != length) return -1;
        long long value = 0;
        for (const char c : word) {
            if (c < '0' || c > '9') return -1;
            value = value * 10 + (c - '0');
        }
        return value;
    }

    // The most values the current line may take.
    int LineLimit() const { return trajectory_.generations > 0 ? trajectory_.width : kMaxSide; }

    // Eight bytes, `value` in the even places and `after` in the odd ones.
    static constexpr std::uint64_t Pairs(unsigned value, unsigned after) {
        return (value | after << 8) * 0x0001000100010001u;
    }

    // The common case, "d d d d " with each d a 0 or 1, four values at once; false where the
    // bytes or the limits need a closer look. The space after each is what ends it.
    bool FourValues() {
        static_assert(EndsWord(' ', '\0'));
        if (end_ - p_ < 8 || values_ + 4 > LineLimit()) return false;
        const std::uint64_t word = Load8(p_);
        if ((word & Pairs(0xFE, 0xFF)) != Pairs('0', ' ') || separator_ == kCommas) return false;
        unsigned char four[4];
        for (int i = 0; i < 4; ++i) four[i] = word >> (16 * i) & 1;
        cells_.insert(cells_.end(), four, four + 4);
        values_ += 4;
        p_ += 8;
        return true;
    }

    // A value that starts at `at`, after whatever separated it from the one before.
    void Add(unsigned char cell, long long at) {
        if (values_ > 0) {
            if (separator_ == kUndecided) separator_ = comma_ ? kCommas : kBlanks;
            if (separator_ == kCommas && !comma_) {
                Fail(at, "values must be separated by commas, as on " + FirstLine());
            }
        }
        comma_ = false;
        ++values_;
        if (values_ > LineLimit()) {
            if (trajectory_.generations > 0) {
                Fail(at, "more values than the " + std::to_string(trajectory_.width) + " of " +
                             FirstLine());
            }
            Fail(at, "more than " + std::to_string(kMaxSide) +
                         " values on a line: too large for a trajectory");
        }
        cells_.push_back(cell);
    }

    void Value() {
        // Read's loop leaves kInView bytes in view, or all that are left: a lone byte is the last.
        const bool last = end_ - p_ == 1;
        if (!last && !EndsWordAt(1)) return Word();
        Add(static_cast<unsigned char>(*p_ - '0'), Position());
        ++p_;
    }

    // The first line with values decides whether commas separate them, with blanks around
    // them or not, as a spreadsheet's CSV has them.
    void Comma() {
        const long long at = Position();
        // Undecided with two values, four at a time put them there, blanks between them.
        if (separator_ == kBlanks || (separator_ == kUndecided && values_ > 1)) {
            Fail(at, "',' where " + FirstLine() +
                         " separates values by spaces or tabs: use one separator throughout");
        }
        if (values_ == 0 && trajectory_.generations == 0 && At(1) == '0' && At(2) == ',' &&
            At(3) == '1') {
            Fail(at, "',' with no value before it: the first column looks like an index, and " +
                         ColumnNames() + ", as pandas' to_csv writes them: drop both (" +
                         DropLine() + " FILE | cut -d, -f2-) or write with index=False, " +
                         "header=False");
        }
        if (values_ == 0) Fail(at, "',' with no value before it");
        if (comma_) Fail(at, "',' after ',': a value is missing between them");
        separator_ = kCommas;
        comma_ = true;
        comma_at_ = at;
        ++p_;
    }

    // A word other than a lone 0 or 1, from its first byte to the next space, tab, comma, line
    // end or comment: a number equal to 0 or 1 is that value; anything else is named whole
    // where it is printable, else the byte that is not, and where a common way of writing it
    // is known, the message says how to write it instead.
    void Word() {
        constexpr std::size_t kShown = 40;  // of a word's bytes in the message
        const long long start = Position();
        std::string word;
        std::size_t length = 0;
        char odd = '\0';
        bool odd_found = false;
        bool binary = true;        // only 0s and 1s
        long long semicolon = -1;  // where the first ';' is
        Decimal number;
        for (;;) {
            // EndsWordAt(0) looks at two bytes, for a CR LF.
            if (end_ - p_ < 2 && Fill(2) == 0) break;
            if (EndsWordAt(0)) break;
            const char c = *p_;
            if (!IsGraphic(c)) {
                odd = c;
                odd_found = true;
                break;
            }
            if (word.size() < kShown) word += c;
            binary = binary && (c == '0' || c == '1');
            if (c == ';' && semicolon < 0) semicolon = Position();
            number.Feed(c);
            ++length;
            ++p_;
        }
        if (length == 0) Fail(start, DescribeByte(odd));
        // A value, bare or as a decimal, then a byte that cannot end it: that byte is the fault.
        if (odd_found && number.Cell() >= 0) {
            Fail(Position(), odd == '\r' ? DescribeByte(odd)
                                         : "values must be separated by spaces, tabs or commas");
        }
        if (!odd_found && !binary && number.Cell() >= 0) {
            return Add(static_cast<unsigned char>(number.Cell()), start);
        }
        if (semicolon >= 0) {
            Fail(semicolon,
                 "';' does not separate values: use spaces, tabs or commas, "
                 "e.g. tr ';' ','");
        }
        const std::string quoted = "'" + word + (length > kShown ? "...'" : "'");
        if (!odd_found && binary) {
            std::string apart;
            for (std::size_t i = 0; i < std::min<std::size_t>(length, 4); ++i) {
                apart += (i > 0 ? " " : "") + word.substr(i, 1);
            }
            Fail(start, quoted + " is values with nothing between them: separate them, as in '" +
                            apart + (length > 4 ? " ...'" : "'"));
        }
        // A whole number other than 0 or 1 is plain enough as it is.
        if (!odd_found && number.IsNumber() && word.find_first_of(".eE") != std::string::npos) {
            Fail(start, quoted +
                            " is not a 0 or 1: a value must equal 0 or 1 "
                            "(0, 1, 0.0 and 1.0e+00 all do)");
        }
        // pandas' to_csv heads the columns with their numbers, and starts each row with its own.
        const long long whole = WholeNumber(word, length);
        if (!odd_found && trajectory_.generations == 0 && values_ >= 2 && whole == values_ &&
            cells_[0] == 0 && cells_[1] == 1) {
            Fail(start, quoted + " is not a 0 or 1: " + ColumnNames() + " (0, 1, 2, ...), as " +
                            "pandas' to_csv writes them: drop it (" + DropLine() +
                            " FILE) or write with header=False");
        }
        if (!odd_found && values_ == 0 && trajectory_.generations >= 2 &&
            whole == trajectory_.generations && trajectory_.at(0, 0) == 0 &&
            trajectory_.at(1, 0) == 1) {
            Fail(start, quoted +
                            " is not a 0 or 1: the first column looks like an index (0, 1, 2, "
                            "...), as pandas' to_csv writes one: drop it (cut -d, -f2- FILE) or "
                            "write with index=False");
        }
        // A word at the very start of the values is most often a spreadsheet's column names.
        const bool first_word = trajectory_.generations == 0 && values_ == 0;
        if (!odd_found && first_word && std::isalpha(static_cast<unsigned char>(word[0]))) {
            Fail(start, quoted +
                            " is not a 0 or 1: if its line names the columns, start it "
                            "with '#', which makes it a comment");
        }
        Fail(start, quoted + " is not a 0 or 1");
    }

    // The LF, CR LF or final CR at p_, of `length` bytes; the first line's tells which the
    // file has.
    void LineEnd(bool crlf, std::ptrdiff_t length) {
        if (line_ == 1) trajectory_.crlf = crlf;
        EndLine();
        p_ += length;
        NewLine();
    }

    void EndLine() {
        if (comma_) Fail(comma_at_, "',' ends the line: a value is missing after it");
        if (values_ == 0) return;  // blank, or only a comment
        if (trajectory_.generations == 0) {
            if (separator_ == kUndecided && values_ > 1) separator_ = kBlanks;
            trajectory_.width = values_;
            first_line_ = line_;
            // Room for as many lines as the limits allow: an address range, not memory, until
            // cells land in it. The cells then never move, and a copy is never held twice.
            cells_.reserve(static_cast<std::size_t>(
                values_ * std::min<long long>(kMaxSide, kMaxValues / values_)));
        }
        if (values_ < trajectory_.width) {
            Fail(Position(), std::to_string(values_) + (values_ == 1 ? " value" : " values") +
                                 ", where line " + std::to_string(first_line_) + " has " +
                                 std::to_string(trajectory_.width));
        }
        ++trajectory_.generations;
        if (trajectory_.generations > kMaxSide ||
            static_cast<long long>(trajectory_.generations) * trajectory_.width > kMaxValues) {
            throw TrajectoryError(line_, 1,
                                  "more than " + std::to_string(kMaxSide) + " lines or " +
                                      std::to_string(kMaxValues) +
                                      " values in all: too large for a trajectory");
        }
    }

    // Whatever it holds, up to its line end: the LF, or the CR of a CR LF or of the input's
    // end. A CR alone inside it ends no line, and would hide the lines after it from an
    // editor or a tool that takes CR for a line end, so it is refused as it is elsewhere.
    void SkipComment() {
        for (;;) {
            const std::size_t in_view = static_cast<std::size_t>(end_ - p_);
            const void* found = std::memchr(p_, '\n', in_view);
            char* const lf = found != nullptr ? static_cast<char*>(const_cast<void*>(found)) : end_;
            const void* cr = std::memchr(p_, '\r', static_cast<std::size_t>(lf - p_));
            if (cr != nullptr) {
                p_ = static_cast<char*>(const_cast<void*>(cr));
                // A CR last in view may be the start of a CR LF, or the input's last byte.
                if (p_ + 1 == end_) Fill(2);
                if (At(1) != '\n' && !LastCarriageReturnAt(0)) Fail(Position(), DescribeByte('\r'));
                return;
            }
            p_ = lf;
            if (found != nullptr || Fill(1) == 0) return;
        }
    }

    Source& source_;
    std::vector<char> buffer_;
    char* p_;    // the next byte; only Fill moves the bytes under it and end_
    char* end_;  // past the last byte read
    bool at_end_ = false;
    long long consumed_ = 0;  // bytes before the buffer's start
    Trajectory trajectory_;
    std::vector<unsigned char>& cells_ = trajectory_.cells;
    long long line_ = 1;
    long long first_line_ = 1;  // the first that holds values, which sets the width
    long long line_start_ = 0;  // where the current line starts, from the file's start
    int values_ = 0;            // on the current line
    enum Separator { kUndecided, kBlanks, kCommas };
    Separator separator_ = kUndecided;  // between values, as on the first line with two
    bool comma_ = false;                // since the last value on this line
    long long comma_at_ = 0;            // where that comma is
};

}  // namespace

Trajectory ParseTrajectory(std::string_view text, std::size_t buffer_size) {
    TextSource source(text);
    return Reader(source, buffer_size).Read();
}

Trajectory ReadTrajectory(std::FILE* file, std::size_t buffer_size) {
    FileSource source(file);
    return Reader(source, buffer_size).Read();
}

Trajectory ReadTrajectoryFile(const std::string& path) {
    if (path == "-") return ReadTrajectory(stdin);
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
        bistabil_platform::OpenFile(path, "rb"), &std::fclose);
    if (!file) throw std::runtime_error(std::strerror(errno != 0 ? errno : ENOENT));
    return ReadTrajectory(file.get());
}

}  // namespace bistabil_trajectory
