#include <algorithm>

#include "platform/names.h"
#include "platform/wide_text.h"

namespace bistabil_platform {
namespace {

bool IsWildcard(wchar_t c) { return c == L'*' || c == L'?'; }

// Whether two units of names are one to the file system, which ignores case.
bool SameUnit(wchar_t a, wchar_t b) {
    return CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// Whether `a` comes before `b` as dir lists them: by the user's locale, ignoring case; names
// that differ in case alone by their units.
bool ListedBefore(const std::wstring& a, const std::wstring& b) {
    const int size_a = static_cast<int>(a.size());
    const int size_b = static_cast<int>(b.size());
    const int order =
        CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), size_a, b.c_str(), size_b);
    if (order != CSTR_EQUAL && order != 0) return order == CSTR_LESS_THAN;
    return CompareStringOrdinal(a.c_str(), size_a, b.c_str(), size_b, FALSE) == CSTR_LESS_THAN;
}

// Whether `name` matches `pattern` whole: `*` for any units, `?` for any one. FindFirstFile
// matches the short 8.3 names too, by which "*.htm" finds "page.html" (PAGE~1.HTM), so each
// long name is matched again here. A final ".*" also matches a name without any dot, as Windows has
// it.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos;  // the last '*' seen, and where its match ends
    std::size_t star_end = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            star_end = n;
        } else if (p < pattern.size() && (pattern[p] == L'?' || SameUnit(pattern[p], name[n]))) {
            ++p;
            ++n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++star_end;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size() ||
           (pattern.substr(p) == L".*" && name.find(L'.') == std::wstring_view::npos);
}

}  // namespace

std::filesystem::path PathFromName(const std::string& name) { return WideFromUtf8(name); }

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return _wfopen(WideFromUtf8(name).c_str(), WideFromUtf8(mode).c_str());
}

std::vector<std::string> FilesMatching(const std::string& operand) {
    const std::wstring wide = WideFromUtf8(operand);
    const std::size_t separator = wide.find_last_of(L"\\/:");
    const std::size_t start = separator == std::wstring::npos ? 0 : separator + 1;
    const std::wstring_view pattern = std::wstring_view(wide).substr(start);
    if (std::none_of(pattern.begin(), pattern.end(), IsWildcard)) return {operand};

    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            Matches(pattern, found.cFileName)) {
            names.emplace_back(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end(), ListedBefore);
    std::vector<std::string> files;
    const std::string folder = Utf8FromWide(std::wstring_view(wide).substr(0, start));
    for (const std::wstring& name : names) files.push_back(folder + Utf8FromWide(name));
    return files;
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
    return arguments;
}

}  // namespace bistabil_platform
