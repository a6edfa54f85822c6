#include "render.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace bistabil_plot {

using bistabil_trajectory::kMaxPixels;
using bistabil_trajectory::kMaxSide;

std::string RenderText(const Trajectory& trajectory) {
    // Indexed by (upper << 1) | lower.
    static const char* const kBlocks[] = {" ", "\u2584", "\u2580", "\u2588"};
    std::string text;
    for (int g = 0; g < trajectory.generations; g += 2) {
        for (int i = 0; i < trajectory.width; ++i) {
            const int upper = trajectory.at(g, i);
            const int lower = g + 1 < trajectory.generations ? trajectory.at(g + 1, i) : 0;
            text += kBlocks[(upper << 1) | lower];
        }
        text += '\n';
    }
    return text;
}

namespace {

struct PngFailure {
    char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, which must not cross a frame that owns C++ objects: this
// function holds none. `row` has room for one packed row of the picture.
bool EncodePng(std::FILE* file, const Trajectory& trajectory, int scale, png_bytep row,
               PngFailure* failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto width = static_cast<png_uint_32>(trajectory.width) * scale;
    const auto height = static_cast<png_uint_32>(trajectory.generations) * scale;
    png_init_io(png, file);
    // One bit a pixel, where 0 is black.
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row_bytes = (width + 7) / 8;
    for (int g = 0; g < trajectory.generations; ++g) {
        std::memset(row, 0, row_bytes);
        for (png_uint_32 x = 0; x < width; ++x) {
            if (trajectory.at(g, static_cast<int>(x / scale)) == 0) {
                row[x / 8] |= static_cast<png_byte>(0x80u >> (x % 8));
            }
        }
        for (int k = 0; k < scale; ++k) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string TemporaryNameBeside(const std::string& path) {
    static std::mt19937 random{std::random_device{}()};
    const std::filesystem::path target(path);
    return (target.parent_path() /
            ("." + target.filename().string() + ".tmp" + std::to_string(random() % 1000000)))
        .string();
}

}  // namespace

void WritePng(const Trajectory& trajectory, int scale, const std::string& path) {
    const long long width = static_cast<long long>(trajectory.width) * scale;
    const long long height = static_cast<long long>(trajectory.generations) * scale;
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
        throw std::runtime_error("a picture of " + std::to_string(width) + "x" +
                                 std::to_string(height) + " pixels is beyond the limit of " +
                                 std::to_string(kMaxSide) + " a side and " +
                                 std::to_string(kMaxPixels) + " in all; use a smaller --scale");
    }
    std::vector<png_byte> row(static_cast<std::size_t>((width + 7) / 8));

    // "x": never open a file that is already there, whatever it is.
    std::string temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; file == nullptr && attempt < 100; ++attempt) {
        temporary = TemporaryNameBeside(path);
        errno = 0;
        file = std::fopen(temporary.c_str(), "wbx");
        if (file == nullptr && errno != EEXIST) throw std::runtime_error(std::strerror(errno));
    }
    if (file == nullptr) throw std::runtime_error("no free name for a temporary file");

    PngFailure failure;
    const bool encoded = EncodePng(file, trajectory, scale, row.data(), &failure);
    const int write_errno = std::ferror(file) ? errno : 0;
    errno = 0;
    const bool closed = std::fclose(file) == 0;
    const int close_errno = errno;
    std::error_code renamed;
    if (encoded && write_errno == 0 && closed) {
        std::filesystem::rename(temporary, path, renamed);
        if (!renamed) return;
    }

    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    if (write_errno != 0) throw std::runtime_error(std::strerror(write_errno));
    if (!encoded) throw std::runtime_error(failure.message[0] ? failure.message : "libpng failed");
    if (!closed) throw std::runtime_error(std::strerror(close_errno));
    throw std::runtime_error(renamed.message());
}

}  // namespace bistabil_plot
