// The AVX-512 kernel: all 512 lanes in one 512-bit vector. A compare of 16 offsets writes its
// answers straight into a mask register, one bit a lane, so a seeded word's wraps cost 32
// compares for the whole batch; the logic of three inputs that the rule and the sums modulo 4
// need is one instruction (vpternlog), which the compiler finds, and eight words' bit counts
// are one (vpopcntq, of AVX512_VPOPCNTDQ, which the kernel asks for too).
#include <immintrin.h>

#include <cstdint>

#include "core/kernel_glibc.h"

namespace bistabil_core {
namespace kernel {
namespace {

struct Avx512 {
    typedef std::uint64_t V __attribute__((vector_size(64)));

    static V AtLeast(const std::uint32_t* offsets, std::uint32_t bound) {
        const __m512i at_least = _mm512_set1_epi32(static_cast<int>(bound));
        std::uint16_t masks[32];
        for (int q = 0; q < 32; ++q) {
            masks[q] = _mm512_cmpge_epu32_mask(_mm512_loadu_si512(offsets + 16 * q), at_least);
        }
        V mask;
        __builtin_memcpy(&mask, masks, sizeof mask);
        return mask;
    }

    static V Count(V x) { return (V)_mm512_popcnt_epi64((__m512i)x); }
};

}  // namespace

const Implementation kAvx512Kernel =
    Exported<Avx512>(Kernel::kAvx512, kNeedsAvx512f | kNeedsAvx512Vpopcntdq | kNeedsAvx2);

}  // namespace kernel
}  // namespace bistabil_core
