/*
 * Shrinks an 8-bit plane by 2 or by 4 in each direction by box averaging. Each output row is built
 * from consecutive source rows, first averaging rows and then the two neighbouring columns. An
 * SSE2 loop handles as many columns as its width step allows, and a scalar loop finishes the row.
 * Both use the same round-up mean, so their output matches sample for sample.
 */
#include "media/planehalving.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace YVN {

namespace {

inline uint8_t mean(unsigned a, unsigned b)
{
    // Rounds halves up, exactly like _mm_avg_epu8: mean(1, 2) = 2. Two rounded means in a row can
    // land above the true average: the block 0, 1, 0, 0 gives mean(mean(0, 0), mean(1, 0)) =
    // mean(0, 1) = 1, not 0.25.
    return uint8_t((a + b + 1) >> 1);
}

} // namespace

void HalvePlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // Output row y reads source rows 2y and 2y + 1.
        const uint8_t* upper = source + 2 * y * sourceStride;
        const uint8_t* lower = upper + sourceStride;
        uint8_t* out = target + y * targetStride;
        int x = 0;
#if defined(__SSE2__)
        // Sixteen outputs from 32 source columns of both rows at a time.
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        // Each step reads source columns 2x to 2x + 31 of both rows, so x + 16 <= width keeps the
        // reads within the 2 * width columns.
        for (; x + 16 <= width; x += 16) {
            const __m128i rows0 = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x)));
            const __m128i rows1 = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 2 * x + 16)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 2 * x + 16)));
            // Within each 16-bit lane, the low byte is the even column (little-endian) and the
            // high byte the odd one. Both values are at most 255, so the packing never clamps.
            const __m128i even = _mm_packus_epi16(_mm_and_si128(rows0, lowBytes), _mm_and_si128(rows1, lowBytes));
            const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(rows0, 8), _mm_srli_epi16(rows1, 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(even, odd));
        }
#endif
        // Finishes the columns the vector loop left, or every column when SSE2 is off or width is
        // below 16.
        for (; x < width; ++x)
            out[x] = mean(mean(upper[2 * x], lower[2 * x]), mean(upper[2 * x + 1], lower[2 * x + 1]));
    }
}

void QuarterPlane(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        // Output row y reads source rows 4y to 4y + 3.
        const uint8_t* row0 = source + 4 * y * sourceStride;
        const uint8_t* row1 = row0 + sourceStride;
        const uint8_t* row2 = row1 + sourceStride;
        const uint8_t* row3 = row2 + sourceStride;
        uint8_t* out = target + y * targetStride;
        int x = 0;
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
            // Averages the two halved row pairs vertically, in the same order as the scalar path.
            const __m128i rows = _mm_avg_epu8(halve(row0, row1, 4 * x), halve(row2, row3, 4 * x));
            const __m128i even = _mm_packus_epi16(_mm_and_si128(rows, lowBytes), _mm_setzero_si128());
            // Only the low eight bytes carry results. _mm_storel_epi64 writes just those eight
            // outputs.
            const __m128i odd = _mm_packus_epi16(_mm_srli_epi16(rows, 8), _mm_setzero_si128());
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_avg_epu8(even, odd));
        }
#endif
        for (; x < width; ++x) {
            const auto half = [&](const uint8_t* upper, const uint8_t* lower, int column) {
                return mean(mean(upper[2 * column], lower[2 * column]), mean(upper[2 * column + 1], lower[2 * column + 1]));
            };
            // Each half() gives one sample of the twice-halved plane: intermediate columns 2x and
            // 2x + 1, from row pairs 0-1 and 2-3.
            out[x] = mean(mean(half(row0, row1, 2 * x), half(row2, row3, 2 * x)),
                          mean(half(row0, row1, 2 * x + 1), half(row2, row3, 2 * x + 1)));
        }
    }
}

} // namespace YVN
