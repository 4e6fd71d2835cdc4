/*
 * Turns device requests into blocking calls. Each public method builds a path, and for PUT or POST
 * a body from IsapiDocuments, then hands it to Call. Call runs one IsapiCommandThread and copies
 * the reply buffer that matches the request kind. Document queries go through GetDocument, which
 * checks the root element name before a HikProtocolUtility parser fills a member or an argument.
 * Command answers are screened by commandAccepted, and before QDomDocument parses any text, every
 * helper rejects input that YVN::XmlTooDeepAt flags. The clock query stores the device time, the
 * host time and their difference in members together.
 */
#include "query/hikisapilib.h"

#include <QDomDocument>
#include <QEventLoop>
#include <QRegularExpression>
#include <QUuid>

#include <memory>

#include "core/logging.h"
#include "core/xmltext.h"
#include "net/isapidocuments.h"
#include "net/isapiparsers.h"

namespace {

// Strips a namespace prefix by keeping what follows the first colon. With no colon, indexOf gives
// -1, so mid(0) keeps the whole name: "ns:Time" and "Time" both give "Time".
QString localName(const QDomElement& element)
{
    return element.tagName().mid(element.tagName().indexOf(QLatin1Char(':')) + 1);
}

// The root element's name without any prefix; empty when the text is not a
// well-formed XML document.
QString rootName(const QString& xml)
{
    QDomDocument document;
    // The depth check runs before setContent, so an overly nested text never reaches the DOM
    // parser. Namespace processing is off (false), so tag names keep their prefixes, which
    // localName then strips.
    if (xml.isEmpty() || YVN::XmlTooDeepAt(xml.toUtf8()) >= 0 || !document.setContent(xml, false))
        return QString();
    return localName(document.documentElement());
}

bool isChannel(const QString& channel)
{
    // The pattern is static, so it is compiled once. With both anchors and the 1–9 digit limit,
    // "12" passes, while "", "1a", "-1" or a ten-digit string fail.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    return digits.match(channel).hasMatch();
}

// A command's answer: none, or a document that does not report a failure
// (a "ResponseStatus" must say OK (1) or that a reboot is needed (7)).
bool commandAccepted(const QByteArray& reply, const char* command)
{
    // An empty body counts as accepted, so a PUT answered with 200 and no content succeeds.
    if (reply.isEmpty())
        return true;
    QDomDocument document;
    if (YVN::XmlTooDeepAt(reply) >= 0 || !document.setContent(reply, false)) {
        qCWarning(lcQuery).noquote() << QStringLiteral("HikISAPILib::%1(), the answer is not well-formed XML.").arg(QLatin1String(command));
        return false;
    }
    const QDomElement root = document.documentElement();
    // Any other well-formed root is taken as acceptance; only a ResponseStatus document is
    // inspected.
    if (localName(root) != QLatin1String("ResponseStatus"))
        return true;
    // The code is trimmed, so " 1 " still matches. A missing statusCode element gives empty text
    // and is treated as a refusal.
    const QString code = root.firstChildElement(QStringLiteral("statusCode")).text().trimmed();
    if (code == QLatin1String("1") || code == QLatin1String("7"))
        return true;
    qCWarning(lcQuery).noquote() << QStringLiteral("HikISAPILib::%1(), refused: statusCode %2, %3")
                                        .arg(QLatin1String(command), YVN::MaskedExcerpt(code, 32),
                                             YVN::MaskedExcerpt(root.firstChildElement(QStringLiteral("statusString")).text()));
    return false;
}

// Only the leading slash is checked here; whether the whole path forms a valid URL is decided
// later by IsapiCommandThread::RequestUrl.
bool isPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

// The text of a reply up to its first zero byte.
QString replyText(const QByteArray& reply)
{
    // Everything after the first zero byte is dropped: "OK\0rest" yields "OK". Without a zero byte
    // the whole reply is decoded.
    const int zero = reply.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? reply : reply.left(zero));
}

