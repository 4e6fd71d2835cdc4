// DeviceInfoThread: the LAPI requests, the reply envelope and the parsers.
//
// Every request goes through the shared HTTP layer (HttpRequestWorker: the
// thread's shared network manager, the login answered to the device's
// challenge once, a deadline) and is read right after its wait, inside the
// request: nothing of a request outlives it.

#include "query/deviceinfothread.h"

#include <QAuthenticator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrl>
#include <QVariant>

#include "core/logging.h"
#include "core/utilities.h"
#include "net/jsonanswer.h"
#include "net/httprequestworker.h"
#include "net/restapi_uniview.h"
#include "query/blockingrequest.h"

namespace {

// Part of a body that goes into a log line.
constexpr int MaxLoggedBodyBytes = 512;
// A login request answered this often for one reply is not answered again.
constexpr int MaxAuthAttempts = 3;

// Dynamic property on the QNetworkReply that counts how often slot_authenticationRequired answered
// it. Because the count is kept on the reply, each new reply starts again at 0.
const char* const AuthAttemptsProperty = "authAttempts";

// One row per LapiRequestKind. LapiRequest indexes the table with int(kind), so the rows must stay
// in the enum's order.
struct LapiRequestInfo
{
    const char* signature;  // for the log line of the request
    const char* separator;  // between the signature and the URL
    const char* path;       // after the host, or after "/LAPI/V1.0/Channels/<source>"
    // True: the path is joined by YVN::LapiChannelPath to the source token handed to LapiRequest.
    // False: the path is used as written.
    bool perChannel;
};

// An integer member of the envelope; a number written as a text counts as that number.
int envelopeInt(const QJsonObject& object, const char* key)
{
    // Reading through QVariant lets a numeric text such as "105" count as 105. A missing key, or a
    // text that is not a number, gives 0.
    return object.value(QLatin1String(key)).toVariant().toInt();
}

// HTTP 599 passes with no error or with UnknownServerError, the error Qt gives that status. Any
// other status needs no error and 200, or 0 (no status at all). For example, 599 with
// UnknownServerError is true, and 404 is false.
bool transportVerdict(const HttpRequestWorker& reply)
{
    const int status = reply.httpStatusCode;
    if (status == 599)
        return reply.errorCode == QNetworkReply::NoError || reply.errorCode == QNetworkReply::UnknownServerError;
    return reply.errorCode == QNetworkReply::NoError && (status == 0 || status == 200);
}

// A body of 2000 bytes is logged as its first 512 bytes followed by "..."; a body of 512 bytes or
// fewer is logged whole.
QByteArray loggedBody(const QByteArray& body)
{
    return body.size() > MaxLoggedBodyBytes ? body.left(MaxLoggedBodyBytes) + "..." : body;
}

// A JPEG, or whatever the device names a picture.
bool isPicture(const HttpRequestWorker& reply)
{
    // An empty body is never a picture, whatever its headers say.
    if (reply.responseBody.isEmpty())
        return false;
    // Header names are compared ignoring case, and values are trimmed first, so " Image/JPEG"
    // matches.
    for (auto it = reply.responseHeaders.constBegin(); it != reply.responseHeaders.constEnd(); ++it) {
        if (it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0
            && it.value().trimmed().startsWith(QLatin1String("image/"), Qt::CaseInsensitive))
            return true;
    }
    // With no image Content-Type header, the JPEG start-of-image bytes FF D8 at the front of the
    // body decide.
    return reply.responseBody.startsWith("\xFF\xD8");
}

} // namespace

// ---------------------------------------------------------------------------
// Requests

bool DeviceInfoThread::run_Lapi_GetDeviceTimeInfo(YVN::DeviceCommStatus& statusArg)
{
    // MayBlockHere comes first: on the GUI thread the && stops there, no request is made and
    // statusArg is left as it was.
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::Time, QString(), &statusArg);
}

bool DeviceInfoThread::run_Lapi_GetDeviceInfo(YVN::DeviceCommStatus& statusArg)
{
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::DeviceInfo, QString(), &statusArg);
}

bool DeviceInfoThread::run_Lapi_GetChannelInfo(YVN::DeviceCommStatus& statusArg)
{
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::Channels, QString(), &statusArg);
}

// This one has no status record; a time-out is reported as state 4 (DeviceTimeout) inside
// LapiRequest.
bool DeviceInfoThread::run_Lapi_GetStreamCapabilities(QString sourceTokenArg)
{
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::StreamCapabilities, sourceTokenArg, nullptr);
}

