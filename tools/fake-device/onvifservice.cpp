/*
 * Answers ONVIF SOAP 1.2 requests for one fake camera or recorder and builds every reply from the
 * device configuration. Handle rejects anything but POST, parses the envelope, and picks a service
 * function by request path and by the namespace of the operation element. That function matches
 * the operation's local name and falls back to an ActionNotSupported fault. Every reply goes
 * through answer(), which wraps a writer callback in an envelope declaring the short prefixes, so
 * writers may pass names like "tt:Name" as plain strings. Channels, tokens and recording spans are
 * recomputed from the configuration on each call. Between requests only the subscription paths and
 * the open searches persist: a search is created by FindRecordings or FindEvents, paged by the two
 * result operations and dropped by EndSearch.
 */
#include "onvifservice.h"

#include <algorithm>
#include <climits>

#include <QCryptographicHash>
#include <QDomDocument>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace {

// Namespace URIs of the SOAP envelope, the ONVIF services and the WS standards. answer() binds
// most of them to the prefixes used in qualified names and fault codes in this file. Timg and Tan
// appear only as GetServices entries, and Wsse and Wsu only when reading the login header.
const QString Env = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString Tt = QStringLiteral("http://www.onvif.org/ver10/schema");
const QString Tds = QStringLiteral("http://www.onvif.org/ver10/device/wsdl");
const QString Trt = QStringLiteral("http://www.onvif.org/ver10/media/wsdl");
const QString Tr2 = QStringLiteral("http://www.onvif.org/ver20/media/wsdl");
const QString Tmd = QStringLiteral("http://www.onvif.org/ver10/deviceIO/wsdl");
const QString Tptz = QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl");
const QString Tls = QStringLiteral("http://www.onvif.org/ver10/display/wsdl");
const QString Tev = QStringLiteral("http://www.onvif.org/ver10/events/wsdl");
const QString Timg = QStringLiteral("http://www.onvif.org/ver20/imaging/wsdl");
const QString Tan = QStringLiteral("http://www.onvif.org/ver20/analytics/wsdl");
const QString Wsnt = QStringLiteral("http://docs.oasis-open.org/wsn/b-2");
const QString Wsa = QStringLiteral("http://www.w3.org/2005/08/addressing");
const QString Trc = QStringLiteral("http://www.onvif.org/ver10/recording/wsdl");
const QString Tse = QStringLiteral("http://www.onvif.org/ver10/search/wsdl");
const QString Trp = QStringLiteral("http://www.onvif.org/ver10/replay/wsdl");
const QString Ter = QStringLiteral("http://www.onvif.org/ver10/error");
const QString Tns1 = QStringLiteral("http://www.onvif.org/ver10/topics");
const QString Wsse = QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
const QString Wsu = QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
const QString TopicDialect = QStringLiteral("http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet");

// Converts to UTC in ISO 8601 without milliseconds. An invalid QDateTime gives an empty string,
// which the recording writers rely on when there are no spans.
QString isoTime(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

// Accepts ISO 8601 with or without fractional seconds, trying the millisecond form first. An
// unparsable or empty text stays an invalid QDateTime, which callers test with isValid().
QDateTime parseTime(const QString& text)
{
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    return time.toUTC();
}

// xs:duration ("PT10S", "PT1M30.5S", "P1DT2H") in milliseconds; -1 when malformed.
qint64 durationMs(const QString& text)
{
    // Group 1 is the sign, 2 the days, 3 the hours, 4 the minutes and 5 the seconds with an
    // optional fraction. Years, months and weeks are not matched, so a value using them counts as
    // malformed.
    static const QRegularExpression pattern(
        QStringLiteral("^(-)?P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d+)?)S)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    // Every part of the pattern is optional, so the bare "P" and "PT" would match with nothing in
    // them and are refused here. An empty text already fails the match, because "P" is required.
    if (!m.hasMatch() || text.trimmed() == QLatin1String("P") || text.trimmed() == QLatin1String("PT"))
        return -1;
    const double ms = m.captured(2).toDouble() * 86400000.0 + m.captured(3).toDouble() * 3600000.0
                      + m.captured(4).toDouble() * 60000.0 + m.captured(5).toDouble() * 1000.0;
    // The conversion truncates any fraction of a millisecond. A leading minus makes the result
    // negative, e.g. "-PT10S" gives -10000, which the callers' "< 0" tests refuse just like a
    // malformed text.
    return qint64(ms) * (m.captured(1).isEmpty() ? 1 : -1);
}

// Direct child elements by local name, in any namespace.
QList<QDomElement> children(const QDomElement& parent, const QString& name)
{
    // Looks only one level down, unlike elementsByTagNameNS, and compares local names, so
    // "tt:Token" and a Token in any other namespace both match. localName() is filled only because
    // parseEnvelope parses with namespace processing on.
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.localName() == name)
            list.append(e);
    return list;
}

// Returns the first such child or a null element. A null element's text() is empty, so childText()
// on a missing child gives "", and callers can chain child() on a null result without checks.
QDomElement child(const QDomElement& parent, const QString& name)
{
    const QList<QDomElement> list = children(parent, name);
    return list.isEmpty() ? QDomElement() : list.first();
}

QString childText(const QDomElement& parent, const QString& name)
{
    return child(parent, name).text().trimmed();
}

// A missing child, or a text that is not an integer such as "ten" or "", gives the fallback; an
// absent MaxMatches becomes INT_MAX this way.
int childInt(const QDomElement& parent, const QString& name, int fallback)
{
    bool ok = false;
    const int value = childText(parent, name).toInt(&ok);
    return ok ? value : fallback;
}

// Parses namespace-aware and requires the root to be Envelope in the SOAP 1.2 namespace, so a SOAP
// 1.1 envelope is refused. The header may come back null. The operation is the first element
// inside Body, and the result is false when Body is missing or has no element child.
bool parseEnvelope(const QByteArray& body, QDomDocument& doc, QDomElement& header, QDomElement& operation)
{
    if (!doc.setContent(body, true))
        return false;
    const QDomElement envelope = doc.documentElement();
    if (envelope.localName() != QLatin1String("Envelope") || envelope.namespaceURI() != Env)
        return false;
    header = child(envelope, QStringLiteral("Header"));
    operation = child(envelope, QStringLiteral("Body")).firstChildElement();
    return !operation.isNull();
}

// Writes a tt element of the given name with Min and Max children, used for the PTZ limit ranges.
void writeFloatRange(QXmlStreamWriter& w, const QString& name, double min, double max)
{
    w.writeStartElement(Tt, name);
    w.writeTextElement(Tt, QStringLiteral("Min"), QString::number(min));
    w.writeTextElement(Tt, QStringLiteral("Max"), QString::number(max));
    w.writeEndElement();
}

// A tt:Rectangle "Area" (display coordinates -1 to 1).
void writeArea(QXmlStreamWriter& w, double bottom, double top, double right, double left)
{
    // Attributes go in bottom, top, right, left order; callers pass 1, -1, 1, -1 for the whole
    // screen.
    w.writeEmptyElement(Tt, QStringLiteral("Area"));
    w.writeAttribute(QStringLiteral("bottom"), QString::number(bottom));
    w.writeAttribute(QStringLiteral("top"), QString::number(top));
    w.writeAttribute(QStringLiteral("right"), QString::number(right));
    w.writeAttribute(QStringLiteral("left"), QString::number(left));
}

// Writes the time's own fields without converting, so the caller chooses UTC or local time by what
// it passes in.
void writeDateTime(QXmlStreamWriter& w, const QString& name, const QDateTime& time)
{
    w.writeStartElement(Tt, name);
    w.writeStartElement(Tt, QStringLiteral("Time"));
    w.writeTextElement(Tt, QStringLiteral("Hour"), QString::number(time.time().hour()));
    w.writeTextElement(Tt, QStringLiteral("Minute"), QString::number(time.time().minute()));
    w.writeTextElement(Tt, QStringLiteral("Second"), QString::number(time.time().second()));
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Date"));
    w.writeTextElement(Tt, QStringLiteral("Year"), QString::number(time.date().year()));
    w.writeTextElement(Tt, QStringLiteral("Month"), QString::number(time.date().month()));
    w.writeTextElement(Tt, QStringLiteral("Day"), QString::number(time.date().day()));
    w.writeEndElement();
    w.writeEndElement();
}

} // namespace

OnvifService::OnvifService(const DeviceConfig& configArg, int indexArg)
    : config(configArg)
    , index(indexArg)
{
}

// ---------------------------------------------------------------------------
// requests, login and faults

QString OnvifService::Operation(const QByteArray& body)
{
    // Parses the body only to report the operation's local name. An unparsable or non-SOAP-1.2
    // body yields an empty string, which matches no operation.
    QDomDocument doc;
    QDomElement header;
    QDomElement operation;
    if (!parseEnvelope(body, doc, header, operation))
        return QString();
    return operation.localName();
}

// True only for GetSystemDateAndTime posted to the device service path, so the device clock can be
// read without credentials. The same operation on another path, or any other operation, is not
// public here.
bool OnvifService::IsPublic(const HttpRequest& request)
{
    return request.path == QLatin1String("/onvif/device_service")
           && Operation(request.body) == QLatin1String("GetSystemDateAndTime");
}

// Missing means the header carries no wsse UsernameToken at all. Refused means a body that is no
// envelope, or credentials that do not match. Accepted covers the rest. Every case except Missing
// puts a short reason into detail.
OnvifService::Verdict OnvifService::CheckUsernameToken(const HttpRequest& request, QString& detail) const
{
    QDomDocument doc;
    QDomElement header;
    QDomElement operation;
    if (!parseEnvelope(request.body, doc, header, operation)) {
        detail = QStringLiteral("no SOAP envelope");
        return Verdict::Refused;
    }
    // elementsByTagNameNS searches all descendants, so Security may sit at any depth under the
    // header. A null header gives an empty list, item(0) a null node and toElement() a null
    // element, which ends in Missing below.
    const QDomElement security = header.elementsByTagNameNS(Wsse, QStringLiteral("Security")).item(0).toElement();
    const QDomElement token = security.elementsByTagNameNS(Wsse, QStringLiteral("UsernameToken")).item(0).toElement();
    if (token.isNull())
        return Verdict::Missing;
    const QString user = token.elementsByTagNameNS(Wsse, QStringLiteral("Username")).item(0).toElement().text();
    const QDomElement password = token.elementsByTagNameNS(Wsse, QStringLiteral("Password")).item(0).toElement();
    // The nonce arrives base64-encoded and is decoded to raw bytes, because the digest is computed
    // over those bytes and not over the text.
    const QByteArray nonce = QByteArray::fromBase64(
        token.elementsByTagNameNS(Wsse, QStringLiteral("Nonce")).item(0).toElement().text().trimmed().toLatin1());
    const QString created = token.elementsByTagNameNS(Wsu, QStringLiteral("Created")).item(0).toElement().text().trimmed();
    // The user name is compared exactly and before the password, so a wrong user is refused
    // whatever password type is sent.
    if (user != config.user) {
        detail = QStringLiteral("unknown user");
        return Verdict::Refused;
    }
    const QString type = password.attribute(QStringLiteral("Type"));
    // Only a Type attribute ending in "#PasswordDigest" selects the digest check; any other or
    // missing Type is treated as a text password.
    if (type.endsWith(QLatin1String("#PasswordDigest"))) {
        // The expected digest is base64(SHA-1(nonce bytes + Created text + password)), compared as
        // base64 text with the trimmed Password value.
        const QByteArray expected = QCryptographicHash::hash(nonce + created.toUtf8() + config.password.toUtf8(),
                                                             QCryptographicHash::Sha1)
                                        .toBase64();
        // An empty nonce or an empty Created is refused even if the digest matches.
        if (nonce.isEmpty() || created.isEmpty() || password.text().trimmed().toLatin1() != expected) {
            detail = QStringLiteral("wrong password digest");
            return Verdict::Refused;
        }
        detail = QStringLiteral("digest");
        return Verdict::Accepted;
    }
    // The text password is compared untrimmed, so whitespace around it inside the element makes it
    // differ.
    if (password.text() != config.password) {
        detail = QStringLiteral("wrong text password");
        return Verdict::Refused;
    }
    detail = QStringLiteral("text");
    return Verdict::Accepted;
}

// Runs the body callback between an Envelope and a Body element and returns the bytes with the
// SOAP 1.2 content type. The status is left as HttpResponse sets it; Fault overrides it
// afterwards.
HttpResponse OnvifService::answer(const Body& body) const
{
    HttpResponse response;
    response.contentType = "application/soap+xml; charset=utf-8";
    QXmlStreamWriter w(&response.body);
    w.writeStartDocument();
    // The prefixes are declared before the root element. This lets qualified names given as plain
    // strings ("tt:Name", "tr2:Configurations") and fault code values ("ter:NoEntity") resolve to
    // these namespaces. The writer also reuses the same prefixes for namespaced calls.
    for (const auto& ns : {qMakePair(QStringLiteral("env"), Env), qMakePair(QStringLiteral("tt"), Tt),
                           qMakePair(QStringLiteral("tds"), Tds), qMakePair(QStringLiteral("trt"), Trt),
                           qMakePair(QStringLiteral("tr2"), Tr2), qMakePair(QStringLiteral("tmd"), Tmd),
                           qMakePair(QStringLiteral("tptz"), Tptz), qMakePair(QStringLiteral("tls"), Tls),
                           qMakePair(QStringLiteral("tev"), Tev), qMakePair(QStringLiteral("wsnt"), Wsnt),
                           qMakePair(QStringLiteral("wsa"), Wsa), qMakePair(QStringLiteral("trc"), Trc),
                           qMakePair(QStringLiteral("tse"), Tse), qMakePair(QStringLiteral("trp"), Trp),
                           qMakePair(QStringLiteral("ter"), Ter), qMakePair(QStringLiteral("tns1"), Tns1)})
        w.writeNamespace(ns.second, ns.first);
    w.writeStartElement(Env, QStringLiteral("Envelope"));
    w.writeStartElement(Env, QStringLiteral("Body"));
    // The callback must leave its own elements balanced, since the two closes below end Body and
    // Envelope.
    body(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return response;
}

// Builds a SOAP fault answer with the given HTTP status. Each subcode nests inside the one before:
// {"ter:InvalidArgVal", "ter:NoEntity"} gives Code/Value, Code/Subcode/Value and
// Code/Subcode/Subcode/Value.
HttpResponse OnvifService::Fault(int httpStatus, const QString& code, const QStringList& subcodes,
                                 const QString& reason) const
{
    HttpResponse response = answer([&](QXmlStreamWriter& w) {
        w.writeStartElement(Env, QStringLiteral("Fault"));
        w.writeStartElement(Env, QStringLiteral("Code"));
        w.writeTextElement(Env, QStringLiteral("Value"), code);
        // Opens one Subcode per entry and leaves each open, so the nesting deepens with every
        // entry.
        for (const QString& subcode : subcodes) {
            w.writeStartElement(Env, QStringLiteral("Subcode"));
            w.writeTextElement(Env, QStringLiteral("Value"), subcode);
        }
        // Closes exactly as many Subcode elements as the first loop opened, before Code itself is
        // closed.
        for (int i = 0; i < subcodes.size(); ++i)
            w.writeEndElement();
        w.writeEndElement(); // Code
        w.writeStartElement(Env, QStringLiteral("Reason"));
        w.writeStartElement(Env, QStringLiteral("Text"));
        // xml:lang is written with the XML namespace URI, which the writer maps to the predefined
        // xml prefix.
        w.writeAttribute(QStringLiteral("http://www.w3.org/XML/1998/namespace"), QStringLiteral("lang"),
                         QStringLiteral("en"));
        w.writeCharacters(reason);
        w.writeEndElement();
        w.writeEndElement(); // Reason
        w.writeEndElement(); // Fault
    });
    // The status is set after answer(), because answer() builds the response itself.
    response.status = httpStatus;
    return response;
}

// A 400 sender fault with the subcode ter:NotAuthorized.
HttpResponse OnvifService::NotAuthorized() const
{
    return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:NotAuthorized")},
                 QStringLiteral("Sender not Authorized"));
}

// The fallback of every service function and of unknown /onvif/ paths: a 400 receiver fault with
// ter:ActionNotSupported.
HttpResponse OnvifService::notSupported() const
{
    return Fault(400, QStringLiteral("env:Receiver"), {QStringLiteral("ter:ActionNotSupported")},
                 QStringLiteral("Optional Action Not Implemented"));
}

// what names the kind of token in the reason, e.g. "profile" gives "No such profile", under the
// subcodes ter:InvalidArgVal and ter:NoEntity.
HttpResponse OnvifService::invalidToken(const QString& what) const
{
    return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:NoEntity")},
                 QStringLiteral("No such %1").arg(what));
}

