/*
 * Builds the labelled columns of a timeline window by stepping from the window start in hours or
 * ten-minute steps, placing each with one pixels-per-second factor.
 */
#include "ui/playback/timeposition.h"

#include <QLocale>

namespace TimeAxis {

QVector<TimePosition> Columns(const QDateTime& start, qint64 spanSeconds, const QRectF& area,
                              const Formats& formats)
{
    QVector<TimePosition> columns;
    if (spanSeconds <= 0 || !start.isValid() || area.width() <= 0)
        return columns;
    const double pixelsPerSecond = area.width() / double(spanSeconds);
    const bool hourly = spanSeconds > 3600;
    const qint64 step = hourly ? 3600 : 600;
    const qint64 n = spanSeconds / step;
    // A 13 h window (46800 s) is hourly and longer than 43200 s, so it gets 14 columns with the
    // day format.
    const QString& format = spanSeconds > 43200 ? formats.day : hourly ? formats.hourly : formats.tenMinutes;
    const QLocale c = QLocale::c();
    columns.reserve(int(n + 1));
    for (qint64 i = 0; i <= n; ++i) {
        TimePosition column;
        column.time = start.addSecs(i * step);
        const double x = area.left() + double(i * step) * pixelsPerSecond;
        // Cut at the area's right edge and never negative.
        const double width = qMax(0.0, qMin(double(step) * pixelsPerSecond, area.right() - x));
        column.rect = QRectF(x, area.top(), width, area.height());
        column.text = c.toString(column.time, format);
        columns.append(column);
    }
    return columns;
}

} // namespace TimeAxis
