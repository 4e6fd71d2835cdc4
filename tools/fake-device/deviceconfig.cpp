/*
 * Reads a fake device's settings from a JSON file or object into DeviceConfig and checks them.
 * LoadFile parses the file and passes the object to Load, which lays only the keys present over
 * the values the struct already holds and builds each entry of "faults" through Fault::FromJson.
 * Validate is a separate call that checks ranges and which login options go together, so a caller
 * loads first and validates after. Recordings and Stream derive recording spans and stream
 * settings from the loaded values, and Fault::Matches decides for each request whether an injected
 * fault applies.
 */
#include "deviceconfig.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The modes FromJson accepts. Anything else fails the load, including the empty mode left when no
// key implies one: {"path":"/x"} alone is refused with unknown fault mode "".
const QStringList KnownModes = {
    QStringLiteral("status"), QStringLiteral("html"), QStringLiteral("truncated"), QStringLiteral("cut"),
    QStringLiteral("notjson"), QStringLiteral("wrongtypes"), QStringLiteral("huge"), QStringLiteral("hugestream"),
    QStringLiteral("nonutf8"), QStringLiteral("empty"), QStringLiteral("hang"), QStringLiteral("close"),
    QStringLiteral("envelope"), QStringLiteral("body"), QStringLiteral("delay")};

// Overwrites target only when the key is present, so absent keys keep the defaults. A present key
// holding a non-string gives an empty string, not the default.
void readString(const QJsonObject& o, const char* key, QString& target)
{
    if (o.contains(QLatin1String(key)))
        target = o.value(QLatin1String(key)).toString();
}

// Overwrites target only when the key is present. Because the current value is passed as toInt's
// default, a value that is not a number keeps what target held.
void readInt(const QJsonObject& o, const char* key, int& target)
{
    if (o.contains(QLatin1String(key)))
        target = o.value(QLatin1String(key)).toInt(target);
}

} // namespace

bool Fault::FromJson(const QJsonObject& o, Fault& fault, QString& error)
{
    // Resets to the struct's defaults first. The code, subcodes and reason of a SOAP fault keep
    // their header defaults unless the object names them.
    fault = Fault();
    // A missing path becomes "*", which Matches treats as every path.
    fault.path = o.value(QStringLiteral("path")).toString(QStringLiteral("*"));
    fault.method = o.value(QStringLiteral("method")).toString();
    fault.operation = o.value(QStringLiteral("operation")).toString();
    fault.contentType = o.value(QStringLiteral("contentType")).toString();
    fault.delayMs = o.value(QStringLiteral("delayMs")).toInt(0);
    // -1 serves without end, and 0 makes Matches refuse every request.
    fault.times = o.value(QStringLiteral("times")).toInt(-1);
    fault.responseCode = o.value(QStringLiteral("responseCode")).toInt(0);
    // When both keys are present, bodyBase64 wins over body.
    if (o.contains(QStringLiteral("bodyBase64")))
        fault.body = QByteArray::fromBase64(o.value(QStringLiteral("bodyBase64")).toString().toLatin1());
    else if (o.contains(QStringLiteral("body")))
        fault.body = o.value(QStringLiteral("body")).toString().toUtf8();

    QString mode = o.value(QStringLiteral("mode")).toString();
    // The mode is inferred in this order: body keys first, then SOAP status keys, then
    // responseCode, then a positive delay. For example, {"responseCode":2,"body":"x"} becomes
    // "body", and {"delayMs":500} becomes "delay".
    if (mode.isEmpty()) {
        if (o.contains(QStringLiteral("body")) || o.contains(QStringLiteral("bodyBase64")))
            mode = QStringLiteral("body");
        else if (o.contains(QStringLiteral("status")) || o.contains(QStringLiteral("code"))
                 || o.contains(QStringLiteral("subcode")) || o.contains(QStringLiteral("reason")))
            mode = QStringLiteral("status");
        else if (o.contains(QStringLiteral("responseCode")))
            mode = QStringLiteral("envelope");
        else if (fault.delayMs > 0)
            mode = QStringLiteral("delay");
    }
    if (!KnownModes.contains(mode)) {
        error = QStringLiteral("unknown fault mode \"%1\"").arg(mode);
        return false;
    }
    fault.mode = mode;
    // The default status depends on the mode. {"code":"env:Sender"} infers "status" and so gets
    // 500; every other mode gets 200 unless "status" is given.
    fault.status = o.value(QStringLiteral("status")).toInt(mode == QLatin1String("status") ? 500 : 200);

    readString(o, "code", fault.code);
    readString(o, "reason", fault.reason);
    // A single string becomes a one-element list. An array replaces the default entirely, so []
    // leaves no subcodes. Any other type keeps the default.
    const QJsonValue subcodes = o.value(QStringLiteral("subcode"));
    if (subcodes.isString()) {
        fault.subcodes = QStringList{subcodes.toString()};
    } else if (subcodes.isArray()) {
        fault.subcodes.clear();
        for (const QJsonValue& v : subcodes.toArray())
            fault.subcodes.append(v.toString());
    }

    // A missing or non-object "headers" gives an empty object and adds nothing. Header values that
    // are not strings become empty byte arrays.
    const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        fault.headers.insert(it.key().toUtf8(), it.value().toString().toUtf8());
    return true;
}

