/*
 * Splits text into lines and builds on that: Matches filters them, and MarkedExamples walks a
 * manual page's source, passing each line of a marked example through ExampleLine. Repeat and
 * CaseName stand apart, making input text and test names. Nothing changes between calls; the one
 * static is a constant table.
 */
#include "text.h"

#include <cctype>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace bistabil_test {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line feed ends the last line and starts no empty one: "a\nb\n" and "a\nb" both give
    // two lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Matches(const std::string& text) {
    std::vector<std::string> matches;
    for (const std::string& line : Lines(text)) {
        // Empty lines are dropped too, and testing for them first keeps line[0] on a real
        // character.
        if (!line.empty() && line[0] != '#') matches.push_back(line + '\n');
    }
    return matches;
}

std::string Repeat(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

std::string CaseName(std::string_view dashed) {
    std::string name;
    bool upper = true;
    for (const char c : dashed.substr(0, dashed.find('.'))) {
        if (c == '-') {
            upper = true;
        } else {
            // toupper is undefined for a negative char, hence the cast.
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return name;
}

std::string ExampleLine(std::string_view line) {
    static const std::pair<std::string_view, std::string_view> kEscapes[] = {
        {"\\-", "-"}, {"\\e", "\\"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}};
    std::string text;
    std::string_view roff = line;
    while (!roff.empty()) {
        const std::size_t escape = roff.find('\\');
        // Without a backslash left, escape is npos and substr takes all the rest.
        text += roff.substr(0, escape);
        if (escape == std::string_view::npos) break;
        roff.remove_prefix(escape);
        bool known = false;
        // No entry is a prefix of another, so their order does not matter. A lone backslash at the
        // end matches none and throws.
        for (const auto& [written, shown] : kEscapes) {
            if (roff.substr(0, written.size()) != written) continue;
            text += shown;
            roff.remove_prefix(written.size());
            known = true;
            break;
        }
        if (!known) {
            throw std::runtime_error("an escape the examples do not undo: " + std::string(line));
        }
    }
    return text;
}

std::vector<MarkedExample> MarkedExamples(const std::string& source, std::string_view mark) {
    std::vector<MarkedExample> examples;
    const std::vector<std::string> lines = Lines(source);
    // Written as i + 1 < size, the test holds for an empty page, where size - 1 would wrap.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(".\\\" ", 0) != 0 || lines[i + 1] != ".EX") continue;
        std::istringstream marks(lines[i].substr(4));
        bool marked = false;
        // Whole words are compared, so the mark "sh" does not match "shell".
        for (std::string word; marks >> word;) marked = marked || word == mark;
        if (!marked) continue;
        MarkedExample example{i + 1, {}};
        // Skips the mark and .EX, and stops on .EE, which the outer ++i then steps over.
        for (i += 2; i < lines.size() && lines[i] != ".EE"; ++i) {
            example.lines.push_back(ExampleLine(lines[i]));
        }
        examples.push_back(example);
    }
    return examples;
}

}  // namespace bistabil_test
