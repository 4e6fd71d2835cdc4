#include "media/pictureconverter.h"

#include "media/planehalving.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Pictures from this many lines up that signal no matrix are taken as BT.709.
constexpr int kHighDefinitionLines = 720;

// FFmpeg's full-range formats as their plain twins; the range goes to
// swscale as a setting (it warns about the "yuvj" formats).
AVPixelFormat plainFormat(int format, bool* fullRange = nullptr)
{
    AVPixelFormat plain = AVPixelFormat(format);
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: plain = AV_PIX_FMT_YUV420P; break;
    case AV_PIX_FMT_YUVJ422P: plain = AV_PIX_FMT_YUV422P; break;
    case AV_PIX_FMT_YUVJ444P: plain = AV_PIX_FMT_YUV444P; break;
    case AV_PIX_FMT_YUVJ440P: plain = AV_PIX_FMT_YUV440P; break;
    default: return plain;
    }
    if (fullRange)
        *fullRange = true;
    return plain;
}

int swscaleColourspace(YuvMatrix matrix)
{
    switch (matrix) {
    case YuvMatrix::Bt709: return SWS_CS_ITU709;
    case YuvMatrix::Bt2020: return SWS_CS_BT2020;
    case YuvMatrix::Bt601: break;
    }
    return SWS_CS_ITU601;
}

} // namespace

namespace YVN {

YuvColours PictureColours(const AVFrame* picture)
{
    YuvColours colours;
    colours.fullRange = picture->color_range == AVCOL_RANGE_JPEG;
    plainFormat(picture->format, &colours.fullRange);
    switch (picture->colorspace) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_SMPTE240M:
        colours.matrix = YuvMatrix::Bt709;
        break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_FCC:
        colours.matrix = YuvMatrix::Bt601;
        break;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        colours.matrix = YuvMatrix::Bt2020;
        break;
    default:
        colours.matrix = picture->height >= kHighDefinitionLines ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
        break;
    }
    return colours;
}

} // namespace YVN

PictureConverter::~PictureConverter()
{
    // Only what was made: a converter that never ran must not reach for
    // the video libraries (they may not be loaded yet).
    if (context)
        sws_freeContext(context);
    for (uint8_t*& buffer : buffers)
        if (buffer)
            av_freep(&buffer);
}

bool PictureConverter::convert(const AVFrame* frame, QImage& target)
{
    const YuvColours colours = YVN::PictureColours(frame);
    const AVPixelFormat format = plainFormat(frame->format);
    const uint8_t* planes[4] = {frame->data[0], frame->data[1], frame->data[2], nullptr};
    int strides[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
    int width = frame->width;
    int height = frame->height;
    if (format == AV_PIX_FMT_YUV420P) {
        halveWhileLarger(planes, strides, width, height, target.size());
        if (YVN::RowConversionAvailable())
            return scaleAndConvertRows(planes, strides, width, height, colours, target);
        if ((width != target.width() || height != target.height())
            && scale(planes, strides, width, height, target.size())) {
            width = target.width();
            height = target.height();
        }
    }

    return convertWithSwscale(planes, strides, format, width, height, colours, target);
}

bool PictureConverter::scaleToPlanes(const AVFrame* frame, const QSize& target, VideoPlanes& out)
{
    if (!YVN::RowConversionAvailable() || plainFormat(frame->format) != AV_PIX_FMT_YUV420P
        || target.width() % 2 || target.height() % 2)
        return false;
    const uint8_t* planes[4] = {frame->data[0], frame->data[1], frame->data[2], nullptr};
    int strides[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], 0};
    int width = frame->width;
    int height = frame->height;
    const YuvColours colours = YVN::PictureColours(frame);
    if (halveWhileLarger(planes, strides, width, height, target, &out)) {
        out.colours = colours;
        return true;
    }
    const bool sameSize = width == target.width() && height == target.height();
    if (!sameSize && !prepareScalers(width, height, target))
        return false;
    out.allocate(target);
    out.colours = colours;
    for (int y = 0; y < target.height(); ++y) {
        uint8_t* row = out.luma() + size_t(y) * size_t(out.lumaStride);
        if (sameSize)
            std::memcpy(row, planes[0] + size_t(y) * size_t(strides[0]), size_t(width));
        else
            lumaScaler.scaleRow(y, planes[0], strides[0], row);
    }
    for (int y = 0; y < target.height() / 2; ++y) {
        for (int plane = 1; plane <= 2; ++plane) {
            uint8_t* row = (plane == 1 ? out.blue() : out.red()) + size_t(y) * size_t(out.chromaStride);
            if (sameSize)
                std::memcpy(row, planes[plane] + size_t(y) * size_t(strides[plane]), size_t(width / 2));
            else
                chromaScaler.scaleRow(y, planes[plane], strides[plane], row);
        }
    }
    return true;
}