HttpResponse OnvifService::Handle(const HttpRequest& request)
{
    // Other methods get a plain-text 405 before the body is read.
    if (request.method != "POST") {
        HttpResponse response;
        response.status = 405;
        response.contentType = "text/plain";
        response.body = "Method Not Allowed";
        return response;
    }
    QDomDocument doc;
    QDomElement header;
    QDomElement operation;
    // A body that is not a SOAP 1.2 envelope with an operation gets a 400 ter:WellFormed fault.
    if (!parseEnvelope(request.body, doc, header, operation))
        return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:WellFormed")},
                     QStringLiteral("Not a SOAP 1.2 envelope"));
    const QString name = operation.localName();
    const QString ns = operation.namespaceURI();
    const QString& path = request.path;

    // Both the path and the operation's namespace must match. A media (trt) operation posted to
    // the device service path reaches none of these branches and ends in ActionNotSupported.
    if (path == QLatin1String("/onvif/device_service") && ns == Tds)
        return device(name, operation);
    if (path == QLatin1String("/onvif/media_service") && ns == Trt)
        return media(name, operation);
    // With onvifMedia2 off, Media2 requests fall through to ActionNotSupported, and GetServices
    // leaves Media2 out as well.
    if (path == QLatin1String("/onvif/media2_service") && ns == Tr2 && config.onvifMedia2)
        return media2(name, operation);
    if (path == QLatin1String("/onvif/deviceio_service") && ns == Tmd)
        return deviceIO(name, operation);
    if (path == QLatin1String("/onvif/ptz_service") && ns == Tptz)
        return ptz(name, operation);
    if (path == QLatin1String("/onvif/display_service") && ns == Tls)
        return display(name, operation);
    // The event service accepts operations in either the tev or the WS-Notification namespace.
    if (path == QLatin1String("/onvif/event_service") && (ns == Tev || ns == Wsnt))
        return events(name, operation);
    // Subscription paths are created by events(); a path not yet handed out is not in
    // subscriptions and falls to the checks below.
    if (subscriptions.contains(path) && (ns == Tev || ns == Wsnt))
        return subscription(name, operation);
    if (path == QLatin1String("/onvif/recording_service") && ns == Trc)
        return recording(name, operation);
    if (path == QLatin1String("/onvif/search_service") && ns == Tse)
        return search(name, operation);
    if (path == QLatin1String("/onvif/replay_service") && ns == Trp)
        return replay(name, operation);
    // Any other path under /onvif/ gets the SOAP fault; paths outside it get an HTML 404.
    if (path.startsWith(QLatin1String("/onvif/")))
        return notSupported();
    HttpResponse notFound;
    notFound.status = 404;
    notFound.contentType = "text/html";
    notFound.body = "<html><body><h1>404 Not Found</h1></body></html>";
    return notFound;
}

// ---------------------------------------------------------------------------
// the device's inventory

QString OnvifService::baseUrl() const
{
    if (!config.onvifServiceHost.isEmpty())
        return QStringLiteral("http://") + config.onvifServiceHost;
    return QStringLiteral("http://%1:%2").arg(config.host).arg(port);
}

// "media" gives "<base>/onvif/media_service", the same path form that Handle dispatches on.
QString OnvifService::serviceAddress(const QString& service) const
{
    return QStringLiteral("%1/onvif/%2_service").arg(baseUrl(), service);
}

QList<int> OnvifService::channels() const
{
    QList<int> list;
    // A camera has only channel 1; a recorder has channels 1 to config.channels. A recorder with
    // config.channels of 0 yields an empty list, and every per-channel answer comes out empty.
    const int count = config.IsCamera() ? 1 : config.channels;
    for (int c = 1; c <= count; ++c)
        list.append(c);
    return list;
}

QList<OnvifService::Span> OnvifService::spans(int channel) const
{
    QList<Span> list;
    // Every channel gets the same list from config.Recordings(), converted to UTC and stamped with
    // its channel. Callers take first().start as the earliest time and last().end as the latest,
    // so they depend on the order of that list.
    for (const auto& recording : config.Recordings())
        list.append(Span{channel, recording.first.toUTC(), recording.second.toUTC()});
    return list;
}

// Tokens are built from the channel number; channelOfSource and channelOfRecording invert them by
// trying each channel in turn.
QString OnvifService::sourceToken(int channel) const
{
    return QStringLiteral("VideoSource_%1").arg(channel);
}

QString OnvifService::recordingToken(int channel) const
{
    return QStringLiteral("RecordingToken_%1").arg(channel);
}

// Returns 0 for an unknown or empty token. Channels start at 1, so 0 never names a channel and
// callers can test it as false.
int OnvifService::channelOfRecording(const QString& token) const
{
    for (int c : channels())
        if (recordingToken(c) == token)
            return c;
    return 0;
}

int OnvifService::channelOfSource(const QString& token) const
{
    for (int c : channels())
        if (sourceToken(c) == token)
            return c;
    return 0;
}

