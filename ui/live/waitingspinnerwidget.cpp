/*
 * Draws a busy indicator as a ring of lineCount rounded bars around the widget's centre: one bar
 * in full colour, the bars behind it fading toward a minimum opacity. A QTimer drives rotate(),
 * which advances currentLine and repaints. paintEvent colours each bar by its step distance from
 * currentLine, using the two static helpers. Geometry setters resize the widget at once through
 * updateSize, speed and line-count setters recompute the timer interval, and start() and stop()
 * show or hide the widget and optionally disable its parent.
 */
#include "ui/live/waitingspinnerwidget.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

WaitingSpinnerWidget::WaitingSpinnerWidget(QWidget* parent, bool centredOnParentArg, bool disablesParentArg)
    : QWidget(parent)
    , centredOnParent(centredOnParentArg)
    , disablesParent(disablesParentArg)
{
    initialize();
}

// Qt::Dialog makes this a top-level window. The modality is set while initialize() has it hidden,
// and the translucent background lets the transparent fill in paintEvent show through.
WaitingSpinnerWidget::WaitingSpinnerWidget(Qt::WindowModality modality, QWidget* parent, bool centredOnParentArg,
                                           bool disablesParentArg)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , centredOnParent(centredOnParentArg)
    , disablesParent(disablesParentArg)
{
    initialize();
    setWindowModality(modality);
    setAttribute(Qt::WA_TranslucentBackground);
}

void WaitingSpinnerWidget::initialize()
{
    spinnerColor = Qt::black;
    lineRoundness = 100.0;
    trailMinimumOpacity = 3.141592653589793;
    trailFade = 80.0;
    revolutions = 1.5707963267948966;
    lineCount = 20;
    lineLengthPx = 10;
    lineWidthPx = 2;
    innerRadiusPx = 10;
    currentLine = 0;
    spinning = false;

    // The timer must exist before updateTimer() runs, since updateTimer dereferences it; parenting
    // it to this ties its lifetime to the widget.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &WaitingSpinnerWidget::rotate);
    updateSize();
    updateTimer();
    hide();
}

int WaitingSpinnerWidget::timerInterval() const
{
    return timer->interval();
}

void WaitingSpinnerWidget::setColor(QColor colorArg)
{
    spinnerColor = colorArg;
}

void WaitingSpinnerWidget::setRoundness(double roundnessArg)
{
    // Clamped to the 0..100 range that Qt::RelativeSize expects, so 150 becomes 100 and -5 becomes
    // 0.
    lineRoundness = std::max(0.0, std::min(100.0, roundnessArg));
}

void WaitingSpinnerWidget::setMinimumTrailOpacity(double percentArg)
{
    // Not clamped here; currentLineColor clamps the resulting alpha to 0..1.
    trailMinimumOpacity = percentArg;
}

void WaitingSpinnerWidget::setTrailFadePercentage(double percentArg)
{
    trailFade = percentArg;
}

void WaitingSpinnerWidget::setRevolutionsPerSecond(double revolutionsArg)
{
    revolutions = revolutionsArg;
    updateTimer();
}

void WaitingSpinnerWidget::setNumberOfLines(int linesArg)
{
    lineCount = linesArg;
    currentLine = 0;
    updateTimer();
}

void WaitingSpinnerWidget::setLineLength(int lengthArg)
{
    lineLengthPx = lengthArg;
    updateSize();
}

void WaitingSpinnerWidget::setLineWidth(int widthArg)
{
    lineWidthPx = widthArg;
    updateSize();
}

void WaitingSpinnerWidget::setInnerRadius(int radiusArg)
{
    innerRadiusPx = radiusArg;
    updateSize();
}

void WaitingSpinnerWidget::updateSize()
{
    // The size depends only on radius and length: inner radius 10 and length 10 give a 40 by 40
    // widget.
    const int size = 2 * (innerRadiusPx + lineLengthPx);
    setFixedSize(size, size);
}

void WaitingSpinnerWidget::updateTimer()
{
    // Without lines or without speed the ring has nothing to turn: tick once a
    // second rather than divide by zero. Never tick faster than once a millisecond.
    const double stepsPerSecond = lineCount * revolutions;
    // Example: 20 lines at 2 revolutions per second is 40 steps per second, so 1000 / 40 = 25 ms;
    // 30 steps per second truncates to 33 ms.
    int interval = 1000;
    if (stepsPerSecond > 0.0 && std::isfinite(stepsPerSecond))
        interval = std::max(1, int(1000.0 / stepsPerSecond));
    timer->setInterval(interval);
}

