// What the companion tools share on their command lines: the version line, the options every
// tool takes, the diagnostics they all print, and one checked channel for standard output.
#ifndef BISTABIL_CLI_CLI_H
#define BISTABIL_CLI_CLI_H

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bistabil_cli {

// Exit statuses the tools share.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // unreadable or invalid input, or output that failed
inline constexpr int kExitUsage = 2;

// "PROGRAM VERSION", the project's version.
std::string VersionLine(const std::string& program);

// What every tool's command line takes: its operands, TRAJECTORY files ("-" for standard
// input), "--" to end the options, -h or --help, and --version.
struct CommonOptions {
    // Every operand, in order, where on Windows each with wildcards stands for the files it
    // matches (bistabil_platform::FilesMatching).
    std::vector<std::string> trajectories;
    // The operands with wildcards that matched no file, which the tool reports
    // (ReportUnmatched) as files it could not read.
    std::vector<std::string> unmatched;
    bool help = false;
    bool version = false;
    // The tool's own options given, each once, by the first of its row's names.
    std::vector<std::string_view> given;

    bool has_operands() const { return !trajectories.empty() || !unmatched.empty(); }

    // The one trajectory a tool reads: the operand, or the tool's default without one.
    std::string trajectory(const std::string& otherwise) const {
        return trajectories.empty() ? otherwise : trajectories.front();
    }
};

// What taking one of a tool's own options does, with its value ("" for an option that takes
// none). Returns why the value will not do, which the message then puts after the option's name,
// or nothing when it does.
using OptionTake = std::function<std::optional<std::string>(std::string_view value)>;

// The options that another excludes or needs, each by one of its names, and the message that
// refuses a command line that gives it with any of them, or without one of them.
struct Relation {
    std::vector<std::string_view> options;
    std::string message;
};

// One of a tool's own options, a row of the table from which both its parsing and its --help
// line come. Its names, value and hint are string literals, which outlive any table.
//
// An option that takes a value is taken once: a second use would replace the first without a
// word, and is refused, whichever of the row's names each use gives. One without a value may
// be repeated, which changes nothing.
struct Option {
    std::vector<std::string_view> names;  // as --help lists them: {"-o", "--output"}
    // What --help and the messages call the value ("N"); empty for an option that takes none.
    // One that starts with '=' ("=F") is shown attached, "--files0-from=F", and taken either way.
    std::string_view value;
    std::string help;  // what it does, as one text that --help wraps
    OptionTake take;
    // What to do instead of a second use, as the message ends; "give it once" where empty.
    std::string_view instead_of_twice = {};
    // Given, the tool takes any number of operands.
    bool many_operands = false;
    // The options that this one cannot be given with, and those it cannot be given without.
    std::vector<Relation> excludes = {};
    std::vector<Relation> needs = {};

    Option Excludes(std::vector<std::string_view> options, std::string message) && {
        excludes.push_back({std::move(options), std::move(message)});
        return std::move(*this);
    }
    Option Needs(std::vector<std::string_view> options, std::string message) && {
        needs.push_back({std::move(options), std::move(message)});
        return std::move(*this);
    }
    Option ManyOperands() && {
        many_operands = true;
        return std::move(*this);
    }
};

using OptionTable = std::vector<Option>;

// An OptionTake for an option that takes no value and sets `flag`.
OptionTake SetFlag(bool& flag);

// The operands a tool takes: none, or at most one TRAJECTORY. An option whose row says so
// (Option::many_operands) allows any number.
struct Operands {
    enum Count { kNone, kOne };
    Count most = kOne;
    // Where it takes none, why: the message is "'X': WHY", of the first operand.
    std::string_view why_none = {};
};

// Parses argv, handing every option that is not a common one to its row in `table`, and holds
// the operands to `operands`. Returns an error message, or nothing when the arguments are good.
// The messages are, for each option named as it was given:
//   unknown option '-x'
//   option '--first' needs N
//   option '--first': '-1' is not a generation: 0 to 1000000000  (after ':', the row's take)
//   option '--all' takes no value
//   option '--table': given twice, 'outcome' and 'joint': give it once
// and for the operands, once the whole command line is read:
//   'FILE.txt': the census reads no file                         (Operands::why_none)
//   more than one trajectory: 'b.txt'
//   more than one trajectory: '*.txt' matches 3 files            (on Windows)
std::optional<std::string> ParseArguments(int argc, char** argv, CommonOptions& options,
                                          const OptionTable& table = {},
                                          const Operands& operands = {});

// What the table's rows say of the options given against each other: the message of the first
// exclusion that they break, row by row and each row's in order, and after every exclusion the
// first need; nothing when they break none. A relation that names no row of the table is the
// table's own fault, thrown as std::logic_error whatever was given, so that any run finds it.
std::optional<std::string> RelationFault(const OptionTable& table, const CommonOptions& options);

// Says of each pattern of options.unmatched "PROGRAM: PATTERN: matches no file" on standard
// error; returns whether there was any.
bool ReportUnmatched(const std::string& program, const CommonOptions& options);

// An operand as --help lists it, before the options.
struct OperandHelp {
    std::string_view name;  // "TRAJECTORY"
    std::string_view help;
};

// The lines of --help that list the operands, the table's options and the common -h, --help
// and --version: each name with its value, then what it does from one column on, wrapped to the
// width of a terminal.
std::string OptionLines(const OptionTable& table, std::initializer_list<OperandHelp> operands = {});

// `text` broken between words into lines as wide as the option lines may be, each ended.
std::string Wrapped(std::string_view text);

// A tool's whole run, every tool's main: first a file-size limit (RLIMIT_FSIZE) and a pipe or
// FIFO whose reader went away are made to fail the write with their reasons, "File too large"
// and "Broken pipe", instead of killing the tool with SIGXFSZ or SIGPIPE before it can say so
// or clean up (say, remove a temporary picture or put the old bytes back); then `run`; and memory
// that ran out anywhere in it (a std::bad_alloc, or std::terminate where there was no memory
// even to throw one) ends it as "PROGRAM: memory exhausted" and kExitFailed.
int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, char** argv);

