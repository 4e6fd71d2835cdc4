/*
 * Turns the JSON answers of a device's LAPI HTTP interface into the program's records: device
 * identity, channels, stream profiles and recording spans. HandleAnswer is shared by the four
 * queries. It rejects unreadable or empty answers and any envelope "Response" whose "ResponseCode"
 * is above 0, then hands the envelope to the query's own Parse. Each query builds its URL in
 * BuildUrl from HostUrl and the values SetParameters stored. Its Parse reads "Data", fills the
 * query's result members and emits one result signal. The static helpers each convert one JSON
 * element and keep no state, so they are callable without a query object.
 */
#include "net/restapi_uniview.h"
#include "core/logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariantMap>

#include "net/jsonanswer.h"
#include "net/queryerrors.h"

// ---------------------------------------------------------------------------
// RESTApi_Uniview_Base

RESTApi_Uniview_Base::RESTApi_Uniview_Base(QObject* parent)
    : RESTApi_Base(parent)
{
}

// This is the only answer path of every query here; being final, a subclass changes the outcome
// only through Parse.
bool RESTApi_Uniview_Base::HandleAnswer(const QByteArray& body)
{
    QJsonDocument document;
    QString unreadable;
    // ReadJsonAnswer fills `unreadable` with its reason, which becomes the failure text.
    if (!ReadJsonAnswer(body, document, unreadable))
        return Fail(YVN::QueryErrorUnreadableAnswer, unreadable);

    const QJsonObject top = document.object();
    // An answer that is a JSON array also lands here, because QJsonDocument::object() of a
    // non-object document is empty.
    if (top.isEmpty())
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The answer is an empty JSON object."));

    // A missing or non-object "Response" gives an empty envelope. The code check is then skipped
    // and Parse receives an empty object, so every Parse here fails on its missing "Data".
    const QJsonObject envelope = top.value(QStringLiteral("Response")).toObject();
    if (!envelope.isEmpty()) {
        const QJsonValue codeValue = envelope.value(QStringLiteral("ResponseCode"));
        int code = 0;
        // Only a numeric code above 0 fails. A missing or null code becomes -1 and a code sent as
        // text stays 0, so both pass; e.g. {"ResponseCode": 0} passes and {"ResponseCode": 5}
        // fails.
        if (codeValue.isUndefined() || codeValue.isNull())
            code = -1;
        else if (codeValue.isDouble())
            code = codeValue.toInt();
        if (code > 0) {
            // The device's own code is logged, never passed on.
            qCDebug(lcNet) << Q_FUNC_INFO << ", device reported ResponseCode" << code << "for" << deviceToken;
            return Fail(YVN::QueryErrorEnvelope, QStringLiteral("Connection failed."));
        }
    }
    return Parse(envelope);
}

// ---------------------------------------------------------------------------
// GetDeviceInfo_Uniview

GetDeviceInfo_Uniview::GetDeviceInfo_Uniview(QObject* parent)
    : RESTApi_Uniview_Base(parent)
{
}

void GetDeviceInfo_Uniview::BuildUrl()
{
    // HostUrl() followed by a fixed path; the request carries no parameters.
    url = HostUrl() + QStringLiteral("/LAPI/V1.0/System/DeviceInfo");
}

