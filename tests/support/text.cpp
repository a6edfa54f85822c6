#include "text.h"

#include <cctype>
#include <sstream>

namespace bistabil_test {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> Matches(const std::string& text) {
    std::vector<std::string> matches;
    for (const std::string& line : Lines(text)) {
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
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        }
    }
    return name;
}

}  // namespace bistabil_test
