#pragma once

#include <QDateTime>
#include <QHash>
#include <QPair>

#include <limits>

// What makes two recorded spans the same for the recording list and the
// timeline bars: type, start and end (not the file name or the text).
struct SpanKey
{
    int type = 0;
    qint64 start = 0;
    qint64 end = 0;

    static SpanKey Of(int type, const QDateTime& start, const QDateTime& end)
    {
        return SpanKey{type, keyOf(start), keyOf(end)};
    }

    // Local times are keyed by their clock reading: turning them into an
    // instant asks the C library for the zone's offset (a file check per
    // call), which tens of thousands of spans a day would pay for. Spans of
    // one search all carry the same kind of time.
    static qint64 keyOf(const QDateTime& time)
    {
        if (!time.isValid())
            return std::numeric_limits<qint64>::min();
        if (time.timeSpec() == Qt::LocalTime)
            return time.date().toJulianDay() * 86400000LL + time.time().msecsSinceStartOfDay();
        return time.toMSecsSinceEpoch();
    }

    bool operator==(const SpanKey& other) const
    {
        return type == other.type && start == other.start && end == other.end;
    }
};

inline uint qHash(const SpanKey& key, uint seed = 0)
{
    return qHash(qMakePair(key.type, qMakePair(key.start, key.end)), seed);
}
