#pragma once

#include <QImage>
#include <QWidget>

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

    QImage frame;
    QSize frameSourceSize;
    Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
    quint64 presentedCount = 0;
    quint64 paintedCount = 0;
};
