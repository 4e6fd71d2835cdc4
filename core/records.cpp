#include "core/records.h"

#include <QTimeZone>

namespace YVN {

EventTimeSpan::EventTimeSpan() = default;

QDataStream& EventTimeSpan::insertToDataStream(QDataStream& stream) const
{
    stream << qint32(type) << text << fileName << rect << start << end;
    return stream;
}

QDataStream& EventTimeSpan::extractFromDataStream(QDataStream& stream)
{
    qint32 kind = 0;
    stream >> kind >> text >> fileName >> rect >> start >> end;
    type = kind;
    // A time-spec byte out of range gives a time that is neither null nor
    // valid, and a zone name that names no zone can give a time Qt calls
    // valid but cannot write: either crashes Qt when the span is written again (its
    // next drag). A span whose times are not valid is refused.
    for (QDateTime* time : {&start, &end}) {
        const bool zoneless = time->timeSpec() == Qt::TimeZone && !time->timeZone().isValid();
        if (zoneless || (!time->isNull() && !time->isValid())) {
            stream.setStatus(QDataStream::ReadCorruptData);
            *time = QDateTime();
        }
    }
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const EventTimeSpan& span)
{
    return span.insertToDataStream(stream);
}

QDataStream& operator>>(QDataStream& stream, EventTimeSpan& span)
{
    return span.extractFromDataStream(stream);
}

bool LayoutCell::operator==(const LayoutCell& other) const
{
    return deviceId.compare(other.deviceId, Qt::CaseInsensitive) == 0
           && videoSourceId.compare(other.videoSourceId, Qt::CaseInsensitive) == 0
           && gridIndex == other.gridIndex;
}

bool CustomLayout::operator==(const CustomLayout& other) const
{
    if (description != other.description)
        return false;
    if (cells.constData() == other.cells.constData())
        return true;
    if (cells.size() != other.cells.size())
        return false;
    for (int i = 0; i < cells.size(); ++i) {
        if (!(cells.at(i) == other.cells.at(i)))
            return false;
    }
    return true;
}

} // namespace YVN

YVNProduct::YVNProduct() = default;
