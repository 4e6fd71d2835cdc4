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

// (sum + 32) >> 6 for the non-negative sums of two weighted samples (at
// most 255 * 64), in one instruction: mulhrs(sum, 512) = ((sum >> 5) + 1) >> 1.
__attribute__((target("avx2"))) inline __m256i roundedSixtyFourths(__m256i sums)
{
    return _mm256_mulhrs_epi16(sums, _mm256_set1_epi16(1 << (15 - kWeightBits)));
}

// The same two loops as below, twice as wide.
__attribute__((target("avx2"))) int blendRowsAvx2(const uint8_t* upper, const uint8_t* lower, int weight,
                                                 uint8_t* out, int count)
{
    const __m256i weights = _mm256_set1_epi16(short(((weight & 0xFF) << 8) | ((kWeightOne - weight) & 0xFF)));
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + x));
        // Unpacking and packing both work within each 16-byte half, so the
        // samples come out in their order.
        const __m256i low = roundedSixtyFourths(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), weights));
        const __m256i high = roundedSixtyFourths(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), weights));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(low, high));
    }
    return x;
}

// Two blocks in one register, one in each half: their sixteen-bit samples.
__attribute__((target("avx2"))) inline __m256i twoBlocks(const uint8_t* row, const int* offsets,
                                                        const uint8_t* shuffles, const uint8_t* weights)
{
    const __m256i source = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[0]))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[1])), 1);
    const __m256i pairs = _mm256_shuffle_epi8(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(shuffles)));
    return roundedSixtyFourths(
        _mm256_maddubs_epi16(pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights))));
}

// Four blocks at a time, then two; returns the blocks done.
__attribute__((target("avx2"))) int scaleBlocksAvx2(const uint8_t* row, const int* offsets, const uint8_t* shuffles,
                                                   const uint8_t* weights, int blocks, uint8_t* out)
{
    int b = 0;
    for (; b + 4 <= blocks; b += 4) {
        const __m256i first = twoBlocks(row, offsets + b, shuffles + 16 * b, weights + 16 * b);
        const __m256i second = twoBlocks(row, offsets + b + 2, shuffles + 16 * (b + 2), weights + 16 * (b + 2));
        // Packed per half: blocks 0 and 2 in the low one, 1 and 3 in the high one.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * b), packed);
    }
    if (b + 2 <= blocks) {
        const __m256i samples = twoBlocks(row, offsets + b, shuffles + 16 * b, weights + 16 * b);
        // Eight samples at the bottom of each half: both halves' into the low 16 bytes.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(samples, samples), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * b), _mm256_castsi256_si128(packed));
        b += 2;
    }
    return b;
}

// Sixteen samples at a time: pairs of both rows, times both weights.
__attribute__((target("ssse3"))) int blendRowsSsse3(const uint8_t* upper, const uint8_t* lower, int weight,
                                                   uint8_t* out, int count)
{
    const __m128i weights = _mm_set1_epi16(short(((weight & 0xFF) << 8) | ((kWeightOne - weight) & 0xFF)));
    const __m128i rounding = _mm_set1_epi16(1 << (15 - kWeightBits)); // as roundedSixtyFourths
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i low = _mm_mulhrs_epi16(_mm_maddubs_epi16(_mm_unpacklo_epi8(a, b), weights), rounding);
        const __m128i high = _mm_mulhrs_epi16(_mm_maddubs_epi16(_mm_unpackhi_epi8(a, b), weights), rounding);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    return x;
}

// Eight target samples per block from the sixteen source samples at its offset.
__attribute__((target("ssse3"))) void scaleBlocksSsse3(const uint8_t* row, const int* offsets,
                                                     const uint8_t* shuffles, const uint8_t* weights, int blocks,
                                                     uint8_t* out)
{
    const __m128i rounding = _mm_set1_epi16(1 << (15 - kWeightBits)); // as roundedSixtyFourths
    for (int b = 0; b < blocks; ++b) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + offsets[b]));
        const __m128i pairs = _mm_shuffle_epi8(source, _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffles + 16 * b)));
        const __m128i sums = _mm_maddubs_epi16(pairs, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 16 * b)));
        const __m128i samples = _mm_mulhrs_epi16(sums, rounding);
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
// A matrix's factors in 64ths, applied with _mm256_mulhrs_epi16 to samples
// shifted left by 7: (a << 7) * (c * 16384) >> 15 = a * c * 64. Blue's
// factor (2.017 for BT.601, 2.112 for BT.709, 2.142 for BT.2020 in limited
// range) does not fit and is applied as twice its half.
struct RgbCoefficients
{
    short luma;      // luma factor, for (Y - offset) << 7, as c * 16384
    short lumaOffset;
    short redV;
    short greenU;
    short greenV;
    short blueUHalf;
};

constexpr short fourteenBits(double factor)
{
    return short(factor * 16384 + 0.5);
}