// Every field but buildDate is assigned unconditionally, so a field absent from "Data" is
// overwritten with an empty string or 0 rather than kept; buildDate is left alone only when
// "BuildDate" is missing.
bool GetDeviceInfo_Uniview::ReadIdentity(const QJsonObject& data, DeviceIdentity& identity)
{
    if (data.isEmpty())
        return false;

    const QJsonObject build = data.value(QStringLiteral("BuildDate")).toObject();
    if (!build.isEmpty()) {
        const QVariantMap map = build.toVariantMap();
        // Each date part is read through QVariant, so "12" as text and 12 as a JSON number both
        // give 12. A missing part gives 0, and QDate with a 0 year, month or day is invalid.
        auto number = [&map](const char* key) {
            const QString text = map.value(QLatin1String(key)).toString();
            return text.isEmpty() ? 0 : text.toInt();
        };
        identity.buildDate = QDate(number("Year"), number("Month"), number("Day"));
    }

    identity.macAddress = QStringLiteral("");
    identity.manufacturer = QStringLiteral("");

    identity.deviceCode = data.value(QStringLiteral("DeviceCode")).toInt();
    identity.model = data.value(QStringLiteral("DeviceModel")).toString();
    identity.deviceName = data.value(QStringLiteral("DeviceName")).toString();
    identity.firmwareVersion = data.value(QStringLiteral("FirmwareVersion")).toString();
    identity.hardwareId = data.value(QStringLiteral("HardwareID")).toString();
    identity.id = data.value(QStringLiteral("ID")).toInt();
    identity.serialNumber = data.value(QStringLiteral("SerialNumber")).toString();
    identity.bootVersion = data.value(QStringLiteral("UbootVersion")).toString();
    return true;
}

bool GetDeviceInfo_Uniview::Parse(QJsonObject response)
{
    // The query itself is the DeviceIdentity (it inherits it), so the fields are written straight
    // into this object, where the receiver of signal_success reads them.
    if (!ReadIdentity(response.value(QStringLiteral("Data")).toObject(), *this))
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The device information answer has no \"Data\"."));
    emit signal_success(deviceToken);
    return true;
}

// ---------------------------------------------------------------------------
// GetVideoSourceInfo_Uniview

GetVideoSourceInfo_Uniview::GetVideoSourceInfo_Uniview(QObject* parent)
    : RESTApi_Uniview_Base(parent)
{
}

void GetVideoSourceInfo_Uniview::BuildUrl()
{
    url = HostUrl() + QStringLiteral("/LAPI/V1.0/Channels/System/ChannelDetailInfos");
}

QString GetVideoSourceInfo_Uniview::OffReasonText(int offReason)
{
    // Codes 0 to 12 have texts. Any other value, negative ones included, gives an empty string,
    // which ChannelSource takes as "keep the default status text".
    switch (offReason) {
    case 0: return QStringLiteral("Offline, connecting");
    case 1: return QStringLiteral("Online");
    case 2: return QStringLiteral("Offline, incorrect username or password");
    case 3: return QStringLiteral("Offline, network disconnected");
    case 4: return QStringLiteral("Offline, failed to set live video stream");
    case 5: return QStringLiteral("Offline, failed to start live video stream");
    case 6: return QStringLiteral("Offline, stream stopped");
    case 7: return QStringLiteral("Offline, timeout");
    case 8: return QStringLiteral("IPCOffline, GB IPC waiting for registration message");
    case 9: return QStringLiteral("IPCOffline, Stream transmission protocol modified for GB IPC");
    case 10: return QStringLiteral("PoEOffline, abnormal PoE power supply");
    case 11: return QStringLiteral("Offline, insufficient bandwidth");
    case 12: return QStringLiteral("Offline, access denied for weak password");
    default: return QString();
    }
}

YVN::LiveStreamingSource GetVideoSourceInfo_Uniview::ChannelSource(const QJsonValue& element)
{
    YVN::LiveStreamingSource source;
    // Going through QVariantMap lets "ID": "3" and "ID": 3 both read as 3; QJsonValue::toInt would
    // read the string as 0.
    const QVariantMap map = element.toObject().toVariantMap();
    source.name = map.value(QStringLiteral("Name")).toString();
    // The token is the number printed again, so "03" and 3 both become "3"; a missing or
    // non-numeric ID gives "0".
    source.token = QString::number(map.value(QStringLiteral("ID")).toInt());
    source.model = map.value(QStringLiteral("DeviceModel")).toString();
    source.status = map.value(QStringLiteral("Status")).toInt();
    // A missing "OffReason" reads as 0 and so gets the text of code 0.
    const QString reason = OffReasonText(map.value(QStringLiteral("OffReason")).toInt());
    if (!reason.isEmpty())
        source.statusText = reason;
    // Only DeviceType 1 marks a PTZ channel; a missing type reads as 0.
    source.isPTZ = map.value(QStringLiteral("DeviceType")).toInt() == 1;
    return source;
}