// Parses "Profile_<channel>_<1 or 2>" as written by writeProfile and writeMedia2Profile, e.g.
// "Profile_3_2" gives channel 3 and *stream 1. A channel outside channels(), or any other form,
// gives 0 and leaves *stream untouched.
int OnvifService::channelOfProfile(const QString& token, int* stream) const
{
    static const QRegularExpression pattern(QStringLiteral("^Profile_(\\d+)_([12])$"));
    const QRegularExpressionMatch m = pattern.match(token);
    if (!m.hasMatch() || !channels().contains(m.captured(1).toInt()))
        return 0;
    // stream may be null when the caller wants only the channel.
    if (stream)
        *stream = m.captured(2).toInt() - 1;
    return m.captured(1).toInt();
}

// ---------------------------------------------------------------------------
// writers of shared types

void OnvifService::writeCapabilities(QXmlStreamWriter& w) const
{
    // Builds the Capabilities block from serviceAddress(), so every XAddr uses baseUrl(). The
    // DeviceIO, Display, Recording, Search and Replay addresses are advertised only inside
    // Extension, which config.onvifExtension switches on.
    w.writeStartElement(Tds, QStringLiteral("Capabilities"));
    w.writeStartElement(Tt, QStringLiteral("Analytics"));
    w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("analytics")));
    w.writeTextElement(Tt, QStringLiteral("RuleSupport"), QStringLiteral("true"));
    w.writeTextElement(Tt, QStringLiteral("AnalyticsModuleSupport"), QStringLiteral("true"));
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Device"));
    w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("device")));
    w.writeStartElement(Tt, QStringLiteral("Network"));
    w.writeTextElement(Tt, QStringLiteral("IPFilter"), QStringLiteral("true"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Events"));
    w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("event")));
    w.writeTextElement(Tt, QStringLiteral("WSSubscriptionPolicySupport"), QStringLiteral("true"));
    w.writeTextElement(Tt, QStringLiteral("WSPullPointSupport"), QStringLiteral("true"));
    w.writeTextElement(Tt, QStringLiteral("WSPausableSubscriptionManagerInterfaceSupport"), QStringLiteral("false"));
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Imaging"));
    w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("imaging")));
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Media"));
    w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("media")));
    w.writeStartElement(Tt, QStringLiteral("StreamingCapabilities"));
    w.writeTextElement(Tt, QStringLiteral("RTPMulticast"), QStringLiteral("true"));
    w.writeTextElement(Tt, QStringLiteral("RTP_TCP"), QStringLiteral("true"));
    w.writeTextElement(Tt, QStringLiteral("RTP_RTSP_TCP"), QStringLiteral("true"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("PTZ"));
    w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("ptz")));
    w.writeEndElement();
    if (config.onvifExtension) {
        w.writeStartElement(Tt, QStringLiteral("Extension"));
        w.writeStartElement(Tt, QStringLiteral("DeviceIO"));
        w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("deviceio")));
        // VideoSources follows the channel count. VideoOutputs is 1 only on a recorder, matching
        // the single VideoOutput_1 that deviceIO() and display() accept.
        w.writeTextElement(Tt, QStringLiteral("VideoSources"), QString::number(channels().size()));
        w.writeTextElement(Tt, QStringLiteral("VideoOutputs"), QString::number(config.IsCamera() ? 0 : 1));
        w.writeTextElement(Tt, QStringLiteral("AudioSources"), QStringLiteral("1"));
        w.writeTextElement(Tt, QStringLiteral("AudioOutputs"), QStringLiteral("1"));
        w.writeTextElement(Tt, QStringLiteral("RelayOutputs"), QStringLiteral("2"));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("Display"));
        w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("display")));
        w.writeTextElement(Tt, QStringLiteral("FixedLayout"), QStringLiteral("false"));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("Recording"));
        w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("recording")));
        w.writeTextElement(Tt, QStringLiteral("ReceiverSource"), QStringLiteral("false"));
        w.writeTextElement(Tt, QStringLiteral("MediaProfileSource"), QStringLiteral("true"));
        w.writeTextElement(Tt, QStringLiteral("DynamicRecordings"), QStringLiteral("false"));
        w.writeTextElement(Tt, QStringLiteral("DynamicTracks"), QStringLiteral("false"));
        w.writeTextElement(Tt, QStringLiteral("MaxStringLength"), QStringLiteral("64"));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("Search"));
        w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("search")));
        w.writeTextElement(Tt, QStringLiteral("MetadataSearch"), QStringLiteral("false"));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("Replay"));
        w.writeTextElement(Tt, QStringLiteral("XAddr"), serviceAddress(QStringLiteral("replay")));
        w.writeEndElement();
        w.writeEndElement(); // Extension
    }
    w.writeEndElement(); // Capabilities
}

// element is a qualified name written as a plain string. This lets one writer serve
// "tt:VideoSourceConfiguration" in profiles, "tr2:VideoSource" and the "trt:" or "tr2:"
// Configurations lists. The prefix must be one that answer() declared.
void OnvifService::writeVideoSourceConfiguration(QXmlStreamWriter& w, const QString& element, int channel) const
{
    w.writeStartElement(element);
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("VideoSourceConfig_%1").arg(channel));
    w.writeAttribute(QStringLiteral("ViewMode"), QStringLiteral("tt:Original"));
    w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("VideoSourceConfig_%1").arg(channel));
    // The bounds are fixed and do not follow the stream resolution.
    w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("2"));
    w.writeTextElement(Tt, QStringLiteral("SourceToken"), sourceToken(channel));
    w.writeStartElement(Tt, QStringLiteral("Bounds"));
    w.writeAttribute(QStringLiteral("x"), QStringLiteral("8"));
    w.writeAttribute(QStringLiteral("y"), QStringLiteral("4"));
    w.writeAttribute(QStringLiteral("width"), QStringLiteral("1904"));
    w.writeAttribute(QStringLiteral("height"), QStringLiteral("1072"));
    w.writeEndElement();
    w.writeEndElement();
}

// Stream 0 gets an IPv4 group, port 8600, TTL 128 and no auto start. Any other value gets an IPv6
// group, port 8602, TTL 1 and auto start. The last part of either group is the device index plus
// 1, so devices started together get distinct groups.
void OnvifService::writeMulticast(QXmlStreamWriter& w, int stream) const
{
    w.writeStartElement(Tt, QStringLiteral("Multicast"));
    w.writeStartElement(Tt, QStringLiteral("Address"));
    if (stream == 0) {
        w.writeTextElement(Tt, QStringLiteral("Type"), QStringLiteral("IPv4"));
        w.writeTextElement(Tt, QStringLiteral("IPv4Address"), QStringLiteral("239.0.1.%1").arg(index + 1));
    } else {
        w.writeTextElement(Tt, QStringLiteral("Type"), QStringLiteral("IPv6"));
        w.writeTextElement(Tt, QStringLiteral("IPv6Address"), QStringLiteral("ff15::%1").arg(index + 1));
    }
    w.writeEndElement();
    w.writeTextElement(Tt, QStringLiteral("Port"), QString::number(stream == 0 ? 8600 : 8602));
    w.writeTextElement(Tt, QStringLiteral("TTL"), QString::number(stream == 0 ? 128 : 1));
    w.writeTextElement(Tt, QStringLiteral("AutoStart"), stream == 0 ? QStringLiteral("false") : QStringLiteral("true"));
    w.writeEndElement();
}

// The main stream is H.264 with every optional part; the sub stream is JPEG
// without rate control, MPEG4 or H264 parts.
void OnvifService::writeVideoEncoderConfiguration(QXmlStreamWriter& w, const QString& element, int channel,
                                                  int stream) const
{
    // Resolution, frame rate and bit rate come from config.Stream(stream), which the Media2 writer
    // and GetVideoSources also read.
    const StreamSettings s = config.Stream(stream);
    w.writeStartElement(element);
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("VideoEncoderConfig_%1_%2").arg(channel).arg(stream + 1));
    w.writeAttribute(QStringLiteral("GuaranteedFrameRate"), QStringLiteral("false"));
    w.writeTextElement(Tt, QStringLiteral("Name"), stream == 0 ? QStringLiteral("MainStream") : QStringLiteral("SubStream"));
    w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
    // config.onvifEncoderOmits can drop Encoding, Quality and SessionTimeout by name. Name,
    // UseCount, Resolution and Multicast are always written.
    const auto writes = [this](const char* name) { return !config.onvifEncoderOmits.contains(QLatin1String(name)); };
    if (writes("Encoding"))
        w.writeTextElement(Tt, QStringLiteral("Encoding"), stream == 0 ? QStringLiteral("H264") : QStringLiteral("JPEG"));
    w.writeStartElement(Tt, QStringLiteral("Resolution"));
    w.writeTextElement(Tt, QStringLiteral("Width"), QString::number(s.width));
    w.writeTextElement(Tt, QStringLiteral("Height"), QString::number(s.height));
    w.writeEndElement();
    if (writes("Quality"))
        w.writeTextElement(Tt, QStringLiteral("Quality"), stream == 0 ? QStringLiteral("4.5") : QStringLiteral("3"));
    // Only the main stream gets RateControl and an H264 block; with a main bit rate of 4096,
    // BitrateLimit is 4096.
    if (stream == 0) {
        w.writeStartElement(Tt, QStringLiteral("RateControl"));
        w.writeTextElement(Tt, QStringLiteral("FrameRateLimit"), QString::number(s.frameRate));
        w.writeTextElement(Tt, QStringLiteral("EncodingInterval"), QStringLiteral("1"));
        w.writeTextElement(Tt, QStringLiteral("BitrateLimit"), QString::number(s.bitRate));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("H264"));
        w.writeTextElement(Tt, QStringLiteral("GovLength"), QStringLiteral("50"));
        w.writeTextElement(Tt, QStringLiteral("H264Profile"), QStringLiteral("Main"));
        w.writeEndElement();
    }
    // Multicast comes after the optional parts and before SessionTimeout for both streams.
    writeMulticast(w, stream);
    if (writes("SessionTimeout"))
        w.writeTextElement(Tt, QStringLiteral("SessionTimeout"), config.onvifSessionTimeout);
    w.writeEndElement();
}

// The Media2 form of the same two streams, with the same token scheme. The main stream here
// reports H265, with GovLength and Profile as attributes and a constant bit rate. The sub stream
// reports JPEG with only Name, UseCount, Encoding, Resolution and Quality.
void OnvifService::writeVideoEncoder2Configuration(QXmlStreamWriter& w, const QString& element, int channel,
                                                   int stream) const
{
    const StreamSettings s = config.Stream(stream);
    w.writeStartElement(element);
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("VideoEncoderConfig_%1_%2").arg(channel).arg(stream + 1));
    if (stream == 0) {
        w.writeAttribute(QStringLiteral("GovLength"), QStringLiteral("50"));
        w.writeAttribute(QStringLiteral("Profile"), QStringLiteral("Main"));
    }
    w.writeTextElement(Tt, QStringLiteral("Name"), stream == 0 ? QStringLiteral("MainStream") : QStringLiteral("SubStream"));
    w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
    // The Media2 encoding of the main stream differs from the H264 that the Media writer reports
    // for the same token.
    w.writeTextElement(Tt, QStringLiteral("Encoding"), stream == 0 ? QStringLiteral("H265") : QStringLiteral("JPEG"));
    w.writeStartElement(Tt, QStringLiteral("Resolution"));
    w.writeTextElement(Tt, QStringLiteral("Width"), QString::number(s.width));
    w.writeTextElement(Tt, QStringLiteral("Height"), QString::number(s.height));
    w.writeEndElement();
    if (stream == 0) {
        w.writeStartElement(Tt, QStringLiteral("RateControl"));
        w.writeAttribute(QStringLiteral("ConstantBitRate"), QStringLiteral("true"));
        w.writeTextElement(Tt, QStringLiteral("FrameRateLimit"), QString::number(s.frameRate));
        w.writeTextElement(Tt, QStringLiteral("BitrateLimit"), QString::number(s.bitRate));
        w.writeEndElement();
        // In Media2 only the main stream carries a multicast block.
        writeMulticast(w, stream);
    }
    w.writeTextElement(Tt, QStringLiteral("Quality"), stream == 0 ? QStringLiteral("4.5") : QStringLiteral("3"));
    w.writeEndElement();
}

