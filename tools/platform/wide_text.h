// UTF-8, the tools' encoding of names and text, to and from Windows' UTF-16. Internal to
// bistabil_platform, Windows only.
#ifndef BISTABIL_PLATFORM_WIDE_TEXT_H
#define BISTABIL_PLATFORM_WIDE_TEXT_H

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

namespace bistabil_platform {

// Bytes that are no UTF-8 become U+FFFD, as a lone surrogate does the other way: neither can
// name a file that the other encoding names.
inline std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

inline std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

}  // namespace bistabil_platform

#endif  // BISTABIL_PLATFORM_WIDE_TEXT_H
