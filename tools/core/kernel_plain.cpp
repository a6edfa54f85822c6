// The plain kernel: 64 lanes in a 64-bit word, in portable C++. Each lane's wrap of a seeded
// word is one comparison and a shift into its bit, a bit count the sums of bit pairs, nibbles
// and bytes; the rest is kernel_glibc.h's, on words.
// What every other kernel must match bit for bit.
#include <cstdint>

#include "core/kernel_glibc.h"

namespace bistabil_core {
namespace kernel {
namespace {

struct Plain {
    using V = std::uint64_t;

    static V AtLeast(const std::uint32_t* offsets, std::uint32_t bound) {
        V mask = 0;
        for (int k = 0; k < 64; ++k) mask |= V{offsets[k] >= bound} << k;
        return mask;
    }

    static V Count(V x) {
        x = x - ((x >> 1) & 0x5555555555555555u);
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return (x * 0x0101010101010101u) >> 56;
    }
};

}  // namespace

const Implementation kPlainKernel = Exported<Plain>(Kernel::kPlain, 0u);

}  // namespace kernel
}  // namespace bistabil_core