// channel only feeds the token and the name, and the multicast block is always that of stream 0.
// display() reuses this writer with a pane number in place of a channel.
void OnvifService::writeAudioEncoderConfiguration(QXmlStreamWriter& w, const QString& element, int channel) const
{
    w.writeStartElement(element);
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("AudioEncoderConfig_%1").arg(channel));
    w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("AudioEncoder_%1").arg(channel));
    w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
    w.writeTextElement(Tt, QStringLiteral("Encoding"), QStringLiteral("G711"));
    w.writeTextElement(Tt, QStringLiteral("Bitrate"), QStringLiteral("64"));
    w.writeTextElement(Tt, QStringLiteral("SampleRate"), QStringLiteral("8"));
    writeMulticast(w, 0);
    w.writeTextElement(Tt, QStringLiteral("SessionTimeout"), QStringLiteral("PT60S"));
    w.writeEndElement();
}

// The PTZ values are fixed: generic position spaces, pan -1 to 1, tilt -0.5 to 0.5, zoom 0 to 1,
// and a five-second default timeout. Only the tokens and the name follow the channel.
void OnvifService::writePtzConfiguration(QXmlStreamWriter& w, const QString& element, int channel) const
{
    w.writeStartElement(element);
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("PTZConfig_%1").arg(channel));
    w.writeAttribute(QStringLiteral("MoveRamp"), QStringLiteral("0"));
    w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("PTZ_%1").arg(channel));
    w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
    w.writeTextElement(Tt, QStringLiteral("NodeToken"), QStringLiteral("PTZNode_%1").arg(channel));
    w.writeTextElement(Tt, QStringLiteral("DefaultAbsolutePantTiltPositionSpace"),
                       QStringLiteral("http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace"));
    w.writeTextElement(Tt, QStringLiteral("DefaultContinuousPanTiltVelocitySpace"),
                       QStringLiteral("http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace"));
    w.writeStartElement(Tt, QStringLiteral("DefaultPTZSpeed"));
    w.writeStartElement(Tt, QStringLiteral("PanTilt"));
    w.writeAttribute(QStringLiteral("x"), QStringLiteral("0.5"));
    w.writeAttribute(QStringLiteral("y"), QStringLiteral("0.25"));
    w.writeAttribute(QStringLiteral("space"), QStringLiteral("http://www.onvif.org/ver10/tptz/PanTiltSpaces/GenericSpeedSpace"));
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Zoom"));
    w.writeAttribute(QStringLiteral("x"), QStringLiteral("0.75"));
    w.writeAttribute(QStringLiteral("space"), QStringLiteral("http://www.onvif.org/ver10/tptz/ZoomSpaces/ZoomGenericSpeedSpace"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeTextElement(Tt, QStringLiteral("DefaultPTZTimeout"), QStringLiteral("PT5S"));
    w.writeStartElement(Tt, QStringLiteral("PanTiltLimits"));
    w.writeStartElement(Tt, QStringLiteral("Range"));
    w.writeTextElement(Tt, QStringLiteral("URI"), QStringLiteral("http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace"));
    writeFloatRange(w, QStringLiteral("XRange"), -1, 1);
    writeFloatRange(w, QStringLiteral("YRange"), -0.5, 0.5);
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("ZoomLimits"));
    w.writeStartElement(Tt, QStringLiteral("Range"));
    w.writeTextElement(Tt, QStringLiteral("URI"), QStringLiteral("http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace"));
    writeFloatRange(w, QStringLiteral("XRange"), 0, 1);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
}

// Profile 1 of a channel (main stream) has every optional configuration, the
// PTZ one on PTZ channels; profile 2 (sub stream) has only video source and
// video encoder.
void OnvifService::writeProfile(QXmlStreamWriter& w, int channel, int stream) const
{
    // The token "Profile_<channel>_<stream + 1>" is what channelOfProfile parses back in
    // GetStreamUri and GetSnapshotUri.
    w.writeStartElement(Trt, QStringLiteral("Profiles"));
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("Profile_%1_%2").arg(channel).arg(stream + 1));
    w.writeAttribute(QStringLiteral("fixed"), QStringLiteral("true"));
    w.writeTextElement(Tt, QStringLiteral("Name"), stream == 0 ? QStringLiteral("mainStream") : QStringLiteral("subStream"));
    writeVideoSourceConfiguration(w, QStringLiteral("tt:VideoSourceConfiguration"), channel);
    if (stream == 0) {
        w.writeStartElement(Tt, QStringLiteral("AudioSourceConfiguration"));
        w.writeAttribute(QStringLiteral("token"), QStringLiteral("AudioSourceConfig_%1").arg(channel));
        w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("AudioSource_%1").arg(channel));
        w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
        w.writeTextElement(Tt, QStringLiteral("SourceToken"), QStringLiteral("AudioSource_%1").arg(channel));
        w.writeEndElement();
    }
    writeVideoEncoderConfiguration(w, QStringLiteral("tt:VideoEncoderConfiguration"), channel, stream);
    if (stream == 0) {
        writeAudioEncoderConfiguration(w, QStringLiteral("tt:AudioEncoderConfiguration"), channel);
        w.writeStartElement(Tt, QStringLiteral("VideoAnalyticsConfiguration"));
        w.writeAttribute(QStringLiteral("token"), QStringLiteral("VideoAnalyticsConfig_%1").arg(channel));
        w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("Analytics_%1").arg(channel));
        w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
        w.writeStartElement(Tt, QStringLiteral("AnalyticsEngineConfiguration"));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("RuleEngineConfiguration"));
        w.writeEndElement();
        w.writeEndElement();
        // The PTZ configuration appears only for channels listed in config.ptzChannels.
        if (config.ptzChannels.contains(channel))
            writePtzConfiguration(w, QStringLiteral("tt:PTZConfiguration"), channel);
        w.writeStartElement(Tt, QStringLiteral("MetadataConfiguration"));
        w.writeAttribute(QStringLiteral("token"), QStringLiteral("MetadataConfig_%1").arg(channel));
        w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("Metadata_%1").arg(channel));
        w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
        w.writeTextElement(Tt, QStringLiteral("Analytics"), QStringLiteral("true"));
        writeMulticast(w, 1);
        w.writeTextElement(Tt, QStringLiteral("SessionTimeout"), QStringLiteral("PT60S"));
        w.writeEndElement();
        w.writeStartElement(Tt, QStringLiteral("Extension"));
        // The audio output configuration carries the same token on every channel.
        w.writeStartElement(Tt, QStringLiteral("AudioOutputConfiguration"));
        w.writeAttribute(QStringLiteral("token"), QStringLiteral("AudioOutputConfig_1"));
        w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("AudioOutput_1"));
        w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
        w.writeTextElement(Tt, QStringLiteral("OutputToken"), QStringLiteral("AudioOutput_1"));
        w.writeTextElement(Tt, QStringLiteral("OutputLevel"), QStringLiteral("70"));
        w.writeEndElement();
        w.writeEndElement();
    }
    w.writeEndElement();
}

// types lists the Type values of the Media2 request; "All" selects each configuration this writer
// knows.
void OnvifService::writeMedia2Profile(QXmlStreamWriter& w, int channel, int stream, const QStringList& types) const
{
    auto wants = [&](const QString& type) {
        return types.contains(QLatin1String("All")) || types.contains(type);
    };
    w.writeStartElement(Tr2, QStringLiteral("Profiles"));
    w.writeAttribute(QStringLiteral("token"), QStringLiteral("Profile_%1_%2").arg(channel).arg(stream + 1));
    w.writeAttribute(QStringLiteral("fixed"), QStringLiteral("true"));
    w.writeTextElement(Tr2, QStringLiteral("Name"), stream == 0 ? QStringLiteral("mainStream") : QStringLiteral("subStream"));
    // Without a configuration type a real device answers names and tokens only.
    if (!types.isEmpty()) {
        // Configurations is written whenever any type was asked, even if none of them is written
        // here; asking only for "Metadata" gives an empty Configurations element.
        w.writeStartElement(Tr2, QStringLiteral("Configurations"));
        if (wants(QStringLiteral("VideoSource")))
            writeVideoSourceConfiguration(w, QStringLiteral("tr2:VideoSource"), channel);
        if (wants(QStringLiteral("VideoEncoder")))
            writeVideoEncoder2Configuration(w, QStringLiteral("tr2:VideoEncoder"), channel, stream);
        // PTZ appears only in the main-stream profile of a PTZ channel, as in writeProfile.
        if (stream == 0 && wants(QStringLiteral("PTZ")) && config.ptzChannels.contains(channel))
            writePtzConfiguration(w, QStringLiteral("tr2:PTZ"), channel);
        w.writeEndElement();
    }
    w.writeEndElement();
}

void OnvifService::writeRecordingSource(QXmlStreamWriter& w, const QString& element, int channel) const
{
    w.writeStartElement(element);
    w.writeTextElement(Tt, QStringLiteral("SourceId"), QStringLiteral("%1/onvif/source/%2").arg(baseUrl()).arg(channel));
    // The name pads the channel to two digits: channel 3 gives "Camera 03" and channel 12 gives
    // "Camera 12".
    w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("Camera %1").arg(channel, 2, 10, QLatin1Char('0')));
    w.writeTextElement(Tt, QStringLiteral("Location"), QStringLiteral("Lobby"));
    w.writeTextElement(Tt, QStringLiteral("Description"), QStringLiteral("Channel %1").arg(channel));
    w.writeTextElement(Tt, QStringLiteral("Address"), QStringLiteral("%1/onvif/media_service").arg(baseUrl()));
    w.writeEndElement();
}