// Halves the picture as often as it stays at least as large as `size`
// (sides divisible by four only); the halved planes become the ones to go
// on with. Two halvings in a row are done in one pass (YVN::QuarterPlane).
// A last halving that gives exactly `size` goes straight into `into`, when
// given; true when it did (the picture is then there and nothing is left to
// do).
bool PictureConverter::halveWhileLarger(const uint8_t* planes[4], int strides[4], int& width, int& height,
                                        const QSize& size, VideoPlanes* into)
{
    for (int step = 0; step < kHalvings && width % 4 == 0 && height % 4 == 0 && width / 2 >= size.width()
                       && height / 2 >= size.height();
         ++step) {
        const bool twice = step + 1 < kHalvings && width % 8 == 0 && height % 8 == 0
                           && width / 4 >= size.width() && height / 4 >= size.height();
        const int factor = twice ? 4 : 2;
        const bool last = into && width / factor == size.width() && height / factor == size.height();
        if (!halve(step, planes, strides, width, height, factor, last ? into : nullptr))
            break;
        if (last) {
            width = size.width();
            height = size.height();
            return true;
        }
        width /= factor;
        height /= factor;
        step += twice ? 1 : 0;
    }
    return false;
}

// The three planes of a width x height 4:2:0 picture in buffer `index`
// (made or remade for this size), rows of 64 bytes' multiples, as
// swscale's SIMD code reads whole blocks. False when it cannot be had.
bool PictureConverter::planesIn(int index, int width, int height, uint8_t* out[3], int outStrides[3])
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int lumaStride = FFALIGN(width, 64);
    const int chromaStride = FFALIGN(chromaWidth, 64);
    const size_t needed = size_t(lumaStride) * height + 2 * size_t(chromaStride) * chromaHeight + 64;
    if (bufferSizes[index] != needed) {
        av_freep(&buffers[index]);
        buffers[index] = static_cast<uint8_t*>(av_malloc(needed));
        bufferSizes[index] = buffers[index] ? needed : 0;
        if (!buffers[index])
            return false;
    }
    out[0] = buffers[index];
    out[1] = out[0] + size_t(lumaStride) * height;
    out[2] = out[1] + size_t(chromaStride) * chromaHeight;
    outStrides[0] = lumaStride;
    outStrides[1] = outStrides[2] = chromaStride;
    return true;
}

// Halves the three planes (once, or twice for a factor of 4) into the
// buffer of this step, or into `into` when given; they become the planes
// to convert. False when the buffer cannot be had.
bool PictureConverter::halve(int step, const uint8_t* planes[4], int strides[4], int width, int height, int factor,
                             VideoPlanes* into)
{
    const int halfWidth = width / factor;
    const int halfHeight = height / factor;
    uint8_t* out[3];
    int outStrides[3];
    if (into) {
        into->allocate(QSize(halfWidth, halfHeight));
        out[0] = into->luma();
        out[1] = into->blue();
        out[2] = into->red();
        outStrides[0] = into->lumaStride;
        outStrides[1] = outStrides[2] = into->chromaStride;
    } else if (!planesIn(step, halfWidth, halfHeight, out, outStrides)) {
        return false;
    }
    const auto shrink = factor == 4 ? YVN::QuarterPlane : YVN::HalvePlane;
    shrink(planes[0], strides[0], out[0], outStrides[0], halfWidth, halfHeight);
    shrink(planes[1], strides[1], out[1], outStrides[1], halfWidth / 2, halfHeight / 2);
    shrink(planes[2], strides[2], out[2], outStrides[2], halfWidth / 2, halfHeight / 2);
    for (int i = 0; i < 3; ++i) {
        planes[i] = out[i];
        strides[i] = outStrides[i];
    }
    return true;
}

// The scalers of both planes for width x height to `size`: only for a
// size even in both directions (so that its chroma planes are exactly
// half) and a reduction by at most two each way. False for anything else.
bool PictureConverter::prepareScalers(int width, int height, const QSize& size)
{
    if (size.width() % 2 || size.height() % 2 || width > 2 * size.width() || height > 2 * size.height())
        return false;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    return (lumaScaler.isPreparedFor(width, height, size.width(), size.height())
            || lumaScaler.prepare(width, height, size.width(), size.height()))
           && (chromaScaler.isPreparedFor(chromaWidth, chromaHeight, size.width() / 2, size.height() / 2)
               || chromaScaler.prepare(chromaWidth, chromaHeight, size.width() / 2, size.height() / 2));
}

