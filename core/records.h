#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>
#include <QVector>

namespace YVN {

// Stream version of every payload that leaves the process (drag and drop,
// files), so the bytes never depend on the Qt build.
constexpr QDataStream::Version DataStreamVersion = QDataStream::Qt_5_12;

// Kind of a recorded span. 2, 3, 6, 7 and 8 come only from the LAPI
// record-type bits and carry no name.
enum EventType : int {
    EventScheduled = 0,
    EventManual = 1,
    EventMotion = 4,
    EventAlarm = 5
};

// Connection state of a device (four bytes).
enum DeviceConnectionState : qint32 {
    DeviceNotConnected = 0,
    DeviceOnline = 1,
    DeviceConnecting = 2,
    DeviceTimeout = 4,
    DeviceBadLogin = 6
};

// One recorded span of a channel. A value; where spans travel as
// QList<YVN::EventTimeSpan*> (the recording searches' result lists) the
// receiver of the list owns the spans and frees them.
class EventTimeSpan
{
public:
    EventTimeSpan();

    QDataStream& insertToDataStream(QDataStream& stream) const;
    // A start or end that is neither null nor a valid time, or that names a
    // time zone that does not exist (a damaged stream), sets the stream's
    // status to ReadCorruptData and reads as null.
    QDataStream& extractFromDataStream(QDataStream& stream);

    int type = 0;            // a YVN::EventType value
    QString text = QStringLiteral("");
    QString fileName = QStringLiteral("");
    QRectF rect = QRectF(0.0, 0.0, 0.0, 0.0);
    QDateTime start;
    QDateTime end;
};

// One cell of a custom layout.
class LayoutCell
{
public:
    // Equal when both tokens match ignoring case and the grid indexes match;
    // the stream index is not compared.
    bool operator==(const YVN::LayoutCell& other) const;
    bool operator!=(const YVN::LayoutCell& other) const { return !(*this == other); }

    QString deviceId;
    QString videoSourceId;
    int mediaProfileIndex = 0; // 0 main stream, 1 sub stream
    int gridIndex = 0;         // cell of the live grid, from 0 (as read: check before use)
};

// A named arrangement of sources on the live grid.
class CustomLayout
{
public:
    // Equal when the names match case-sensitively and the cells match
    // pairwise in order; the layout id is not compared.
    bool operator==(const YVN::CustomLayout& other) const;
    bool operator!=(const YVN::CustomLayout& other) const { return !(*this == other); }

    QString description;
    int layoutId = 0; // 1..5 "1x1".."5x5", 6..10 "Alt-1".."Alt-5" (as read: check before use)
    QVector<YVN::LayoutCell> cells;
};

// Registered with the meta-type system; carries no behaviour of its own.
class UIChannelInfo
{
public:
    QString deviceToken;
    QString videoSourceToken;
    QString name;
    qint64 userData = 0;
};

QDataStream& operator<<(QDataStream& stream, const YVN::EventTimeSpan& span);
QDataStream& operator>>(QDataStream& stream, YVN::EventTimeSpan& span);

} // namespace YVN

// One entry of the embedded product catalogue.
class YVNProduct
{
public:
    YVNProduct();

    QString protocol = QStringLiteral("");
    QString model;
    QString altModel;
    QString id = QStringLiteral("");
    QString sku = QStringLiteral("");
    QString name = QStringLiteral("");
    double price = 0.0;
    QString url = QStringLiteral("");
    QString image = QStringLiteral("");
    QString imageBaseName = QStringLiteral("");
};

Q_DECLARE_METATYPE(YVN::CustomLayout)
Q_DECLARE_METATYPE(YVN::EventTimeSpan)
Q_DECLARE_METATYPE(YVN::UIChannelInfo)
