#include "ui/live/ptzcontrolswidget.h"

#include "core/logging.h"
#include "ui/common/widgetsupport.h"

#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>

namespace {

QColor grey(int level)
{
    return QColor(level, level, level, 255);
}

} // namespace

PTZControlsWidget::PTZControlsWidget(QWidget* parent)
    : QWidget(parent)
    , colorUp(grey(138))
    , colorUpLeft(grey(128))
    , colorUpRight(grey(148))
    , colorDown(grey(178))
    , colorDownLeft(grey(188))
    , colorDownRight(grey(168))
    , colorLeft(grey(198))
    , colorRight(grey(158))
    , colorZoomIn(grey(208))
    , colorZoomOut(grey(218))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Shown, the pad takes the focus, so that losing it closes the pad.
    setFocusPolicy(Qt::ClickFocus);

    watchedWindow = YVN::getMainWindow();
    if (watchedWindow)
        watchedWindow->installEventFilter(this);

    // Every video cell has its pad: the pictures are read once and shared.
    static const QImage pad(":/images/icons/ptz-controls-large");
    static const QImage mask(":/images/icons/ptz-controls-large-mask");
    padImage = pad;
    maskImage = mask;
    if (padImage.isNull() || maskImage.isNull())
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: the PTZ pad pictures are missing";
    setFixedSize(padImage.isNull() ? QSize(128, 128) : padImage.size());
}

void PTZControlsWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint position(qRound(event->localPos().x()), qRound(event->localPos().y()));
    // Outside the mask the colour is invalid and matches no area.
    const QColor colour = maskImage.valid(position) ? maskImage.pixelColor(position) : QColor();

    struct Area
    {
        const QColor& colour;
        const char* text;
        int zone; // 0: zoom in, -1: zoom out
    };
    const Area areas[] = {
        {colorUpLeft, "Up-Left", 1}, {colorUpRight, "Up-Right", 3}, {colorDownRight, "Down-Right", 9},
        {colorDownLeft, "Down-Left", 7}, {colorUp, "Up", 2}, {colorDown, "Down", 8},
        {colorLeft, "Left", 4}, {colorRight, "Right", 6}, {colorZoomIn, "Zoom In", 0},
        {colorZoomOut, "Zoom Out", -1},
    };
    for (const Area& area : areas) {
        if (colour != area.colour)
            continue;
        qCDebug(lcUi) << area.text;
        if (area.zone > 0)
            emit signal_ptzMove(area.zone, PadSpeed);
        else if (area.zone == 0)
            emit signal_ptzZoomIn();
        else
            emit signal_ptzZoomOut();
        return;
    }
}

void PTZControlsWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event)
    qCDebug(lcUi) << Q_FUNC_INFO;
}

void PTZControlsWidget::focusOutEvent(QFocusEvent* event)
{
    Q_UNUSED(event)
    if (!isVisible())
        return;
    // A press on the toggle button took the focus: its click closes the pad,
    // which hiding here would turn into opening it again.
    if (toggleButton && toggleButton->isVisible()
        && toggleButton->rect().contains(toggleButton->mapFromGlobal(QCursor::pos())))
        return;
    hide();
}

bool PTZControlsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow && event->type() == QEvent::Move && isVisible())
        hide();
    return QWidget::eventFilter(watched, event);
}

void PTZControlsWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, width(), height()), padImage);
}
