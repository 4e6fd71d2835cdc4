#include "media/videooutputwidget.h"

#include <QPainter>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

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

void VideoOutputWidget::presentFrame(QImage& frameArg, const QSize& source)
{
    frame.swap(frameArg);
    frameSourceSize = source;
    frame.setDevicePixelRatio(1.0);
    ++presentedCount;
    update();
}

void VideoOutputWidget::clearFrame()
{
    if (frame.isNull())
        return;
    frame = QImage();
    frameSourceSize = QSize();
    update();
}

bool VideoOutputWidget::hasFrame() const
{
    return !frame.isNull();
}

QSize VideoOutputWidget::frameSize() const
{
    return frame.size();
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

void VideoOutputWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect target = pictureRect();
    if (frame.isNull() || target != rect()) {
        // Background first: the palette, then whatever a style sheet sets.
        painter.fillRect(event->rect(), palette().window());
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    if (frame.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels(int(std::lround(target.width() * ratio)), int(std::lround(target.height() * ratio)));
    const QSize extra = frame.size() - devicePixels;
    if (extra.width() >= 0 && extra.width() <= 1 && extra.height() >= 0 && extra.height() <= 1) {
        // Converted for this size: a plain copy, without the padding column or row.
        painter.drawImage(target, frame, QRect(QPoint(0, 0), devicePixels));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
    }
    ++paintedCount;
}