// The checks run from cheapest to costliest. An exhausted fault, a method mismatch (compared
// without case) or a path mismatch returns before requestOperation is called. The callback runs
// only when the fault names an operation.
bool Fault::Matches(const QString& requestMethod, const QString& requestPath,
                    const std::function<QString()>& requestOperation) const
{
    if (times == 0)
        return false;
    if (!method.isEmpty() && method.compare(requestMethod, Qt::CaseInsensitive) != 0)
        return false;
    bool pathMatches = requestPath == path;
    if (path == QLatin1String("*"))
        pathMatches = true;
    else if (path.endsWith(QLatin1Char('*')))
        pathMatches = requestPath.startsWith(path.left(path.size() - 1));
    return pathMatches && (operation.isEmpty() || operation == requestOperation());
}

// Every section is optional and overlays the current values, so Load can follow the defaults or an
// earlier Load. On failure, values read before the failing key stay set.
bool DeviceConfig::Load(const QJsonObject& o, QString& error)
{
    readString(o, "protocol", protocol);
    // Lowercased so that Validate's comparisons accept any case in the file.
    protocol = protocol.toLower();
    readString(o, "kind", kind);
    kind = kind.toLower();
    readString(o, "host", host);
    readInt(o, "port", port);
    readInt(o, "count", count);
    readInt(o, "channels", channels);
    readString(o, "rtspHost", rtspHost);
    readInt(o, "rtspPort", rtspPort);
    readInt(o, "delayMs", delayMs);
    readString(o, "log", logPath);

    // Lists are replaced as a whole, and only when their key is present. Elements that are not
    // numbers become 0.
    if (o.contains(QStringLiteral("ptzChannels"))) {
        ptzChannels.clear();
        for (const QJsonValue& v : o.value(QStringLiteral("ptzChannels")).toArray())
            ptzChannels.append(v.toInt());
    }

    if (o.contains(QStringLiteral("streams"))) {
        streams.clear();
        for (const QJsonValue& v : o.value(QStringLiteral("streams")).toArray()) {
            const QJsonObject s = v.toObject();
            // Each stream starts from the StreamSettings defaults, so a stream giving only "codec"
            // is still 1920x1080 at 25 fps.
            StreamSettings settings;
            readInt(s, "width", settings.width);
            readInt(s, "height", settings.height);
            readString(s, "codec", settings.codec);
            readInt(s, "frameRate", settings.frameRate);
            readInt(s, "bitRate", settings.bitRate);
            readString(s, "rateControl", settings.rateControl);
            readString(s, "trackFrameRate", settings.trackFrameRate);
            streams.append(settings);
        }
    }

    // A missing section gives an empty object, so every read below keeps its default.
    const QJsonObject identity = o.value(QStringLiteral("identity")).toObject();
    readString(identity, "deviceName", deviceName);
    readString(identity, "model", model);
    readString(identity, "serialNumber", serialNumber);
    readString(identity, "macAddress", macAddress);
    readString(identity, "firmwareVersion", firmwareVersion);
    readString(identity, "hardwareId", hardwareId);
    readString(identity, "bootVersion", bootVersion);
    readString(identity, "deviceId", deviceId);
    readInt(identity, "deviceCode", deviceCode);
    readInt(identity, "id", id);
    // Unlike recordings.date, a buildDate that does not parse is stored as an invalid QDate
    // without an error.
    if (identity.contains(QStringLiteral("buildDate")))
        buildDate = QDate::fromString(identity.value(QStringLiteral("buildDate")).toString(), Qt::ISODate);

    const QJsonObject recordings = o.value(QStringLiteral("recordings")).toObject();
    // A given date must parse as ISO yyyy-MM-dd, because Recordings produces nothing for an
    // invalid date.
    if (recordings.contains(QStringLiteral("date"))) {
        recordDate = QDate::fromString(recordings.value(QStringLiteral("date")).toString(), Qt::ISODate);
        if (!recordDate.isValid()) {
            error = QStringLiteral("recordings.date must be yyyy-MM-dd");
            return false;
        }
    }
    readInt(recordings, "count", recordCount);
    readInt(recordings, "lengthSec", recordLengthSec);
    readInt(recordings, "pageLimit", pageLimit);
    if (recordings.contains(QStringLiteral("lapiTypes"))) {
        lapiRecordTypes.clear();
        for (const QJsonValue& v : recordings.value(QStringLiteral("lapiTypes")).toArray())
            lapiRecordTypes.append(v.toInt());
    }
    if (recordings.contains(QStringLiteral("isapiDescriptors"))) {
        isapiDescriptors.clear();
        for (const QJsonValue& v : recordings.value(QStringLiteral("isapiDescriptors")).toArray())
            isapiDescriptors.append(v.toString());
    }

    lapiStreamType = o.value(QStringLiteral("lapi")).toObject().value(QStringLiteral("streamType")).toBool(lapiStreamType);

    const QJsonObject isapi = o.value(QStringLiteral("isapi")).toObject();
    readString(isapi, "namespace", isapiNamespace);
    readInt(isapi, "clockOffsetSec", clockOffsetSec);
    readString(isapi, "clockSuffix", clockSuffix);
    readString(isapi, "timeZone", timeZone);
    readString(isapi, "timeMode", timeMode);
    readInt(isapi, "downloadBytes", downloadBytes);
    readInt(isapi, "alertIntervalMs", alertIntervalMs);
    readString(isapi, "cameraProxy", cameraProxy);

    // "pieces": true is a real link in one word: pieces of one segment after
    // a latency of a few tens of milliseconds, where not given otherwise.
    const QJsonObject network = o.value(QStringLiteral("network")).toObject();
    // The "pieces" shorthand is applied before the explicit keys below, so those override it. For
    // example, {"pieces":true,"latencyMs":5} ends with latency 5, and pieces false clears
    // pieceBytes but leaves the latency as it was.
    if (network.contains(QStringLiteral("pieces"))) {
        const bool pieces = network.value(QStringLiteral("pieces")).toBool();
        if (!pieces)
            link.pieceBytes = 0;
        else if (link.pieceBytes <= 0)
            link.pieceBytes = 1400;
        if (pieces && link.latencyMs <= 0)
            link.latencyMs = 30;
    }
    readInt(network, "pieceBytes", link.pieceBytes);
    readInt(network, "pieceGapMs", link.pieceGapMs);
    readInt(network, "latencyMs", link.latencyMs);
    link.closeAfterAnswer = network.value(QStringLiteral("closeAfterAnswer")).toBool(link.closeAfterAnswer);
    readInt(network, "dropEvery", link.dropEvery);

    const QJsonValue auth = o.value(QStringLiteral("auth"));
    // A bare string sets only the scheme and keeps the user, password and every Digest option at
    // their current values.
    if (auth.isString()) {
        authScheme = auth.toString().toLower();
    } else if (auth.isObject()) {
        const QJsonObject a = auth.toObject();
        readString(a, "scheme", authScheme);
        authScheme = authScheme.toLower();
        readString(a, "user", user);
        readString(a, "password", password);
        readString(a, "realm", realm);
        readInt(a, "nonceUses", nonceUses);
        ncCheck = a.value(QStringLiteral("ncCheck")).toBool(ncCheck);
        readInt(a, "nonceWindowMs", nonceWindowMs);
        readInt(a, "nonceLifetimeMs", nonceLifetimeMs);
        ncRefusedStale = a.value(QStringLiteral("ncRefusedStale")).toBool(ncRefusedStale);
        readString(a, "counts", digestCounts);
        // Lowercased because Validate and StrictCounts compare it against lowercase names.
        digestCounts = digestCounts.toLower();
        refusedStale = a.value(QStringLiteral("refusedStale")).toBool(refusedStale);
        readInt(a, "refusalDelayMs", refusalDelayMs);
        // The Digest variations are read strictly: a value of another type
        // would silently leave the default in place.
        if (a.contains(QStringLiteral("qop"))) {
            if (!a.value(QStringLiteral("qop")).isBool()) {
                error = QStringLiteral("auth.qop must be true or false");
                return false;
            }
            digestQop = a.value(QStringLiteral("qop")).toBool();
        }
        if (a.contains(QStringLiteral("nonceEnds"))) {
            if (!a.value(QStringLiteral("nonceEnds")).isString()) {
                error = QStringLiteral("auth.nonceEnds must be a text: stale or plain");
                return false;
            }
            nonceEnds = a.value(QStringLiteral("nonceEnds")).toString().toLower();
        }
        if (a.contains(QStringLiteral("realmAnswers"))) {
            const QJsonValue value = a.value(QStringLiteral("realmAnswers"));
            const double number = value.toDouble(-1);
            if (!value.isDouble() || number != double(qint64(number)) || number < 0 || number > 1000000000) {
                error = QStringLiteral("auth.realmAnswers must be a whole number, 0 (never) or more");
                return false;
            }
            realmAnswers = int(number);
        }
        if (a.contains(QStringLiteral("schemeAnswers"))) {
            const QJsonValue value = a.value(QStringLiteral("schemeAnswers"));
            const double number = value.toDouble(-1);
            if (!value.isDouble() || number != double(qint64(number)) || number < 0 || number > 1000000000) {
                error = QStringLiteral("auth.schemeAnswers must be a whole number, 0 (never) or more");
                return false;
            }
            schemeAnswers = int(number);
        }
        if (a.contains(QStringLiteral("nextNonce"))) {
            if (!a.value(QStringLiteral("nextNonce")).isBool()) {
                error = QStringLiteral("auth.nextNonce must be true or false");
                return false;
            }
            nextNonce = a.value(QStringLiteral("nextNonce")).toBool();
        }
    }

    const QJsonObject onvif = o.value(QStringLiteral("onvif")).toObject();
    onvifExtension = onvif.value(QStringLiteral("extension")).toBool(onvifExtension);
    onvifMedia2 = onvif.value(QStringLiteral("media2")).toBool(onvifMedia2);
    onvifPaneAudio = onvif.value(QStringLiteral("paneAudio")).toBool(onvifPaneAudio);
    if (onvif.contains(QStringLiteral("encoderOmits"))) {
        onvifEncoderOmits.clear();
        for (const QJsonValue& v : onvif.value(QStringLiteral("encoderOmits")).toArray())
            onvifEncoderOmits.append(v.toString());
    }
    readString(onvif, "sessionTimeout", onvifSessionTimeout);
    readString(onvif, "serviceHost", onvifServiceHost);

    // The list is cleared before parsing. The first bad fault stops the load, leaving only the
    // faults before it in the list.
    if (o.contains(QStringLiteral("faults"))) {
        faults.clear();
        for (const QJsonValue& v : o.value(QStringLiteral("faults")).toArray()) {
            Fault fault;
            if (!Fault::FromJson(v.toObject(), fault, error))
                return false;
            faults.append(fault);
        }
    }
    return true;
}