// Used both by GetRecordingInformation and for each result of a recording search.
void OnvifService::writeRecordingInformation(QXmlStreamWriter& w, const QString& element, int channel) const
{
    const QList<Span> list = spans(channel);
    w.writeStartElement(element);
    w.writeTextElement(Tt, QStringLiteral("RecordingToken"), recordingToken(channel));
    writeRecordingSource(w, QStringLiteral("tt:Source"), channel);
    // Earliest and latest are left out when the configuration has no recordings.
    if (!list.isEmpty()) {
        w.writeTextElement(Tt, QStringLiteral("EarliestRecording"), isoTime(list.first().start));
        w.writeTextElement(Tt, QStringLiteral("LatestRecording"), isoTime(list.last().end));
    }
    w.writeTextElement(Tt, QStringLiteral("Content"), QStringLiteral("Recording of channel %1").arg(channel));
    for (const QString& type : {QStringLiteral("Video"), QStringLiteral("Audio")}) {
        w.writeStartElement(Tt, QStringLiteral("Track"));
        w.writeTextElement(Tt, QStringLiteral("TrackToken"), type.toUpper() + QStringLiteral("001"));
        w.writeTextElement(Tt, QStringLiteral("TrackType"), type);
        w.writeTextElement(Tt, QStringLiteral("Description"), type + QStringLiteral(" track"));
        // Without spans, DataFrom and DataTo come out as empty text, since isoTime of an invalid
        // time is empty.
        w.writeTextElement(Tt, QStringLiteral("DataFrom"), isoTime(list.isEmpty() ? QDateTime() : list.first().start));
        w.writeTextElement(Tt, QStringLiteral("DataTo"), isoTime(list.isEmpty() ? QDateTime() : list.last().end));
        w.writeEndElement();
    }
    w.writeTextElement(Tt, QStringLiteral("RecordingStatus"), QStringLiteral("Stopped"));
    w.writeEndElement();
}

// A start event gives the span's start time and IsDataPresent true; an end event gives its end
// time and false. The same time fills both Time and UtcTime.
void OnvifService::writeEvent(QXmlStreamWriter& w, const Span& span, bool start) const
{
    const QDateTime time = start ? span.start : span.end;
    w.writeStartElement(Tt, QStringLiteral("Result"));
    w.writeTextElement(Tt, QStringLiteral("RecordingToken"), recordingToken(span.channel));
    w.writeTextElement(Tt, QStringLiteral("TrackToken"), QStringLiteral("VIDEO001"));
    w.writeTextElement(Tt, QStringLiteral("Time"), isoTime(time));
    w.writeStartElement(Tt, QStringLiteral("Event"));
    w.writeStartElement(Wsnt, QStringLiteral("Topic"));
    w.writeAttribute(QStringLiteral("Dialect"), TopicDialect);
    w.writeCharacters(QStringLiteral("tns1:RecordingHistory/Track/State"));
    w.writeEndElement();
    w.writeStartElement(Wsnt, QStringLiteral("ProducerReference"));
    w.writeTextElement(Wsa, QStringLiteral("Address"), serviceAddress(QStringLiteral("recording")));
    w.writeEndElement();
    w.writeStartElement(Wsnt, QStringLiteral("Message"));
    w.writeStartElement(Tt, QStringLiteral("Message"));
    w.writeAttribute(QStringLiteral("UtcTime"), isoTime(time));
    w.writeStartElement(Tt, QStringLiteral("Source"));
    w.writeEmptyElement(Tt, QStringLiteral("SimpleItem"));
    w.writeAttribute(QStringLiteral("Name"), QStringLiteral("RecordingToken"));
    w.writeAttribute(QStringLiteral("Value"), recordingToken(span.channel));
    w.writeEndElement();
    w.writeStartElement(Tt, QStringLiteral("Data"));
    w.writeEmptyElement(Tt, QStringLiteral("SimpleItem"));
    w.writeAttribute(QStringLiteral("Name"), QStringLiteral("IsDataPresent"));
    w.writeAttribute(QStringLiteral("Value"), start ? QStringLiteral("true") : QStringLiteral("false"));
    w.writeEndElement();
    w.writeEndElement(); // tt:Message
    w.writeEndElement(); // wsnt:Message
    w.writeEndElement(); // Event
    w.writeTextElement(Tt, QStringLiteral("StartStateEvent"), QStringLiteral("false"));
    w.writeEndElement();
}

// ---------------------------------------------------------------------------
// services

HttpResponse OnvifService::device(const QString& op, const QDomElement& request)
{
    Q_UNUSED(request)
    if (op == QLatin1String("GetSystemDateAndTime")) {
        // Reports the host clock in UTC and local form, without any configured offset; the time
        // zone text is fixed.
        const QDateTime now = QDateTime::currentDateTime();
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetSystemDateAndTimeResponse"));
            w.writeStartElement(Tds, QStringLiteral("SystemDateAndTime"));
            w.writeTextElement(Tt, QStringLiteral("DateTimeType"), QStringLiteral("NTP"));
            w.writeTextElement(Tt, QStringLiteral("DaylightSavings"), QStringLiteral("false"));
            w.writeStartElement(Tt, QStringLiteral("TimeZone"));
            w.writeTextElement(Tt, QStringLiteral("TZ"), QStringLiteral("CST-8:00:00"));
            w.writeEndElement();
            writeDateTime(w, QStringLiteral("UTCDateTime"), now.toUTC());
            writeDateTime(w, QStringLiteral("LocalDateTime"), now);
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetCapabilities")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetCapabilitiesResponse"));
            writeCapabilities(w);
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetServices")) {
        // The order of this list is the order of the Service entries. Media2 is added only with
        // onvifMedia2, the same switch that lets Handle route it.
        QList<QPair<QString, QString>> list = {{Tds, QStringLiteral("device")}, {Trt, QStringLiteral("media")}};
        if (config.onvifMedia2)
            list.append({Tr2, QStringLiteral("media2")});
        list += {{Tev, QStringLiteral("event")},     {Timg, QStringLiteral("imaging")},
                 {Tmd, QStringLiteral("deviceio")},  {Tptz, QStringLiteral("ptz")},
                 {Tls, QStringLiteral("display")},   {Trc, QStringLiteral("recording")},
                 {Tse, QStringLiteral("search")},    {Trp, QStringLiteral("replay")},
                 {Tan, QStringLiteral("analytics")}};
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetServicesResponse"));
            for (const auto& service : list) {
                w.writeStartElement(Tds, QStringLiteral("Service"));
                w.writeTextElement(Tds, QStringLiteral("Namespace"), service.first);
                w.writeTextElement(Tds, QStringLiteral("XAddr"), serviceAddress(service.second));
                w.writeStartElement(Tds, QStringLiteral("Version"));
                // Major version 2 for the ver20 namespaces (Media2, PTZ, imaging, analytics) and
                // 18 for the rest; minor is 12 for all of them.
                w.writeTextElement(Tt, QStringLiteral("Major"), service.first.contains(QLatin1String("ver20")) ? QStringLiteral("2") : QStringLiteral("18"));
                w.writeTextElement(Tt, QStringLiteral("Minor"), QStringLiteral("12"));
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetServiceCapabilities")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetServiceCapabilitiesResponse"));
            w.writeStartElement(Tds, QStringLiteral("Capabilities"));
            w.writeEmptyElement(Tds, QStringLiteral("Network"));
            w.writeAttribute(QStringLiteral("IPFilter"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("ZeroConfiguration"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("NTP"), QStringLiteral("1"));
            w.writeEmptyElement(Tds, QStringLiteral("Security"));
            w.writeAttribute(QStringLiteral("UsernameToken"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("HttpDigest"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("MaxUsers"), QStringLiteral("32"));
            w.writeEmptyElement(Tds, QStringLiteral("System"));
            w.writeAttribute(QStringLiteral("DiscoveryBye"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("SystemLogging"), QStringLiteral("true"));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetDeviceInformation")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetDeviceInformationResponse"));
            w.writeTextElement(Tds, QStringLiteral("Manufacturer"), QStringLiteral("Velmora Fake"));
            w.writeTextElement(Tds, QStringLiteral("Model"), config.model);
            w.writeTextElement(Tds, QStringLiteral("FirmwareVersion"), config.firmwareVersion);
            w.writeTextElement(Tds, QStringLiteral("SerialNumber"), config.serialNumber);
            w.writeTextElement(Tds, QStringLiteral("HardwareId"), config.hardwareId);
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetSystemUris")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetSystemUrisResponse"));
            w.writeTextElement(Tds, QStringLiteral("SupportInfoUri"), baseUrl() + QStringLiteral("/support"));
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetZeroConfiguration")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetZeroConfigurationResponse"));
            w.writeStartElement(Tds, QStringLiteral("ZeroConfiguration"));
            w.writeTextElement(Tt, QStringLiteral("InterfaceToken"), QStringLiteral("eth0"));
            w.writeTextElement(Tt, QStringLiteral("Enabled"), QStringLiteral("true"));
            w.writeTextElement(Tt, QStringLiteral("Addresses"), QStringLiteral("169.254.1.%1").arg(index + 1));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetNetworkProtocols")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetNetworkProtocolsResponse"));
            // HTTP reports the port this service was given, and RTSP the configured RTSP port.
            for (const auto& protocol : {qMakePair(QStringLiteral("HTTP"), int(port)), qMakePair(QStringLiteral("RTSP"), config.rtspPort)}) {
                w.writeStartElement(Tds, QStringLiteral("NetworkProtocols"));
                w.writeTextElement(Tt, QStringLiteral("Name"), protocol.first);
                w.writeTextElement(Tt, QStringLiteral("Enabled"), QStringLiteral("true"));
                w.writeTextElement(Tt, QStringLiteral("Port"), QString::number(protocol.second));
                w.writeEndElement();
            }
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetUsers")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tds, QStringLiteral("GetUsersResponse"));
            w.writeStartElement(Tds, QStringLiteral("User"));
            w.writeTextElement(Tt, QStringLiteral("Username"), config.user);
            w.writeTextElement(Tt, QStringLiteral("UserLevel"), QStringLiteral("Administrator"));
            w.writeEndElement();
            // Some devices do send passwords back; the client must not show them.
            w.writeStartElement(Tds, QStringLiteral("User"));
            w.writeTextElement(Tt, QStringLiteral("Username"), QStringLiteral("operator"));
            w.writeTextElement(Tt, QStringLiteral("Password"), QStringLiteral("operator-secret"));
            w.writeTextElement(Tt, QStringLiteral("UserLevel"), QStringLiteral("Operator"));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::media(const QString& op, const QDomElement& request)
{
    if (op == QLatin1String("GetVideoSources")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trt, QStringLiteral("GetVideoSourcesResponse"));
            for (int c : channels()) {
                // Every source reports the main stream's frame rate and resolution, whatever its
                // channel.
                const StreamSettings s = config.Stream(0);
                w.writeStartElement(Trt, QStringLiteral("VideoSources"));
                w.writeAttribute(QStringLiteral("token"), sourceToken(c));
                w.writeTextElement(Tt, QStringLiteral("Framerate"), QString::number(s.frameRate));
                w.writeStartElement(Tt, QStringLiteral("Resolution"));
                w.writeTextElement(Tt, QStringLiteral("Width"), QString::number(s.width));
                w.writeTextElement(Tt, QStringLiteral("Height"), QString::number(s.height));
                w.writeEndElement();
                // The first source has imaging settings, the others none.
                if (c == 1) {
                    w.writeStartElement(Tt, QStringLiteral("Imaging"));
                    w.writeStartElement(Tt, QStringLiteral("BacklightCompensation"));
                    w.writeTextElement(Tt, QStringLiteral("Mode"), QStringLiteral("OFF"));
                    w.writeTextElement(Tt, QStringLiteral("Level"), QStringLiteral("0"));
                    w.writeEndElement();
                    w.writeTextElement(Tt, QStringLiteral("Brightness"), QStringLiteral("50"));
                    w.writeTextElement(Tt, QStringLiteral("ColorSaturation"), QStringLiteral("55"));
                    w.writeTextElement(Tt, QStringLiteral("Contrast"), QStringLiteral("60"));
                    w.writeTextElement(Tt, QStringLiteral("IrCutFilter"), QStringLiteral("AUTO"));
                    w.writeTextElement(Tt, QStringLiteral("Sharpness"), QStringLiteral("40"));
                    w.writeStartElement(Tt, QStringLiteral("WhiteBalance"));
                    w.writeTextElement(Tt, QStringLiteral("Mode"), QStringLiteral("AUTO"));
                    w.writeTextElement(Tt, QStringLiteral("CrGain"), QStringLiteral("1.5"));
                    w.writeTextElement(Tt, QStringLiteral("CbGain"), QStringLiteral("2.5"));
                    w.writeEndElement();
                    w.writeEndElement();
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        });
    }
    // Both lists come from configurations(), which Media2 shares.
    if (op == QLatin1String("GetVideoSourceConfigurations") || op == QLatin1String("GetVideoEncoderConfigurations"))
        return configurations(Trt, op);
    if (op == QLatin1String("GetProfiles")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trt, QStringLiteral("GetProfilesResponse"));
            // Two profiles per channel, main first. A recorder with 2 channels lists Profile_1_1,
            // Profile_1_2, Profile_2_1 and Profile_2_2.
            for (int c : channels())
                for (int s = 0; s < 2; ++s)
                    writeProfile(w, c, s);
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetStreamUri") || op == QLatin1String("GetSnapshotUri")) {
        int stream = 0;
        // An unknown, malformed or missing ProfileToken gives a NoEntity fault instead of an
        // address.
        const int channel = channelOfProfile(childText(request, QStringLiteral("ProfileToken")), &stream);
        if (!channel)
            return invalidToken(QStringLiteral("profile"));
        QString uri;
        if (op == QLatin1String("GetSnapshotUri")) {
            // The path is the channel followed by the stream as two digits: Profile_2_1 gives
            // ".../onvif/snapshot/201.jpg".
            uri = QStringLiteral("%1/onvif/snapshot/%2%3.jpg").arg(baseUrl()).arg(channel).arg(stream + 1, 2, 10, QLatin1Char('0'));
        } else {
            const QDomElement setup = child(request, QStringLiteral("StreamSetup"));
            const QString transport = childText(child(setup, QStringLiteral("Transport")), QStringLiteral("Protocol"));
            // Uses the same channel-and-stream number: Profile_1_2 gives
            // "/Streaming/Channels/102". transportmode is multicast only when StreamSetup/Stream
            // is "RTP-Multicast". protocol is the Transport/Protocol text in lower case, and empty
            // when that text is absent.
            uri = QStringLiteral("rtsp://%1:%2/Streaming/Channels/%3%4?transportmode=%5&protocol=%6")
                      .arg(config.rtspHost)
                      .arg(config.rtspPort)
                      .arg(channel)
                      .arg(stream + 1, 2, 10, QLatin1Char('0'))
                      .arg(childText(setup, QStringLiteral("Stream")) == QLatin1String("RTP-Multicast")
                               ? QStringLiteral("multicast")
                               : QStringLiteral("unicast"),
                           transport.toLower());
        }
        // The reply element is named after the operation, so one writer serves both operations.
        const QString element = op + QStringLiteral("Response");
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trt, element);
            w.writeStartElement(Trt, QStringLiteral("MediaUri"));
            w.writeTextElement(Tt, QStringLiteral("Uri"), uri);
            w.writeTextElement(Tt, QStringLiteral("InvalidAfterConnect"), QStringLiteral("false"));
            w.writeTextElement(Tt, QStringLiteral("InvalidAfterReboot"), QStringLiteral("true"));
            w.writeTextElement(Tt, QStringLiteral("Timeout"), QStringLiteral("PT1M"));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetServiceCapabilities")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trt, QStringLiteral("GetServiceCapabilitiesResponse"));
            w.writeStartElement(Trt, QStringLiteral("Capabilities"));
            w.writeAttribute(QStringLiteral("SnapshotUri"), QStringLiteral("true"));
            w.writeAttribute(QStringLiteral("Rotation"), QStringLiteral("false"));
            w.writeEmptyElement(Trt, QStringLiteral("ProfileCapabilities"));
            w.writeAttribute(QStringLiteral("MaximumNumberOfProfiles"), QStringLiteral("10"));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    return notSupported();
}

