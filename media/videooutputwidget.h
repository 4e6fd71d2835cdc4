#pragma once

#include "media/yuvcolours.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

// A picture as 8-bit 4:2:0 planes (luma, then the blue and the red
// difference at half the size each way), already at the size it is shown,
// with the colours of its stream: the form a player hands over when the
// colour conversion can run while the picture is painted (see
// VideoOutputWidget::presentPlanes).
struct VideoPlanes
{
    QSize size; // of the luma plane; empty: no picture
    int lumaStride = 0;
    int chromaStride = 0;
    YuvColours colours;     // the matrix and range the samples are to be read with
    std::vector<uint8_t> data;

    // Makes room for a picture of this size, keeping the buffer when it fits.
    void allocate(const QSize& pictureSize);
    bool isNull() const { return size.isEmpty(); }
    uint8_t* luma() { return data.data(); }
    uint8_t* blue() { return data.data() + size_t(lumaStride) * size_t(size.height()); }
    uint8_t* red() { return blue() + size_t(chromaStride) * size_t((size.height() + 1) / 2); }
    const uint8_t* luma() const { return data.data(); }
    const uint8_t* blue() const { return data.data() + size_t(lumaStride) * size_t(size.height()); }
    const uint8_t* red() const { return blue() + size_t(chromaStride) * size_t((size.height() + 1) / 2); }
};

// The picture area of a video cell. It paints the latest picture a player
// handed it, stretched over the whole widget by default, and otherwise the
// background its style gives it. It handles no mouse, key or drop event, so
// those reach the cell it sits in; child widgets (a busy indicator, say) are
// drawn on top of the picture.
class VideoOutputWidget : public QWidget
{
    Q_OBJECT
public:
    explicit VideoOutputWidget(QWidget* parent = nullptr);
    ~VideoOutputWidget() override;

    // Qt::IgnoreAspectRatio (the default) stretches the picture over the
    // widget; Qt::KeepAspectRatio letterboxes it.
    void setAspectRatioMode(Qt::AspectRatioMode mode);
    Qt::AspectRatioMode aspectRatioMode() const;

    // The size, in device pixels, a player should convert its pictures to so
    // that painting needs no scaling (an odd side gets one padding column or row);
    // empty while the widget is hidden. sourceSize is the stream's own size.
    QSize preferredFrameSize(const QSize& sourceSize) const;

    // Takes the picture (swapping it in, so the caller gets the previous one
    // back for reuse) and schedules a repaint.
    void presentFrame(QImage& frame, const QSize& sourceSize);
    // The same for a picture in planes, converted to RGB with its colours
    // when it is painted: straight into the window's backing store where that
    // is a plain image and the picture is shown whole at its size, which
    // saves the copy of an RGB picture from the player's thread into the
    // window. Only where YVN::RowConversionAvailable().
    void presentPlanes(VideoPlanes& planes, const QSize& sourceSize);
    // Drops the picture; the background shows again.
    void clearFrame();

    bool hasFrame() const;
    QSize frameSize() const;   // of the picture held, in pixels (one more column or row when odd)
    QSize sourceSize() const;  // of the stream the picture came from
    quint64 framesPresented() const;
    quint64 framesPainted() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect pictureRect() const;
    bool paintPlanesInPlace(QPainter& painter, const QRect& target, const QSize& devicePixels);

    QImage frame;
    VideoPlanes planes;  // instead of frame, when the player hands planes
    QImage planesImage;  // planes converted, where they cannot be painted in place
    QSize frameSourceSize;
    Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
    quint64 presentedCount = 0;
    quint64 paintedCount = 0;
};