// The day is split into recordCount equal slots, and each recording starts at its slot's start.
// For example, 24 recordings on a 86400-second day are 3600 s apart and last 2880 s, which is 80
// %. Local midnights are used, so a day with a clock change has 82800 or 90000 seconds. A
// configured length is not cut at the day's end.
QList<QPair<QDateTime, QDateTime>> DeviceConfig::Recordings() const
{
    QList<QPair<QDateTime, QDateTime>> list;
    if (!recordDate.isValid() || recordCount <= 0)
        return list;
    const QDateTime dayStart(recordDate, QTime(0, 0));
    const qint64 daySeconds = dayStart.secsTo(QDateTime(recordDate.addDays(1), QTime(0, 0)));
    const double spacing = double(daySeconds) / recordCount;
    // The length is at least 1 second, so very dense days, where 80 % of the spacing rounds down
    // to 0, still give non-empty spans.
    const qint64 length = qMax<qint64>(1, recordLengthSec > 0 ? recordLengthSec : qint64(spacing * 0.8));
    for (int i = 0; i < recordCount; ++i) {
        const QDateTime start = dayStart.addSecs(qint64(i * spacing));
        list.append(qMakePair(start, start.addSecs(length)));
    }
    return list;
}

// Configured streams win. Otherwise index 0 gets the struct defaults (1920x1080, 25 fps, 4096),
// and any higher index gets the sub-stream values set here.
StreamSettings DeviceConfig::Stream(int index) const
{
    if (index < streams.size())
        return streams.at(index);
    StreamSettings settings;
    if (index > 0) {
        settings.width = 640;
        settings.height = 360;
        settings.bitRate = 512;
        settings.frameRate = 15;
    }
    return settings;
}