// The video source configurations of every channel, or the video encoder
// configurations of every stream, of Media (trt) or Media2 (tr2).
HttpResponse OnvifService::configurations(const QString& ns, const QString& op) const
{
    // The namespace decides both the reply namespace and the prefix of the list element. Encoder
    // lists hold two entries per channel, main first, in Media or Media2 form.
    const bool media2 = ns == Tr2;
    const QString element = (media2 ? QStringLiteral("tr2") : QStringLiteral("trt")) + QStringLiteral(":Configurations");
    return answer([&](QXmlStreamWriter& w) {
        w.writeStartElement(ns, op + QStringLiteral("Response"));
        for (int c : channels()) {
            if (op == QLatin1String("GetVideoSourceConfigurations"))
                writeVideoSourceConfiguration(w, element, c);
            else if (media2)
                for (int s = 0; s < 2; ++s)
                    writeVideoEncoder2Configuration(w, element, c, s);
            else
                for (int s = 0; s < 2; ++s)
                    writeVideoEncoderConfiguration(w, element, c, s);
        }
        w.writeEndElement();
    });
}

// Reached only when onvifMedia2 is on.
HttpResponse OnvifService::media2(const QString& op, const QDomElement& request)
{
    if (op == QLatin1String("GetVideoSourceConfigurations") || op == QLatin1String("GetVideoEncoderConfigurations"))
        return configurations(Tr2, op);
    if (op == QLatin1String("GetProfiles")) {
        // Each Type child of GetProfiles adds one wanted configuration type; with no Type at all,
        // profiles carry names and tokens only.
        QStringList types;
        for (const QDomElement& type : children(request, QStringLiteral("Type")))
            types.append(type.text().trimmed());
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tr2, QStringLiteral("GetProfilesResponse"));
            for (int c : channels())
                for (int s = 0; s < 2; ++s)
                    writeMedia2Profile(w, c, s, types);
            w.writeEndElement();
        });
    }
    // Same token check as Media's GetSnapshotUri, but with a snapshot2 path: Profile_3_1 gives
    // ".../onvif/snapshot2/301.jpg".
    if (op == QLatin1String("GetSnapshotUri")) {
        int stream = 0;
        const int channel = channelOfProfile(childText(request, QStringLiteral("ProfileToken")), &stream);
        if (!channel)
            return invalidToken(QStringLiteral("profile"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tr2, QStringLiteral("GetSnapshotUriResponse"));
            w.writeTextElement(Tr2, QStringLiteral("Uri"),
                               QStringLiteral("%1/onvif/snapshot2/%2%3.jpg").arg(baseUrl()).arg(channel).arg(stream + 1, 2, 10, QLatin1Char('0')));
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::deviceIO(const QString& op, const QDomElement& request)
{
    if (op == QLatin1String("GetVideoSources")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tmd, QStringLiteral("GetVideoSourcesResponse"));
            // One token per channel, with no further details.
            for (int c : channels())
                w.writeTextElement(Tmd, QStringLiteral("Token"), sourceToken(c));
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetVideoOutputs")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tmd, QStringLiteral("GetVideoOutputsResponse"));
            // A camera answers an empty list. A recorder has the one output VideoOutput_1,
            // covering the whole screen.
            if (!config.IsCamera()) {
                w.writeStartElement(Tmd, QStringLiteral("VideoOutputs"));
                w.writeAttribute(QStringLiteral("token"), QStringLiteral("VideoOutput_1"));
                w.writeStartElement(Tt, QStringLiteral("Layout"));
                w.writeStartElement(Tt, QStringLiteral("PaneLayout"));
                w.writeTextElement(Tt, QStringLiteral("Pane"), QStringLiteral("Pane_1"));
                writeArea(w, 1, -1, 1, -1);
                w.writeEndElement();
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetVideoOutputConfiguration")) {
        const QString token = childText(request, QStringLiteral("VideoOutputToken"));
        // A camera has no outputs, so every token is refused there.
        if (config.IsCamera() || token != QLatin1String("VideoOutput_1"))
            return invalidToken(QStringLiteral("video output"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tmd, QStringLiteral("GetVideoOutputConfigurationResponse"));
            w.writeStartElement(Tmd, QStringLiteral("VideoOutputConfiguration"));
            w.writeAttribute(QStringLiteral("token"), QStringLiteral("VideoOutputConfig_1"));
            w.writeTextElement(Tt, QStringLiteral("Name"), QStringLiteral("HDMI"));
            w.writeTextElement(Tt, QStringLiteral("UseCount"), QStringLiteral("1"));
            w.writeTextElement(Tt, QStringLiteral("OutputToken"), token);
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::ptz(const QString& op, const QDomElement& request)
{
    Q_UNUSED(request)
    if (op == QLatin1String("GetConfigurations")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tptz, QStringLiteral("GetConfigurationsResponse"));
            // Channels without PTZ are skipped, so a device without PTZ channels answers an empty
            // list.
            for (int c : channels())
                if (config.ptzChannels.contains(c))
                    writePtzConfiguration(w, QStringLiteral("tptz:PTZConfiguration"), c);
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::display(const QString& op, const QDomElement& request)
{
    // The output token is checked before the operation name. On a camera, or without
    // VideoOutput_1, even an unknown display operation gets the NoEntity fault rather than
    // ActionNotSupported.
    if (config.IsCamera() || childText(request, QStringLiteral("VideoOutput")) != QLatin1String("VideoOutput_1"))
        return invalidToken(QStringLiteral("video output"));
    auto writePane = [&](QXmlStreamWriter& w, const QString& element, int pane) {
        w.writeStartElement(element);
        w.writeTextElement(Tt, QStringLiteral("PaneName"), QStringLiteral("Pane %1").arg(pane));
        // With config.onvifPaneAudio, a pane also names an audio output and an audio encoder
        // configuration tokened by the pane number.
        if (config.onvifPaneAudio) {
            w.writeTextElement(Tt, QStringLiteral("AudioOutputToken"), QStringLiteral("AudioOutput_1"));
            writeAudioEncoderConfiguration(w, QStringLiteral("tt:AudioEncoderConfiguration"), pane);
        }
        w.writeTextElement(Tt, QStringLiteral("ReceiverToken"), QStringLiteral("Receiver_%1").arg(pane));
        w.writeTextElement(Tt, QStringLiteral("Token"), QStringLiteral("Pane_%1").arg(pane));
        w.writeEndElement();
    };
    if (op == QLatin1String("GetLayout")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tls, QStringLiteral("GetLayoutResponse"));
            w.writeStartElement(Tls, QStringLiteral("Layout"));
            for (int pane = 1; pane <= 2; ++pane) {
                w.writeStartElement(Tt, QStringLiteral("PaneLayout"));
                w.writeTextElement(Tt, QStringLiteral("Pane"), QStringLiteral("Pane_%1").arg(pane));
                // Two panes split the screen: pane 1 spans left -1 to right 0 and pane 2 left 0 to
                // right 1, both from top -1 to bottom 1.
                writeArea(w, 1, -1, pane == 1 ? 0 : 1, pane == 1 ? -1 : 0);
                w.writeEndElement();
            }
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetDisplayOptions")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tls, QStringLiteral("GetDisplayOptionsResponse"));
            w.writeStartElement(Tls, QStringLiteral("LayoutOptions"));
            w.writeStartElement(Tt, QStringLiteral("PaneLayoutOptions"));
            writeArea(w, 1, -1, 1, -1);
            w.writeEndElement();
            w.writeEndElement();
            w.writeStartElement(Tls, QStringLiteral("CodingCapabilities"));
            w.writeStartElement(Tt, QStringLiteral("VideoDecodingCapabilities"));
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetPaneConfigurations")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tls, QStringLiteral("GetPaneConfigurationsResponse"));
            for (int pane = 1; pane <= 2; ++pane)
                writePane(w, QStringLiteral("tls:PaneConfiguration"), pane);
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetPaneConfiguration")) {
        // An empty pane token names the first pane.
        const QString pane = childText(request, QStringLiteral("Pane"));
        // Any token other than Pane_1, Pane_2 or an empty one is refused.
        if (!pane.isEmpty() && pane != QLatin1String("Pane_1") && pane != QLatin1String("Pane_2"))
            return invalidToken(QStringLiteral("pane"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tls, QStringLiteral("GetPaneConfigurationResponse"));
            // Pane_2 answers pane 2; Pane_1 and the empty token answer pane 1.
            writePane(w, QStringLiteral("tls:PaneConfiguration"), pane == QLatin1String("Pane_2") ? 2 : 1);
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::events(const QString& op, const QDomElement& request)
{
    Q_UNUSED(request)
    if (op == QLatin1String("GetEventProperties")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tev, QStringLiteral("GetEventPropertiesResponse"));
            w.writeTextElement(Tev, QStringLiteral("TopicNamespaceLocation"),
                               QStringLiteral("http://www.onvif.org/onvif/ver10/topics/topicns.xml"));
            w.writeTextElement(Wsnt, QStringLiteral("FixedTopicSet"), QStringLiteral("true"));
            w.writeStartElement(QStringLiteral("http://docs.oasis-open.org/wsn/t-1"), QStringLiteral("TopicSet"));
            w.writeEndElement();
            w.writeTextElement(Wsnt, QStringLiteral("TopicExpressionDialect"), TopicDialect);
            w.writeTextElement(Tev, QStringLiteral("MessageContentFilterDialect"),
                               QStringLiteral("http://www.onvif.org/ver10/tev/messageContentFilter/ItemFilter"));
            w.writeTextElement(Tev, QStringLiteral("MessageContentSchemaLocation"),
                               QStringLiteral("http://www.onvif.org/onvif/ver10/schema/onvif.xsd"));
            w.writeEndElement();
        });
    }
    const bool pullPoint = op == QLatin1String("CreatePullPointSubscription");
    if (pullPoint || op == QLatin1String("Subscribe")) {
        // Each Subscribe or CreatePullPointSubscription gets a new numbered path in subscriptions,
        // which makes Handle route later requests on that path to subscription(). The counter only
        // grows, so paths are not reused.
        const QString path = QStringLiteral("/onvif/subscription_%1").arg(nextSubscription++);
        subscriptions.insert(path, false);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return answer([&](QXmlStreamWriter& w) {
            // The reply element is in tev for a pull point and in WS-Notification for Subscribe.
            w.writeStartElement(pullPoint ? Tev : Wsnt, op + QStringLiteral("Response"));
            w.writeStartElement(pullPoint ? Tev : Wsnt, QStringLiteral("SubscriptionReference"));
            w.writeTextElement(Wsa, QStringLiteral("Address"), baseUrl() + path);
            w.writeEndElement();
            w.writeTextElement(Wsnt, QStringLiteral("CurrentTime"), isoTime(now));
            // The termination time reported is 600 s after now.
            w.writeTextElement(Wsnt, QStringLiteral("TerminationTime"), isoTime(now.addSecs(600)));
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::subscription(const QString& op, const QDomElement& request)
{
    // Every subscription path behaves the same, whichever operation created it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (op == QLatin1String("PullMessages")) {
        // Timeout must be a valid duration, and a missing one counts as malformed; its value is
        // not waited on.
        if (durationMs(childText(request, QStringLiteral("Timeout"))) < 0)
            return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal")},
                         QStringLiteral("Timeout is no duration"));
        // Every pull returns one motion message with PropertyOperation Initialized, stamped with
        // the current time.
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tev, QStringLiteral("PullMessagesResponse"));
            w.writeTextElement(Tev, QStringLiteral("CurrentTime"), isoTime(now));
            w.writeTextElement(Tev, QStringLiteral("TerminationTime"), isoTime(now.addSecs(600)));
            w.writeStartElement(Wsnt, QStringLiteral("NotificationMessage"));
            w.writeStartElement(Wsnt, QStringLiteral("Topic"));
            w.writeAttribute(QStringLiteral("Dialect"), TopicDialect);
            w.writeCharacters(QStringLiteral("tns1:VideoSource/MotionAlarm"));
            w.writeEndElement();
            w.writeStartElement(Wsnt, QStringLiteral("Message"));
            w.writeStartElement(Tt, QStringLiteral("Message"));
            w.writeAttribute(QStringLiteral("UtcTime"), isoTime(now));
            w.writeAttribute(QStringLiteral("PropertyOperation"), QStringLiteral("Initialized"));
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("Renew")) {
        // TerminationTime is taken only as a relative duration: "PT60S" renews to now plus 60 s.
        // An absolute date-time fails durationMs and gets the fault.
        const qint64 ms = durationMs(childText(request, QStringLiteral("TerminationTime")));
        if (ms < 0)
            return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal")},
                         QStringLiteral("TerminationTime is no duration"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Wsnt, QStringLiteral("RenewResponse"));
            w.writeTextElement(Wsnt, QStringLiteral("TerminationTime"), isoTime(now.addMSecs(ms)));
            w.writeTextElement(Wsnt, QStringLiteral("CurrentTime"), isoTime(now));
            w.writeEndElement();
        });
    }
    // These three answer with an empty response element only. The path stays in subscriptions
    // after Unsubscribe, so later requests on it still reach this function.
    if (op == QLatin1String("PauseSubscription") || op == QLatin1String("ResumeSubscription")
        || op == QLatin1String("Unsubscribe")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeEmptyElement(Wsnt, op + QStringLiteral("Response"));
        });
    }
    return notSupported();
}

HttpResponse OnvifService::recording(const QString& op, const QDomElement& request)
{
    if (op == QLatin1String("GetRecordings")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trc, QStringLiteral("GetRecordingsResponse"));
            for (int c : channels()) {
                w.writeStartElement(Trc, QStringLiteral("RecordingItem"));
                w.writeTextElement(Tt, QStringLiteral("RecordingToken"), recordingToken(c));
                w.writeStartElement(Tt, QStringLiteral("Configuration"));
                writeRecordingSource(w, QStringLiteral("tt:Source"), c);
                w.writeTextElement(Tt, QStringLiteral("Content"), QStringLiteral("Recording of channel %1").arg(c));
                w.writeTextElement(Tt, QStringLiteral("MaximumRetentionTime"), QStringLiteral("P30D"));
                w.writeEndElement();
                w.writeStartElement(Tt, QStringLiteral("Tracks"));
                for (const QString& type : {QStringLiteral("Video"), QStringLiteral("Audio")}) {
                    w.writeStartElement(Tt, QStringLiteral("Track"));
                    w.writeTextElement(Tt, QStringLiteral("TrackToken"), type.toUpper() + QStringLiteral("001"));
                    w.writeStartElement(Tt, QStringLiteral("Configuration"));
                    w.writeTextElement(Tt, QStringLiteral("TrackType"), type);
                    w.writeTextElement(Tt, QStringLiteral("Description"), type + QStringLiteral(" track"));
                    w.writeEndElement();
                    w.writeEndElement();
                }
                w.writeEndElement();
                w.writeEndElement();
            }
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetServiceCapabilities")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trc, QStringLiteral("GetServiceCapabilitiesResponse"));
            w.writeEmptyElement(Trc, QStringLiteral("Capabilities"));
            w.writeAttribute(QStringLiteral("DynamicRecordings"), QStringLiteral("false"));
            w.writeAttribute(QStringLiteral("DynamicTracks"), QStringLiteral("false"));
            w.writeAttribute(QStringLiteral("Encoding"), QStringLiteral("H264 G711"));
            w.writeAttribute(QStringLiteral("MaxRate"), QStringLiteral("16384"));
            // The recording and job limits follow the channel count.
            w.writeAttribute(QStringLiteral("MaxRecordings"), QString::number(channels().size()));
            w.writeAttribute(QStringLiteral("MaxRecordingJobs"), QString::number(channels().size()));
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetRecordingConfiguration")) {
        // The configuration is taken from the channel of a RecordingToken_<channel> token; an
        // unknown token gets NoEntity.
        const int channel = channelOfRecording(childText(request, QStringLiteral("RecordingToken")));
        if (!channel)
            return invalidToken(QStringLiteral("recording"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trc, QStringLiteral("GetRecordingConfigurationResponse"));
            w.writeStartElement(Trc, QStringLiteral("RecordingConfiguration"));
            writeRecordingSource(w, QStringLiteral("tt:Source"), channel);
            w.writeTextElement(Tt, QStringLiteral("Content"), QStringLiteral("Recording of channel %1").arg(channel));
            w.writeTextElement(Tt, QStringLiteral("MaximumRetentionTime"), QStringLiteral("P30D"));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    return notSupported();
}

HttpResponse OnvifService::search(const QString& op, const QDomElement& request)
{
    if (op == QLatin1String("GetServiceCapabilities")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tse, QStringLiteral("GetServiceCapabilitiesResponse"));
            w.writeEmptyElement(Tse, QStringLiteral("Capabilities"));
            w.writeAttribute(QStringLiteral("MetadataSearch"), QStringLiteral("false"));
            w.writeAttribute(QStringLiteral("GeneralStartEvents"), QStringLiteral("true"));
            w.writeEndElement();
        });
    }
    // Computes the earliest start and the latest end over all channels, skipping channels without
    // spans.
    if (op == QLatin1String("GetRecordingSummary")) {
        QDateTime from;
        QDateTime until;
        for (int c : channels()) {
            const QList<Span> list = spans(c);
            if (list.isEmpty())
                continue;
            if (!from.isValid() || list.first().start < from)
                from = list.first().start;
            if (!until.isValid() || list.last().end > until)
                until = list.last().end;
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tse, QStringLiteral("GetRecordingSummaryResponse"));
            w.writeStartElement(Tse, QStringLiteral("Summary"));
            w.writeTextElement(Tt, QStringLiteral("DataFrom"), isoTime(from.isValid() ? from : now));
            w.writeTextElement(Tt, QStringLiteral("DataUntil"), isoTime(until.isValid() ? until : now));
            // Every channel gets the same spans, so the count is either every channel or 0. With
            // 0, both times fall back to now.
            w.writeTextElement(Tt, QStringLiteral("NumberRecordings"), QString::number(from.isValid() ? channels().size() : 0));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    // Both searches filter the channels by the scope and check KeepAliveTime and MaxMatches. They
    // then store a Search under a new token and answer only with that token; the results are
    // fetched later through searchResults().
    if (op == QLatin1String("FindRecordings") || op == QLatin1String("FindEvents")) {
        const bool events = op == QLatin1String("FindEvents");
        const QDomElement scope = child(request, QStringLiteral("Scope"));
        QList<int> found = channels();
        // Included sources and included recordings each narrow the channel list to the channels
        // they name, so with both only channels named in each survive. Unknown tokens map to 0 and
        // select nothing, so a scope naming only unknown tokens finds no channel.
        const QList<QDomElement> sources = children(scope, QStringLiteral("IncludedSources"));
        if (!sources.isEmpty()) {
            QList<int> wanted;
            for (const QDomElement& source : sources)
                wanted.append(channelOfSource(childText(source, QStringLiteral("Token"))));
            found.erase(std::remove_if(found.begin(), found.end(), [&](int c) { return !wanted.contains(c); }), found.end());
        }
        const QList<QDomElement> recordings = children(scope, QStringLiteral("IncludedRecordings"));
        if (!recordings.isEmpty()) {
            QList<int> wanted;
            for (const QDomElement& recording : recordings)
                wanted.append(channelOfRecording(recording.text().trimmed()));
            found.erase(std::remove_if(found.begin(), found.end(), [&](int c) { return !wanted.contains(c); }), found.end());
        }
        // KeepAliveTime is required: an absent value reads as "" and fails durationMs, so no
        // search is stored.
        if (durationMs(childText(request, QStringLiteral("KeepAliveTime"))) < 0)
            return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal")},
                         QStringLiteral("KeepAliveTime is no duration"));
        // MaxMatches caps the stored results; an absent or non-numeric value means no cap.
        const int maxMatches = childInt(request, QStringLiteral("MaxMatches"), INT_MAX);
        Search s;
        s.events = events;
        if (!events) {
            // A recording search keeps the capped channel list, one result per channel.
            s.channels = found.mid(0, maxMatches);
        } else {
            const QDateTime start = parseTime(childText(request, QStringLiteral("StartPoint")));
            const QString endText = childText(request, QStringLiteral("EndPoint"));
            // An absent EndPoint leaves the window open at the end, and an unparsable one becomes
            // invalid and does the same. StartPoint, however, is required.
            const QDateTime end = endText.isEmpty() ? QDateTime() : parseTime(endText);
            if (!start.isValid())
                return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal")},
                             QStringLiteral("StartPoint is no date-time"));
            // Each span yields a start result and an end result, each kept when its time lies
            // within start..end inclusive; 3 channels with 2 spans each give up to 12 results.
            for (int c : found) {
                for (const Span& span : spans(c)) {
                    for (bool isStart : {true, false}) {
                        const QDateTime at = isStart ? span.start : span.end;
                        if (at >= start && (!end.isValid() || at <= end))
                            s.results.append(qMakePair(span, isStart));
                    }
                }
            }
            // Sorted by event time. For equal times the stable sort keeps channel order, then span
            // order, then start before end, so the page order is repeatable.
            std::stable_sort(s.results.begin(), s.results.end(), [](const auto& a, const auto& b) {
                return (a.second ? a.first.start : a.first.end) < (b.second ? b.first.start : b.first.end);
            });
            // The cap applies after sorting, so it keeps the earliest matches.
            s.results = s.results.mid(0, maxMatches);
            // The endpoint that EndSearch reports is EndPoint when given, else the time of the
            // last kept result, else StartPoint when nothing matched.
            s.endPoint = end.isValid() ? end : (s.results.isEmpty() ? start : (s.results.last().second ? s.results.last().first.start : s.results.last().first.end));
        }
        // Search tokens are numbered per service and not reused.
        const QString token = QStringLiteral("SearchToken_%1").arg(nextSearch++);
        searches.insert(token, s);
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tse, op + QStringLiteral("Response"));
            w.writeTextElement(Tse, QStringLiteral("SearchToken"), token);
            w.writeEndElement();
        });
    }
    // The flag tells searchResults which kind of search the token must belong to.
    if (op == QLatin1String("GetRecordingSearchResults"))
        return searchResults(request, false);
    if (op == QLatin1String("GetEventSearchResults"))
        return searchResults(request, true);
    if (op == QLatin1String("EndSearch")) {
        const QString token = childText(request, QStringLiteral("SearchToken"));
        if (!searches.contains(token))
            return invalidToken(QStringLiteral("search"));
        // take() removes the search, so later result or EndSearch requests with its token are
        // refused.
        const Search s = searches.take(token);
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tse, QStringLiteral("EndSearchResponse"));
            // FindRecordings does not set endPoint; an invalid endPoint is replaced by the current
            // UTC time.
            w.writeTextElement(Tse, QStringLiteral("Endpoint"), isoTime(s.endPoint.isValid() ? s.endPoint : QDateTime::currentDateTimeUtc()));
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetRecordingInformation")) {
        const int channel = channelOfRecording(childText(request, QStringLiteral("RecordingToken")));
        if (!channel)
            return invalidToken(QStringLiteral("recording"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tse, QStringLiteral("GetRecordingInformationResponse"));
            writeRecordingInformation(w, QStringLiteral("tse:RecordingInformation"), channel);
            w.writeEndElement();
        });
    }
    // Answers an empty list whatever is asked.
    if (op == QLatin1String("GetMediaAttributes")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Tse, QStringLiteral("GetMediaAttributesResponse"));
            w.writeEndElement();
        });
    }
    return notSupported();
}

