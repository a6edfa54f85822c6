#include "bistabil-plot/output.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/file_ops.h"

namespace bistabil_plot {
namespace {

using bistabil_platform::Created;
using bistabil_platform::CreateWith;
using bistabil_platform::MoveIntoPlace;
using bistabil_platform::Target;
using bistabil_platform::WriteOver;
using bistabil_platform::WriteTo;
using bistabil_platform::WriteToDescriptor;

namespace fs = std::filesystem;

[[noreturn]] void Throw(std::error_code error) { throw std::system_error(error); }
[[noreturn]] void ThrowErrno(int error) { Throw({error, std::generic_category()}); }

// Of a fixed length rather than made from the target's name, so that a target whose name is as
// long as the system allows still gets a temporary name beside it.
fs::path TemporaryNameBeside(const fs::path& target) {
    static std::mt19937 random{std::random_device{}()};
    return target.parent_path() / (".bistabil-plot-" + std::to_string(random() % 1000000));
}

// The refusals, to make a file beside a target or to rename it over the target, after which
// the target itself may still be written in place.
bool RefusedBeside(const std::error_code& error) {
    const std::errc e = static_cast<std::errc>(error.value());
    return error.category() == std::generic_category() &&
           (e == std::errc::permission_denied || e == std::errc::operation_not_permitted ||
            e == std::errc::device_or_resource_busy || e == std::errc::cross_device_link ||
            e == std::errc::read_only_file_system);
}

void Replace(const fs::path& target, bool exists, std::string_view bytes) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temporary = TemporaryNameBeside(target);
        const Created created = CreateWith(temporary, bytes, exists ? &target : nullptr);
        if (!created.made && created.error == std::errc::file_exists) continue;
        std::error_code error = created.error;
        if (!error) {
            error = MoveIntoPlace(temporary, target);
            if (!error) return;
            std::error_code ignored;
            fs::remove(temporary, ignored);
        }
        if (!exists || !RefusedBeside(error)) Throw(error);
        if (const std::error_code failed = WriteOver(target, bytes)) Throw(failed);
        return;
    }
    ThrowErrno(EEXIST);
}

}  // namespace

void WriteOutput(const Target& target, std::string_view bytes) {
    if (target.refused) Throw(target.refused);
    switch (target.kind) {
        case Target::Kind::kDescriptor:
            if (const std::error_code failed = WriteToDescriptor(target.descriptor, bytes)) {
                Throw(failed);
            }
            return;
        case Target::Kind::kDirect:
            if (const std::error_code failed = WriteTo(target.file, bytes)) Throw(failed);
            return;
        case Target::Kind::kNew:
        case Target::Kind::kRegular:
            Replace(target.file, target.kind == Target::Kind::kRegular, bytes);
            return;
    }
}

}  // namespace bistabil_plot
