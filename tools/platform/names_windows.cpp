#include "names.h"
#include "wide_text.h"

namespace bistabil_platform {

std::filesystem::path PathFromName(const std::string& name) { return WideFromUtf8(name); }

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return _wfopen(WideFromUtf8(name).c_str(), WideFromUtf8(mode).c_str());
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(Utf8FromWide(argv[i]));
    return arguments;
}

}  // namespace bistabil_platform
