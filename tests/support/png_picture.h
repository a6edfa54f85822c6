// PNG pictures decoded with libpng's own reader, independent of how bistabil-plot encodes.
#ifndef BISTABIL_TESTS_PNG_PICTURE_H
#define BISTABIL_TESTS_PNG_PICTURE_H

#include <string>
#include <vector>

namespace bistabil_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> gray;  // one byte a pixel, row after row

    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height && gray == other.gray;
    }
};

// The picture in `bytes`, as gray pixels; a failure of the test where they are no PNG.
Picture DecodePng(const std::string& bytes);

}  // namespace bistabil_test

#endif  // BISTABIL_TESTS_PNG_PICTURE_H
