// What every companion tool does alike, as one table over them: help, version, an unreadable
// input, a failed write to standard output and the usage errors. A new tool is one row.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/device_node.h"
#include "support/run_expectations.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/text.h"
#include "support/tool.h"

namespace {

using bistabil_test::ExpectUsageError;
using bistabil_test::Lines;
using bistabil_test::MakeFullDevice;
using bistabil_test::Repeat;
using bistabil_test::RunOptions;
using bistabil_test::RunResult;
using bistabil_test::TempDir;
using bistabil_test::Tool;

namespace fs = std::filesystem;

using ArgumentLists = std::vector<std::vector<std::string>>;

// A command line that is a usage error, and what the tool says of it between its name and the
// usage line.
struct UsageErrorCase {
    std::vector<std::string> arguments;
    std::string message;
};

struct ToolCase {
    Tool tool;
    const char* usage_line;  // what --help starts with and every usage error ends with
    ArgumentLists writes;    // each writes to standard output, in a directory with FILE.txt
    std::vector<UsageErrorCase> usage_errors;
    bool reads_files = true;  // a TRAJECTORY operand
};

// Why a TIME is refused when it is not written as one.
const std::string kNotATime =
    "is not a TIME: Unix seconds (or @SECONDS), YYYY-MM-DDThh:mm:ssZ or with an offset such as "
    "+01:00, or YYYY-MM-DD hh:mm:ss or a day, YYYY-MM-DD, in local time";

const std::vector<ToolCase> kTools = {
#ifdef BISTABIL_PLOT_EXE
    {Tool(BISTABIL_PLOT_EXE),
     "usage: bistabil-plot [TRAJECTORY] [-o PICTURE.png] [--scale K]\n",
     {{"--help"}, {"--version"}, {}, {"large.txt"}, {"-o", "-"}},
     {{{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"--bo\ngus"}, "unknown option $'--bo\\ngus'"},
      {{"-o"}, "option '-o' needs PICTURE.png"},
      {{"--output"}, "option '--output' needs PICTURE.png"},
      {{"--output="}, "option '--output': '' names no file"},
      {{"-o", "x.png", "--scale", "0"},
       "option '--scale': '0' is not a scale: a whole number of at least 1"},
      {{"-o", "x.png", "--scale=2x"},
       "option '--scale': '2x' is not a scale: a whole number of at least 1"},
      {{"--scale", "3"}, "--scale applies to a picture: give -o too"},
      {{"a.txt", "b.txt"}, "more than one trajectory: 'b.txt'"},
      {{"--scale"}, "option '--scale' needs K"},
      {{"-o", "a.png", "--output", "b.png"},
       "option '--output': given twice, 'a.png' and 'b.png': give it once"},
      {{"-o", "a.png", "--scale", "2", "--scale=3"},
       "option '--scale': given twice, '2' and '3': give it once"},
      {{"--version=2"}, "option '--version' takes no value"}}},
#endif
#ifdef BISTABIL_STATS_EXE
    {Tool(BISTABIL_STATS_EXE),
     "usage: bistabil-stats [--first N] [TRAJECTORY]\n"
     "       bistabil-stats --summary [--first N] TRAJECTORY...\n"
     "       bistabil-stats --summary [--first N] (--files0-from=F | --files-from=F)\n",
     {{"--help"},
      {"--version"},
      {},
      {"large.txt"},
      {"--summary", "FILE.txt", "large.txt"},
      {"--first", "0"}},
     {{{"--bogus"}, "unknown option '--bogus'"},
      {{"--first"}, "option '--first' needs N"},
      {{"--first", "-1"}, "option '--first': '-1' is not a generation: 0 to 1000000000"},
      {{"--first=1x"}, "option '--first': '1x' is not a generation: 0 to 1000000000"},
      {{"--first="}, "option '--first': '' is not a generation: 0 to 1000000000"},
      {{"--first", "1000000001"},
       "option '--first': '1000000001' is not a generation: 0 to 1000000000"},
      {{"-x", "FILE.txt"}, "unknown option '-x'"},
      {{"a.txt", "b.txt"}, "more than one trajectory: 'b.txt'"},
      {{"-", "-"}, "more than one trajectory: '-'"},
      {{"--summary"}, "--summary needs the files to summarize"},
      {{"--summary=FILE.txt"}, "option '--summary' takes no value"},
      {{"--summary", "--files0-from"}, "option '--files0-from' needs F"},
      {{"--files0-from=names"}, "--files0-from needs --summary"},
      {{"--first", "0", "--first", "1"},
       "option '--first': given twice, '0' and '1': give it once"},
      {{"--summary", "--files0-from=a", "--files0-from", "b"},
       "option '--files0-from': given twice, 'a' and 'b': give it once"}}},
#endif
#ifdef BISTABIL_SEED_EXE
    {Tool(BISTABIL_SEED_EXE),
     "usage: bistabil-seed [--generator glibc|msvcrt] [--from TIME]\n"
     "                     [--to TIME | --all] [--trajectory] [TRAJECTORY]\n"
     "       bistabil-seed --run TIME [--generator glibc|msvcrt] [--trajectory]\n",
     {{"--help"},
      {"--version"},
      {"--run", "0"},
      {"--run", "0", "--trajectory"},
      // Taking no value, a flag given again replaces nothing.
      {"--trajectory", "--run", "0", "--trajectory"}},
     {{{"--bogus"}, "unknown option '--bogus'"},
      {{"--generator", "borland"},
       "option '--generator': 'borland' is not a generator: glibc or msvcrt"},
      {{"--generator"}, "option '--generator' needs NAME"},
      {{"--from", "yesterday"}, "option '--from': 'yesterday' " + kNotATime},
      {{"--to", "2026-12-22 06:35"}, "option '--to': '2026-12-22 06:35' " + kNotATime},
      {{"--from"}, "option '--from' needs TIME"},
      {{"--all", "--from", "0"}, "--all searches every second: no --from or --to"},
      {{"--from", "2026-12-22T06:35:25Z", "--to", "1797921324"}, "--from is later than --to"},
      {{"--from", "0", "--to", "4294967296"}, "the window is wider than 2^32 seconds: use --all"},
      {{"--run", "0", "FILE.txt"}, "--run reads no file and searches no window"},
      {{"--run", "0", "--all"}, "--run reads no file and searches no window"},
      {{"-"}, "standard input has no modification time: give --from and --to, or --all"},
      {{"--from", "0", "-"},
       "standard input has no modification time: give --from and --to, or --all"},
      {{"--all=yes"}, "option '--all' takes no value"},
      {{"--run="}, "option '--run': '' " + kNotATime},
      {{"a.txt", "b.txt"}, "more than one trajectory: 'b.txt'"},
      {{"--from", "0", "--to", "9", "--from", "1"},
       "option '--from': given twice, '0' and '1': give it once"},
      {{"--generator", "glibc", "--generator=msvcrt"},
       "option '--generator': given twice, 'glibc' and 'msvcrt': give it once"},
      {{"--run", "0", "--run", "1"}, "option '--run': given twice, '0' and '1': give it once"}}},
#endif
#ifdef BISTABIL_CENSUS_EXE
    {Tool(BISTABIL_CENSUS_EXE),
     "usage: bistabil-census [--generator glibc|msvcrt]\n"
     "                       (--from TIME --to TIME | --all)\n"
     "                       [--where CONDITION] [--each | --table NAME]\n",
     {{"--help"},
      {"--version"},
      {"--generator", "msvcrt", "--all"},
      {"--from", "0", "--to", "300000", "--each"}},
     {{{"--bogus"}, "unknown option '--bogus'"},
      {{}, "give the window: --from and --to, or --all"},
      {{"--from", "0"}, "give the window: --from and --to, or --all"},
      {{"--to", "0"}, "give the window: --from and --to, or --all"},
      {{"--generator", "borland", "--all"},
       "option '--generator': 'borland' is not a generator: glibc or msvcrt"},
      {{"--generator"}, "option '--generator' needs NAME"},
      {{"--from", "tomorrow", "--to", "0"}, "option '--from': 'tomorrow' " + kNotATime},
      {{"--all", "--from", "0"}, "--all counts every second: no --from or --to"},
      {{"--all", "--to", "0"}, "--all counts every second: no --from or --to"},
      {{"--from", "10", "--to", "9"}, "--from is later than --to"},
      {{"--from", "0", "--to", "4294967296"}, "the window is wider than 2^32 seconds: use --all"},
      {{"--all", "--each"},
       "--each prints a line a second: at most 10000000 seconds, not 4294967296; choose the "
       "runs with --where, or narrow the window"},
      {{"--all", "FILE.txt"}, "'FILE.txt': the census reads no file"},
      {{"--each=yes", "--all"}, "option '--each' takes no value"},
      {{"--all", "--where"}, "option '--where' needs CONDITION"},
      {{"--all", "--where", "first_ones > 30", "--where", "settled_from > 5"},
       "option '--where': given twice, 'first_ones > 30' and 'settled_from > 5': join the "
       "conditions with 'and'"},
      {{"--all", "--table", "outcome", "--table", "joint"},
       "option '--table': given twice, 'outcome' and 'joint': give it once"},
      {{"--from", "0", "--to", "9", "--to", "8"},
       "option '--to': given twice, '9' and '8': give it once"},
      {{"--all", "--table"}, "option '--table' needs NAME"},
      {{"--all", "--table", "x"},
       "option '--table': 'x' is not a table: outcome, settled_from, first_ones, last_ones, "
       "last_walls, joint"},
      {{"--all", "--each", "--table=outcome"}, "--each prints lines, not tables: no --table"}},
     false},
#endif
};

std::string Describe(const std::vector<std::string>& arguments) {
    std::string text = std::to_string(arguments.size()) + " arguments";
    for (const std::string& argument : arguments) text += " " + argument;
    return text;
}

// Exit status 1, nothing on standard output, and one line on standard error: `start` and a
// reason that says something.
void ExpectFailure(const RunResult& run, const std::string& start) {
    EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(0u, run.err.rfind(start, 0)) << run.err;
    EXPECT_LT(start.size() + 1, run.err.size()) << "no reason: " << run.err;
    EXPECT_EQ(1, std::count(run.err.begin(), run.err.end(), '\n')) << run.err;
    EXPECT_EQ('\n', run.err.back());
}

class ToolTest : public testing::TestWithParam<ToolCase> {
  protected:
    // A directory with FILE.txt in it, and large.txt: far more than a stdio buffer to write
    // at once, so that a write error's reason must outlive the write that failed.
    void SetUp() override {
        std::ofstream(dir_ / "FILE.txt") << "0 1 1\n1 1 1\n";
        std::ofstream(dir_ / "large.txt") << Repeat(Repeat("0 1 ", 100) + "\n", 2000);
    }

