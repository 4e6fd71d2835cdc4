#include "media/videooutputwidget.h"

#include "media/planescaler.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

void VideoPlanes::allocate(const QSize& pictureSize)
{
    // Rows of 32 bytes' multiples, for the converter's loads.
    const int newLumaStride = (pictureSize.width() + 31) & ~31;
    const int newChromaStride = ((pictureSize.width() + 1) / 2 + 31) & ~31;
    const size_t needed = size_t(newLumaStride) * size_t(pictureSize.height())
                          + 2 * size_t(newChromaStride) * size_t((pictureSize.height() + 1) / 2);
    if (data.size() < needed)
        data.resize(needed);
    size = pictureSize;
    lumaStride = newLumaStride;
    chromaStride = newChromaStride;
}

namespace {

// Converts the top `height` rows and left `width` columns of the planes to
// RGB32 into the rows of `image` from `origin` on.
void convertPlanes(const VideoPlanes& planes, int width, int height, QImage& image, const QPoint& origin)
{
    // Through the image's bits and stride: scanLine() asks whether the image
    // is shared on every call.
    uchar* bits = image.bits();
    const size_t stride = size_t(image.bytesPerLine());
    auto out = [&](int y) {
        return reinterpret_cast<uint32_t*>(bits + size_t(origin.y() + y) * stride) + origin.x();
    };
    const auto luma = [&](int y) { return planes.luma() + size_t(y) * size_t(planes.lumaStride); };
    int y = 0;
    // Both rows over each chroma row at once.
    for (; y + 1 < height; y += 2) {
        const size_t chroma = size_t(y / 2) * size_t(planes.chromaStride);
        YVN::ConvertRowPairToRgb32(luma(y), luma(y + 1), planes.blue() + chroma, planes.red() + chroma, out(y),
                                   out(y + 1), width, planes.colours);
    }
    if (y < height) {
        const size_t chroma = size_t(y / 2) * size_t(planes.chromaStride);
        YVN::ConvertRowToRgb32(luma(y), planes.blue() + chroma, planes.red() + chroma, out(y), width,
                               planes.colours);
    }
}

} // namespace

VideoOutputWidget::VideoOutputWidget(QWidget* parent)
    : QWidget(parent)
{
    // Pictures cover the widget; the background is painted here when needed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

VideoOutputWidget::~VideoOutputWidget() = default;

void VideoOutputWidget::setAspectRatioMode(Qt::AspectRatioMode modeArg)
{
    if (mode == modeArg)
        return;
    mode = modeArg;
    update();
}

Qt::AspectRatioMode VideoOutputWidget::aspectRatioMode() const
{
    return mode;
}

QSize VideoOutputWidget::preferredFrameSize(const QSize& source) const
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return QSize();
    const qreal ratio = devicePixelRatioF();
    QSize area(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    if (mode != Qt::IgnoreAspectRatio && source.isValid())
        area = source.scaled(area, mode);
    area = area.expandedTo(QSize(2, 2));
    // The conversion is several times faster for even sides (swscale's fast
    // paths need them); the extra column or row is left out when painting.
    area.rwidth() += area.width() % 2;
    area.rheight() += area.height() % 2;
    return area;
}

void VideoOutputWidget::presentPlanes(VideoPlanes& planesArg, const QSize& source)
{
    std::swap(planes, planesArg);
    frame = QImage();
    frameSourceSize = source;
    ++presentedCount;
    update();
}

void VideoOutputWidget::presentFrame(QImage& frameArg, const QSize& source)
{
    planes.size = QSize();
    frame.swap(frameArg);
    frameSourceSize = source;
    frame.setDevicePixelRatio(1.0);
    ++presentedCount;
    update();
}

void VideoOutputWidget::clearFrame()
{
    if (!hasFrame())
        return;
    frame = QImage();
    planes = VideoPlanes();
    planesImage = QImage();
    frameSourceSize = QSize();
    update();
}

bool VideoOutputWidget::hasFrame() const
{
    return !frame.isNull() || !planes.isNull();
}

QSize VideoOutputWidget::frameSize() const
{
    return planes.isNull() ? frame.size() : planes.size;
}

QSize VideoOutputWidget::sourceSize() const
{
    return frameSourceSize;
}

quint64 VideoOutputWidget::framesPresented() const
{
    return presentedCount;
}

quint64 VideoOutputWidget::framesPainted() const
{
    return paintedCount;
}

QRect VideoOutputWidget::pictureRect() const
{
    if (mode == Qt::IgnoreAspectRatio || frameSourceSize.isEmpty())
        return rect();
    QSize fitted = frameSourceSize.scaled(size(), mode);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect().center());
    return target;
}

// Converts the planes straight into the backing store the painter draws
// on: only when that is a plain 32-bit image, the painter only moves, the
// picture is shown whole at its size (apart from a padding column or row) and
// the area to paint holds all of it. False, with nothing drawn, otherwise.
bool VideoOutputWidget::paintPlanesInPlace(QPainter& painter, const QRect& target, const QSize& devicePixels)
{
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || devicePixels != target.size())
        return false;
    auto* image = static_cast<QImage*>(device);
    if (image->devicePixelRatio() != 1.0
        || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return false;
    const QRect area = transform.mapRect(target);
    const QRegion clip = engine->systemClip();
    if (!image->rect().contains(area) || (!clip.isEmpty() && !(clip.rectCount() == 1 && clip.boundingRect().contains(area))))
        return false;
    // No drawing of the painter's may be pending over the area.
    engine->syncState();
    convertPlanes(planes, area.width(), area.height(), *image, area.topLeft());
    return true;
}

void VideoOutputWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect target = pictureRect();
    if (!hasFrame() || target != rect()) {
        // Background first: the palette, then whatever a style sheet sets.
        painter.fillRect(event->rect(), palette().window());
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    if (!hasFrame())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels(int(std::lround(target.width() * ratio)), int(std::lround(target.height() * ratio)));
    const QSize extra = frameSize() - devicePixels;
    const bool exact = extra.width() >= 0 && extra.width() <= 1 && extra.height() >= 0 && extra.height() <= 1;
    if (!planes.isNull()) {
        if (exact && paintPlanesInPlace(painter, target, devicePixels)) {
            ++paintedCount;
            return;
        }
        // Elsewhere (a grab, a clipped paint): through an RGB picture.
        if (planesImage.size() != planes.size)
            planesImage = QImage(planes.size, QImage::Format_RGB32);
        convertPlanes(planes, planes.size.width(), planes.size.height(), planesImage, QPoint(0, 0));
    }
    const QImage& picture = planes.isNull() ? frame : planesImage;
    if (exact) {
        // Converted for this size: a plain copy, without the padding column or row.
        painter.drawImage(target, picture, QRect(QPoint(0, 0), devicePixels));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }
    ++paintedCount;
}