bool GetVideoSourceInfo_Uniview::Parse(QJsonObject response)
{
    // Cleared first, so a failed parse leaves no channels from an earlier answer.
    sources.clear();
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty())
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The channel list answer has no \"Data\"."));

    // A missing or non-array "DetailInfos" gives an empty list. Unlike the stream list, an empty
    // channel list still succeeds and emits an empty vector.
    const QJsonArray channels = data.value(QStringLiteral("DetailInfos")).toArray();
    for (const QJsonValue& element : channels)
        sources.append(ChannelSource(element));

    emit signal_device_comm_videoSources(deviceToken, sources);
    return true;
}

// ---------------------------------------------------------------------------
// GetMediaProfiles_Uniview

GetMediaProfiles_Uniview::GetMediaProfiles_Uniview(QObject* parent)
    : RESTApi_Uniview_Base(parent)
{
}

void GetMediaProfiles_Uniview::SetParameters(QString userNameArg, QString passwordArg, QString addressArg, int portArg,
                                             QString deviceTokenArg, QString videoSourceTokenArg)
{
    RESTApi_Uniview_Base::SetParameters(userNameArg, passwordArg, addressArg, portArg, deviceTokenArg);
    // BuildUrl puts this token into the path as it is, so it must be set before the URL is built.
    videoSourceToken = videoSourceTokenArg;
}

QString GetMediaProfiles_Uniview::GetVideoSourceToken()
{
    return videoSourceToken;
}

void GetMediaProfiles_Uniview::BuildUrl()
{
    url = HostUrl() + QStringLiteral("/LAPI/V1.0/Channels/") + videoSourceToken
          + QStringLiteral("/Media/Video/Streams/DetailInfos");
}

QString GetMediaProfiles_Uniview::RtspUri(const QString& address, const QString& channel, const QString& stream)
{
    return QStringLiteral("rtsp://") + address + QStringLiteral("/unicast/c") + channel + QStringLiteral("/s") + stream
           + QStringLiteral("/");
}

YVN::MediaProfile GetMediaProfiles_Uniview::StreamProfile(const QJsonObject& stream, int position,
                                                          const QString& channel, const QString& address)
{
    YVN::MediaProfile profile;
    profile.videoSourceToken = channel;
    // The ID is read as a JSON integer, so a missing one gives token "0". The token is also the
    // stream part of the RTSP URI.
    profile.token = QString::number(stream.value(QStringLiteral("ID")).toInt());

    const QJsonObject encode = stream.value(QStringLiteral("VideoEncodeInfo")).toObject();
    // Without "VideoEncodeInfo" the profile keeps its default size, encoding and rates; only
    // token, name, channel and URI are set.
    if (!encode.isEmpty()) {
        const QJsonObject resolution = encode.value(QStringLiteral("Resolution")).toObject();
        if (!resolution.isEmpty()) {
            profile.width = PictureSide(resolution.value(QStringLiteral("Width")).toDouble(), QStringLiteral("Width"),
                                        profile.token);
            profile.height = PictureSide(resolution.value(QStringLiteral("Height")).toDouble(),
                                         QStringLiteral("Height"), profile.token);
        }
        // Formats other than 0, 1 and 2 leave the encoding at its default.
        switch (encode.value(QStringLiteral("EncodeFormat")).toInt()) {
        case 0: profile.encoding = QStringLiteral("MJPEG"); break;
        case 1: profile.encoding = QStringLiteral("H.264"); break;
        case 2: profile.encoding = QStringLiteral("H.265"); break;
        default: break;
        }
        profile.bitRate = encode.value(QStringLiteral("BitRate")).toInt();
        profile.frameRate = encode.value(QStringLiteral("FrameRate")).toInt();
        profile.encodingInterval = encode.value(QStringLiteral("IFrameInterval")).toInt();
        profile.quality = encode.value(QStringLiteral("ImageQuality")).toInt();
        profile.smoothLevel = encode.value(QStringLiteral("SmoothLevel")).toInt();
        profile.smartEncodeMode = encode.value(QStringLiteral("SmartEncodeMode")).toInt();
    }

    // Firmware that sends no "StreamType" lists the streams in their order,
    // main stream first: the position stands for the type (read as 0, every
    // stream would be named the main stream).
    const QJsonValue typeValue = stream.value(QStringLiteral("StreamType"));
    // E.g. the second element without "StreamType" gets type 1 and no name, while an explicit
    // "StreamType": 0 names an element "mainstream" wherever it stands.
    const int streamType = typeValue.isUndefined() ? position : typeValue.toInt();
    if (streamType == 0)
        profile.name = QStringLiteral("mainstream");

    // The stream part of the URI is the stream's ID, not its position in the list.
    profile.uri = RtspUri(address, channel, profile.token);
    return profile;
}

