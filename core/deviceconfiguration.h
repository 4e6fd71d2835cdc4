#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

#include "core/records.h"
#include "core/streamingsource.h"

class QDomNode;

namespace YVN {

// A small data block attached to a channel record.
class ChannelDataEntry
{
public:
    qint32 type = 0;
    qint32 size = 0;
    QByteArray data;
};

// A video channel keyed by its channel number. Copies share the list
// contents; the entries of dataEntries are not owned by the channel (those of
// a device record's channels belong to the device record).
class BaseVideoSource
{
public:
    qint64 sourceId = 0;
    qint64 recordStart = 0;
    qint64 recordEnd = 0;
    QString token;
    QString name;
    QString description;
    int channel = 0;
    qint32 status = 0;
    bool enabled = false;
    qint32 streamCount = 0;
    bool isPTZ = false;
    quint32 width = 0;
    quint32 height = 0;
    quint32 frameRate = 0;
    quint32 bitRate = 0;
    qint32 trackId = 0;
    qint32 duration = 0;
    QList<QString> streamTokens;
    QList<QString> recordTypes;
    QList<YVN::ChannelDataEntry*> dataEntries;
};

// Outcome of one device request of the query workers. Registered as a
// meta-type ("YVN::DeviceCommStatus"), so that the workers' result signals
// reach receivers on other threads.
class DeviceCommStatus
{
public:
    DeviceCommStatus();

    int networkError = 0; // a QNetworkReply::NetworkError value
    int httpStatus = 0;
    int statusCode = 0;
    int responseCode = 0;
    QString statusString = QStringLiteral("");
    QString responseString = QStringLiteral("");
    QString responseURL = QStringLiteral("");
    QDateTime timestamp;  // when the record was made (local time)
};

} // namespace YVN

// One configured camera or recorder: how to reach it and log in, what it
// reported about itself and its video sources.
class DeviceConfiguration
{
public:
    DeviceConfiguration();

    // Overwrites the connection fields; changed is set when the address, the
    // port, the protocol or the login differ from the stored ones.
    void Edit(QString ddnsUrlArg, QString ipArg, int portArg, QString descriptionArg,
              QString uiTypeArg, QString usernameArg, QString passwordArg,
              QString protocolArg, bool& changedArg);

    YVN::BaseVideoSource* GetVideoChannel(int channelArg);
    void AddVideoChannel(YVN::BaseVideoSource* sourceArg);

    QDataStream& insertToDataStream(QDataStream& stream) const;
    QDataStream& extractFromDataStream(QDataStream& stream);

    void GetLiveVideoSources(QList<YVN::LiveStreamingSource>& sourcesArg);
    void setDeviceInfo(QString macArg, QString nameArg, QString serialArg, QString deviceIdArg,
                       QString modelArg, QString firmwareArg, QString manufacturerArg);
    // Appends a copy; an already stored token is not looked for.
    void AddLiveStreamingSource(YVN::LiveStreamingSource* sourceArg);
    // First source whose token equals the text (case-sensitive), or null.
    YVN::LiveStreamingSource* GetLiveStreamingSource(QString sourceTokenArg);
    YVN::MediaProfile* GetLiveSource_MediaProfile(QString sourceTokenArg, QString profileTokenArg);
    void setDeviceTime(QDateTime timeArg);

    // Fills the record from one "camera" element of the device table file;
    // false when the node has no child node.
    bool fromNode(QDomNode& camera);

    YVN::DeviceConnectionState connectionState = YVN::DeviceNotConnected;
    QDateTime lastConnectTS;
    QString lastError = QStringLiteral("");
    QString token;
    QString description = QStringLiteral("");
    QString ddns_url = QStringLiteral("");
    QString ip = QStringLiteral("");
    int managementport = 80;
    QString username = QStringLiteral("");
    QString password = QStringLiteral("");
    QString protocol = QStringLiteral("onvif");
    QString device_service;
    QString device_ui_type = QStringLiteral("camera_bullet");
    QString version;
    QString deviceId;
    QString manufacturer;
    QString model;
    QString serialnumber;
    QString macAddress;
    QString deviceName = QStringLiteral("");
    QDateTime deviceTime;
    QList<YVN::LiveStreamingSource> liveSources;
    // Channel records. Those that AddVideoChannel made, with their data
    // entries, belong to this record and are shared by its copies: they are
    // freed with the last copy. A pointer appended here by other code stays
    // its owner's.
    QList<YVN::BaseVideoSource*> videoChannels;

private:
    struct ChannelStore
    {
        std::vector<std::unique_ptr<YVN::BaseVideoSource>> channels;
        std::vector<std::unique_ptr<YVN::ChannelDataEntry>> entries;
    };
    // A copy of an entry, owned by the store.
    YVN::ChannelDataEntry* KeepEntry(const YVN::ChannelDataEntry& entry);

    std::shared_ptr<ChannelStore> channelStore;
};

QDataStream& operator<<(QDataStream& stream, const DeviceConfiguration& device);
QDataStream& operator>>(QDataStream& stream, DeviceConfiguration& device);

Q_DECLARE_METATYPE(DeviceConfiguration)
Q_DECLARE_METATYPE(YVN::BaseVideoSource)
Q_DECLARE_METATYPE(YVN::DeviceCommStatus)