bool DeviceInfoThread::run_Lapi_GetStreamInfo_NVR(QString sourceTokenArg)
{
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::StreamsNvr, sourceTokenArg, nullptr);
}

bool DeviceInfoThread::run_Lapi_GetStreamInfo_Camera(QString sourceTokenArg)
{
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::StreamsCamera, sourceTokenArg, nullptr);
}

bool DeviceInfoThread::run_Lapi_GetSnapshot(QString sourceTokenArg)
{
    return MayBlockHere(Q_FUNC_INFO) && LapiRequest(LapiRequestKind::Snapshot, sourceTokenArg, nullptr);
}

// Builds the URL from the table row, runs one blocking GET, then hands the reply to
// ProcessResult_Lapi. A snapshot picture and the clock get special handling. The clock request
// clears deviceTime before reading the reply.
bool DeviceInfoThread::LapiRequest(LapiRequestKind kind, const QString& sourceToken, YVN::DeviceCommStatus* status)
{
    static const LapiRequestInfo requests[] = {
        {"bool DeviceInfoThread::run_Lapi_GetDeviceTimeInfo(YVN::DeviceCommStatus &)", ", url=", "/LAPI/V1.0/System/Time", false},
        {"bool DeviceInfoThread::run_Lapi_GetDeviceInfo(YVN::DeviceCommStatus &)", ": ", "/LAPI/V1.0/System/DeviceInfo", false},
        {"bool DeviceInfoThread::run_Lapi_GetChannelInfo(YVN::DeviceCommStatus &)", ", url=",
         "/LAPI/V1.0/Channels/System/ChannelDetailInfos", false},
        {"bool DeviceInfoThread::run_Lapi_GetStreamCapabilities(QString)", ", url=", "/Media/Video/Capabilities", true},
        {"bool DeviceInfoThread::run_Lapi_GetStreamInfo_NVR(QString)", ", url=", "/Media/Video", true},
        {"bool DeviceInfoThread::run_Lapi_GetStreamInfo_Camera(QString)", ", url=", "/Media/Video/Streams/DetailInfos", true},
        {"bool DeviceInfoThread::run_Lapi_GetSnapshot(QString)", ", url=", "/Media/Video/Streams/1/Snapshot", true},
    };
    // kind picks its row; the cast depends on the enum and the table sharing one order.
    const LapiRequestInfo& request = requests[int(kind)];

    // Every request goes to the device's own port, the stream details too.
    const QString path = request.perChannel ? YVN::LapiChannelPath(sourceToken, QLatin1String(request.path))
                                            : QString::fromLatin1(request.path);
    // An address that gives no valid URL is recorded as HostNotFoundError, and nothing is sent.
    const QUrl url = YVN::DeviceRequestUrl(address, port, path);
    if (!url.isValid()) {
        qCWarning(lcQuery).noquote() << request.signature << ", ERROR: not a valid device address:"
                                     << YVN::MaskUrlCredentials(address);
        if (status)
            status->networkError = QNetworkReply::HostNotFoundError;
        return false;
    }
    qCDebug(lcQuery).noquote() << request.signature + QLatin1String(request.separator)
                                      + YVN::MaskUrlCredentials(url.toString());

    // The reply is local, so the whole exchange, including its body and headers, is gone when this
    // call returns.
    HttpRequestWorker reply;
    reply.SetCredentials(username, password);
    reply.SetTimeout(requestTimeout);
    HttpRequestInput input(url.toString(QUrl::FullyEncoded), QStringLiteral("GET"));
    // Blocks until the answer or the deadline; false means the wait gave up.
    const bool finished = YVN::ExecuteAndWait(reply, input);

    // A wait that gave up and a reply that ended with TimeoutError are treated alike. Neither
    // reaches ProcessResult_Lapi, so the members keep their values.
    if (!finished || reply.errorCode == QNetworkReply::TimeoutError) {
        if (status)
            status->networkError = QNetworkReply::TimeoutError;
        qCWarning(lcQuery).noquote() << request.signature << ", ERROR: Network response timed out!";
        if (kind == LapiRequestKind::Time)
            qCWarning(lcQuery).noquote() << YVN::MaskUrlCredentials(QString::fromUtf8(loggedBody(reply.responseBody)));
        // Only the capabilities request reports a time-out as a state change.
        if (kind == LapiRequestKind::StreamCapabilities)
            ReportState(YVN::DeviceTimeout,
                        QStringLiteral("Network timed out waiting for response getting stream capabilities information."));
        return false;
    }

    // A snapshot that comes back as a picture skips the envelope. Only networkError is written
    // into *status; its other fields keep the caller's values.
    if (kind == LapiRequestKind::Snapshot && transportVerdict(reply) && isPicture(reply)) {
        if (status)
            status->networkError = reply.errorCode;
        return true;
    }

    // The clock request succeeds only with a clock read from this very reply.
    if (kind == LapiRequestKind::Time)
        deviceTime = QDateTime();
    // A fresh record, so nothing of an earlier request leaks into this one's status.
    YVN::DeviceCommStatus replyStatus;
    bool result = ProcessResult_Lapi(reply, &replyStatus);
    // ProcessResult_Lapi returns true for an envelope whose ResponseURL has no parser. Without
    // this check, a clock request answered with another URL would succeed with no clock.
    if (kind == LapiRequestKind::Time && result && !deviceTime.isValid()) {
        qCWarning(lcQuery).noquote() << request.signature << ", ERROR: the answer holds no device clock.";
        result = false;
    }
    // Copies every field of the reply's status but keeps the caller's timestamp, which marks when
    // the caller made the request.
    if (status) {
        const QDateTime made = status->timestamp;
        *status = replyStatus;
        status->timestamp = made;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Reply envelope

DeviceInfoThread::LapiParser DeviceInfoThread::LapiParserFor(const QString& responseUrl, QString& channel)
{
    // Cleared first, so a URL without a "Channels" part, or an empty URL, gives an empty channel.
    channel.clear();
    // Empty parts are kept so the index follows the slashes. For example,
    // "/LAPI/V1.0/Channels/3/Media/Video" gives "", "LAPI", "V1.0", "Channels", "3", … and the
    // channel is "3". "Channels" as the last part gives an empty channel through value().
    const QStringList parts = responseUrl.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).compare(QLatin1String("Channels"), Qt::CaseInsensitive) == 0) {
            channel = parts.value(i + 1);
            break;
        }
    }

    if (responseUrl.isEmpty())
        return LapiParser::None;
    auto equals = [&responseUrl](const char* text) {
        return responseUrl.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
    };
    auto contains = [&responseUrl](const char* text) {
        return responseUrl.contains(QLatin1String(text), Qt::CaseInsensitive);
    };
    // The three fixed URLs must match whole, ignoring case. The rest match on substrings, in an
    // order that matters: snapshot and capability paths also contain "/Media/Video", so they must
    // be tested before the stream details.
    if (equals("/LAPI/V1.0/System/Time"))
        return LapiParser::TimeInfo;
    if (equals("/LAPI/V1.0/System/DeviceInfo"))
        return LapiParser::DeviceInfo;
    if (equals("/LAPI/V1.0/Channels/System/ChannelDetailInfos"))
        return LapiParser::Channels;
    if (contains("/Snapshot"))
        return LapiParser::Snapshot;
    if (contains("/Media/Video/Capabilities"))
        return LapiParser::StreamCapabilities;
    // Both parts must be present, so a "/Media/Video" path outside a channel is not treated as
    // stream details.
    if (contains("/LAPI/V1.0/Channels/") && contains("/Media/Video"))
        return LapiParser::StreamDetails;
    return LapiParser::None;
}