// From the matrix's luma weights of red (kr) and blue (kb): R = Y + 2(1 - kr)V,
// B = Y + 2(1 - kb)U, G = Y - (2kb(1 - kb)U + 2kr(1 - kr)V) / kg; limited
// range stretches luma by 255/219 and the differences by 255/224.
constexpr RgbCoefficients coefficients(double kr, double kb, bool fullRange)
{
    const double kg = 1 - kr - kb;
    const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
    return {fourteenBits(fullRange ? 1.0 : 255.0 / 219.0),
            short(fullRange ? 0 : 16),
            fourteenBits(2 * (1 - kr) * chroma),
            fourteenBits(2 * kb * (1 - kb) / kg * chroma),
            fourteenBits(2 * kr * (1 - kr) / kg * chroma),
            fourteenBits((1 - kb) * chroma)};
}

// BT.601, BT.709, BT.2020; limited, then full range.
constexpr RgbCoefficients kCoefficients[3][2] = {
    {coefficients(0.299, 0.114, false), coefficients(0.299, 0.114, true)},
    {coefficients(0.2126, 0.0722, false), coefficients(0.2126, 0.0722, true)},
    {coefficients(0.2627, 0.0593, false), coefficients(0.2627, 0.0593, true)},
};
static_assert(kCoefficients[0][0].redV == 26149 && kCoefficients[0][0].blueUHalf == 16525
                  && kCoefficients[0][1].greenV == 11700,
              "BT.601's factors as the ITU gives them");

const RgbCoefficients& coefficientsFor(const YuvColours& colours)
{
    const int matrix = colours.matrix == YuvMatrix::Bt709 ? 1 : colours.matrix == YuvMatrix::Bt2020 ? 2 : 0;
    return kCoefficients[matrix][colours.fullRange ? 1 : 0];
}

// What a block of eight chroma samples adds to the sixteen pixels under it,
// in 64ths, one value per pixel. In 4:2:0 two rows share it.
struct ChromaTerms
{
    __m256i red;
    __m256i green; // subtracted
    __m256i blueHalf;
};

__attribute__((target("avx2"))) inline ChromaTerms chromaTerms(__m128i blue, __m128i red, const RgbCoefficients& c)
{
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i u8 = _mm_slli_epi16(_mm_sub_epi16(_mm_cvtepu8_epi16(blue), bias), 7);
    const __m128i v8 = _mm_slli_epi16(_mm_sub_epi16(_mm_cvtepu8_epi16(red), bias), 7);
    // Each chroma sample for two pixels.
    const __m256i u = _mm256_set_m128i(_mm_unpackhi_epi16(u8, u8), _mm_unpacklo_epi16(u8, u8));
    const __m256i v = _mm256_set_m128i(_mm_unpackhi_epi16(v8, v8), _mm_unpacklo_epi16(v8, v8));
    ChromaTerms terms;
    terms.red = _mm256_mulhrs_epi16(v, _mm256_set1_epi16(c.redV));
    // Both parts of green fit in 16 bits together.
    terms.green = _mm256_add_epi16(_mm256_mulhrs_epi16(u, _mm256_set1_epi16(c.greenU)),
                                   _mm256_mulhrs_epi16(v, _mm256_set1_epi16(c.greenV)));
    terms.blueHalf = _mm256_mulhrs_epi16(u, _mm256_set1_epi16(c.blueUHalf));
    return terms;
}

// Sixteen pixels from sixteen luma samples: pixels 0-7 in `first`, 8-15 in `second`.
__attribute__((target("avx2"))) inline void sixteenPixels(__m128i luma, const ChromaTerms& terms,
                                                         const RgbCoefficients& c, __m256i& first, __m256i& second)
{
    const __m256i y = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(luma), _mm256_set1_epi16(c.lumaOffset)), 7);
    const __m256i yy = _mm256_adds_epi16(_mm256_mulhrs_epi16(y, _mm256_set1_epi16(c.luma)),
                                         _mm256_set1_epi16(32)); // with rounding
    const __m256i r = _mm256_srai_epi16(_mm256_adds_epi16(yy, terms.red), 6);
    const __m256i g = _mm256_srai_epi16(_mm256_subs_epi16(yy, terms.green), 6);
    const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(_mm256_adds_epi16(yy, terms.blueHalf), terms.blueHalf), 6);
    // Clamped to 0-255 by packing, within each 16-byte half: blue of eight
    // pixels, then their green; red, then 255s.
    const __m256i blueGreen = _mm256_packus_epi16(b, g);
    const __m256i redAlpha = _mm256_packus_epi16(r, _mm256_set1_epi16(255));
    // Little-endian 0xffRRGGBB: B, G, R, 255 in memory.
    const __m256i bg = _mm256_unpacklo_epi8(blueGreen, _mm256_srli_si256(blueGreen, 8));
    const __m256i ra = _mm256_unpacklo_epi8(redAlpha, _mm256_srli_si256(redAlpha, 8));
    const __m256i low = _mm256_unpacklo_epi16(bg, ra);  // pixels 0-3, 8-11
    const __m256i high = _mm256_unpackhi_epi16(bg, ra); // pixels 4-7, 12-15
    first = _mm256_permute2x128_si256(low, high, 0x20);
    second = _mm256_permute2x128_si256(low, high, 0x31);
}