// Scales the three planes to the target's size (even in both directions,
// so that its chroma planes are exactly half) by at most two each way;
// they become the planes to convert. False, with the planes untouched,
// for any other case: swscale then scales.
bool PictureConverter::scale(const uint8_t* planes[4], int strides[4], int width, int height, const QSize& size)
{
    if (!prepareScalers(width, height, size))
        return false;
    uint8_t* out[3];
    int outStrides[3];
    if (!planesIn(kScaled, size.width(), size.height(), out, outStrides))
        return false;
    lumaScaler.scale(planes[0], strides[0], out[0], outStrides[0]);
    chromaScaler.scale(planes[1], strides[1], out[1], outStrides[1]);
    chromaScaler.scale(planes[2], strides[2], out[2], outStrides[2]);
    for (int i = 0; i < 3; ++i) {
        planes[i] = out[i];
        strides[i] = outStrides[i];
    }
    return true;
}

// Where the processor allows (AVX2): scales and converts row by row,
// each row's samples staying in the cache between the two steps, and
// without swscale. Falls back to the plane scaler and swscale for what
// the plane scaler cannot do.
bool PictureConverter::scaleAndConvertRows(const uint8_t* planes[4], int strides[4], int width, int height,
                                           const YuvColours& colours, QImage& target)
{
    const int targetWidth = target.width();
    const int targetHeight = target.height();
    const bool sameSize = width == targetWidth && height == targetHeight;
    if (!sameSize) {
        if (!prepareScalers(width, height, target.size()))
            return convertWithSwscale(planes, strides, AV_PIX_FMT_YUV420P, width, height, colours, target);
        rows.resize(2 * size_t(targetWidth) + 2 * size_t((targetWidth + 1) / 2));
    }
    // Two luma rows over each chroma row, converted together. The row
    // buffer exists only when scaling; same-size frames are read straight
    // from the planes.
    uint8_t* lumaRows[2] = {};
    uint8_t* blueRow = nullptr;
    uint8_t* redRow = nullptr;
    if (!sameSize) {
        lumaRows[0] = rows.data();
        lumaRows[1] = lumaRows[0] + targetWidth;
        blueRow = lumaRows[1] + targetWidth;
        redRow = blueRow + (targetWidth + 1) / 2;
    }
    uchar* bits = target.bits();
    const size_t stride = size_t(target.bytesPerLine());
    for (int y = 0; y < targetHeight; y += 2) {
        const int count = qMin(2, targetHeight - y);
        const uint8_t* luma[2] = {};
        const uint8_t* blue = blueRow;
        const uint8_t* red = redRow;
        if (sameSize) {
            for (int i = 0; i < count; ++i)
                luma[i] = planes[0] + size_t(y + i) * size_t(strides[0]);
            blue = planes[1] + size_t(y / 2) * size_t(strides[1]);
            red = planes[2] + size_t(y / 2) * size_t(strides[2]);
        } else {
            for (int i = 0; i < count; ++i) {
                lumaScaler.scaleRow(y + i, planes[0], strides[0], lumaRows[i]);
                luma[i] = lumaRows[i];
            }
            chromaScaler.scaleRow(y / 2, planes[1], strides[1], blueRow);
            chromaScaler.scaleRow(y / 2, planes[2], strides[2], redRow);
        }
        auto* out = reinterpret_cast<uint32_t*>(bits + size_t(y) * stride);
        if (count == 2)
            YVN::ConvertRowPairToRgb32(luma[0], luma[1], blue, red, out,
                                       reinterpret_cast<uint32_t*>(bits + size_t(y + 1) * stride), targetWidth,
                                       colours);
        else
            YVN::ConvertRowToRgb32(luma[0], blue, red, out, targetWidth, colours);
    }
    return true;
}

// Same size: colour conversion only. Scaling: swscale's fast bilinear
// filter, or its area filter where more than every other pixel goes.
bool PictureConverter::convertWithSwscale(const uint8_t* planes[4], int strides[4], int format, int width,
                                          int height, const YuvColours& colours, QImage& target)
{
    int flags = SWS_FAST_BILINEAR;
    if (target.width() == width && target.height() == height)
        flags = SWS_POINT;
    else if (target.width() * 2 < width || target.height() * 2 < height)
        flags = SWS_AREA;
    SwsContext* next = sws_getCachedContext(context, width, height, AVPixelFormat(format), target.width(),
                                            target.height(), AV_PIX_FMT_RGB32, flags, nullptr, nullptr, nullptr);
    if (!next)
        return false;
    const ContextKey key{width, height, format, target.width(), target.height(), colours};
    if (next != context || key != contextKey) {
        context = next;
        contextKey = key;
        const int* coefficients = sws_getCoefficients(swscaleColourspace(colours.matrix));
        sws_setColorspaceDetails(context, coefficients, colours.fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
    }
    uint8_t* destination[4] = {target.bits(), nullptr, nullptr, nullptr};
    int destinationStrides[4] = {int(target.bytesPerLine()), 0, 0, 0};
    return sws_scale(context, planes, strides, 0, height, destination, destinationStrides) > 0;
}