// Every exit goes through done, so *statusArg receives the network error, the HTTP status and
// whatever envelope fields were read so far, failures included.
bool DeviceInfoThread::ProcessResult_Lapi(const HttpRequestWorker& reply, YVN::DeviceCommStatus* statusArg)
{
    qCDebug(lcQuery).noquote() << "bool DeviceInfoThread::ProcessResult_Lapi(QNetworkReply *)" + QStringLiteral(", ip:")
                                      + YVN::MaskUrlCredentials(address) + QStringLiteral(", port:") + QString::number(port);

    YVN::DeviceCommStatus status;
    status.networkError = reply.errorCode;
    status.httpStatus = reply.httpStatusCode;
    const bool transportOk = transportVerdict(reply);

    // Names and values go into the log masked and shortened, as the bodies do.
    for (const QByteArray& name : reply.responseHeaderNames) {
        const QString key = QString::fromUtf8(name);
        qCDebug(lcQuery).noquote() << "HTTP Header {" + YVN::MaskedExcerpt(key, 64) + ":"
                                          + YVN::MaskedExcerpt(reply.responseHeaders.value(key)) + "}";
    }

    auto done = [&](bool result) {
        if (statusArg)
            *statusArg = status;
        return result;
    };

    // An answer that repeats a key is refused before Qt's reader (which
    // leaks on it) sees it.
    QJsonDocument document;
    QString unreadable;
    // On a refused answer, unreadable holds the reason, which is logged beside the masked body.
    const bool readable = ReadJsonAnswer(reply.responseBody, document, unreadable);
    // A body that is not an object, or has no "Response" object, gives an empty object. That ends
    // the read as "no envelope", whatever the transport verdict was.
    const QJsonObject response = document.object().value(QStringLiteral("Response")).toObject();
    if (!readable || response.isEmpty()) {
        qCWarning(lcQuery).noquote() << "bool DeviceInfoThread::ProcessResult_Lapi(QNetworkReply *), ERROR: no LAPI envelope in the answer"
                                     << QStringLiteral("(HTTP %1, %2):").arg(reply.httpStatusCode).arg(YVN::MaskUrlCredentials(reply.errorText))
                                     << (readable ? QString() : unreadable)
                                     << YVN::MaskUrlCredentials(QString::fromUtf8(loggedBody(reply.responseBody)));
        return done(false);
    }

    // The envelope codes are stored before the verdict, so a refused answer still reports its
    // StatusCode and ResponseCode to the caller.
    status.statusCode = envelopeInt(response, "StatusCode");
    status.statusString = response.value(QStringLiteral("StatusString")).toString();
    status.responseCode = envelopeInt(response, "ResponseCode");
    status.responseString = response.value(QStringLiteral("ResponseString")).toString();
    status.responseURL = response.value(QStringLiteral("ResponseURL")).toString();

    QString channel;
    // The parser is chosen before the check, so a refused capabilities answer can still be
    // examined for a refused login.
    const LapiParser parser = LapiParserFor(status.responseURL, channel);
    // Both the transport and the envelope must agree: a 200 reply with ResponseCode 5, for
    // example, fails here.
    if (!transportOk || status.responseCode != 0) {
        qCWarning(lcQuery).noquote() << "bool DeviceInfoThread::ProcessResult_Lapi(QNetworkReply *), ERROR: the device refused"
                                     << YVN::MaskedExcerpt(status.responseURL)
                                     << QStringLiteral("(HTTP %1, ResponseCode %2, StatusCode %3)")
                                            .arg(status.httpStatus)
                                            .arg(status.responseCode)
                                            .arg(status.statusCode);
        if (parser == LapiParser::StreamCapabilities)
            NoteRefusedLogin(response);
        return done(false);
    }

    switch (parser) {
    // An accepted envelope whose URL names no known parser counts as success, with nothing parsed.
    case LapiParser::None:
        return done(true);
    case LapiParser::TimeInfo:
        return done(Parse_Lapi_System_TimeInfo(response, status));
    case LapiParser::DeviceInfo:
        return done(Parse_Lapi_System_DeviceInfo(response, status));
    case LapiParser::Channels:
        return done(Parse_Lapi_Channels(response, status));
    case LapiParser::Snapshot:
        return done(Parse_Lapi_Snapshot(channel, response, status));
    case LapiParser::StreamCapabilities:
        return done(Parse_Lapi_Streams_Capabilities(channel, response, status));
    case LapiParser::StreamDetails:
        return done(Parse_Lapi_Streams_Details(channel, response, status));
    }
    // Reached only by a value outside the enum's listed ones.
    return done(false);
}