__attribute__((target("avx2"))) inline void storeSixteen(uint32_t* out, const __m256i& first, const __m256i& second)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), first);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), second);
}

// Byte shuffles that move a register's bytes down by n (from kShiftDown + n),
// and lane masks that keep the first n of eight 32-bit lanes (from
// kFirstLanes + 8 - n).
alignas(32) const uint8_t kShiftDown[32] = {0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,
                                            11,   12,   13,   14,   15,   0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
                                            0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
alignas(32) const int32_t kFirstLanes[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};

// The last `count` (fewer than sixteen) pixels of a row from x on, read and
// written without going past the row: the inputs are loaded so that they
// end where the row ends and moved down, the pixels stored through a mask.
// Rows of at least sixteen samples only.
struct RowEnd
{
    int x;
    int count;
    int width;
    __m128i lumaShift;
    __m128i chromaShift;
};

__attribute__((target("avx2"))) inline RowEnd rowEnd(int x, int width)
{
    const int chromaWidth = (width + 1) / 2;
    RowEnd end;
    end.x = x;
    end.count = width - x;
    end.width = width;
    end.lumaShift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftDown + (16 - end.count)));
    end.chromaShift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftDown + (8 - (chromaWidth - x / 2))));
    return end;
}

__attribute__((target("avx2"))) inline ChromaTerms rowEndChroma(const RowEnd& end, const uint8_t* blue,
                                                               const uint8_t* red, const RgbCoefficients& c)
{
    const int chromaWidth = (end.width + 1) / 2;
    return chromaTerms(
        _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blue + chromaWidth - 8)), end.chromaShift),
        _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(red + chromaWidth - 8)), end.chromaShift), c);
}

__attribute__((target("avx2"))) inline void rowEndPixels(const RowEnd& end, const uint8_t* luma,
                                                        const ChromaTerms& terms, const RgbCoefficients& c,
                                                        uint32_t* out)
{
    __m256i first;
    __m256i second;
    sixteenPixels(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + end.width - 16)),
                                   end.lumaShift),
                  terms, c, first, second);
    const int inFirst = end.count < 8 ? end.count : 8;
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + end.x),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirstLanes + 8 - inFirst)), first);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + end.x + 8),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kFirstLanes + 8 - (end.count - inFirst))),
                           second);
}

// One row, or two rows over the same chroma rows (luma1 and out1 not null):
// the chroma terms are worked out once for both.
__attribute__((target("avx2"))) void convertRowsAvx2(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* blue,
                                                    const uint8_t* red, uint32_t* out0, uint32_t* out1, int width,
                                                    const RgbCoefficients& c)
{
    if (width < 16) {
        // Narrower than one block: through copies that are.
        uint8_t lumaCopy[2][16] = {};
        uint8_t blueCopy[8] = {};
        uint8_t redCopy[8] = {};
        uint32_t outCopy[2][16];
        std::copy(luma0, luma0 + width, lumaCopy[0]);
        if (luma1)
            std::copy(luma1, luma1 + width, lumaCopy[1]);
        std::copy(blue, blue + (width + 1) / 2, blueCopy);
        std::copy(red, red + (width + 1) / 2, redCopy);
        const ChromaTerms terms = chromaTerms(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blueCopy)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(redCopy)), c);
        for (int row = 0; row < (luma1 ? 2 : 1); ++row) {
            __m256i first;
            __m256i second;
            sixteenPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lumaCopy[row])), terms, c, first, second);
            storeSixteen(outCopy[row], first, second);
        }
        std::copy(outCopy[0], outCopy[0] + width, out0);
        if (luma1)
            std::copy(outCopy[1], outCopy[1] + width, out1);
        return;
    }
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const ChromaTerms terms = chromaTerms(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(blue + x / 2)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(red + x / 2)), c);
        __m256i first;
        __m256i second;
        sixteenPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma0 + x)), terms, c, first, second);
        storeSixteen(out0 + x, first, second);
        if (luma1) {
            sixteenPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma1 + x)), terms, c, first, second);
            storeSixteen(out1 + x, first, second);
        }
    }
    if (x < width) {
        const RowEnd end = rowEnd(x, width);
        const ChromaTerms terms = rowEndChroma(end, blue, red, c);
        rowEndPixels(end, luma0, terms, c, out0);
        if (luma1)
            rowEndPixels(end, luma1, terms, c, out1);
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
                       const YuvColours& colours)
{
#ifdef VELMORA_SCALER_SSSE3
    convertRowsAvx2(luma, nullptr, blue, red, out, nullptr, width, coefficientsFor(colours));
#else
    (void)luma, (void)blue, (void)red, (void)out, (void)width, (void)colours;
#endif
}

void ConvertRowPairToRgb32(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* blue, const uint8_t* red,
                           uint32_t* out0, uint32_t* out1, int width, const YuvColours& colours)
{
#ifdef VELMORA_SCALER_SSSE3
    convertRowsAvx2(luma0, luma1, blue, red, out0, out1, width, coefficientsFor(colours));
#else
    (void)luma0, (void)luma1, (void)blue, (void)red, (void)out0, (void)out1, (void)width, (void)colours;
#endif
}

} // namespace YVN