bool GetMediaProfiles_Uniview::Parse(QJsonObject response)
{
    // Cleared first, so a failed parse leaves no profiles from an earlier answer.
    profiles.clear();
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty())
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The stream list answer has no \"Data\"."));

    const QJsonArray streams = data.value(QStringLiteral("VideoStreamInfos")).toArray();
    // The index is passed so that StreamProfile can use it in place of a missing "StreamType".
    for (int position = 0; position < streams.size(); ++position)
        profiles.append(StreamProfile(streams.at(position).toObject(), position, videoSourceToken, address));

    // An empty or missing stream list is a failure here, and the failure text names the channel.
    if (profiles.isEmpty())
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The stream list of channel %1 holds no stream.").arg(videoSourceToken));
    emit signal_media_profiles(deviceToken, profiles);
    return true;
}

// ---------------------------------------------------------------------------
// GetSearchVideoEvents_Uniview

GetSearchVideoEvents_Uniview::GetSearchVideoEvents_Uniview(QObject* parent)
    : RESTApi_Uniview_Base(parent)
{
}

void GetSearchVideoEvents_Uniview::SetParameters(QString userNameArg, QString passwordArg, QString addressArg,
                                                 int portArg, QString deviceTokenArg, QString videoSourceTokenArg,
                                                 int gridIndexArg, int maxResultsArg)
{
    RESTApi_Uniview_Base::SetParameters(userNameArg, passwordArg, addressArg, portArg, deviceTokenArg);
    // gridIndex plays no part in the request; it is only passed back with the result signal.
    gridIndex = gridIndexArg;
    maxResults = maxResultsArg;
    videoSourceToken = videoSourceTokenArg;
}

QString GetSearchVideoEvents_Uniview::GetVideoSourceToken()
{
    return videoSourceToken;
}

void GetSearchVideoEvents_Uniview::BuildUrl()
{
    // Always stream 1 of the channel. The times go as whole seconds since the epoch, so sub-second
    // parts are dropped; e.g. a range from second 1000 to 4600 ends in "?Begin=1000&End=4600".
    // beginTime and endTime are not set by SetParameters, so they must be assigned before the URL
    // is built.
    url = HostUrl() + QStringLiteral("/LAPI/V1.0/Channels/") + videoSourceToken
          + QStringLiteral("/Media/Video/Streams/1/Records?") + QStringLiteral("Begin=")
          + QString::number(beginTime.toSecsSinceEpoch()) + QStringLiteral("&End=")
          + QString::number(endTime.toSecsSinceEpoch());
}

