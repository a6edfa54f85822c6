// The SSE2 kernel: 128 lanes in a 128-bit vector. A lane wraps when its offset is above the
// bound less one, a signed compare since both are below 2^31; the 16 answers of four compares
// are packed down to bytes with signed saturation, which keeps their signs, and taken at once
// by movemask. A bit count sums bytes by psadbw.
#include <emmintrin.h>

#include <cstdint>

#include "core/kernel_glibc.h"

namespace bistabil_core {
namespace kernel {
namespace {

struct Sse2 {
    typedef std::uint64_t V __attribute__((vector_size(16)));

    static V AtLeast(const std::uint32_t* offsets, std::uint32_t bound) {
        const __m128i below = _mm_set1_epi32(static_cast<int>(bound - 1));
        std::uint16_t masks[8];
        for (int q = 0; q < 8; ++q) {
            const auto* at = reinterpret_cast<const __m128i*>(offsets + 16 * q);
            const __m128i a = _mm_cmpgt_epi32(_mm_loadu_si128(at), below);
            const __m128i b = _mm_cmpgt_epi32(_mm_loadu_si128(at + 1), below);
            const __m128i c = _mm_cmpgt_epi32(_mm_loadu_si128(at + 2), below);
            const __m128i d = _mm_cmpgt_epi32(_mm_loadu_si128(at + 3), below);
            const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            masks[q] = static_cast<std::uint16_t>(_mm_movemask_epi8(bytes));
        }
        V mask;
        __builtin_memcpy(&mask, masks, sizeof mask);
        return mask;
    }

    // Bits summed in pairs, nibbles and bytes, then the bytes of each word by psadbw.
    static V Count(V x) {
        x = x - ((x >> 1) & 0x5555555555555555u);
        x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
        x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        return (V)_mm_sad_epu8((__m128i)x, _mm_setzero_si128());
    }
};

}  // namespace

const Implementation kSse2Kernel = Exported<Sse2>(Kernel::kSse2, kNeedsSse2);

}  // namespace kernel
}  // namespace bistabil_core
