/*
 * Encodes and decodes the byte payloads of the drag formats; prepare() gives every stream the same
 * version and byte order. Each writer streams its fields in a fixed order, and its reader streams
 * the same types in that order into locals. The reader copies the locals into the outputs only
 * after the checks pass. A writer and its reader must change together, or payloads made by one
 * side stop being accepted by the other.
 */
#include "ui/live/dragpayloads.h"

#include <QDataStream>

namespace YVN {

namespace {

QDataStream& prepare(QDataStream& stream)
{
    // Both directions go through here, so a change to the version or the byte order applies to
    // writers and readers at once.
    stream.setVersion(YVN::DataStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

// Everything read, nothing broken, nothing left.
bool readCleanly(const QDataStream& stream)
{
    // atEnd rejects trailing bytes: a live-source payload handed to ReadDevicePayload reads its
    // first string cleanly but leaves the second unread, so it gives false.
    return stream.status() == QDataStream::Ok && stream.atEnd();
}

} // namespace

QByteArray MakeDevicePayload(const QString& deviceToken)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    prepare(stream) << deviceToken;
    return payload;
}

bool ReadDevicePayload(const QByteArray& payload, QString& deviceToken)
{
    QDataStream stream(payload);
    QString token;
    prepare(stream) >> token;
    // A cleanly read empty token is still refused, so MakeDevicePayload with an empty string never
    // reads back as true.
    if (!readCleanly(stream) || token.isEmpty())
        return false;
    deviceToken = token;
    return true;
}

QByteArray MakeLiveSourcePayload(const QString& deviceToken, const QString& videoSourceToken)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    prepare(stream) << deviceToken << videoSourceToken;
    return payload;
}

bool ReadLiveSourcePayload(const QByteArray& payload, QString& deviceToken, QString& videoSourceToken)
{
    QDataStream stream(payload);
    QString device;
    QString source;
    prepare(stream) >> device >> source;
    if (!readCleanly(stream) || device.isEmpty() || source.isEmpty())
        return false;
    deviceToken = device;
    videoSourceToken = source;
    return true;
}

QByteArray MakePlaybackSourcePayload(const QString& deviceToken, const QString& videoSourceToken,
                                     const YVN::EventTimeSpan& span)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    prepare(stream) << deviceToken << videoSourceToken << span;
    return payload;
}

bool ReadPlaybackSourcePayload(const QByteArray& payload, QString& deviceToken, QString& videoSourceToken,
                               YVN::EventTimeSpan& span)
{
    QDataStream stream(payload);
    QString device;
    QString source;
    YVN::EventTimeSpan readSpan;
    // The span goes through its own stream operator; only the stream status and leftover bytes
    // judge it, not the values it holds.
    prepare(stream) >> device >> source >> readSpan;
    if (!readCleanly(stream) || device.isEmpty() || source.isEmpty())
        return false;
    deviceToken = device;
    videoSourceToken = source;
    span = readSpan;
    return true;
}

QByteArray MakeCellPayload(int gridIndex)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The cast fixes the width at 32 bits on every platform, matching the qint32 that
    // ReadCellPayload streams into.
    prepare(stream) << qint32(gridIndex);
    return payload;
}

bool ReadCellPayload(const QByteArray& payload, int& gridIndex)
{
    QDataStream stream(payload);
    qint32 index = -1;
    prepare(stream) >> index;
    // A negative index is refused even when it was written cleanly, e.g. MakeCellPayload(-1) reads
    // back as false.
    if (!readCleanly(stream) || index < 0)
        return false;
    gridIndex = index;
    return true;
}

} // namespace YVN
