// tools/cli/cli.h: the operands a tool declares, and the options its table says exclude or need
// each other, each refused with its own message.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bistabil_cli::CommonOptions;
using bistabil_cli::Operands;
using bistabil_cli::Option;
using bistabil_cli::OptionTable;
using bistabil_cli::RelationFault;

// Every row takes what it is given and nothing more: only the declarations are tried here.
bistabil_cli::OptionTake Takes() {
    return [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
}

const OptionTable kTable = {
    Option{{"--from"}, "TIME", "", Takes()}.Needs({"--to"}, "give the window"),
    {{"--to"}, "TIME", "", Takes()},
    Option{{"--all"}, "", "", Takes()}.Excludes({"--from", "--to"}, "--all: no --from or --to"),
    Option{{"--each"}, "", "", Takes()}.Excludes({"--table"}, "--each: no --table"),
    {{"--table"}, "NAME", "", Takes()},
    {{"-o", "--output"}, "FILE", "", Takes()},
    Option{{"--scale"}, "K", "", Takes()}.Needs({"-o"}, "--scale needs -o"),
    Option{{"--summary"}, "", "", Takes()}.ManyOperands(),
};

struct Case {
    std::vector<std::string> arguments;
    Operands operands;
    // What the parse, or after it the table's exclusions and needs, say; empty where nothing.
    std::string message;
};

constexpr Operands kNone = {Operands::kNone, "the test reads no file"};
constexpr Operands kOne = {};

// ParseArguments, then RelationFault where the parse found nothing, as Start has them.
std::string Fault(const Case& c) {
    std::vector<std::string> arguments = {"tool"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    CommonOptions options;
    auto fault = bistabil_cli::ParseArguments(static_cast<int>(argv.size()), argv.data(), options,
                                              kTable, c.operands);
    if (!fault) fault = bistabil_cli::RelationFault(kTable, options);
    return fault.value_or("");
}

TEST(OperandsTest, RefusesWhatTheToolTakesNot) {
    const Case cases[] = {
        {{}, kNone, ""},
        {{"a"}, kNone, "'a': the test reads no file"},
        {{"--all", "a", "b"}, kNone, "'a': the test reads no file"},
        {{"--", "-a"}, kNone, "'-a': the test reads no file"},
        // An option that allows many does not for a tool that reads none.
        {{"--summary", "a"}, kNone, "'a': the test reads no file"},
        // A malformed option is told first, wherever the operand stands.
        {{"a", "--bogus"}, kNone, "unknown option '--bogus'"},
        {{"a"}, kOne, ""},
        {{"a", "b", "c"}, kOne, "more than one trajectory: 'b'"},
        {{"-", "-"}, kOne, "more than one trajectory: '-'"},
        {{"a", "--", "--all"}, kOne, "more than one trajectory: '--all'"},
        // The option that allows many counts wherever it stands.
        {{"a", "b", "--summary"}, kOne, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(c.message, Fault(c));
    }
}

TEST(RelationsTest, RefusesOptionsThatExcludeOrNeedEachOther) {
    const Case cases[] = {
        {{"--from", "0", "--to", "1"}, kOne, ""},
        {{"--all"}, kOne, ""},
        {{"--all", "--to", "1"}, kOne, "--all: no --from or --to"},
        // The table's order, not the command line's.
        {{"--to", "1", "--from", "0", "--all"}, kOne, "--all: no --from or --to"},
        {{"--from", "0"}, kOne, "give the window"},
        // Every exclusion before any need.
        {{"--from", "0", "--table", "x", "--each"}, kOne, "--each: no --table"},
        {{"--from", "0", "--scale", "2"}, kOne, "give the window"},
        {{"--scale", "2"}, kOne, "--scale needs -o"},
        // A need is met by any of the row's names.
        {{"--scale", "2", "--output", "p.png"}, kOne, ""},
        // A value that is refused is told before what the options say of each other.
        {{"--all", "--from"}, kOne, "option '--from' needs TIME"},
        {{"--scale", "2", "a", "b"}, kOne, "more than one trajectory: 'b'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(c.message, Fault(c));
    }
}

// A relation to an option the table lacks, misspelt say, is caught on any command line.
TEST(RelationsTest, ARelationToNoRowIsTheTablesFault) {
    const OptionTable table = {
        Option{{"--scale"}, "K", "", Takes()}.Needs({"--ouput"}, "--scale needs -o"),
    };
    CommonOptions options;
    EXPECT_THROW(RelationFault(table, options), std::logic_error);
}

}  // namespace
