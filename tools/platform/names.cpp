// On POSIX a name is the bytes the system takes, UTF-8 or not.
#include "platform/names.h"

namespace bistabil_platform {

std::filesystem::path PathFromName(const std::string& name) { return name; }

std::FILE* OpenFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

std::vector<std::string> FilesMatching(const std::string& operand) { return {operand}; }

}  // namespace bistabil_platform
