#pragma once

#include "media/planescaler.h"
#include "media/videooutputwidget.h"
#include "media/yuvcolours.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace YVN {

// The colours a decoded picture's samples are in. The matrix is the one its
// stream signals: BT.709 (and SMPTE 240M, whose factors differ from BT.709's
// by less than a step of 8-bit colour for all but the most saturated blues),
// BT.601 (signalled as BT.470 BG or SMPTE 170M, and FCC, within a step of
// it), BT.2020 (its constant-luminance kind taken as the other). A stream
// that signals none, or one of the rest (YCgCo, ICtCp, chroma-derived, "RGB"
// on a YUV picture), gets what players assume: BT.709 for pictures of 720
// lines and more, BT.601 below. Full range where the stream says so or the
// format is one of FFmpeg's full-range ("yuvj") ones, else limited. Only the
// matrix and the range: wide-gamut primaries and HDR transfer functions are
// shown as they are.
YuvColours PictureColours(const AVFrame* picture);

} // namespace YVN

// Turns decoded pictures into what an output shows, each with its stream's
// colours (YVN::PictureColours). One per worker thread (it keeps buffers, its
// scalers and a swscale context between calls); not thread-safe.
//
// A large picture shown small (a main stream in a grid cell) is first halved
// in both directions, as often as it stays at least as large as the target,
// with a plain 2x2 mean (the area filter for a factor of two, several times
// cheaper than swscale's). What is left to scale, by at most two, is scaled
// with a bilinear filter of our own (YVN::PlaneScaler) and converted to RGB32
// row by row by our own code where the processor has AVX2; elsewhere the
// scaled planes go to swscale's unscaled conversion. swscale's scaled path
// (which scales and converts each row in plain C) costs three times as much;
// its unscaled one needs even heights, hence the even sizes the output asks
// for. Only 8-bit 4:2:0 pictures are halved (when their sides divide by four,
// so that the chroma planes halve exactly) and scaled here; swscale scales
// the others itself, with the same matrix and range.
//
// libyuv, which could do the scaling and the conversion, was measured and
// left out (bench/decode/README.md): its scaler is fast only for exact
// steps (3/4, 1/2, 1/4) and five to seven times slower than PlaneScaler for
// the sizes of most cells, and its conversion falls short in the blues of
// limited-range BT.709 and BT.2020 (a factor capped at 2.0).
class PictureConverter
{
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Converts a picture of any format FFmpeg decodes to into `target` (a
    // 32-bit RGB image), scaled to the image's size. False when it cannot.
    bool convert(const AVFrame* picture, QImage& target);

    // Where the output can convert while it paints (AVX2): halves and scales
    // an 8-bit 4:2:0 picture to `target` (even in both directions) into
    // `out`, with the picture's colours, leaving the conversion to the
    // output. False, with nothing done, for every other picture or
    // processor: convert() then makes an RGB picture.
    bool scaleToPlanes(const AVFrame* picture, const QSize& target, VideoPlanes& out);

private:
    static constexpr int kHalvings = 4;
    static constexpr int kScaled = kHalvings; // the buffer of the scaled planes

    bool halveWhileLarger(const uint8_t* planes[4], int strides[4], int& width, int& height, const QSize& size,
                          VideoPlanes* into = nullptr);
    bool planesIn(int index, int width, int height, uint8_t* out[3], int outStrides[3]);
    bool halve(int step, const uint8_t* planes[4], int strides[4], int width, int height, int factor,
               VideoPlanes* into);
    bool prepareScalers(int width, int height, const QSize& size);
    bool scale(const uint8_t* planes[4], int strides[4], int width, int height, const QSize& size);
    bool scaleAndConvertRows(const uint8_t* planes[4], int strides[4], int width, int height,
                             const YuvColours& colours, QImage& target);
    bool convertWithSwscale(const uint8_t* planes[4], int strides[4], int format, int width, int height,
                            const YuvColours& colours, QImage& target);

    // swscale's context, and what it was made and set for: a context remade
    // for other sizes may come back at the same address.
    struct ContextKey
    {
        int width = 0;
        int height = 0;
        int format = -1;
        int targetWidth = 0;
        int targetHeight = 0;
        YuvColours colours;

        bool operator!=(const ContextKey& other) const
        {
            return width != other.width || height != other.height || format != other.format
                   || targetWidth != other.targetWidth || targetHeight != other.targetHeight
                   || colours != other.colours;
        }
    };
    SwsContext* context = nullptr;
    ContextKey contextKey;
    std::vector<uint8_t> rows; // two scaled luma rows and one of each chroma plane
    // The halved pictures of each step, then the scaled one (luma, then both
    // chroma planes).
    uint8_t* buffers[kHalvings + 1] = {};
    size_t bufferSizes[kHalvings + 1] = {};
    YVN::PlaneScaler lumaScaler;
    YVN::PlaneScaler chromaScaler;
};