// ---------------------------------------------------------------------------
// Parsers

bool DeviceInfoThread::Parse_Lapi_System_DeviceInfo(QJsonObject response, YVN::DeviceCommStatus)
{
    // When ReadIdentity rejects the "Data" object, false is returned before anything is stored, so
    // the identity members and deviceType keep their earlier values.
    DeviceIdentity identity;
    if (!GetDeviceInfo_Uniview::ReadIdentity(response.value(QStringLiteral("Data")).toObject(), identity))
        return false;
    StoreIdentity(identity);
    // StoreIdentity leaves the device type alone, so LAPI sets it here from the identity's id.
    deviceType = identity.id;
    return true;
}

bool DeviceInfoThread::Parse_Lapi_System_TimeInfo(QJsonObject response, YVN::DeviceCommStatus)
{
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty())
        return false;

    // "DeviceTime": seconds since the epoch; "TimeZone": "GMT+08:00".
    bool ok = false;
    // QVariant accepts a JSON number or a numeric text. A missing or non-numeric value leaves ok
    // false, and deviceTime untouched.
    const qint64 seconds = data.value(QStringLiteral("DeviceTime")).toVariant().toLongLong(&ok);
    if (!ok) {
        qCWarning(lcQuery) << Q_FUNC_INFO << ", ERROR: no readable \"DeviceTime\" in the clock answer of" << deviceToken;
        return false;
    }
    const QString zone = data.value(QStringLiteral("TimeZone")).toString();
    int offset = YVN::SecondsFromTimezoneString(zone);
    // An offset beyond 14 hours either way is treated as unreadable. For example, 54000 s (15 h)
    // is replaced by 0, so the time is kept in GMT instead of being refused.
    if (qAbs(offset) > 14 * 3600) {
        qCWarning(lcQuery).noquote() << Q_FUNC_INFO << ", ERROR: unreadable \"TimeZone\"" << zone << "; taken as GMT.";
        offset = 0;
    }
    // The instant comes from the seconds, and the offset only sets how it is shown. For example,
    // seconds 0 with offset 28800 read as 1970-01-01 08:00 at UTC+08:00.
    deviceTime = QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, offset);
    return deviceTime.isValid();
}

