#pragma once

#include <QDataStream>
#include <QList>

namespace YVN {
namespace detail {

// Reads a list in Qt's list form (a 32-bit count, then the elements) without
// reserving room for the announced count, so a corrupt count cannot exhaust
// memory. On a stream error the list is left empty, as Qt's own reader does.
template <typename T>
QDataStream& ReadList(QDataStream& stream, QList<T>& list)
{
    list.clear();
    quint32 count = 0;
    stream >> count;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        T value;
        stream >> value;
        if (stream.status() != QDataStream::Ok)
            break;
        list.append(value);
    }
    if (stream.status() != QDataStream::Ok)
        list.clear();
    return stream;
}

} // namespace detail
} // namespace YVN
