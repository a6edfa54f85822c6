#include "cli/cli.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "platform/names.h"
#include "platform/terminal.h"

#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

namespace bistabil_cli {

std::string VersionLine(const std::string& program) { return program + " " BISTABIL_VERSION; }

namespace {

// One of a tool's own options, as given: "--name", "--name=value" or "-x".
class OptionArgument {
  public:
    // argv[i] is the option; TakeValue may advance `i` past the next argument.
    OptionArgument(int argc, char** argv, int& i) : argc_(argc), argv_(argv), i_(i) {
        name_ = argv[i];
        // Only long options carry "=value"; "-o=x" names the file "=x", as getopt has it.
        if (name_.substr(0, 2) == "--") {
            if (const auto equals = name_.find('='); equals != std::string_view::npos) {
                attached_ = name_.substr(equals + 1);
                name_ = name_.substr(0, equals);
            }
        }
    }

    // Without an attached "=value".
    std::string_view name() const { return name_; }

    // The value, attached ("--name=value") or else the next argument, which it then takes.
    // Nothing when there is neither.
    std::optional<std::string_view> TakeValue() {
        if (attached_) {
            taken_ = true;
            return attached_;
        }
        if (i_ + 1 >= argc_) return std::nullopt;
        taken_ = true;
        return std::string_view(argv_[++i_]);
    }

    // An attached value that no TakeValue asked for, which the option does not take.
    bool HasUnusedValue() const { return attached_.has_value() && !taken_; }

  private:
    int argc_;
    char** argv_;
    int& i_;
    std::string_view name_;
    std::optional<std::string_view> attached_;
    bool taken_ = false;
};

// The value as the messages name it: "F" of "=F".
std::string_view Placeholder(const Option& option) {
    return option.value.substr(option.value.rfind('=', 0) == 0 ? 1 : 0);
}

const Option* Find(const OptionTable& table, std::string_view name) {
    for (const Option& option : table) {
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end()) {
            return &option;
        }
    }
    return nullptr;
}

// The value each row that takes one was first given, by the row.
using FirstValues = std::vector<std::pair<const Option*, std::string_view>>;

bool Given(const CommonOptions& options, const Option& option) {
    return std::find(options.given.begin(), options.given.end(), option.names.front()) !=
           options.given.end();
}

// One of the tool's own options, taken by its row. Returns an error message, or nothing.
std::optional<std::string> TakeOwn(const OptionTable& table, OptionArgument& argument,
                                   FirstValues& first_values, CommonOptions& options) {
    const std::string named = "option " + QuotedForDiagnostic(argument.name());
    const Option* option = Find(table, argument.name());
    if (option == nullptr) return "unknown " + named;
    if (!Given(options, *option)) options.given.push_back(option->names.front());
    std::string_view value;
    if (!option->value.empty()) {
        const auto given = argument.TakeValue();
        if (!given) return named + " needs " + std::string(Placeholder(*option));
        value = *given;
        const auto first = std::find_if(first_values.begin(), first_values.end(),
                                        [option](const auto& row) { return row.first == option; });
        if (first != first_values.end()) {
            const std::string_view instead =
                option->instead_of_twice.empty() ? "give it once" : option->instead_of_twice;
            return named + ": given twice, " + QuotedForDiagnostic(first->second) + " and " +
                   QuotedForDiagnostic(value) + ": " + std::string(instead);
        }
        first_values.emplace_back(option, value);
    }
    if (auto why = option->take(value)) return named + ": " + *why;
    return std::nullopt;
}

}  // namespace

OptionTake SetFlag(bool& flag) {
    return [&flag](std::string_view) -> std::optional<std::string> {
        flag = true;
        return std::nullopt;
    };
}

std::optional<std::string> ParseArguments(int argc, char** argv, CommonOptions& options,
                                          const OptionTable& table, const Operands& operands) {
    bool options_ended = false;
    FirstValues first_values;
    std::optional<std::string_view> first;  // the first operand, as given
    std::string first_many;  // what the first operand that stands for several files says
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            if (!first) first = arg;
            const std::vector<std::string> files =
                bistabil_platform::FilesMatching(std::string(arg));
            if (files.empty()) options.unmatched.emplace_back(arg);
            if (files.size() > 1 && first_many.empty()) {
                first_many = QuotedForDiagnostic(arg) + " matches " + std::to_string(files.size()) +
                             " files";
            }
            options.trajectories.insert(options.trajectories.end(), files.begin(), files.end());
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        OptionArgument option(argc, argv, i);
        if (option.name() == "-h" || option.name() == "--help") {
            options.help = true;
        } else if (option.name() == "--version") {
            options.version = true;
        } else if (auto error = TakeOwn(table, option, first_values, options)) {
            return error;
        }
        if (option.HasUnusedValue()) {
            return "option " + QuotedForDiagnostic(option.name()) + " takes no value";
        }
    }
    // Checked after the whole command line, not at the second operand: the option that
    // allows several operands may come after them.
    if (first && operands.most == Operands::kNone) {
        return QuotedForDiagnostic(*first) + ": " + std::string(operands.why_none);
    }
    const bool many = std::any_of(table.begin(), table.end(), [&](const Option& row) {
        return row.many_operands && Given(options, row);
    });
    if (options.trajectories.size() > 1 && !many) {
        if (!first_many.empty()) return "more than one trajectory: " + first_many;
        return "more than one trajectory: " + QuotedForDiagnostic(options.trajectories[1]);
    }
    return std::nullopt;
}

