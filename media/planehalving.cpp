#include "media/planehalving.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_HALVING_AVX2 1
#endif

namespace YVN {

namespace {

inline uint8_t mean(unsigned a, unsigned b)
{
    return uint8_t((a + b + 1) >> 1);
}

// A decoded picture is read once here, after the decoder has left it and the
// cache has mostly lost it. The rows of the next output row are asked for
// ahead, a cache line at a time, while the current one is worked on: the
// hardware's own prefetch stops at every page, that is every other row.
inline void prefetchLine(const uint8_t* p)
{
#if defined(__SSE2__)
    _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

#ifdef VELMORA_HALVING_AVX2
bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The first halving of 64 columns of two rows: 32 samples, in the order
// 0-7, 16-23, 8-15, 24-31 (packing works within each half of a register).
__attribute__((target("avx2"))) inline __m256i halveSixtyFour(const uint8_t* upper, const uint8_t* lower)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i a = _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower)));
    const __m256i b = _mm256_avg_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + 32)),
                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + 32)));
    const __m256i even = _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
    const __m256i odd = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
    return _mm256_avg_epu8(even, odd);
}

// Sixteen outputs from 64 source columns of four rows at a time; returns
// the outputs done.
__attribute__((target("avx2"))) int quarterRowAvx2(const uint8_t* row0, int sourceStride, const uint8_t* next,
                                                  uint8_t* out, int width)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    const __m256i zero = _mm256_setzero_si256();
    const uint8_t* row1 = row0 + sourceStride;
    const uint8_t* row2 = row1 + sourceStride;
    const uint8_t* row3 = row2 + sourceStride;
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        if (next) {
            for (int r = 0; r < 4; ++r)
                prefetchLine(next + r * sourceStride + 4 * x);
        }
        // Both halvings' samples keep the same order, and neighbours stay neighbours.
        const __m256i rows = _mm256_avg_epu8(halveSixtyFour(row0 + 4 * x, row1 + 4 * x),
                                             halveSixtyFour(row2 + 4 * x, row3 + 4 * x));
        const __m256i even = _mm256_packus_epi16(_mm256_and_si256(rows, lowBytes), zero);
        const __m256i odd = _mm256_packus_epi16(_mm256_srli_epi16(rows, 8), zero);
        // Outputs 0-3 and 8-11 at the bottom of the low half, 4-7 and 12-15 of the high one.
        const __m256i mixed = _mm256_permute4x64_epi64(_mm256_avg_epu8(even, odd), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_shuffle_epi32(_mm256_castsi256_si128(mixed), 0xD8));
    }
    return x;
}
#endif

} // namespace

void HalvePlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* upper = source + 2 * y * sourceStride;
        const uint8_t* lower = upper + sourceStride;
        const uint8_t* next = y + 1 < height ? lower + sourceStride : nullptr;
        uint8_t* out = target + y * targetStride;
        int x = 0;
#if defined(__SSE2__)
        // Sixteen outputs from 32 source columns of both rows at a time.
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        for (; x + 16 <= width; x += 16) {
            if (next && x % 32 == 0) {
                prefetchLine(next + 2 * x);
                prefetchLine(next + sourceStride + 2 * x);
            }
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

void QuarterPlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const uint8_t* row0 = source + 4 * y * sourceStride;
        const uint8_t* row1 = row0 + sourceStride;
        const uint8_t* row2 = row1 + sourceStride;
        const uint8_t* row3 = row2 + sourceStride;
        const uint8_t* next = y + 1 < height ? row3 + sourceStride : nullptr;
        uint8_t* out = target + y * targetStride;
        int x = 0;
#ifdef VELMORA_HALVING_AVX2
        if (haveAvx2())
            x = quarterRowAvx2(row0, sourceStride, next, out, width);
#endif
#if defined(__SSE2__)
        // Eight outputs from 32 source columns of four rows at a time.
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        // The first halving of 32 columns of two rows: sixteen samples.
        auto halve = [&](const uint8_t* upper, const uint8_t* lower, int at) {
            const __m128i a = _mm_avg_epu8(load(upper + at), load(lower + at));
            const __m128i b = _mm_avg_epu8(load(upper + at + 16), load(lower + at + 16));
            const __m128i even = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
            const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
            return _mm_avg_epu8(even, odd);
        };
        for (; x + 8 <= width; x += 8) {
            if (next && x % 16 == 0) {
                for (int r = 0; r < 4; ++r)
                    prefetchLine(next + r * sourceStride + 4 * x);
            }
            const __m128i rows = _mm_avg_epu8(halve(row0, row1, 4 * x), halve(row2, row3, 4 * x));
            const __m128i even = _mm_packus_epi16(_mm_and_si128(rows, lowBytes), _mm_setzero_si128());
            const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(rows, 8), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(even, odd));
        }
#endif
        for (; x < width; ++x) {
            const auto half = [&](const uint8_t* upper, const uint8_t* lower, int column) {
                return mean(mean(upper[2 * column], lower[2 * column]), mean(upper[2 * column + 1], lower[2 * column + 1]));
            };
            out[x] = mean(mean(half(row0, row1, 2 * x), half(row2, row3, 2 * x)),
                          mean(half(row0, row1, 2 * x + 1), half(row2, row3, 2 * x + 1)));
        }
    }
}

} // namespace YVN
