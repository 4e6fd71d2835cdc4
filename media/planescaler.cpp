#include "media/planescaler.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_SCALER_SSSE3 1
#endif

namespace YVN {

namespace {

constexpr int kWeightBits = 6;
constexpr int kWeightOne = 1 << kWeightBits;

// The source position of a target sample's centre, in 64ths of a sample,
// clamped to the plane: index of the first tap and the second tap's weight.
void tap(int target, int sourceSize, int size, int& index, int& weight)
{
    // (target + 0.5) * sourceSize / size - 0.5, rounded to 64ths.
    const long long scaled = (2LL * target + 1) * sourceSize * kWeightOne;
    long long position = (scaled + size) / (2LL * size) - kWeightOne / 2;
    position = std::max(0LL, position);
    index = int(position >> kWeightBits);
    weight = int(position & (kWeightOne - 1));
    if (index >= sourceSize - 1) {
        index = sourceSize - 1;
        weight = 0;
    }
}

inline uint8_t blend(unsigned a, unsigned b, unsigned weightB)
{
    return uint8_t((a * (kWeightOne - weightB) + b * weightB + kWeightOne / 2) >> kWeightBits);
}

#ifdef VELMORA_SCALER_SSSE3
bool haveSsse3()
{
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

bool haveAvx2()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

// The same two loops as below, twice as wide.
__attribute__((target("avx2"))) int blendRowsAvx2(const uint8_t* upper, const uint8_t* lower, int weight,
                                                 uint8_t* out, int count)
{
    const __m256i weights = _mm256_set1_epi16(short(((weight & 0xFF) << 8) | ((kWeightOne - weight) & 0xFF)));
    const __m256i half = _mm256_set1_epi16(kWeightOne / 2);
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x));
        // Unpacking and packing both work within each 16-byte half, so the
        // samples come out in their order.
        const __m256i low = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weights), half), kWeightBits);
        const __m256i high = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weights), half), kWeightBits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(low, high));
    }
    return x;
}

// Two blocks at a time, one in each half; returns the blocks done.
__attribute__((target("avx2"))) int scaleBlocksAvx2(const uint8_t* row, const int* offsets, const uint8_t* shuffles,
                                                   const uint8_t* weights, int blocks, uint8_t* out)
{
    const __m256i half = _mm256_set1_epi16(kWeightOne / 2);
    int b = 0;
    for (; b + 2 <= blocks; b += 2) {
        const __m256i source = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[b]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[b + 1])), 1);
        const __m256i pairs =
            _mm256_shuffle_epi8(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles + 16 * b)));
        const __m256i sums =
            _mm256_maddubs_epi16(pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + 16 * b)));
        const __m256i samples = _mm256_srli_epi16(_mm256_add_epi16(sums, half), kWeightBits);
        // Eight samples at the bottom of each half: both halves' into the low 16 bytes.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(samples, samples), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * b), _mm256_castsi256_si128(packed));
    }
    return b;
}

// Sixteen samples at a time: pairs of both rows, times both weights.
__attribute__((target("ssse3"))) int blendRowsSsse3(const uint8_t* upper, const uint8_t* lower, int weight,
                                                   uint8_t* out, int count)
{
    const __m128i weights = _mm_set1_epi16(short(((weight & 0xFF) << 8) | ((kWeightOne - weight) & 0xFF)));
    const __m128i half = _mm_set1_epi16(kWeightOne / 2);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), weights), half),
                                           kWeightBits);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), weights), half),
                                            kWeightBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
}

// Eight target samples per block from the sixteen source samples at its offset.
__attribute__((target("ssse3"))) void scaleBlocksSsse3(const uint8_t* row, const int* offsets,
                                                     const uint8_t* shuffles, const uint8_t* weights, int blocks,
                                                     uint8_t* out)
{
    const __m128i half = _mm_set1_epi16(kWeightOne / 2);
    for (int b = 0; b < blocks; ++b) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[b]));
        const __m128i pairs = _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 16 * b)));
        const __m128i sums = _mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16 * b)));
        const __m128i samples = _mm_srli_epi16(_mm_add_epi16(sums, half), kWeightBits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * b), _mm_packus_epi16(samples, samples));
    }
}
#endif

} // namespace