bool GetSearchVideoEvents_Uniview::ReadRecordingTime(const QVariant& value, QDateTime& time)
{
    // 64 bits: times after January 2038 do not fit in an int.
    bool ok = false;
    // Text such as "1.5", "" or "abc" fails toLongLong, so such a record counts as unreadable
    // instead of getting time 0.
    const qint64 seconds = value.toString().toLongLong(&ok);
    if (!ok)
        return false;
    // Converted to local time, so the spans' times and texts follow the machine's time zone.
    time = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return time.isValid();
}

QList<int> GetSearchVideoEvents_Uniview::SpanTypesOfRecordType(int recordType)
{
    // bit -> span type, in the order the spans of one recording are made
    static const int table[][2] = {{0, 1}, {2, 4}, {3, 5}, {4, 7}, {5, 2}, {7, 0}, {8, 3}, {9, 6}, {10, 8}};
    QList<int> types;
    // E.g. RecordType 5 has bits 0 and 2 set, so rows {0,1} and {2,4} match and the result is [1,
    // 4]. Bits 1 and 6, and bits above 10, are in no row and give nothing.
    for (const auto& row : table) {
        if (recordType & (1 << row[0]))
            types.append(row[1]);
    }
    return types;
}

bool GetSearchVideoEvents_Uniview::Parse(QJsonObject response)
{
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty())
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The recording search answer has no \"Data\"."));

    QList<YVN::EventTimeSpan*> spans;
    int unreadableTimes = 0;
    QString firstUnreadable;
    const QJsonArray records = data.value(QStringLiteral("RecordInfos")).toArray();
    // A record without a readable "Begin" and "End" is skipped but counted. Only the first such
    // record's raw text is kept, for the single warning after the loop.
    for (const QJsonValue& element : records) {
        const QVariantMap map = element.toObject().toVariantMap();
        const QString fileName = map.value(QStringLiteral("FileName")).toString();
        QDateTime start;
        QDateTime end;
        if (!ReadRecordingTime(map.value(QStringLiteral("Begin")), start)
            || !ReadRecordingTime(map.value(QStringLiteral("End")), end)) {
            if (unreadableTimes++ == 0) {
                firstUnreadable = QStringLiteral("Begin=") + map.value(QStringLiteral("Begin")).toString()
                                  + QStringLiteral(" End=") + map.value(QStringLiteral("End")).toString();
            }
            continue;
        }
        const QString text = start.toString(Qt::TextDate) + QStringLiteral(" - ") + end.toString(Qt::TextDate);
        // Read as text, then as an int, so "5" and 5 both give mask 5; a missing or non-numeric
        // type gives 0 and so no spans at all.
        const int mask = map.value(QStringLiteral("RecordType")).toString().toInt();

        // One span per matching bit, all with the same times, text and file name; each is
        // heap-allocated and goes to whoever receives signal_searchResultList.
        for (int type : SpanTypesOfRecordType(mask)) {
            auto* span = new YVN::EventTimeSpan();
            span->type = type;
            span->text = text;
            span->fileName = fileName;
            span->rect = QRectF(0, 0, 0, 0);
            span->start = start;
            span->end = end;
            spans.append(span);
        }
    }

    if (unreadableTimes > 0) {
        qCWarning(lcNet).noquote() << Q_FUNC_INFO << ", ERROR:" << unreadableTimes
                                   << "recording(s) of channel" << YVN::LogExcerpt(videoSourceToken.toUtf8(), 64)
                                   << "on" << deviceToken << "with times that are no whole seconds left out (first:"
                                   << YVN::LogExcerpt(firstUnreadable.toUtf8(), 80) + ")";
    }
    // Runs before the emit, so that spans nobody receives do not outlive this answer.
    FreeSpansWithoutReceiver(this, &GetSearchVideoEvents_Uniview::signal_searchResultList, spans);
    emit signal_searchResultList(deviceToken, videoSourceToken, gridIndex, spans);
    // An answer with no records, or with only unreadable ones, still succeeds and emits an empty
    // list.
    return true;
}
