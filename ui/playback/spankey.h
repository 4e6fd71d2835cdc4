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
        constexpr qint64 null = std::numeric_limits<qint64>::min();
        return SpanKey{type, start.isValid() ? start.toMSecsSinceEpoch() : null,
                       end.isValid() ? end.toMSecsSinceEpoch() : null};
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