bool DeviceInfoThread::Parse_Lapi_Channels(QJsonObject response, YVN::DeviceCommStatus)
{
    qCDebug(lcQuery) << "bool DeviceInfoThread::Parse_Lapi_Channels(QJsonObject, YVN::DeviceCommStatus)";
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty())
        return false;
    const QJsonArray channels = data.value(QStringLiteral("DetailInfos")).toArray();
    // Sources are appended without a token check, unlike KeepSource, and an empty or missing
    // "DetailInfos" still returns true.
    for (const QJsonValue& element : channels)
        videoSources.append(GetVideoSourceInfo_Uniview::ChannelSource(element));
    return true;
}

bool DeviceInfoThread::Parse_Lapi_Streams_Details(QString channel, QJsonObject response, YVN::DeviceCommStatus)
{
    qCDebug(lcQuery) << "bool DeviceInfoThread::Parse_Lapi_Streams_Details(QString, QJsonObject, YVN::DeviceCommStatus)";
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty())
        return false;
    const QJsonArray streams = data.value(QStringLiteral("VideoStreamInfos")).toArray();
    for (int position = 0; position < streams.size(); ++position) {
        const QJsonObject stream = streams.at(position).toObject();
        // The position in the array goes to StreamProfile as the stream's index.
        YVN::MediaProfile profile = GetMediaProfiles_Uniview::StreamProfile(stream, position, channel, address);
        // What the answer leaves out is not reported: no codec without an
        // "EncodeFormat"; without a "StreamType" (as a recorder's channel
        // streams come) the main stream is stream 0, as LAPI numbers them.
        const QJsonObject encode = stream.value(QStringLiteral("VideoEncodeInfo")).toObject();
        // The codec is cleared when the stream's "VideoEncodeInfo" has no "EncodeFormat", so no
        // guessed codec is reported.
        if (!encode.contains(QStringLiteral("EncodeFormat")))
            profile.encoding.clear();
        // With no "StreamType", only token "0" is named "mainstream"; every other stream is left
        // unnamed.
        if (!stream.contains(QStringLiteral("StreamType")))
            profile.name = profile.token == QLatin1String("0") ? QStringLiteral("mainstream") : QString();
        mediaProfiles.append(profile);
    }
    return true;
}

bool DeviceInfoThread::Parse_Lapi_Snapshot(QString, QJsonObject response, YVN::DeviceCommStatus)
{
    // A snapshot envelope is accepted when its "Data" is a non-empty object; nothing is stored.
    return !response.value(QStringLiteral("Data")).toObject().isEmpty();
}

void DeviceInfoThread::NoteRefusedLogin(const QJsonObject& response)
{
    const int code = envelopeInt(response, "StatusCode");
    // Only these two codes change the state. Any other code leaves connectionState and lastError
    // as they were, and a later success does not reset them.
    if (code == 401 || code == 105) {
        connectionState = YVN::DeviceBadLogin;
        lastError = QStringLiteral("Authentication failed.");
    }
}

