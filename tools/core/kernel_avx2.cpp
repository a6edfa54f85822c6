// The AVX2 kernel: 256 lanes in a 256-bit vector. Four compares give 32 lanes' answers, packed
// down to bytes as SSE2 does; AVX2 packs within each 128-bit half, so a permute of 32-bit
// groups puts the bytes back in lane order before movemask takes them. A bit count is a table
// of nibbles looked up by pshufb, four words at once.
#include <immintrin.h>

#include <cstdint>

#include "core/kernel_glibc.h"

namespace bistabil_core {
namespace kernel {
namespace {

struct Avx2 {
    typedef std::uint64_t V __attribute__((vector_size(32)));

    static V AtLeast(const std::uint32_t* offsets, std::uint32_t bound) {
        const __m256i below = _mm256_set1_epi32(static_cast<int>(bound - 1));
        const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        std::uint32_t masks[8];
        for (int q = 0; q < 8; ++q) {
            const auto* at = reinterpret_cast<const __m256i*>(offsets + 32 * q);
            const __m256i a = _mm256_cmpgt_epi32(_mm256_loadu_si256(at), below);
            const __m256i b = _mm256_cmpgt_epi32(_mm256_loadu_si256(at + 1), below);
            const __m256i c = _mm256_cmpgt_epi32(_mm256_loadu_si256(at + 2), below);
            const __m256i d = _mm256_cmpgt_epi32(_mm256_loadu_si256(at + 3), below);
            const __m256i bytes =
                _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
            masks[q] = static_cast<std::uint32_t>(
                _mm256_movemask_epi8(_mm256_permutevar8x32_epi32(bytes, order)));
        }
        V mask;
        __builtin_memcpy(&mask, masks, sizeof mask);
        return mask;
    }

    // Each nibble's count looked up by pshufb, the bytes of each word summed by psadbw.
    static V Count(V x) {
        const __m256i counts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0,
                                                1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        const __m256i nibbles = _mm256_set1_epi8(0x0f);
        const __m256i v = (__m256i)x;
        const __m256i low = _mm256_shuffle_epi8(counts, _mm256_and_si256(v, nibbles));
        const __m256i high =
            _mm256_shuffle_epi8(counts, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibbles));
        return (V)_mm256_sad_epu8(_mm256_add_epi8(low, high), _mm256_setzero_si256());
    }
};

}  // namespace

const Implementation kAvx2Kernel = Exported<Avx2>(Kernel::kAvx2, kNeedsAvx2);

}  // namespace kernel
}  // namespace bistabil_core
