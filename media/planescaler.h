#pragma once

#include "media/yuvcolours.h"

#include <cstdint>
#include <vector>

namespace YVN {

// Resizes 8-bit picture planes with a bilinear filter (two taps in each
// direction, sample centres aligned, weights in 64ths). Made for the last,
// small step of fitting a decoded picture to its cell: the horizontal
// source/target ratio must be at most 2 (a larger reduction is first halved
// with HalvePlane), and the filter is the area filter's equal there. swscale's
// own scaled path costs several times more at these sizes.
//
// prepare() computes the taps for one pair of sizes; scale() may then run
// any number of times. Not thread-safe: one scaler per thread (it keeps a row
// of its own).
class PlaneScaler
{
public:
    // The widest instructions a scaler may use; the processor may allow
    // fewer. Every level gives the same samples (tests run each one).
    enum class Instructions { Plain, Ssse3, Avx2 };

    // False (and nothing prepared) for a horizontal ratio above 2 or an
    // empty size.
    bool prepare(int sourceWidth, int sourceHeight, int width, int height,
                 Instructions atMost = Instructions::Avx2);
    // The level prepare() chose.
    Instructions instructions() const;
    bool isPreparedFor(int sourceWidth, int sourceHeight, int width, int height) const;

    // Reads only the source's sourceWidth x sourceHeight samples and writes
    // only the target's width x height. Strides are in bytes; nothing needs
    // aligning.
    void scale(const uint8_t* source, int sourceStride, uint8_t* target, int targetStride);
    // One target row: row y of the target, `width` samples, from the plane.
    void scaleRow(int y, const uint8_t* source, int sourceStride, uint8_t* out);

private:
    void blendRows(const uint8_t* upper, const uint8_t* lower, int weight, uint8_t* out) const;
    void scaleColumns(const uint8_t* row, uint8_t* out) const;

    int sourceWidth = 0;
    int sourceHeight = 0;
    int width = 0;
    int height = 0;
    // Per target row: the upper source row and the weight of the lower one.
    std::vector<int> rowIndex;
    std::vector<uint8_t> rowWeight;
    // Per target column: the left source sample and the weights of both.
    std::vector<int> columnIndex;
    std::vector<uint8_t> columnWeights; // two per column: left, right
    // Per block of eight target columns whose sixteen source samples from
    // blockOffset lie inside the row (the fast path; the rest go one by
    // one): which of those bytes are each column's pair, and the weights.
    std::vector<int> blockOffset;
    std::vector<uint8_t> blockShuffle; // sixteen per block
    std::vector<uint8_t> blockWeights; // sixteen per block
    std::vector<uint8_t> blended;      // one source row blended vertically
    bool simd = false; // SSSE3
    bool wide = false; // and AVX2
};

// Whether ConvertRowToRgb32 can run on this processor (it needs AVX2).
bool RowConversionAvailable();

// Converts one row of an 8-bit 4:2:0 picture to RGB32 (0xffRRGGBB) with the
// picture's matrix (ITU-R BT.601, BT.709 or BT.2020) and range: `width` luma
// samples and (width + 1) / 2 samples of each chroma plane. Within one step
// of the exact result in each channel. Only where RowConversionAvailable().
void ConvertRowToRgb32(const uint8_t* luma, const uint8_t* blue, const uint8_t* red, uint32_t* out, int width,
                       const YuvColours& colours);
// The same for two rows over the same chroma rows (rows 2k and 2k + 1 of
// the picture), each pixel as ConvertRowToRgb32 gives it; the chroma part of
// the work is done once for both.
void ConvertRowPairToRgb32(const uint8_t* luma0, const uint8_t* luma1, const uint8_t* blue, const uint8_t* red,
                           uint32_t* out0, uint32_t* out1, int width, const YuvColours& colours);

} // namespace YVN