// One page of a search: at most MaxResults (and the device's page limit)
// results; "Searching" while more remain, "Completed" with the last page and
// after it (with no results). The search lasts until EndSearch.
HttpResponse OnvifService::searchResults(const QDomElement& request, bool events)
{
    // The token must name an open search of the requested kind, so a FindRecordings token used
    // with GetEventSearchResults is refused.
    const QString token = childText(request, QStringLiteral("SearchToken"));
    auto it = searches.find(token);
    if (it == searches.end() || it->events != events)
        return invalidToken(QStringLiteral("search"));
    // WaitTime is optional but must be a duration when present; nothing waits on it.
    const QString wait = childText(request, QStringLiteral("WaitTime"));
    if (!wait.isEmpty() && durationMs(wait) < 0)
        return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal")},
                     QStringLiteral("WaitTime is no duration"));
    const int total = events ? it->results.size() : it->channels.size();
    // The page size is the smaller of MaxResults (no limit when absent) and config.pageLimit.
    const int pageSize = qMin(childInt(request, QStringLiteral("MaxResults"), INT_MAX), config.pageLimit);
    const int first = it->delivered;
    // count is clamped at 0. Five results with a page size of 2 deliver 2, 2 and 1, in states
    // Searching, Searching and Completed, then 0 with Completed. A MaxResults of 0 delivers
    // nothing and stays Searching while results remain.
    const int count = qMax(0, qMin(pageSize, total - first));
    it->delivered += count;
    // delivered is advanced before writing, so the stored search moves on to the next page.
    const bool completed = it->delivered >= total;
    // The writer reads from this copy of the search, taken after the update above.
    const Search s = *it;
    return answer([&](QXmlStreamWriter& w) {
        w.writeStartElement(Tse, events ? QStringLiteral("GetEventSearchResultsResponse")
                                        : QStringLiteral("GetRecordingSearchResultsResponse"));
        w.writeStartElement(Tse, QStringLiteral("ResultList"));
        w.writeTextElement(Tt, QStringLiteral("SearchState"), completed ? QStringLiteral("Completed") : QStringLiteral("Searching"));
        for (int i = first; i < first + count; ++i) {
            if (events)
                writeEvent(w, s.results.at(i).first, s.results.at(i).second);
            else
                writeRecordingInformation(w, QStringLiteral("tt:RecordingInformation"), s.channels.at(i));
        }
        w.writeEndElement();
        w.writeEndElement();
    });
}

