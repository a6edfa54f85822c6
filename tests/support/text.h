// Text that the tests build, and text that the programs print, taken apart.
#ifndef BISTABIL_TESTS_TEXT_H
#define BISTABIL_TESTS_TEXT_H

#include <string>
#include <string_view>
#include <vector>

namespace bistabil_test {

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

// The lines of `text` that do not start with '#', each with its line feed: the data a tool
// prints between its comments.
std::vector<std::string> Matches(const std::string& text);

// `piece`, `times` times over: text for trajectories at and beyond the reader's limits.
std::string Repeat(const std::string& piece, int times);

// A name for a parameterized case, from a dashed one up to its first dot: "bistabil-plot"
// becomes "BistabilPlot", "settles-fixed.txt" "SettlesFixed".
std::string CaseName(std::string_view dashed);

// A line of a manual page's example as man shows it: the few escapes the examples use,
// undone. Throws std::runtime_error on any other.
std::string ExampleLine(std::string_view roff);

// An example of a manual page marked with a line `.\" MARK` before its `.EX` (`.\" sh cmd`
// marks it twice): the mark's line, from 1, and the example's lines as man shows them.
struct MarkedExample {
    std::size_t line = 0;
    std::vector<std::string> lines;
};

// Every example of the page `source` (its text) marked so, in order.
std::vector<MarkedExample> MarkedExamples(const std::string& source, std::string_view mark);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_TEXT_H