void WaitingSpinnerWidget::updatePosition()
{
    QWidget* parent = parentWidget();
    // Integer halving centres within a pixel: a 41-pixel parent and a 40-pixel spinner give offset
    // 20 - 20 = 0.
    if (parent && centredOnParent)
        move(parent->width() / 2 - width() / 2, parent->height() / 2 - height() / 2);
}

void WaitingSpinnerWidget::start()
{
    updatePosition();
    spinning = true;
    show();
    if (parentWidget() && disablesParent)
        parentWidget()->setEnabled(false);
    // The bright line is reset only when the timer actually starts, so a second start() while
    // spinning keeps the current position.
    if (!timer->isActive()) {
        timer->start();
        currentLine = 0;
    }
}

void WaitingSpinnerWidget::stop()
{
    spinning = false;
    hide();
    if (parentWidget() && disablesParent)
        parentWidget()->setEnabled(true);
    if (timer->isActive()) {
        timer->stop();
        currentLine = 0;
    }
}

void WaitingSpinnerWidget::rotate()
{
    ++currentLine;
    // Wraps the bright line back to bar 0 after the last bar.
    if (currentLine >= lineCount)
        currentLine = 0;
    update();
}

int WaitingSpinnerWidget::lineCountDistanceFromPrimary(int current, int primary, int totalNrOfLines)
{
    // Example with 20 lines: primary 5 and current 3 give 2; primary 2 and current 5 give -3 + 20
    // = 17.
    int distance = primary - current;
    if (distance < 0)
        distance += totalNrOfLines;
    return distance;
}

QColor WaitingSpinnerWidget::currentLineColor(int countDistance, int totalNrOfLines, double trailFadePerc,
                                              double minOpacity, QColor colorArg)
{
    // The bright bar keeps the colour's own alpha untouched.
    if (countDistance == 0)
        return colorArg;
    const double minAlphaF = minOpacity / 100.0;
    // Example: 20 lines at 80 percent give ceil(19 * 0.8) = ceil(15.2) = 16, so bars more than 16
    // steps behind get the minimum opacity.
    const int distanceThreshold = int(std::ceil((totalNrOfLines - 1) * trailFadePerc / 100.0));
    if (countDistance > distanceThreshold) {
        colorArg.setAlphaF(std::max(0.0, std::min(1.0, minAlphaF)));
    } else {
        const double alphaDiff = colorArg.alphaF() - minAlphaF;
        // Alpha falls linearly over distanceThreshold + 1 steps. With alpha 1.0, minimum 3 percent
        // and threshold 16, the gradient is 0.97 / 17 ≈ 0.057, so a bar 8 steps behind gets about
        // 0.54.
        const double gradient = alphaDiff / double(distanceThreshold + 1);
        const double resultAlpha = colorArg.alphaF() - gradient * countDistance;
        colorArg.setAlphaF(std::max(0.0, std::min(1.0, resultAlpha)));
    }
    return colorArg;
}

void WaitingSpinnerWidget::paintEvent(QPaintEvent*)
{
    updatePosition();
    QPainter painter(this);
    // Clears to transparent, so only the bars show on the translucent dialog variant.
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    // Keeps the index valid before distances are computed from it.
    if (currentLine >= lineCount)
        currentLine = 0;

    for (int i = 0; i < lineCount; ++i) {
        painter.save();
        // Per bar: move the origin to the centre, rotate by i * 360 / lineCount degrees (18° apart
        // for 20 lines), then step out by the inner radius. save/restore undoes the transforms
        // before the next bar.
        painter.translate(innerRadiusPx + lineLengthPx, innerRadiusPx + lineLengthPx);
        painter.rotate(double(360 * i) / double(lineCount));
        painter.translate(innerRadiusPx, 0);
        const int distance = lineCountDistanceFromPrimary(i, currentLine, lineCount);
        const QColor lineColor = currentLineColor(distance, lineCount, trailFade, trailMinimumOpacity, spinnerColor);
        painter.setBrush(lineColor);
        // The bar runs outward along the rotated x axis and is centred on it vertically. With
        // Qt::RelativeSize the roundness is a percentage of half the rectangle's width and height.
        painter.drawRoundedRect(QRect(0, -(lineWidthPx / 2), lineLengthPx, lineWidthPx), lineRoundness,
                                lineRoundness, Qt::RelativeSize);
        painter.restore();
    }
}