HttpResponse OnvifService::replay(const QString& op, const QDomElement& request)
{
    if (op == QLatin1String("GetServiceCapabilities")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trp, QStringLiteral("GetServiceCapabilitiesResponse"));
            w.writeEmptyElement(Trp, QStringLiteral("Capabilities"));
            w.writeAttribute(QStringLiteral("ReversePlayback"), QStringLiteral("false"));
            w.writeAttribute(QStringLiteral("SessionTimeoutRange"), QStringLiteral("10 120"));
            w.writeAttribute(QStringLiteral("RTP_RTSP_TCP"), QStringLiteral("true"));
            w.writeEndElement();
        });
    }
    if (op == QLatin1String("GetReplayUri")) {
        const int channel = channelOfRecording(childText(request, QStringLiteral("RecordingToken")));
        if (!channel)
            return invalidToken(QStringLiteral("recording"));
        const QDomElement setup = child(request, QStringLiteral("StreamSetup"));
        // The protocol text must be exactly "RTSP"; anything else, including a missing
        // StreamSetup, gets an InvalidStreamSetup fault.
        if (childText(child(setup, QStringLiteral("Transport")), QStringLiteral("Protocol")) != QLatin1String("RTSP"))
            return Fault(400, QStringLiteral("env:Sender"), {QStringLiteral("ter:InvalidArgVal"), QStringLiteral("ter:InvalidStreamSetup")},
                         QStringLiteral("Only RTSP"));
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trp, QStringLiteral("GetReplayUriResponse"));
            w.writeTextElement(Trp, QStringLiteral("Uri"),
                               QStringLiteral("rtsp://%1:%2/recording/%3").arg(config.rtspHost).arg(config.rtspPort).arg(recordingToken(channel)));
            w.writeEndElement();
        });
    }
    // The replay configuration is fixed at a one-minute session timeout.
    if (op == QLatin1String("GetReplayConfiguration")) {
        return answer([&](QXmlStreamWriter& w) {
            w.writeStartElement(Trp, QStringLiteral("GetReplayConfigurationResponse"));
            w.writeStartElement(Trp, QStringLiteral("Configuration"));
            w.writeTextElement(Tt, QStringLiteral("SessionTimeout"), QStringLiteral("PT1M"));
            w.writeEndElement();
            w.writeEndElement();
        });
    }
    return notSupported();
}