bool DeviceInfoThread::Parse_Lapi_Streams_Capabilities(QString channel, QJsonObject response, YVN::DeviceCommStatus)
{
    qCDebug(lcQuery) << "bool DeviceInfoThread::Parse_Lapi_Streams_Capabilities(QString, QJsonObject, YVN::DeviceCommStatus)";
    const QJsonObject data = response.value(QStringLiteral("Data")).toObject();
    if (data.isEmpty()) {
        NoteRefusedLogin(response);
        return false;
    }

    // Entries that are not numbers read as 0.
    QList<int> mainFrameRates;
    for (const QJsonValue& rate : data.value(QStringLiteral("MainFrameRate")).toArray())
        mainFrameRates.append(rate.toInt());

    // Builds one profile per resolution entry; the stream number becomes the token and goes into
    // the RTSP URI.
    auto capability = [&](const QJsonValue& element, int stream) {
        const QJsonObject resolution = element.toObject();
        YVN::MediaProfile profile;
        profile.videoSourceToken = channel;
        profile.token = QString::number(stream);
        profile.width = resolution.value(QStringLiteral("Width")).toInt();
        profile.height = resolution.value(QStringLiteral("Height")).toInt();
        // A resolution counts as valid when its width is above 0; the height is not checked.
        profile.resolutionValid = profile.width > 0;
        profile.bitrateLimit = resolution.value(QStringLiteral("MaxBitRate")).toInt();
        profile.bitrateDefault = resolution.value(QStringLiteral("BitRateDefault")).toInt();
        profile.uri = GetMediaProfiles_Uniview::RtspUri(address, channel, profile.token);
        return profile;
    };

    const QJsonArray mainResolutions = data.value(QStringLiteral("MainResCapabilities")).toArray();
    const int mainCount = mainResolutions.size();
    for (int i = 0; i < mainCount; ++i) {
        YVN::MediaProfile profile = capability(mainResolutions.at(i), i);
        profile.name = QStringLiteral("mainstream");
        profile.frameRates = mainFrameRates;
        // No reported frame rate: no limit known (0).
        profile.frameRateLimit = mainFrameRates.isEmpty() ? 0 : mainFrameRates.last();
        mediaProfiles.append(profile);
    }
    const QJsonArray auxResolutions = data.value(QStringLiteral("AuxResCapabilities")).toArray();
    for (int j = 0; j < auxResolutions.size(); ++j) {
        // Aux streams are numbered after the main ones. With 2 main resolutions (streams 0 and 1),
        // the first aux is stream 2, named "substream 1"; with 1 main resolution it is stream 1,
        // named "substream 0".
        const int stream = mainCount + j;
        YVN::MediaProfile profile = capability(auxResolutions.at(j), stream);
        profile.name = QStringLiteral("substream ") + QString::number(stream - 1);
        mediaProfiles.append(profile);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Network manager slots

void DeviceInfoThread::slot_downloadProgress(qulonglong current_position, qulonglong total_size)
{
    qCDebug(lcQuery).noquote() << QStringLiteral("Download progress: %1 of %2 received.").arg(current_position).arg(total_size);
}

void DeviceInfoThread::slot_authenticationRequired(QNetworkReply* pReplyArg, QAuthenticator* authenticator)
{
    qCDebug(lcQuery) << "void DeviceInfoThread::slot_authenticationRequired(QNetworkReply *, QAuthenticator *)";
    // Without an authenticator there is nothing to answer.
    if (!authenticator)
        return;
    // Without a reply there is nowhere to keep the count: it stays 0, so every such request is
    // answered.
    const int attempts = pReplyArg ? pReplyArg->property(AuthAttemptsProperty).toInt() : 0;
    // Counts 0, 1 and 2 are answered. The fourth request finds 3 and is left unanswered.
    if (attempts >= MaxAuthAttempts) {
        // Left unanswered: the reply ends with the authentication error.
        qCWarning(lcQuery) << "Max attempts!";
        return;
    }
    // The count rises before the login is handed over, so every answered request counts.
    if (pReplyArg)
        pReplyArg->setProperty(AuthAttemptsProperty, attempts + 1);
    authenticator->setUser(username);
    authenticator->setPassword(password);
}

void DeviceInfoThread::slot_finished_Lapi(HttpRequestWorker* pReplyArg)
{
    qCDebug(lcQuery) << "void DeviceInfoThread::slot_finished_Lapi(QNetworkReply *)";
    // No status record is passed and the result is dropped; the parsers still change the members
    // and lists as in a blocking request.
    if (pReplyArg)
        ProcessResult_Lapi(*pReplyArg);
}
