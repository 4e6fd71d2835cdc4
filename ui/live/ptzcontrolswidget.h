#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

// The round pan-tilt-zoom pad that a video cell pops up over its button bar:
// a frameless, translucent window showing one picture. A press is located by
// the pixel under it in a second, invisible picture, the mask, in which every
// area of the pad has its own grey level (exact colours, no blending): the
// eight direction sectors of the ring emit signal_ptzMove(zone, 5), the upper
// and lower half of the centre disc signal_ptzZoomIn() and
// signal_ptzZoomOut(). Zones follow a numeric keypad (1 2 3 / 4 _ 6 / 7 8 9).
// Boundary lines, the gap across the disc and the transparent corners hit
// nothing. One press, one signal; a release sends nothing, because every move
// is timed by the PTZ controller.
//
// The pad hides when it loses the focus (except to its own toggle button,
// whose click closes it) and when the main window moves. It is a child of its
// cell and lives as long as the cell.
class PTZControlsWidget : public QWidget
{
    Q_OBJECT

public:
    // The speed of every direction press.
    static constexpr int PadSpeed = 5;

    explicit PTZControlsWidget(QWidget* parent = nullptr);

    // The button that opens and closes the pad (not owned): a press on it
    // takes the focus from the pad, and the button's own click then closes it.
    void SetToggleButton(QWidget* button) { toggleButton = button; }

signals:
    void signal_ptzMove(int zoneIndexArg, int speedArg);
    void signal_ptzZoomIn();
    void signal_ptzZoomOut();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QImage padImage;
    QImage maskImage;
    // The grey levels of the mask's areas.
    QColor colorUp;
    QColor colorUpLeft;
    QColor colorUpRight;
    QColor colorDown;
    QColor colorDownLeft;
    QColor colorDownRight;
    QColor colorLeft;
    QColor colorRight;
    QColor colorZoomIn;
    QColor colorZoomOut;
    QPointer<QObject> watchedWindow; // the main window, not owned
    QPointer<QWidget> toggleButton;  // not owned
};