    const Tool& tool() const { return GetParam().tool; }

    TempDir dir_;
};

TEST_P(ToolTest, HelpGoesToStandardOutput) {
    const RunResult run = tool()({"--help"}, dir_.path());
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ(0u, run.out.rfind(GetParam().usage_line, 0)) << run.out;
    EXPECT_EQ("", run.err);
}

// The help's lines, the option lines wrapped by the tools' one layout among them, fit a terminal
// of 80 columns without wrapping there.
TEST_P(ToolTest, HelpFitsAnEightyColumnTerminal) {
    const RunResult run = tool()({"--help"}, dir_.path());
    for (const std::string& line : Lines(run.out)) EXPECT_GE(79u, line.size()) << line;
}

// Here, unlike on Windows, man has the pages: the help ends by naming the tool's own there.
TEST_P(ToolTest, HelpNamesItsManualPageForMan) {
    const RunResult run = tool()({"--help"}, dir_.path());
    EXPECT_NE(std::string::npos, run.out.find(": man " + tool().name() + "\n")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find(".html")) << run.out;
}

TEST_P(ToolTest, VersionNamesTheProjectsVersion) {
    const RunResult run = tool()({"--version"}, dir_.path());
    EXPECT_EQ(0, run.exit_status);
    EXPECT_EQ(tool().name() + " " BISTABIL_VERSION "\n", run.out);
    EXPECT_EQ("", run.err);
}

TEST_P(ToolTest, ReportsAnUnreadableInputByItsName) {
    fs::create_directory(dir_ / "folder");
    for (const char* name : {"missing.txt", "folder"}) {
        SCOPED_TRACE(name);
        const RunResult run = tool()({name}, dir_.path());
        if (GetParam().reads_files) {
            ExpectFailure(run, tool().name() + ": " + name + ": ");
        } else {
            // An operand is a usage error, which still names it.
            ExpectUsageError(run, tool().name(), GetParam().usage_line);
            EXPECT_NE(std::string::npos, run.err.find(std::string("'") + name + "'")) << run.err;
        }
    }
}

// A line feed in a name must not split the diagnostic, nor an escape reach the terminal: such a
// name is shown as the shell's $'...' writes it, which names the file again; a name without
// control characters is shown as it is, a backslash too.
TEST_P(ToolTest, ANameWithControlCharactersIsQuotedOnOneLine) {
    struct Name {
        std::string name;
        std::string shown;
    };
    const std::vector<Name> names = {
        {"bad\nname.txt", "$'bad\\nname.txt'"},
        {"tab\tand cr\r.txt", "$'tab\\tand cr\\r.txt'"},
        {"it's \x1b[31m\x7f"
         "1\\.txt",
         "$'it\\'s \\033[31m\\1771\\\\.txt'"},
        {"back\\slash 'quoted'.txt", "back\\slash 'quoted'.txt"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.shown);
        const RunResult missing = tool()({n.name}, dir_.path());
        if (!GetParam().reads_files) {
            ExpectUsageError(missing, tool().name(), GetParam().usage_line);
            const std::string quoted = n.shown == n.name ? "'" + n.name + "'" : n.shown;
            EXPECT_NE(std::string::npos, missing.err.find(quoted)) << missing.err;
            continue;
        }
        ExpectFailure(missing, tool().name() + ": " + n.shown + ": ");
        EXPECT_EQ(tool().name() + ": " + n.shown + ": No such file or directory\n", missing.err);
        // A trajectory at fault is named as a compiler names a file, at its place.
        std::ofstream(dir_ / n.name) << "0 1\n0 1 1\n";
        const RunResult invalid = tool()({n.name}, dir_.path());
        EXPECT_EQ(1, invalid.exit_status);
        EXPECT_EQ(n.shown + ":2:5: more values than the 2 of line 1\n", invalid.err);
        fs::remove(dir_ / n.name);
    }
}

// The file-size limit fails the write to a regular file as a full disk would, with a reason
// (EFBIG), and needs no device node.
TEST_P(ToolTest, AFailedWriteToStandardOutputIsReportedWithItsReason) {
    RunOptions options;
    options.stdout_path = dir_ / "out";
    options.file_size_limit = 0;
    for (const auto& arguments : GetParam().writes) {
        SCOPED_TRACE(Describe(arguments));
        std::ofstream(dir_ / "out").close();
        ExpectFailure(tool()(arguments, dir_.path(), options), tool().name() + ": write error: ");
    }
}

TEST_P(ToolTest, AFailedWriteToAFullDeviceSaysTheDeviceIsFull) {
    BISTABIL_SKIP_WITHOUT(MakeFullDevice(dir_ / "full"));
    RunOptions options;
    options.stdout_path = dir_ / "full";
    for (const auto& arguments : GetParam().writes) {
        SCOPED_TRACE(Describe(arguments));
        const RunResult run = tool()(arguments, dir_.path(), options);
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(tool().name() + ": write error: No space left on device\n", run.err);
    }
}

// Standard output a FIFO whose one reader is gone before the tool starts: the shell opens it
// read-write, then write-only as standard output, and closes the first. Every write then
// fails with EPIPE, which SIGPIPE would otherwise silence.
TEST_P(ToolTest, AClosedPipeOnStandardOutputIsAWriteError) {
    ASSERT_EQ(0, mkfifo((dir_ / "fifo").c_str(), 0600));
    for (const auto& arguments : GetParam().writes) {
        SCOPED_TRACE(Describe(arguments));
        std::vector<std::string> command = {
            "sh", "-c", "exec 3<>fifo >fifo 3<&-; exec \"$0\" \"$@\"", tool().exe()};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const RunResult run = bistabil_test::RunProgram(command, dir_.path());
        EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
        EXPECT_EQ(1, run.exit_status);
        EXPECT_EQ(tool().name() + ": write error: Broken pipe\n", run.err);
    }
}

TEST_P(ToolTest, UsageErrorsExitWithTwoAndTheUsageLine) {
    TempDir empty;
    for (const auto& [arguments, message] : GetParam().usage_errors) {
        SCOPED_TRACE(Describe(arguments));
        const RunResult run = tool()(arguments, empty.path());
        ExpectUsageError(run, tool().name(), GetParam().usage_line);
        EXPECT_EQ(tool().name() + ": " + message + "\n" + GetParam().usage_line, run.err);
    }
    EXPECT_TRUE(fs::is_empty(empty.path())) << "a usage error wrote something";
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolTest, testing::ValuesIn(kTools),
                         [](const testing::TestParamInfo<ToolCase>& test) {
                             return bistabil_test::CaseName(test.param.tool.name());
                         });

}  // namespace
