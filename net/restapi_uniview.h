#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>

#include "core/records.h"
#include "core/streamingsource.h"
#include "net/restapi_base.h"

// Base of the Uniview LAPI queries: one "GET" per run(); the answer's JSON
// envelope "Response" is checked and its content handed to the query's
// Parse. Everything else (login, URL, latest answer only, failures) is the
// protocol-neutral RESTApi_Base's.
class RESTApi_Uniview_Base : public RESTApi_Base
{
    Q_OBJECT

public:
    explicit RESTApi_Uniview_Base(QObject* parent);

    // Reads the envelope's content and emits the result signal; false when the
    // answer lacked the expected content (the base then reports signal_error).
    virtual bool Parse(QJsonObject response) = 0;

protected:
    // Not JSON, an empty object, or an envelope whose "ResponseCode" is above 0
    // fail; anything else goes to Parse.
    bool HandleAnswer(const QByteArray& body) final;
};

// The identity fields (DeviceIdentity) are read by the receiver of signal_success.
class GetDeviceInfo_Uniview : public RESTApi_Uniview_Base, public DeviceIdentity
{
    Q_OBJECT

public:
    explicit GetDeviceInfo_Uniview(QObject* parent);

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    // Reads the identity of a device-information answer's "Data" into
    // `identity` (MAC address and manufacturer, which LAPI does not report,
    // become empty); false, with `identity` unchanged, for an empty "Data".
    static bool ReadIdentity(const QJsonObject& data, DeviceIdentity& identity);
};

class GetVideoSourceInfo_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetVideoSourceInfo_Uniview(QObject* parent);

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    // Status text of a channel's "OffReason"; empty for unknown values.
    static QString OffReasonText(int offReason);
    // One element of a channel list's "DetailInfos" as a video source: token
    // from "ID", name, model, status with its text, PTZ for "DeviceType" 1.
    // Numbers written as JSON texts count as those numbers.
    static YVN::LiveStreamingSource ChannelSource(const QJsonValue& element);

    QVector<YVN::LiveStreamingSource> sources;

signals:
    void signal_device_comm_videoSources(QString tokenArg, QVector<YVN::LiveStreamingSource> sourcesArg);
};

class GetMediaProfiles_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetMediaProfiles_Uniview(QObject* parent);

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken,
                       QString videoSourceToken);
    QString GetVideoSourceToken();

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    // One element of a stream list's "VideoStreamInfos", at position (from 0)
    // in the list, as a profile of the channel: token from "ID"; named
    // "mainstream" when "StreamType" is 0, or when it is absent and the
    // element is the first; encoder settings of "VideoEncodeInfo" (absent
    // numbers 0, an absent "EncodeFormat" as 0; picture sides as
    // PictureSide takes them) and the RTSP address.
    static YVN::MediaProfile StreamProfile(const QJsonObject& stream, int position, const QString& channel,
                                           const QString& address);
    // "rtsp://" + address + "/unicast/c" + channel + "/s" + stream + "/":
    // without port or login (whoever plays it inserts the credentials).
    static QString RtspUri(const QString& address, const QString& channel, const QString& stream);

    QString videoSourceToken;
    QVector<YVN::MediaProfile> profiles;

signals:
    void signal_media_profiles(QString tokenArg, QVector<YVN::MediaProfile> sourcesArg);
};

class GetSearchVideoEvents_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetSearchVideoEvents_Uniview(QObject* parent);

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken,
                       QString videoSourceToken, int gridIndex, int maxResults);
    QString GetVideoSourceToken();

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    // Span types of the "RecordType" bits, in the order the spans are made.
    static QList<int> SpanTypesOfRecordType(int recordType);
    // A recording's "Begin" or "End" (seconds since 1970 UTC, as a JSON
    // number or as text) in local time; false when it is no whole number of
    // seconds or lies outside what QDateTime holds.
    static bool ReadRecordingTime(const QVariant& value, QDateTime& time);

    QString videoSourceToken;
    int maxResults = 0;
    QDateTime beginTime;
    QDateTime endTime;
    int gridIndex = 0;

signals:
    // One result list (for ISAPI one page; a search may bring several). The
    // spans are made for the receiver, which takes ownership of them and frees
    // them: connect exactly one receiver that keeps or deletes every span.
    // Without a receiver the query frees them itself.
    void signal_searchResultList(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                 QList<YVN::EventTimeSpan*> eventsArg);
};