bool DeviceConfig::LoadFile(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    // A file that is valid JSON but an array, or one that fails to parse, ends up here. The
    // message carries the parser's text.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    return Load(doc.object(), error);
}

// The checks run in order and the first failing rule sets the single error message. The
// combination checks rely on the values already passing the range checks above them.
bool DeviceConfig::Validate(QString& error) const
{
    if (protocol != QLatin1String("lapi") && protocol != QLatin1String("isapi") && protocol != QLatin1String("onvif")) {
        error = QStringLiteral("protocol must be lapi, isapi or onvif");
        return false;
    }
    if (kind != QLatin1String("camera") && kind != QLatin1String("recorder")) {
        error = QStringLiteral("kind must be camera or recorder");
        return false;
    }
    if (authScheme != QLatin1String("none") && authScheme != QLatin1String("basic") && authScheme != QLatin1String("digest")
        && !(authScheme == QLatin1String("wsse") && IsOnvif())) {
        error = QStringLiteral("auth must be none, basic or digest (or wsse for onvif)");
        return false;
    }
    // QHostAddress parses only numeric addresses. A name such as "localhost" gives a null address
    // and is refused along with any non-loopback one.
    if (!QHostAddress(host).isLoopback()) {
        error = QStringLiteral("host must be a loopback address");
        return false;
    }
    if (count < 1 || count > 4096) {
        error = QStringLiteral("count must be 1..4096");
        return false;
    }
    if (channels < 0 || channels > 512) {
        error = QStringLiteral("channels must be 0..512");
        return false;
    }
    // The devices need ports port through port+count-1. For example, port 65535 with count 2 needs
    // 65536 and is refused. Port 0 skips the upper check.
    if (port < 0 || port > 65535 || (port > 0 && port + count - 1 > 65535)) {
        error = QStringLiteral("port out of range");
        return false;
    }
    if (recordCount < 0 || recordCount > 1000000) {
        error = QStringLiteral("recordings.count must be 0..1000000");
        return false;
    }
    if (downloadBytes < 0 || downloadBytes > 256 * 1024 * 1024 || alertIntervalMs < 1) {
        error = QStringLiteral("isapi.downloadBytes must be 0..256 MiB and isapi.alertIntervalMs at least 1");
        return false;
    }
    if (link.pieceBytes < 0 || link.pieceGapMs < 0 || link.latencyMs < 0) {
        error = QStringLiteral("network.pieceBytes, pieceGapMs and latencyMs must not be negative");
        return false;
    }
    // A dropEvery of 1 is refused, and so is anything negative.
    if (link.dropEvery < 0 || link.dropEvery == 1) {
        error = QStringLiteral("network.dropEvery must be 0 (never) or at least 2");
        return false;
    }
    if (nonceUses < 0) {
        error = QStringLiteral("auth.nonceUses must be 0 (without end) or more");
        return false;
    }
    // The lifetime must be at least max(window, 1). For example, window 1000 with lifetime 999 is
    // refused, and window 0 needs a lifetime of at least 1.
    if (nonceWindowMs < 0 || nonceLifetimeMs < qMax(nonceWindowMs, 1)) {
        error = QStringLiteral("auth.nonceWindowMs must be 0 (a nonce a challenge) or more and auth.nonceLifetimeMs "
                               "at least that and at least 1");
        return false;
    }
    if (digestCounts != QLatin1String("any") && digestCounts != QLatin1String("exact")
        && digestCounts != QLatin1String("once") && digestCounts != QLatin1String("newest")) {
        error = QStringLiteral("auth.counts must be any, exact, once or newest");
        return false;
    }
    // The strict counting modes exist only for Digest, and they cannot be combined with ncCheck or
    // nonceUses.
    if (StrictCounts() && authScheme != QLatin1String("digest")) {
        error = QStringLiteral("auth.counts %1 needs auth scheme digest").arg(digestCounts);
        return false;
    }
    // The strict modes make and count their own nonces: the other countings
    // would refuse what they take, or take what they refuse.
    if (StrictCounts() && (ncCheck || nonceUses > 0)) {
        error = QStringLiteral("auth.counts %1 does not go with auth.ncCheck or auth.nonceUses").arg(digestCounts);
        return false;
    }
    if (nonceEnds != QLatin1String("stale") && nonceEnds != QLatin1String("plain")) {
        error = QStringLiteral("auth.nonceEnds must be stale or plain");
        return false;
    }
    // The variations below build on the careful device's counting: ncCheck
    // and the strict modes count every answer by its nc, hold no realm per
    // nonce and hand out nonces their own way.
    const QString otherCounting = ncCheck ? QStringLiteral("auth.ncCheck")
                                          : QStringLiteral("auth.counts %1").arg(digestCounts);
    // qop false, realmAnswers and nextNonce each require DefaultCounts: counts "any" with ncCheck
    // off. The message names whichever other counting is active.
    if (!digestQop && !DefaultCounts()) {
        error = QStringLiteral("auth.qop false (answers without nonce counts) does not go with %1: it needs "
                               "auth.counts any without auth.ncCheck").arg(otherCounting);
        return false;
    }
    if (realmAnswers < 0) {
        error = QStringLiteral("auth.realmAnswers must be 0 (never) or more");
        return false;
    }
    if (realmAnswers > 0 && !DefaultCounts()) {
        error = QStringLiteral("auth.realmAnswers does not go with %1: it needs auth.counts any without "
                               "auth.ncCheck").arg(otherCounting);
        return false;
    }
    if (nextNonce && !DefaultCounts()) {
        error = QStringLiteral("auth.nextNonce does not go with %1: it needs auth.counts any without auth.ncCheck "
                               "(auth.counts newest hands out its own next nonces)").arg(otherCounting);
        return false;
    }
    // refusedStale is refused unless a strict mode is on; ncRefusedStale is the flag for ncCheck.
    if (refusedStale && !StrictCounts()) {
        error = QStringLiteral("auth.refusedStale marks the refusals of auth.counts exact, once or newest; "
                               "with auth.counts any it does nothing (auth.ncRefusedStale is ncCheck's)");
        return false;
    }
    // schemeAnswers switches between Basic and Digest, so it needs one of those two schemes.
    if (schemeAnswers > 0 && authScheme != QLatin1String("basic") && authScheme != QLatin1String("digest")) {
        error = QStringLiteral("auth.schemeAnswers switches between basic and digest; the scheme is %1").arg(authScheme);
        return false;
    }
    // The refusal delay is bounded to 0..600000 ms, and a non-zero delay needs Basic or Digest.
    if (refusalDelayMs < 0 || refusalDelayMs > 600000) {
        error = QStringLiteral("auth.refusalDelayMs must be 0..600000");
        return false;
    }
    if (refusalDelayMs > 0 && authScheme != QLatin1String("basic") && authScheme != QLatin1String("digest")) {
        error = QStringLiteral("auth.refusalDelayMs holds back refused Basic or Digest logins: it needs auth scheme "
                               "basic or digest");
        return false;
    }
    // pageLimit must be at least 1.
    if (pageLimit < 1) {
        error = QStringLiteral("recordings.pageLimit must be at least 1");
        return false;
    }
    // Only the three names listed are accepted; the comparison is exact, including case, since
    // this value is not lowercased.
    if (cameraProxy != QLatin1String("403") && cameraProxy != QLatin1String("404") && cameraProxy != QLatin1String("empty")) {
        error = QStringLiteral("isapi.cameraProxy must be 403, 404 or empty");
        return false;
    }
    return true;
}