// The "SysCap" part of a "DeviceCap" answer as the "SysCaps" document the
// system capability parser reads; a "SysCaps" answer as it is.
QString systemCapabilitiesDocument(const QString& xml)
{
    QDomDocument document;
    if (YVN::XmlTooDeepAt(xml.toUtf8()) >= 0 || !document.setContent(xml, false))
        return QString();
    const QDomElement root = document.documentElement();
    const QString name = localName(root);
    if (name == QLatin1String("SysCaps"))
        return xml;
    if (name != QLatin1String("DeviceCap"))
        return QString();
    QDomElement system;
    // Only direct children of the root are searched, and the loop keeps overwriting `system`, so
    // the last "SysCap" child wins.
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (localName(e) == QLatin1String("SysCap"))
            system = e;
    }
    if (system.isNull())
        return QString();
    // Renaming the element, prefix included, makes its serialized text a document whose root is
    // "SysCaps", the form Parse_ISAPI_System_Capabilities reads.
    system.setTagName(QStringLiteral("SysCaps"));
    return HikProtocolUtility::ElementText(system);
}

} // namespace

// The object is created without a Qt parent.
HikISAPILib::HikISAPILib()
    : QObject(nullptr)
{
}

bool HikISAPILib::Call(IsapiCommandType type, const QString& path, const QByteArray& body, QByteArray& reply,
                       bool streamWindow)
{
    // The reply is cleared first, so a failed request leaves it empty rather than holding an
    // earlier answer.
    reply.clear();
    // The unique_ptr deletes the thread on every return path, and the thread's destructor waits if
    // it is still running.
    std::unique_ptr<IsapiCommandThread> thread(
        new IsapiCommandThread(address, port, path, username, password, type, timeout));
    thread->body = body;
    thread->streamWindow = streamWindow;

    QEventLoop loop;
    // The connection is queued because finished is emitted from the new thread, while quit must
    // run in this thread's loop. It is made before start(), so a quick finish is not missed.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    // The request ends by its deadline, so the thread does too: wait for it
    // (processing this thread's events), then for its last steps, then free it.
    if (!thread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();

    // run() fills only the buffer of the request's kind, so the switch reads that one.
    switch (type) {
    case IsapiCommandGet:
        reply = thread->getReply;
        break;
    case IsapiCommandPut:
        reply = thread->putReply;
        break;
    case IsapiCommandPost:
        reply = thread->postReply;
        break;
    }
    // This is true for a 200 answer, or for a stream window that received data; otherwise `reply`
    // is still empty.
    return thread->Succeeded();
}

bool HikISAPILib::GetDocument(const QString& path, const QStringList& roots, QString& xml)
{
    QByteArray reply;
    if (!Call(IsapiCommandGet, path, QByteArray(), reply))
        return false;
    // `xml` receives the decoded answer before the root check, so after any finished 200 request
    // it holds the text, whether or not the root matches.
    xml = QString::fromUtf8(reply);
    const QString found = rootName(xml);
    // An unreadable document yields an empty name, which matches none of the callers' root names,
    // and the log then says "not well-formed XML".
    if (!roots.contains(found)) {
        qCWarning(lcQuery).noquote() << QStringLiteral("HikISAPILib: the answer to %1 is no \"%2\" document (root: \"%3\").")
                                            .arg(path, roots.join(QStringLiteral("\" or \"")),
                                                 found.isEmpty() ? QStringLiteral("not well-formed XML") : found);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// queries

bool HikISAPILib::GetSystemVideoInputs(QString& xml)
{
    QByteArray reply;
    const bool ok = Call(IsapiCommandGet, QStringLiteral("/ISAPI/System/Video/inputs/channels"), QByteArray(), reply);
    xml = ok ? QString::fromUtf8(reply) : QString();
    // Any well-formed root is accepted here, and no parser runs. An empty root name means
    // malformed text, which is cleared so the caller gets nothing partial.
    if (ok && rootName(xml).isEmpty()) {
        qCWarning(lcQuery) << "HikISAPILib::GetSystemVideoInputs(), the answer is not well-formed XML.";
        xml.clear();
        return false;
    }
    return ok;
}

bool HikISAPILib::GetSystemCapabilities()
{
    QString xml;
    // Either root is accepted; systemCapabilitiesDocument then reduces a "DeviceCap" answer to its
    // "SysCap" part.
    if (!GetDocument(QStringLiteral("/ISAPI/System/capabilities"), {QStringLiteral("DeviceCap"), QStringLiteral("SysCaps")}, xml))
        return false;
    const QString system = systemCapabilitiesDocument(xml);
    // This is empty when a "DeviceCap" answer has no "SysCap" child.
    if (system.isEmpty()) {
        qCWarning(lcQuery) << "HikISAPILib::GetSystemCapabilities(), the answer holds no \"SysCap\".";
        return false;
    }
    return HikProtocolUtility::Parse_ISAPI_System_Capabilities(system, systemCapabilities);
}

bool HikISAPILib::GetPTZChannels()
{
    QString xml;
    // `&&` short-circuits, so the parser runs only on a checked document and `ptzChannels` is
    // untouched after a failed request.
    return GetDocument(QStringLiteral("/ISAPI/PTZCtrl/channels"), QStringList{QStringLiteral("PTZChannelList")}, xml)
           && HikProtocolUtility::Parse_PTZChannels(xml, ptzChannels);
}

bool HikISAPILib::GetNetworkCapabilities()
{
    QString xml;
    return GetDocument(QStringLiteral("/ISAPI/System/Network/capabilities"), QStringList{QStringLiteral("NetworkCap")}, xml)
           && HikProtocolUtility::Parse_ISAPI_Network_Capabilities(xml, networkCapabilities);
}

bool HikISAPILib::GetDeviceInfo()
{
    QString xml;
    return GetDocument(QStringLiteral("/ISAPI/System/deviceInfo"), QStringList{QStringLiteral("DeviceInfo")}, xml)
           && HikProtocolUtility::Parse_DeviceInfo(xml, deviceInfo);
}

bool HikISAPILib::GetStreamingChannels()
{
    QString xml;
    // Both streaming lists share the "StreamingChannelList" root and the same parser; only the
    // path and the target member differ.
    return GetDocument(QStringLiteral("/ISAPI/Streaming/channels"), QStringList{QStringLiteral("StreamingChannelList")}, xml)
           && HikProtocolUtility::Parse_StreamingProxyChannels(xml, streamingChannels);
}

bool HikISAPILib::GetStreamingProxyChannels()
{
    QString xml;
    return GetDocument(QStringLiteral("/ISAPI/ContentMgmt/StreamingProxy/channels"), QStringList{QStringLiteral("StreamingChannelList")}, xml)
           && HikProtocolUtility::Parse_StreamingProxyChannels(xml, streamingProxyChannels);
}

bool HikISAPILib::GetInputProxyChannels(QList<Isapi_InputProxyChannel>& channels)
{
    QString xml;
    return GetDocument(QStringLiteral("/ISAPI/ContentMgmt/InputProxy/channels"), QStringList{QStringLiteral("InputProxyChannelList")}, xml)
           && HikProtocolUtility::Parser_InputProxyChannels(xml, channels);
}

bool HikISAPILib::GetRecordTracks(QList<Isapi_RecordTrack>& tracks)
{
    QString xml;
    return GetDocument(QStringLiteral("/ISAPI/ContentMgmt/record/tracks"), QStringList{QStringLiteral("TrackList")}, xml)
           && HikProtocolUtility::Parse_RecordTracks(xml, tracks);
}

bool HikISAPILib::GetRacmCapabilities()
{
    QString xml;
    return GetDocument(QStringLiteral("/ISAPI/ContentMgmt/capabilities"), QStringList{QStringLiteral("RacmCap")}, xml)
           && HikProtocolUtility::Parse_RacmCapabilities(xml, racmCapabilities);
}

bool HikISAPILib::GetRacmSources(QString& xml)
{
    QByteArray reply;
    const bool ok = Call(IsapiCommandGet, QStringLiteral("/ISAPI/ContentMgmt/sourceSupport"), QByteArray(), reply);
    xml = ok ? QString::fromUtf8(reply) : QString();
    // This has the same check as GetSystemVideoInputs: any well-formed root passes, and malformed
    // text is cleared.
    if (ok && rootName(xml).isEmpty()) {
        qCWarning(lcQuery) << "HikISAPILib::GetRacmSources(), the answer is not well-formed XML.";
        xml.clear();
        return false;
    }
    return ok;
}

bool HikISAPILib::GetFromCustomPath(QString path, QByteArray& reply)
{
    // The reply is cleared even when the path is rejected, before any request is made.
    reply.clear();
    if (!isPath(path)) {
        qCWarning(lcQuery).noquote() << "HikISAPILib::GetFromCustomPath(), the path must start with \"/\":"
                                     << YVN::MaskUrlCredentials(path);
        return false;
    }
    // A 200 answer with no bytes counts as a failure.
    return Call(IsapiCommandGet, path, QByteArray(), reply) && !reply.isEmpty();
}

bool HikISAPILib::GetFromCustomPath(QString path, QString& reply)
{
    QByteArray bytes;
    if (!GetFromCustomPath(path, bytes))
        return false;
    // The text is appended, so repeated calls accumulate into the same string; on failure `reply`
    // is left as it was.
    reply += QString::fromUtf8(bytes);
    return true;
}

// ---------------------------------------------------------------------------
// commands, search and clock

bool HikISAPILib::SearchVideoMotion(QStringList trackIds, QDateTime start, QDateTime end, int maxResults, int position,
                                    Isapi_CMSearchResult& result)
{
    // A fresh UUID without braces (36 characters) is made per call, so two pages of one search
    // carry different IDs.
    const QString searchId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString description = IsapiDocuments::SearchDescription(searchId, trackIds, start, end, maxResults, position);
    QByteArray reply;
    if (!Call(IsapiCommandPost, QStringLiteral("/ISAPI/ContentMgmt/search/"), description.toUtf8(), reply))
        return false;
    // No root check happens here; the parser alone decides whether the 200 answer is a search
    // result.
    return HikProtocolUtility::Parse_ISAPI_CMSearchResult(QString::fromUtf8(reply), result);
}

bool HikISAPILib::GetDateAndTime()
{
    QString xml;
    QString mode;
    QString localTime;
    QString zone;
    if (!GetDocument(QStringLiteral("/ISAPI/System/time"), QStringList{QStringLiteral("Time")}, xml)
        || !HikProtocolUtility::Parse_ISAPI_Time(xml, mode, localTime, zone)) {
        qCWarning(lcQuery) << "ERROR: Failed call to ISAPILib::GetDateAndTime()";
        return false;
    }
    // The host clock is read after the answer arrived, so the request's delay becomes part of
    // timeOffset.
    const QDateTime host = QDateTime::currentDateTime();

    // The device's wall clock by character position; a zone designator after
    // the seconds ("Z", "+08:00") is not looked at.
    auto part = [&localTime](int from, int length) { return localTime.mid(from, length).toInt(nullptr, 10); };
    // Fields are read by position from "YYYY-MM-DDThh:mm:ss": year at 0–3, month at 5–6, day at
    // 8–9, hour at 11–12, minute at 14–15, second at 17–18. A non-numeric field converts to 0,
    // which makes the month or day invalid.
    const QDate date(part(0, 4), part(5, 2), part(8, 2));
    const QTime time(part(11, 2), part(14, 2), part(17, 2), 0);
    const QDateTime device(date, time);
    // The length test catches text shorter than 19 characters, whose truncated fields might
    // otherwise still form a valid date and time.
    if (localTime.size() < 19 || !date.isValid() || !time.isValid() || !device.isValid()) {
        qCWarning(lcQuery).noquote() << "ERROR: Failed call to ISAPILib::GetDateAndTime(), unreadable localTime:"
                                     << QStringLiteral("\"%1\"").arg(localTime);
        return false;
    }

    // Members are assigned only after every check has passed.
    timeMode = mode;
    timeZone = zone;
    hostTime = host;
    deviceTime = device;
    // For example, device 12:00:00 and host 12:00:05 give 5000.
    timeOffset = deviceTime.msecsTo(hostTime);
    return true;
}

bool HikISAPILib::PTZCommand_MoveRelative(QString channel, int x, int y, int zoom)
{
    // The channel is validated before it is spliced into the path, so only 1–9 decimal digits
    // reach the URL.
    if (!isChannel(channel)) {
        qCWarning(lcQuery).noquote() << "HikISAPILib::PTZCommand_MoveRelative(), the channel is not a number:"
                                     << YVN::MaskUrlCredentials(channel);
        return false;
    }
    QByteArray reply;
    // Both must hold: a 200 answer, and either no body or a body that commandAccepted does not
    // read as a refusal.
    return Call(IsapiCommandPut, QStringLiteral("/ISAPI/PTZCtrl/channels/") + channel + QStringLiteral("/relative"),
                IsapiDocuments::RelativePtz(x, y, zoom).toUtf8(), reply)
           && commandAccepted(reply, "PTZCommand_MoveRelative");
}

bool HikISAPILib::Command_Reboot(QString& reply)
{
    QByteArray bytes;
    const bool ok = Call(IsapiCommandPut, QStringLiteral("/ISAPI/System/reboot"), QByteArray(), bytes);
    // The text is set even when the request failed; it is then empty, because Call cleared the
    // bytes.
    reply = replyText(bytes);
    return ok && commandAccepted(bytes, "Command_Reboot");
}

bool HikISAPILib::GetSnapshot(QString channel, QByteArray& image)
{
    image.clear();
    if (!isChannel(channel)) {
        qCWarning(lcQuery).noquote() << "HikISAPILib::GetSnapshot(), the channel is not a number:"
                                     << YVN::MaskUrlCredentials(channel);
        return false;
    }
    // The picture comes from the StreamingProxy channel; a 200 answer with no bytes counts as a
    // failure.
    return Call(IsapiCommandGet, QStringLiteral("/ISAPI/ContentMgmt/StreamingProxy/channels/") + channel + QStringLiteral("/picture"),
                QByteArray(), image)
           && !image.isEmpty();
}

bool HikISAPILib::DownloadByPlaybackUri(QString playbackUri)
{
    QByteArray reply;
    // The answer is measured only for the debug log and then discarded.
    const bool ok = Call(IsapiCommandPost, QStringLiteral("/ISAPI/ContentMgmt/download"),
                         IsapiDocuments::DownloadRequest(playbackUri).toUtf8(), reply);
    qCDebug(lcQuery).noquote() << "HikISAPILib::DownloadByPlaybackUri(),"
                               << (ok ? QStringLiteral("%1 bytes").arg(reply.size()) : QStringLiteral("failed"));
    return ok && !reply.isEmpty();
}

bool HikISAPILib::Events_SubscribeAll()
{
    QByteArray reply;
    // With streamWindow set, reaching the deadline is the expected end: a 200 answer with bytes
    // received by then succeeds.
    return Call(IsapiCommandGet, QStringLiteral("/ISAPI/Event/notification/alertStream"), QByteArray(), reply, true)
           && !reply.isEmpty();
}

bool HikISAPILib::PostFromCustomPath(QString path, QString body, QString& reply)
{
    if (!isPath(path)) {
        qCWarning(lcQuery).noquote() << "HikISAPILib::PostFromCustomPath(), the path must start with \"/\":"
                                     << YVN::MaskUrlCredentials(path);
        return false;
    }
    QByteArray bytes;
    const bool ok = Call(IsapiCommandPost, path, body.toUtf8(), bytes);
    // On a failed request Call leaves `bytes` empty, so nothing is appended.
    reply += QString::fromUtf8(bytes);
    return ok;
}

bool HikISAPILib::PutFromCustomPath(QString path, QString body, QString& reply)
{
    if (!isPath(path)) {
        qCWarning(lcQuery).noquote() << "HikISAPILib::PutFromCustomPath(), the path must start with \"/\":"
                                     << YVN::MaskUrlCredentials(path);
        return false;
    }
    QByteArray bytes;
    const bool ok = Call(IsapiCommandPut, path, body.toUtf8(), bytes);
    // As in PostFromCustomPath, a failure appends nothing, and a rejected path returns before any
    // request is made.
    reply += QString::fromUtf8(bytes);
    return ok;
}