std::optional<std::string> RelationFault(const OptionTable& table, const CommonOptions& options) {
    for (const Option& row : table) {
        for (const auto* relations : {&row.excludes, &row.needs}) {
            for (const Relation& relation : *relations) {
                for (const std::string_view name : relation.options) {
                    if (Find(table, name) == nullptr) {
                        throw std::logic_error("the option table relates " +
                                               std::string(row.names.front()) + " to " +
                                               std::string(name) + ", which it lacks");
                    }
                }
            }
        }
    }
    // An exclusion is broken by an option given, a need by one missing.
    for (const bool excludes : {true, false}) {
        for (const Option& row : table) {
            if (!Given(options, row)) continue;
            for (const Relation& relation : excludes ? row.excludes : row.needs) {
                for (const std::string_view name : relation.options) {
                    const Option* other = Find(table, name);
                    if (Given(options, *other) == excludes) {
                        return relation.message;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

bool ReportUnmatched(const std::string& program, const CommonOptions& options) {
    for (const std::string& pattern : options.unmatched) {
        ReportError(program, NameForDiagnostic(pattern) + ": matches no file");
    }
    return !options.unmatched.empty();
}

namespace {

// Where the help's descriptions start, after two spaces and a name with its value; a longer one
// has a line of its own. The widest line is kHelpWidth.
constexpr std::size_t kHelpColumn = 21;
constexpr std::size_t kHelpWidth = 79;

// `line`, then `text` broken between words onto as many lines as it takes, each after the first
// indented by `indent`; each line ended.
std::string Wrap(std::string line, std::string_view text, std::size_t indent) {
    std::string out;
    bool first_word = true;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        if (!first_word && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line.assign(indent, ' ');
            first_word = true;
        }
        if (!first_word) line += ' ';
        line += word;
        first_word = false;
        at = end + 1;
    }
    return out + line + "\n";
}

// "  NAME", then `text` from kHelpColumn on.
std::string HelpLine(std::string_view name, std::string_view text) {
    std::string line = "  " + std::string(name);
    std::string lines;
    if (line.size() + 2 > kHelpColumn) {
        lines = line + "\n";
        line.clear();
    }
    line.resize(kHelpColumn, ' ');
    return lines + Wrap(line, text, kHelpColumn);
}

}  // namespace

std::string OptionLines(const OptionTable& table, std::initializer_list<OperandHelp> operands) {
    std::string lines;
    for (const OperandHelp& operand : operands) lines += HelpLine(operand.name, operand.help);
    for (const Option& option : table) {
        std::string name;
        for (const std::string_view each : option.names) {
            name += (name.empty() ? "" : ", ") + std::string(each);
        }
        if (!option.value.empty()) {
            name += (option.value.front() == '=' ? "" : " ") + std::string(option.value);
        }
        lines += HelpLine(name, option.help);
    }
    return lines + HelpLine("-h, --help", "show this help") +
           HelpLine("--version", "show the version");
}

std::string Wrapped(std::string_view text) { return Wrap("", text, 0); }

namespace {

const char* running_program = "";
std::terminate_handler default_terminate = nullptr;
// Set where operator new first found no memory: errno could tell ENOMEM of any earlier call.
std::atomic<bool> memory_ran_out{false};

// Notes the failure, then leaves the next try to throw std::bad_alloc, as without a handler.
void NoteMemoryRanOut() {
    memory_ran_out = true;
    std::set_new_handler(nullptr);
}

// Written without building a string: there may be no memory for one.
void SayMemoryIsExhausted() {
    std::fputs(running_program, stderr);
    std::fputs(": memory exhausted\n", stderr);
}

// Whether the exception in flight, if any, is memory that ran out; asked without rethrowing,
// which needs memory too.
bool InFlightIsBadAlloc() {
#ifdef __GLIBCXX__
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr &&
           (*type == typeid(std::bad_alloc) || *type == typeid(std::bad_array_new_length));
#else
    return false;
#endif
}

// std::terminate, reached where memory ran out: where the runtime had no memory even for the
// std::bad_alloc, or with a std::bad_alloc that found no handler, in a thread or through
// noexcept. Anything else is a fault, ended as the runtime ends it.
[[noreturn]] void TerminateOnExhaustedMemory() {
    static bool entered = false;
    if (!entered) {
        entered = true;
        if (memory_ran_out || InFlightIsBadAlloc()) {
            SayMemoryIsExhausted();
            std::_Exit(kExitFailed);
        }
    }
    if (default_terminate != nullptr) default_terminate();
    std::abort();
}

}  // namespace

int RunTool(const char* program, int (*run)(int argc, char** argv), int argc, char** argv) {
    running_program = program;
    default_terminate = std::set_terminate(TerminateOnExhaustedMemory);
    std::set_new_handler(NoteMemoryRanOut);
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        SayMemoryIsExhausted();
        return kExitFailed;
    }
}

void ShowProgress(const char* program, const char* what, unsigned long long done,
                  unsigned long long total) {
    std::fprintf(stderr, "\r%s: %s %3d%% of %llu seconds", program, what,
                 static_cast<int>(100 * done / total), total);
    std::fflush(stderr);
}

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; }

// The characters that $'...' writes as a backslash and a letter.
constexpr std::pair<char, char> kLetterEscapes[] = {
    {'\a', 'a'}, {'\b', 'b'}, {'\t', 't'},  {'\n', 'n'},  {'\v', 'v'},
    {'\f', 'f'}, {'\r', 'r'}, {'\\', '\\'}, {'\'', '\''},
};

}  // namespace

std::string NameForDiagnostic(std::string_view name) {
    if (std::none_of(name.begin(), name.end(), IsControl)) return std::string(name);
    std::string shown = "$'";
    for (const char c : name) {
        const auto* letter = std::find_if(std::begin(kLetterEscapes), std::end(kLetterEscapes),
                                          [c](const auto& escape) { return escape.first == c; });
        if (letter != std::end(kLetterEscapes)) {
            shown += '\\';
            shown += letter->second;
        } else if (IsControl(c)) {
            // Three octal digits, so that a digit after it stays a character of its own.
            const auto byte = static_cast<unsigned char>(c);
            shown += '\\';
            shown += static_cast<char>('0' + (byte >> 6));
            shown += static_cast<char>('0' + ((byte >> 3) & 7));
            shown += static_cast<char>('0' + (byte & 7));
        } else {
            shown += c;
        }
    }
    return shown + "'";
}

std::string QuotedForDiagnostic(std::string_view text) {
    std::string shown = NameForDiagnostic(text);
    return shown.size() == text.size() ? "'" + shown + "'" : shown;
}

std::string ShellQuoted(std::string_view text) {
#ifdef _WIN32
    return "\"" + std::string(text) + "\"";
#else
    return "'" + std::string(text) + "'";
#endif
}

void ReportError(const std::string& program, const std::string& what) {
    bistabil_platform::WriteText(stderr, program + ": " + what + "\n");
}

int UsageError(const std::string& program, const std::string& usage, const std::string& what) {
    bistabil_platform::WriteText(stderr, program + ": " + what + "\n" + usage + "\n");
    return kExitUsage;
}

bool StandardOutput::Write(std::string_view bytes) {
    if (failed_) return false;
    errno = 0;
    if (bistabil_platform::WriteText(stdout, bytes)) return true;
    failed_ = true;
    error_ = errno;
    return false;
}

int StandardOutput::Finish(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed && !failed_) error_ = errno;
    failed_ = failed_ || !flushed || std::ferror(stdout) != 0;
    // Closed as well as flushed: some file systems (NFS) report a failed write only when the
    // file is closed. A tool started with standard output closed gets EBADF here; it wrote
    // nothing, so nothing was lost.
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF && !failed_) {
        failed_ = true;
        error_ = errno;
    }
    if (!failed_) return status;
    ReportError(program_, error_ != 0 ? std::string("write error: ") + std::strerror(error_)
                                      : std::string("write error"));
    return kExitFailed;
}

