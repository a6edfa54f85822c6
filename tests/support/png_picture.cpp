/*
 * Decodes a PNG held in memory in libpng's two steps: the header for the size, then the pixels.
 */
#include "png_picture.h"

#include <gtest/gtest.h>
#include <png.h>

namespace bistabil_test {

Picture DecodePng(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        ADD_FAILURE() << image.message;
        return picture;
    }
    // Set between the two steps: the first fills in the file's own format, and PNG_IMAGE_SIZE
    // depends on this one.
    image.format = PNG_FORMAT_GRAY;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.gray.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.gray.data(), 0, nullptr)) {
        ADD_FAILURE() << image.message;
    }
    return picture;
}

}  // namespace bistabil_test
