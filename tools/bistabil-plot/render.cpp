/*
 * Turns a trajectory's grid of cells into either lines of text or a one-bit PNG held in memory.
 * RenderText packs two generations into each line of text, one glyph per cell of width. EncodePng
 * checks the size first, then allocates the row and the output string, and lets Encode drive
 * libpng over them. The libpng callbacks share one PngState, which carries the output, the error
 * text and the out-of-memory mark back to EncodePng, where a failure becomes an exception.
 */
#include "bistabil-plot/render.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace bistabil_plot {

std::string RenderText(const Trajectory& trajectory, TextStyle style) {
    // Indexed by (upper << 1) | lower.
    static const char* const kBlocks[] = {" ", "\u2584", "\u2580", "\u2588"};
    static const char* const kAscii[] = {" ", ".", "'", ":"};
    const char* const* glyphs = style.ascii ? kAscii : kBlocks;
    // The 256-colour cube's black and white, which themes leave alone, unlike the first 16.
    const char* const begin = style.colour ? "\x1b[38;5;16;48;5;231m" : "";
    const char* const end = style.colour ? "\x1b[0m" : "";
    std::string text;
    for (int g = 0; g < trajectory.generations; g += 2) {
        text += begin;
        for (int i = 0; i < trajectory.width; ++i) {
            const int upper = trajectory.at(g, i);
            // With an odd number of generations the last line has no lower row, so it counts as 0:
            // 5 generations make 3 lines, the third with upper halves only.
            const int lower = g + 1 < trajectory.generations ? trajectory.at(g + 1, i) : 0;
            // Cells must be 0 or 1 to stay inside the table. Upper 1 over lower 0 gives index 2,
            // the upper half block or the apostrophe.
            text += glyphs[(upper << 1) | lower];
        }
        // Reset before the newline, so that the white background ends with the row.
        text += end;
        text += '\n';
    }
    return text;
}

namespace {

// Whether a picture of width by height pixels is within the limits.
bool PictureFits(long long width, long long height) {
    // The sides are tested first, so the product is only taken of two numbers already within the
    // side limit.
    return width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

}  // namespace

int LargestScale(const Trajectory& trajectory) {
    const double cells = double(trajectory.width) * trajectory.generations;
    auto fits = [&](long long k) {
        return PictureFits(trajectory.width * k, trajectory.generations * k);
    };
    // Cells times k squared is the pixel count, so the square root gives a first guess. The loops
    // then correct it for rounding in the double and for the limit on a side, which the guess
    // ignores.
    long long k =
        std::max(1LL, static_cast<long long>(std::sqrt(double(kMaxPicturePixels) / cells)));
    while (k > 1 && !fits(k)) --k;
    while (fits(k + 1)) ++k;
    return static_cast<int>(k);
}

namespace {

struct PngState {
    std::string* bytes = nullptr;
    bool out_of_memory = false;
    char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    // The text is copied into the state before the jump; one longer than 255 characters is cut.
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

// Without a handler of its own libpng would print warnings to standard error.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's memory, and zlib's through it: running out is told apart from libpng's other
// errors, which zlib words as "insufficient memory".
png_voidp Allocate(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) static_cast<PngState*>(png_get_mem_ptr(png))->out_of_memory = true;
    return memory;
}

void Free(png_structp, png_voidp memory) { std::free(memory); }

// Into memory: the target is touched only once the whole picture is there.
void WriteBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    bool appended = false;
    try {  // nothing may be thrown through libpng's C frames
        state->bytes->append(reinterpret_cast<const char*>(data), size);
        appended = true;
    } catch (const std::bad_alloc&) {
        state->out_of_memory = true;
    }
    // Raised after the catch block has ended, since the longjmp out of png_error would otherwise
    // skip the handler's cleanup of the exception.
    if (!appended) png_error(png, "out of memory for the picture");
}

void FlushBytes(png_structp) {}

// libpng reports errors by longjmp, which must not cross a frame that owns C++ objects: this
// function holds none. `row` has room for one packed row of the picture.
bool Encode(const Trajectory& trajectory, int scale, png_bytep row, PngState* state) {
    // The state is passed twice, as the error pointer for OnPngError and as the memory pointer for
    // Allocate.
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, state, OnPngError,
                                                OnPngWarning, state, Allocate, Free);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in the libpng calls below comes back here with a nonzero value. Neither png nor
    // info is changed after this point, so both still hold what has to be freed.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto side = static_cast<png_uint_32>(scale);
    const auto width = static_cast<png_uint_32>(trajectory.width) * side;
    const auto height = static_cast<png_uint_32>(trajectory.generations) * side;
    png_set_write_fn(png, state, WriteBytes, FlushBytes);
    // One bit a pixel, where 0 is black.
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t row_bytes = (width + 7) / 8;
    for (int g = 0; g < trajectory.generations; ++g) {
        std::memset(row, 0, row_bytes);
        for (png_uint_32 x = 0; x < width; ++x) {
            // Division maps a pixel back to its cell: at scale 8, pixel 10 belongs to cell 1. A 0
            // cell sets the bit and comes out white.
            if (trajectory.at(g, static_cast<int>(x / side)) == 0) {
                // The leftmost pixel is the highest bit: pixel 10 is bit 0x20 of byte 1.
                row[x / 8] |= static_cast<png_byte>(0x80u >> (x % 8));
            }
        }
        for (int k = 0; k < scale; ++k) png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void CheckSize(const Trajectory& trajectory, int scale) {
    // Widened before multiplying, as the scale can be as large as INT_MAX when ParseScale is given
    // a number too long to convert.
    const long long width = static_cast<long long>(trajectory.width) * scale;
    const long long height = static_cast<long long>(trajectory.generations) * scale;
    if (!PictureFits(width, height)) {
        throw std::runtime_error(
            "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels is beyond the limit of " + std::to_string(kMaxPictureSide) + " a side and " +
            std::to_string(kMaxPicturePixels) + " in all; the largest --scale " + "that fits is " +
            std::to_string(LargestScale(trajectory)));
    }
}

}  // namespace

std::string EncodePng(const Trajectory& trajectory, int scale) {
    CheckSize(trajectory, scale);
    const long long width = static_cast<long long>(trajectory.width) * scale;
    // Owned here rather than in Encode, whose frame the longjmp returns to. 20 pixels need 3
    // bytes, the same rounding Encode uses when it clears the row.
    std::vector<png_byte> row(static_cast<std::size_t>((width + 7) / 8));
    std::string bytes;
    PngState state;
    state.bytes = &bytes;
    if (!Encode(trajectory, scale, row.data(), &state)) {
        // Tested before the message, because a failed allocation may also leave one. WritePicture
        // passes bad_alloc on but reports a runtime_error with its text.
        if (state.out_of_memory) throw std::bad_alloc();
        throw std::runtime_error(state.message[0] != '\0' ? state.message : "libpng failed");
    }
    return bytes;
}

}  // namespace bistabil_plot
