#include "media/planehalving.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace YVN {

namespace {

inline uint8_t mean(unsigned a, unsigned b)
{
    return uint8_t((a + b + 1) >> 1);
}

} // namespace

void HalvePlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* upper = source + 2 * y * sourceStride;
        const uint8_t* lower = upper + sourceStride;
        uint8_t* out = target + y * targetStride;
        int x = 0;
#if defined(__SSE2__)
        // Sixteen outputs from 32 source columns of both rows at a time.
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        for (; x + 16 <= width; x += 16) {
            const __m128i rows0 = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x)));
            const __m128i rows1 = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x + 16)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x + 16)));
            const __m128i even = _mm_packus_epi16(_mm_and_si128(rows0, lowBytes), _mm_and_si128(rows1, lowBytes));
            const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(rows0, 8), _mm_srli_epi16(rows1, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(even, odd));
        }
#endif
        for (; x < width; ++x)
            out[x] = mean(mean(upper[2 * x], lower[2 * x]), mean(upper[2 * x + 1], lower[2 * x + 1]));
    }
}

} // namespace YVN
