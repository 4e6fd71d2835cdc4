/*
 * Draws one timeline bar. SetTimeSpan fixes the window, and CalculateTimePositions derives pixels
 * per second from the width and the window length, then lays out the axis columns, the span
 * rectangles and the marker position. Spans come in through AddEvent or the search-result slot;
 * duplicates are dropped by type, start and end, and each span's instants are cached so a resize
 * only rescales. paintEvent fills every span in the default colour first, then overpaints types 4,
 * 5 and 7. SetCurrentTime moves the marker and repaints only the strips it left and entered.
 */
#include "ui/playback/histogrambar.h"

#include "core/logging.h"
#include "core/stylesheet.h"

#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <limits>

HistogramBar::HistogramBar(QWidget* parent)
    : QWidget(parent)
    , colorDefault(YVN::StyleColor("span_default"))
    , colorMotion(YVN::StyleColor("span_motion"))
    , colorAlarm(YVN::StyleColor("span_alarm"))
    , colorType7(YVN::StyleColor("span_type7"))
    , colorCurrentTime(YVN::StyleColor("teriary_backgrounds"))
{
    // The bar needs no hover repaints or mouse-move events; it has no mouse handling of its own.
    setAttribute(Qt::WA_Hover, false);
    setAttribute(Qt::WA_MouseTracking, false);
}

double HistogramBar::xFromMs(qint64 msecsSinceEpoch) const
{
    // Measured from the window start: with 0.5 px/s (1800 px over 3600 s), an instant 600000 ms
    // after the start gives 600 s × 0.5 = 300 px.
    return double(msecsSinceEpoch - startMs) / 1000.0 * pixelsPerSecond;
}

double HistogramBar::xFromTime(const QDateTime& time) const
{
    // An invalid time, or no window yet, gives x 0 rather than a position measured from epoch 0.
    return time.isValid() && startTime.isValid() ? xFromMs(time.toMSecsSinceEpoch()) : 0.0;
}

QRect HistogramBar::MarkerRect() const
{
    // Rounded to a whole pixel, so SetCurrentTime can compare the strips before and after a move
    // exactly.
    return QRect(int(std::lround(currentTimeX)), 0, 2, height());
}

void HistogramBar::SetTimeSpan(QDateTime startArg, QDateTime endArg)
{
    startTime = startArg;
    endTime = endArg;
    startMs = startArg.isValid() ? startArg.toMSecsSinceEpoch() : 0;
    // Only a bar with no current time takes the window start; an existing marker time keeps its
    // instant and is just placed again for the new window.
    if (!currentTime.isValid()) {
        currentTime = startArg;
        currentMs = startMs;
    }
    // An invalid bound or an end before the start gives spanSeconds <= 0. CalculateTimePositions
    // then clears the columns and leaves pixelsPerSecond at its old value.
    spanSeconds = startArg.isValid() && endArg.isValid() ? startArg.secsTo(endArg) : 0;
    qCDebug(lcUi) << "void HistogramBar::SetTimeSpan(QDateTime, QDateTime)"
                  << ", start in epoch=" << (startArg.isValid() ? startArg.toSecsSinceEpoch() : 0);
    CalculateTimePositions();
}

void HistogramBar::placeSpan(YVN::EventTimeSpan& span, qint64 spanStartMs, qint64 spanEndMs) const
{
    const double left = xFromMs(spanStartMs);
    const double right = xFromMs(spanEndMs);
    const int top = 1;
    // Blocks take the upper half of the bar: height 20 gives 17 / 2 - 1 = 7 px, and height 8 gives
    // 2 - 1 = 1 px. qMax keeps very low bars at 1 px.
    const int spanHeight = qMax(1, (height() - 3) / 2 - top);
    span.rect = QRectF(left, top, right - left, spanHeight);
}

void HistogramBar::CalculateTimePositions()
{
    if (spanSeconds > 0) {
        // For example, 1800 px over a 3600 s window gives 0.5 px per second.
        pixelsPerSecond = double(width()) / double(spanSeconds);
        timePositions = TimeAxis::Columns(startTime, spanSeconds, QRectF(rect()),
                                          TimeAxis::Formats{"HH", "HH", "mm"});
    } else {
        timePositions.clear();
    }
    // Index i of events matches index i of eventInstants: AddEvent appends to both together and
    // ClearEvents empties both.
    for (int i = 0; i < events.size(); ++i)
        placeSpan(events[i], eventInstants.at(i).first, eventInstants.at(i).second);
    currentTimeX = currentTime.isValid() ? xFromMs(currentMs) : 0.0;
    update();
}

void HistogramBar::ClearEvents()
{
    events.clear();
    eventInstants.clear();
    // The keys go too, so the same spans can be added again after a new search.
    eventKeys.clear();
    update();
}