std::optional<int> AnswerHelpOrVersion(const std::string& program, const CommonOptions& options,
                                       const std::function<std::string()>& help,
                                       StandardOutput& out) {
    if (options.help) {
        out.Write(help());
    } else if (options.version) {
        out.Write(VersionLine(program) + "\n");
    } else {
        return std::nullopt;
    }
    return out.Finish(kExitOk);
}

std::optional<int> Start(const std::string& program, const std::string& usage, int argc,
                         char** argv, CommonOptions& options, const OptionTable& table,
                         const std::function<std::string()>& help, StandardOutput& out,
                         const Operands& operands,
                         const std::function<std::optional<std::string>()>& check) {
    auto error = ParseArguments(argc, argv, options, table, operands);
    if (error) return UsageError(program, usage, *error);
    if (auto status = AnswerHelpOrVersion(program, options, help, out)) return status;
    if (check) error = check();
    if (!error) error = RelationFault(table, options);
    if (error) return UsageError(program, usage, *error);
    return std::nullopt;
}

std::string ManualLines(std::initializer_list<ManualReference> references) {
    std::string lines;
    for (const ManualReference& reference : references) {
        lines += std::string(reference.topic) + ": ";
#ifdef _WIN32
        lines += std::string(reference.page) + ".html\n";
#else
        lines += "man " + (reference.section == 1 ? "" : std::to_string(reference.section) + " ") +
                 std::string(reference.page) + "\n";
#endif
    }
#ifdef _WIN32
    lines += "These pages are in the doc folder beside this program.\n";
#endif
    return lines;
}

}  // namespace bistabil_cli
