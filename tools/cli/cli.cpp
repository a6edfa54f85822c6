#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <typeinfo>
#include <utility>

#include "terminal.h"

#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

namespace bistabil_cli {

std::string VersionLine(const std::string& program) { return program + " " BISTABIL_VERSION; }

std::string UnknownOption(std::string_view arg) {
    return "unknown option " + QuotedForDiagnostic(arg);
}

OptionArgument::OptionArgument(int argc, char** argv, int& i) : argc_(argc), argv_(argv), i_(i) {
    name_ = argv[i];
    // Only long options carry "=value"; "-o=x" names the file "=x", as getopt has it.
    if (name_.substr(0, 2) == "--") {
        if (const auto equals = name_.find('='); equals != std::string_view::npos) {
            attached_ = name_.substr(equals + 1);
            name_ = name_.substr(0, equals);
        }
    }
}

std::optional<std::string_view> OptionArgument::TakeValue() {
    if (taken_) return std::nullopt;
    if (attached_) {
        taken_ = true;
        return attached_;
    }
    if (i_ + 1 >= argc_) return std::nullopt;
    taken_ = true;
    return std::string_view(argv_[++i_]);
}

std::optional<std::string> ParseArguments(int argc, char** argv, CommonOptions& options,
                                          const OptionHandler& own) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_ended || arg == "-" || arg.empty() || arg[0] != '-') {
            options.trajectories.emplace_back(arg);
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
        } else if (!own) {
            return UnknownOption(arg);
        } else if (auto error = own(option)) {
            return error;
        }
        if (option.HasUnusedValue()) {
            return "option " + QuotedForDiagnostic(option.name()) + " takes no value";
        }
    }
    // Checked after the whole command line, not at the second operand: the option that
    // allows several operands may come after them.
    if (options.trajectories.size() > 1 && !options.many_trajectories) {
        return "more than one trajectory: " + QuotedForDiagnostic(options.trajectories[1]);
    }
    return std::nullopt;
}

namespace {

const char* running_program = "";
std::terminate_handler default_terminate = nullptr;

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
// std::bad_alloc (errno then tells ENOMEM, from the allocation that failed last), or with a
// std::bad_alloc that found no handler, in a thread or through noexcept. Anything else is a
// fault, ended as the runtime ends it.
[[noreturn]] void TerminateOnExhaustedMemory() {
    const int error = errno;
    static bool entered = false;
    if (!entered) {
        entered = true;
        if (error == ENOMEM || InFlightIsBadAlloc()) {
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

std::optional<bistabil_trajectory::Trajectory> LoadTrajectory(const std::string& program,
                                                              const std::string& path) {
    // Read byte for byte: on Windows a text-mode standard input turns CR LF into LF, and the
    // line ends tell which platform wrote the file (Trajectory::crlf).
    if (path == "-") bistabil_platform::MakeBinary(stdin);
    try {
        return bistabil_trajectory::ReadTrajectoryFile(path);
    } catch (const bistabil_trajectory::TrajectoryError& e) {
        // As compilers print their errors, PATH:LINE:COLUMN, so that an editor can jump to
        // the place in the file.
        bistabil_platform::WriteText(stderr, NameForDiagnostic(path) + ":" +
                                                 std::to_string(e.line()) + ":" +
                                                 std::to_string(e.column()) + ": " + e.what() +
                                                 "\n");
    } catch (const std::bad_alloc&) {
        throw;  // running out of memory is the tool's failure, not the file's: main says so
    } catch (const std::exception& e) {
        ReportError(program, NameForDiagnostic(path) + ": " + e.what());
    }
    return std::nullopt;
}

}  // namespace bistabil_cli