void HistogramBar::AddEvent(int type, QString fileName, QDateTime startArg, QDateTime endArg)
{
    const SpanKey key = SpanKey::Of(type, startArg, endArg);
    if (eventKeys.contains(key))
        return;
    eventKeys.insert(key);

    YVN::EventTimeSpan span;
    span.type = type;
    span.text = QStringLiteral("");
    span.fileName = fileName;
    span.start = startArg;
    span.end = endArg;
    // An invalid bound falls back to the window start. A span with no start then runs from the
    // window's left edge, and one with neither bound collapses onto that edge.
    const qint64 spanStartMs = startArg.isValid() ? startArg.toMSecsSinceEpoch() : startMs;
    const qint64 spanEndMs = endArg.isValid() ? endArg.toMSecsSinceEpoch() : startMs;
    // The block is placed at the current scale; a later resize or window change places it again
    // from eventInstants.
    placeSpan(span, spanStartMs, spanEndMs);
    events.append(span);
    eventInstants.append(qMakePair(spanStartMs, spanEndMs));
    update();
}

void HistogramBar::SetCurrentTime(QDateTime timeArg)
{
    const QRect before = MarkerRect();
    currentTime = timeArg;
    // An invalid time puts the marker at x 0 and its instant at the window start.
    currentMs = timeArg.isValid() ? timeArg.toMSecsSinceEpoch() : startMs;
    currentTimeX = timeArg.isValid() ? xFromMs(currentMs) : 0.0;
    const QRect after = MarkerRect();
    // The old strip is repainted to erase the marker and the new one to draw it; an unchanged
    // strip needs no repaint.
    if (after != before) {
        update(before);
        update(after);
    }
}

void HistogramBar::PositionFromTime(QDateTime timeArg, double& x)
{
    x = xFromTime(timeArg);
}

void HistogramBar::UpdatePositionOffset(qlonglong msecs)
{
    // With no current time the result is invalid, and SetCurrentTime then puts the marker at x 0.
    const QDateTime t = currentTime.addMSecs(msecs);
    qCDebug(lcUi) << "*** Position Updated:" << QLocale::c().toString(t, "MM/dd/yyyy - hh:mm:ss ap");
    SetCurrentTime(t);
}

void HistogramBar::TimeFromPosition(int x, QDateTime& timeArg)
{
    // Rounded to whole seconds: x 300 at 0.5 px/s gives the window start plus 600 s.
    if (pixelsPerSecond > 0)
        timeArg = startTime.addSecs(qint64(std::llround(double(x) / pixelsPerSecond)));
}

void HistogramBar::SetAssociatedTokens(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg)
{
    deviceToken = deviceTokenArg;
    videoSourceToken = videoSourceTokenArg;
    gridIndex = gridIndexArg;
}

void HistogramBar::slot_searchResult(int fileTypeArg, QString fileNameArg, QDateTime startTimeArg,
                                     QDateTime endTimeArg)
{
    AddEvent(fileTypeArg, fileNameArg, startTimeArg, endTimeArg);
}

void HistogramBar::slot_searchCompleted()
{
    qCDebug(lcUi) << "HistogramBar::slot_searchCompleted";
}

void HistogramBar::slot_lockmode_locked()
{
    lockMode = true;
    // The bar lets presses fall through to the widget beneath it while locked.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    update();
}

void HistogramBar::slot_lockmode_unlocked()
{
    lockMode = false;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    update();
}

void HistogramBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    const QRect exposed = event->rect();

    if (!lockMode) {
        painter.setFont(YVN::StyleFont("font_timeline_mono"));
        for (const TimePosition& column : qAsConst(timePositions)) {
            const QRectF& r = column.rect;
            // Each column gets a 1 px by 8 px tick at its bottom edge, and its label starts 4 px
            // right of the tick.
            painter.drawRect(QRectF(r.x(), r.y() + r.height() - 8, 1, 8));
            painter.drawText(QRectF(r.x() + 4, r.y(), qMax(0.0, r.width() - 4), r.height()), Qt::AlignBottom,
                             column.text);
        }
    }

    // Spans narrower than a pixel still show as one pixel; the coloured kinds
    // are painted over the default colour in a second pass.
    auto blockOf = [this](const YVN::EventTimeSpan& span) {
        QRectF r = span.rect;
        if (lockMode) {
            r.setTop(0);
            r.setHeight(height() - 1);
        }
        if (r.width() < 1.0)
            r.setWidth(1.0);
        return r;
    };
    for (const YVN::EventTimeSpan& span : qAsConst(events)) {
        const QRectF r = blockOf(span);
        // Blocks outside the repainted region are skipped, which matters when only the marker
        // strips are updated.
        if (r.intersects(exposed))
            painter.fillRect(r, colorDefault);
    }
    for (const YVN::EventTimeSpan& span : qAsConst(events)) {
        // Only types 7, 5 and 4 have colours of their own; every other type keeps the default fill
        // from the first pass.
        const QColor* colour = span.type == 7   ? &colorType7
                               : span.type == 5 ? &colorAlarm
                               : span.type == 4 ? &colorMotion
                                                : nullptr;
        if (!colour)
            continue;
        const QRectF r = blockOf(span);
        if (r.intersects(exposed))
            painter.fillRect(r, *colour);
    }

    // No window yet: no time to mark.
    if (startTime.isValid())
        painter.fillRect(MarkerRect(), colorCurrentTime);
}

void HistogramBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The scale depends on the width, so everything is laid out again before listeners hear of the
    // new size.
    CalculateTimePositions();
    emit signal_resized(this);
}