bool PlaneScaler::prepare(int sourceWidthArg, int sourceHeightArg, int widthArg, int heightArg, Instructions atMost)
{
    sourceWidth = sourceHeight = width = height = 0;
    if (sourceWidthArg <= 0 || sourceHeightArg <= 0 || widthArg <= 0 || heightArg <= 0
        || sourceWidthArg > 2 * widthArg)
        return false;
    rowIndex.resize(size_t(heightArg));
    rowWeight.resize(size_t(heightArg));
    for (int y = 0; y < heightArg; ++y) {
        int index = 0;
        int weight = 0;
        tap(y, sourceHeightArg, heightArg, index, weight);
        rowIndex[size_t(y)] = index;
        rowWeight[size_t(y)] = uint8_t(weight);
    }
    columnIndex.resize(size_t(widthArg));
    columnWeights.resize(2 * size_t(widthArg));
    for (int x = 0; x < widthArg; ++x) {
        int index = 0;
        int weight = 0;
        tap(x, sourceWidthArg, widthArg, index, weight);
        columnIndex[size_t(x)] = index;
        columnWeights[2 * size_t(x)] = uint8_t(kWeightOne - weight);
        columnWeights[2 * size_t(x) + 1] = uint8_t(weight);
    }
    // Blocks for the fast path, from the left, as long as each one's pairs
    // lie within sixteen samples; near the row's end the sixteen are the
    // row's last ones, so that nothing past the row is read.
    blockOffset.clear();
    blockShuffle.clear();
    blockWeights.clear();
    for (int first = 0; first + 8 <= widthArg && sourceWidthArg >= 16; first += 8) {
        const int firstIndex = columnIndex[size_t(first)];
        const int last = std::min(columnIndex[size_t(first + 7)] + 1, sourceWidthArg - 1);
        if (last - firstIndex > 15)
            break;
        const int offset = std::min(firstIndex, sourceWidthArg - 16);
        blockOffset.push_back(offset);
        for (int k = 0; k < 8; ++k) {
            const int index = columnIndex[size_t(first + k)];
            blockShuffle.push_back(uint8_t(index - offset));
            blockShuffle.push_back(uint8_t(std::min(index + 1, sourceWidthArg - 1) - offset));
            blockWeights.push_back(columnWeights[2 * size_t(first + k)]);
            blockWeights.push_back(columnWeights[2 * size_t(first + k) + 1]);
        }
    }
    blended.resize(size_t(sourceWidthArg));
#ifdef VELMORA_SCALER_SSSE3
    simd = atMost != Instructions::Plain && haveSsse3();
    wide = simd && atMost == Instructions::Avx2 && haveAvx2();
#else
    (void)atMost;
#endif
    sourceWidth = sourceWidthArg;
    sourceHeight = sourceHeightArg;
    width = widthArg;
    height = heightArg;
    return true;
}

PlaneScaler::Instructions PlaneScaler::instructions() const
{
    return wide ? Instructions::Avx2 : simd ? Instructions::Ssse3 : Instructions::Plain;
}

bool PlaneScaler::isPreparedFor(int sourceWidthArg, int sourceHeightArg, int widthArg, int heightArg) const
{
    return width > 0 && sourceWidth == sourceWidthArg && sourceHeight == sourceHeightArg && width == widthArg
           && height == heightArg;
}

void PlaneScaler::blendRows(const uint8_t* upper, const uint8_t* lower, int weight, uint8_t* out) const
{
    int x = 0;
#ifdef VELMORA_SCALER_SSSE3
    if (wide)
        x = blendRowsAvx2(upper, lower, weight, out, sourceWidth);
    if (simd)
        x += blendRowsSsse3(upper + x, lower + x, weight, out + x, sourceWidth - x);
#endif
    for (; x < sourceWidth; ++x)
        out[x] = blend(upper[x], lower[x], unsigned(weight));
}

void PlaneScaler::scaleColumns(const uint8_t* row, uint8_t* out) const
{
    int x = 0;
#ifdef VELMORA_SCALER_SSSE3
    if (simd && !blockOffset.empty()) {
        const int blocks = int(blockOffset.size());
        const int done = wide ? scaleBlocksAvx2(row, blockOffset.data(), blockShuffle.data(), blockWeights.data(),
                                                blocks, out)
                              : 0;
        scaleBlocksSsse3(row, blockOffset.data() + done, blockShuffle.data() + 16 * done,
                         blockWeights.data() + 16 * done, blocks - done, out + 8 * done);
        x = 8 * blocks;
    }
#endif
    for (; x < width; ++x) {
        const int index = columnIndex[size_t(x)];
        const uint8_t* pair = &columnWeights[2 * size_t(x)];
        out[x] = uint8_t((row[index] * unsigned(pair[0]) + row[std::min(index + 1, sourceWidth - 1)] * unsigned(pair[1])
                          + kWeightOne / 2)
                         >> kWeightBits);
    }
}

void PlaneScaler::scaleRow(int y, const uint8_t* source, int sourceStride, uint8_t* out)
{
    const int index = rowIndex[size_t(y)];
    const int weight = rowWeight[size_t(y)];
    const uint8_t* upper = source + size_t(index) * size_t(sourceStride);
    const uint8_t* row = upper;
    if (weight > 0) {
        blendRows(upper, upper + sourceStride, weight, blended.data());
        row = blended.data();
    }
    scaleColumns(row, out);
}

void PlaneScaler::scale(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride)
{
    for (int y = 0; y < height; ++y)
        scaleRow(y, source, sourceStride, target + size_t(y) * size_t(targetStride));
}

