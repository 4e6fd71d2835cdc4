#pragma once

#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QVector>

// One labelled column of a timeline axis: `time` at its left edge, `rect` in
// the coordinates of the widget that paints it, `text` its label.
struct TimePosition
{
    QRectF rect;
    QDateTime time;
    QString text;
};

// The axis the timeline and its bars share. Every place on it, a column's
// edge, a span, the marker, a hover or a click, goes through the same
// mapping: x = area left + (t - window start) x pixels per second. That is
// what makes a label, the spans under it and the time read at the pointer
// agree in every window.
namespace TimeAxis {

// Label formats: windows longer than 12 h, other windows of more than an hour
// (one column per hour), and windows of an hour or less (one per ten minutes).
struct Formats
{
    QString day;
    QString hourly;
    QString tenMinutes;
};

// The columns of a window of spanSeconds from start over area: n + 1 columns
// (n = whole hours, or whole ten-minute steps for a window of an hour or
// less), the first at the window start. A column is one step wide and cut
// at the area's right edge, so the last one may have no width at all.
// Labels use the C locale ("6:00 am"). No columns for an empty window.
QVector<TimePosition> Columns(const QDateTime& start, qint64 spanSeconds, const QRectF& area,
                              const Formats& formats);

} // namespace TimeAxis