// Every tool's entry point, written at file scope: RunTool(program, run) with the command
// line. On Windows that is wmain (linked with -municode), whose arguments come in UTF-16,
// whatever the ANSI code page; `run` gets them in UTF-8, the tools' own form of names.
#ifdef _WIN32
int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, wchar_t** argv);
#define BISTABIL_TOOL_MAIN(program, run) \
    int wmain(int argc, wchar_t** argv) { return bistabil_cli::RunTool(program, run, argc, argv); }
#else
#define BISTABIL_TOOL_MAIN(program, run) \
    int main(int argc, char** argv) { return bistabil_cli::RunTool(program, run, argc, argv); }
#endif

// "PROGRAM: WHAT  12% of 4294967296 seconds" on standard error, over the line before: the
// progress of a long pass over seconds, shown where standard error is a terminal. The caller
// ends the line.
void ShowProgress(const char* program, const char* what, unsigned long long done,
                  unsigned long long total);

// A file's name (or any argument) as a diagnostic shows it, on one line: as it is, unless it
// holds a control character (a line feed, a tab, an escape), which would split the line or
// reach the terminal; then in the shell's $'...' form, as coreutils quotes such names, with C's
// escapes for the control characters, the backslash and the single quote. Pasted into a shell,
// that names the file again.
std::string NameForDiagnostic(std::string_view name);

// As NameForDiagnostic, and between single quotes when it needs no escapes: 'name'.
std::string QuotedForDiagnostic(std::string_view text);

// `text` as one argument in the quoting of the user's shell, for the examples that --help
// shows: 'text' for a POSIX shell, "text" for cmd.exe, which passes single quotes through and
// takes a > between them for a redirection. `text` holds neither quote character.
std::string ShellQuoted(std::string_view text);

// Prints "PROGRAM: what" to standard error.
void ReportError(const std::string& program, const std::string& what);

// Prints "PROGRAM: what" and the usage line to standard error; returns kExitUsage.
int UsageError(const std::string& program, const std::string& usage, const std::string& what);

// Standard output, written only through Write and checked once, at the end, by Finish: what
// coreutils' close_stdout does. A failed write keeps its reason here, since stdio forgets it
// by the next flush.
class StandardOutput {
  public:
    explicit StandardOutput(std::string program) : program_(std::move(program)) {}

    // Returns whether all of `bytes` went out; after a failure, nothing more is tried.
    bool Write(std::string_view bytes);

    // Flushes and closes standard output. Returns `status` when everything written arrived;
    // otherwise prints "PROGRAM: write error: REASON" and returns kExitFailed.
    int Finish(int status);

  private:
    std::string program_;
    bool failed_ = false;
    int error_ = 0;  // of the first failure; 0 where the system gave none
};

// Answers --help (with the text `help` gives) or --version on `out`, and returns the exit
// status; returns nothing when neither was asked for.
std::optional<int> AnswerHelpOrVersion(const std::string& program, const CommonOptions& options,
                                       const std::function<std::string()>& help,
                                       StandardOutput& out);

// How every tool starts: the arguments read into `options` by `table` (ParseArguments), then
// --help (the text `help` gives) or --version answered on `out`, which a command line of
// options that go badly together still gets; then what `check` says of the values given, and
// then the table's exclusions and needs (RelationFault), as the tool's usage error, each told
// with `usage`. Returns the exit status where the run ends there, or nothing where the tool
// goes on.
std::optional<int> Start(const std::string& program, const std::string& usage, int argc,
                         char** argv, CommonOptions& options, const OptionTable& table,
                         const std::function<std::string()>& help, StandardOutput& out,
                         const Operands& operands = {},
                         const std::function<std::optional<std::string>()>& check = nullptr);

// A manual page that --help points to, and what the reader finds there.
struct ManualReference {
    std::string_view topic;  // "The columns and the rest"
    std::string_view page;   // "bistabil-stats"
    int section = 1;
};

// The lines that end a tool's --help, one for each reference: "TOPIC: man PAGE" ("man 5 PAGE"
// past section 1); on Windows, which has no man, "TOPIC: PAGE.html", then the folder the zip
// keeps those files in.
std::string ManualLines(std::initializer_list<ManualReference> references);

}  // namespace bistabil_cli

#endif  // BISTABIL_CLI_CLI_H