namespace {

#ifdef VELMORA_SCALER_SSSE3
// BT.601 in 64ths, applied with _mm256_mulhrs_epi16 to samples shifted left
// by 7: (a << 7) * (c * 16384) >> 15 = a * c * 64. Blue's 2.017 does not fit
// and is applied as twice its half.
struct RgbCoefficients
{
    short luma;      // luma factor, for (Y - offset) << 7, as c * 16384
    short lumaOffset;
    short redV;
    short greenU;
    short greenV;
    short blueUHalf;
};
constexpr RgbCoefficients kLimited{19077, 16, 26149, 6419, 13320, 16525};
constexpr RgbCoefficients kFull{16384, 0, 22970, 5638, 11700, 14516};

// Sixteen pixels: 16 luma samples and 8 of each chroma plane.
__attribute__((target("avx2"))) inline void convertSixteen(const uint8_t* luma, const uint8_t* blue,
                                                          const uint8_t* red, uint32_t* out,
                                                          const RgbCoefficients& c)
{
    const __m256i y = _mm256_slli_epi16(
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma))),
                         _mm256_set1_epi16(c.lumaOffset)),
        7);
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i u8 = _mm_slli_epi16(
        _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blue))), bias), 7);
    const __m128i v8 = _mm_slli_epi16(
        _mm_sub_epi16(_mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(red))), bias), 7);
    // Each chroma sample for two pixels.
    const __m256i u = _mm256_set_m128i(_mm_unpackhi_epi16(u8, u8), _mm_unpacklo_epi16(u8, u8));
    const __m256i v = _mm256_set_m128i(_mm_unpackhi_epi16(v8, v8), _mm_unpacklo_epi16(v8, v8));

    const __m256i yy = _mm256_adds_epi16(_mm256_mulhrs_epi16(y, _mm256_set1_epi16(c.luma)),
                                         _mm256_set1_epi16(32)); // with rounding
    const __m256i blueHalf = _mm256_mulhrs_epi16(u, _mm256_set1_epi16(c.blueUHalf));
    __m256i r = _mm256_adds_epi16(yy, _mm256_mulhrs_epi16(v, _mm256_set1_epi16(c.redV)));
    __m256i g = _mm256_subs_epi16(_mm256_subs_epi16(yy, _mm256_mulhrs_epi16(u, _mm256_set1_epi16(c.greenU))),
                                  _mm256_mulhrs_epi16(v, _mm256_set1_epi16(c.greenV)));
    __m256i b = _mm256_adds_epi16(_mm256_adds_epi16(yy, blueHalf), blueHalf);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(255);
    r = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(r, 6), zero), top);
    g = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(g, 6), zero), top);
    b = _mm256_min_epi16(_mm256_max_epi16(_mm256_srai_epi16(b, 6), zero), top);
    // Little-endian 0xffRRGGBB: B, G, R, 255 in memory.
    const __m256i blueGreen = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
    const __m256i redAlpha = _mm256_or_si256(r, _mm256_set1_epi16(short(0xFF00)));
    const __m256i low = _mm256_unpacklo_epi16(blueGreen, redAlpha);  // pixels 0-3, 8-11
    const __m256i high = _mm256_unpackhi_epi16(blueGreen, redAlpha); // pixels 4-7, 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(low, high, 0x31));
}

__attribute__((target("avx2"))) void convertRowAvx2(const uint8_t* luma, const uint8_t* blue, const uint8_t* red,
                                                   uint32_t* out, int width, bool fullRange)
{
    const RgbCoefficients& c = fullRange ? kFull : kLimited;
    int x = 0;
    for (; x + 16 <= width; x += 16)
        convertSixteen(luma + x, blue + x / 2, red + x / 2, out + x, c);
    if (x < width) {
        // The rest through a block of sixteen, so that nothing past the rows
        // is read or written.
        const int rest = width - x;
        uint8_t lumaRest[16] = {};
        uint8_t blueRest[8] = {};
        uint8_t redRest[8] = {};
        uint32_t outRest[16];
        std::copy(luma + x, luma + width, lumaRest);
        std::copy(blue + x / 2, blue + (width + 1) / 2, blueRest);
        std::copy(red + x / 2, red + (width + 1) / 2, redRest);
        convertSixteen(lumaRest, blueRest, redRest, outRest, c);
        std::copy(outRest, outRest + rest, out + x);
    }
}
#endif

} // namespace

bool RowConversionAvailable()
{
#ifdef VELMORA_SCALER_SSSE3
    return haveAvx2();
#else
    return false;
#endif
}

void ConvertRowToRgb32(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint32_t* out, int width,
                       bool fullRange)
{
#ifdef VELMORA_SCALER_SSSE3
    convertRowAvx2(luma, blue, red, out, width, fullRange);
#else
    (void)luma, (void)blue, (void)red, (void)out, (void)width, (void)fullRange;
#endif
}

} // namespace YVN
