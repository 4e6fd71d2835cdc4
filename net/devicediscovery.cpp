/*
 * Finds cameras on the local network by WS-Discovery over UDP multicast and keeps one record per
 * responding address and port. DeviceDiscovery sends probes from its sockets and reads replies in
 * one of two ways: through the readyRead slot after Probe(), or in the polling loop
 * readExtendedAnswers after process() and Probe(localIp, port). Each reply is judged with
 * readReply before a DiscoverdDevice is built from it. A reply counts only when it names a
 * MessageID kept by rememberProbeId or echoes the plain inquiry's id. Records pass through
 * reportDevice, which stores new ones in discoveredDevices up to MaxDiscoveredDevices and emits
 * signal_deviceDiscovered; DiscoverdDevice can also travel as a QDataStream payload.
 */
#include "net/devicediscovery.h"
#include "core/logging.h"

#include "core/networkutilities.h"
#include "core/utilities.h"
#include "core/xmltext.h"
#include "net/onvifmessage.h"

#include <QDomDocument>
#include <QIODevice>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUdpSocket>
#include <QUrl>
#include <QVector>
#include <QXmlStreamReader>

#include <memory>

namespace {

// The WS-Discovery multicast group and port; they seed m_group and m_port, which
// setDiscoveryEndpoint may replace.
const char* const kDiscoveryGroup = "239.255.255.250";
const quint16 kDiscoveryPort = 3702;

// Namespace URIs bound to the "soap" and "a" prefixes when Probe() reads the MessageID back out of
// its own search message.
const char* const kSoapEnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";
const char* const kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";

// Fixed message ids and inquiry id of the extended probe.
const char* const kInquiryUuid = "304646F5-9268-42C3-9C6B-F83C3788C7CB";
const char* const kExtendedProbeId = "urn:uuid:52C215CF-7734-4fec-AAEF-2613D6D44A03";
const char* const kUniviewProbeId = "urn:uuid:8AFEDF99-5A47-4b55-BFDC-80ECD4D5A55F";

// How many MessageIDs of our own probes a reply may name.
const int kRememberedProbeIds = 8;
// Datagrams handled per readyRead notification; the rest come with the next one.
const int kDatagramsPerNotification = 64;
// A printable, bounded excerpt of an untrusted datagram or value.
QString excerpt(const QByteArray& bytes)
{
    // Every reply byte that reaches a log line goes through this.
    return YVN::LogExcerpt(bytes);
}

QString excerpt(const QString& value)
{
    return excerpt(value.toUtf8());
}

// What the reader takes from one reply document.
struct ProbeMatchValues
{
    QString scopes;
    QString xaddrs;
};

// Everything one pass of readReply learns. The fields hold whatever was read before the first
// error, so callers check wellFormed before trusting them; parseGeneric uses them either way.
struct ReplyContent
{
    bool wellFormed = false;
    QString error;
    QString relatesTo;
    bool hasProbeMatches = false;          // a ProbeMatches element
    QVector<ProbeMatchValues> matches;     // one per ProbeMatch element
    QString rootName;                      // local name of the document element
    QString uuid;                          // first "Uuid" element (plain inquiry replies)
    // The last scopes and XAddrs values met anywhere in the document, also
    // when it turns out not to be well-formed further on.
    QString lastScopes;
    QString lastXAddrs;
    bool hasXAddrs = false;
};

// Walks a reply with a stream reader. Element names are matched by their
// local names, ignoring case and prefix. A document type declaration is
// refused: SOAP messages carry none, and it could only serve entity tricks.
ReplyContent readReply(const QByteArray& datagram)
{
    ReplyContent content;
    QXmlStreamReader reader(datagram);
    // Nesting depth of ProbeMatch elements. Only the outermost one opens a new entry in matches,
    // and Scopes/XAddrs belong to a match only while the depth is positive.
    int matchDepth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            // Raising an error makes hasError() true, so the reply ends as not well-formed,
            // carrying this message.
            reader.raiseError("document type declaration not allowed");
            break;
        }
        if (token == QXmlStreamReader::EndElement) {
            // Only ProbeMatch end tags lower the depth; other end tags, and a ProbeMatch end met
            // with no open match, change nothing.
            if (matchDepth > 0 && reader.name().compare(QLatin1String("ProbeMatch"), Qt::CaseInsensitive) == 0)
                --matchDepth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;

        // reader.name() is the local name, so "d:ProbeMatch" and "tns:probematch" both compare as
        // "probematch".
        const QString name = reader.name().toString().toLower();
        // The first start element is the document element. Its name keeps its case, and the
        // inquiry-answer check in readExtendedAnswers relies on that.
        if (content.rootName.isEmpty())
            content.rootName = reader.name().toString();
        if (name == "probematches") {
            content.hasProbeMatches = true;
        } else if (name == "probematch") {
            ++matchDepth;
            if (matchDepth == 1)
                content.matches.append(ProbeMatchValues());
        } else if (name == "relatesto") {
            // readElementText consumes the element up to its end tag, so the loop never sees that
            // end token. IncludeChildElements takes the text of nested elements instead of failing
            // on them.
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            // Only the first RelatesTo counts; a later one cannot replace it.
            if (content.relatesTo.isEmpty())
                content.relatesTo = text.trimmed();
        } else if (name == "uuid") {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            if (content.uuid.isEmpty())
                content.uuid = text.trimmed();
        } else if (name == "scopes" || name == "xaddrs") {
            const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            const bool scopes = (name == "scopes");
            (scopes ? content.lastScopes : content.lastXAddrs) = text;
            if (!scopes)
                content.hasXAddrs = true;
            // Outside a ProbeMatch (depth 0) the value reaches only lastScopes or lastXAddrs.
            if (matchDepth > 0 && !content.matches.isEmpty())
                (scopes ? content.matches.last().scopes : content.matches.last().xaddrs) = text;
        }
    }
    content.wellFormed = !reader.hasError();
    // The error keeps the reader's position, so logs show where the datagram went bad.
    if (reader.hasError())
        content.error = QString("%1 (line %2, column %3)")
                            .arg(reader.errorString())
                            .arg(reader.lineNumber())
                            .arg(reader.columnNumber());
    return content;
}

// True when bytes are one well-formed XML document without a document type
// declaration; the DOM readers below take nothing else.
bool isPlainXmlDocument(const QByteArray& bytes)
{
    // Reuses the stream walk only for its verdict, so the DOM readers refuse anything the stream
    // reader rejects, a DTD included.
    return readReply(bytes).wellFormed;
}

// A port as a reply reports it: the decimal number when it is a port
// (1-65535), else 0, the record's "no port". A number out of that range is
// a damaged or hostile reply: logged, and the record keeps no port.
int reportedPort(const QString& text, const char* what)
{
    // Base 10 only, so "0x50" fails and gives 0. Example: "8080" gives 8080; "70000" is logged and
    // gives 0; "0" and "" give 0 without a log.
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    if (!ok)
        return 0;
    if (port < 1 || port > 65535) {
        if (port != 0)
            qCWarning(lcNet) << "ERROR: a discovery reply reports" << what << port << "- not a port, left out";
        return 0;
    }
    return port;
}

// The service port of the first address in an XAddrs value: the number after
// the first ":" of the host part that runs from the first "://" up to the
// first "/onvif" of the whole value; 0 when there is none or it is no port.
int portFromXAddrs(const QString& xaddrs)
{
    const int scheme = xaddrs.indexOf("://");
    if (scheme < 0)
        return 0;
    const int start = scheme + 3;
    // The first "/onvif" of the whole value, so when the first address lacks it, the end is taken
    // from a later address.
    const int end = xaddrs.indexOf("/onvif");
    QString hostPort;
    if (end < 0)
        hostPort = xaddrs.mid(start);
    else if (end >= start)
        hostPort = xaddrs.mid(start, end - start);
    // A host without ":" has no explicit port, and the result is 0.
    const int colon = hostPort.indexOf(':');
    if (colon < 0)
        return 0;
    return reportedPort(hostPort.mid(colon + 1), "the XAddrs port");
}

// A scope's value as it is shown: scopes are URIs, so devices percent-encode
// what a URI cannot hold ("Gate%20camera", "Cam%C3%A9ra"); the value is
// decoded, trimmed, and left without characters XML does not allow.
QString scopeValue(const QString& encoded)
{
    // Example: " Cam%C3%A9ra " is trimmed and its UTF-8 escapes decoded to "Caméra". CleanXmlText
    // then drops characters XML forbids, and the result is trimmed again, since decoding can
    // expose edge spaces such as "%20".
    const QString decoded = QUrl::fromPercentEncoding(encoded.trimmed().toUtf8());
    return YVN::CleanXmlText(decoded).trimmed();
}

// Fills the scope-borne fields of device. The scope list is split at white
// space (devices spread it over several lines); every marker found in a
// scope stores the decoded text after it; the last scope of a kind wins.
void applyScopes(DiscoverdDevice* device, const QString& scopes)
{
    // Pairs each scope marker with the DiscoverdDevice string member it fills, so one loop serves
    // all of them.
    struct Marker
    {
        const char* text;
        QString DiscoverdDevice::*field;
    };
    // Both "/hardware/" and "/model/" fill model. Within one scope the later table entry wins;
    // across scopes the later scope wins.
    static const Marker markers[] = {
        {"/name/", &DiscoverdDevice::name},         {"/version/", &DiscoverdDevice::version},
        {"/serial/", &DiscoverdDevice::serial},     {"/macaddr/", &DiscoverdDevice::MAC},
        {"/hardware/", &DiscoverdDevice::model},    {"/model/", &DiscoverdDevice::model},
        {"/manufacturer/", &DiscoverdDevice::manufacturer},
    };
    static const QRegularExpression whiteSpace("\\s+");
    static const QString videoSourceMarker("/VideoSourceNumber/");

    const QStringList pieces = scopes.split(whiteSpace, Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        for (const Marker& marker : markers) {
            const QLatin1String text(marker.text);
            // Markers match with case and at their first occurrence; everything after the marker,
            // slashes included, becomes the value.
            const int at = piece.indexOf(text);
            if (at >= 0)
                device->*marker.field = scopeValue(piece.mid(at + text.size()));
        }
        // Unlike the markers above, this one ignores case. A value that is not a decimal number
        // sets channelCount to 0.
        const int at = piece.indexOf(videoSourceMarker, 0, Qt::CaseInsensitive);
        if (at >= 0)
            device->channelCount = piece.mid(at + videoSourceMarker.size()).toInt(nullptr, 10);
    }
}

void applyXAddrs(DiscoverdDevice* device, const QString& xaddrs)
{
    // The port is recomputed from the new value, so an XAddrs without a port resets it to 0.
    device->port = portFromXAddrs(xaddrs);
    device->xaddrs = xaddrs;
}

// present, when given, tells a missing child from an empty one; a missing child yields empty text.
QString childText(const QDomElement& parent, const QString& name, bool* present)
{
    const QDomElement child = parent.firstChildElement(name);
    if (present)
        *present = !child.isNull();
    return child.text();
}

// Tries the names in order and returns the first child found, or a null element. A null parent
// gives a null result, so a chain of calls needs only one final check.
QDomElement firstChildOf(const QDomElement& parent, const QStringList& names)
{
    for (const QString& name : names) {
        const QDomElement child = parent.firstChildElement(name);
        if (!child.isNull())
            return child;
    }
    return QDomElement();
}

} // namespace

// ---------------------------------------------------------------------------
// DiscoverdDevice

DiscoverdDevice::DiscoverdDevice()
    : channelCount(0),
      port(0),
      address(QString()),
      serial(""),
      ip(""),
      gateway(""),
      type(0),
      MAC(""),
      name(""),
      model(""),
      version(""),
      manufacturer(""),
      xaddrs(""),
      commandPort(0)
{
}

DiscoverdDevice::DiscoverdDevice(const DiscoverdDevice& other) = default;
DiscoverdDevice& DiscoverdDevice::operator=(const DiscoverdDevice& other) = default;

// Fixes the wire order of every field, which extractFromDataStream must read in exactly this
// order. The ints are written as qint32 so the layout does not depend on the platform's int.
void DiscoverdDevice::insertToDataStream(QDataStream& stream) const
{
    stream << address << serial << ip << gateway << qint32(type) << MAC << name << model << version
           << manufacturer << qint32(commandPort) << qint32(port) << qint32(channelCount) << xaddrs;
}

void DiscoverdDevice::extractFromDataStream(QDataStream& stream)
{
    // Reads into fixed-width temporaries, mirroring insertToDataStream, then assigns them back to
    // the members.
    qint32 typeValue = 0;
    qint32 commandPortValue = 0;
    qint32 portValue = 0;
    qint32 channelCountValue = 0;
    stream >> address >> serial >> ip >> gateway >> typeValue >> MAC >> name >> model >> version
        >> manufacturer >> commandPortValue >> portValue >> channelCountValue >> xaddrs;
    type = typeValue;
    commandPort = commandPortValue;
    port = portValue;
    channelCount = channelCountValue;
}

QByteArray DiscoverdDevice::toPayload() const
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // Both toPayload and fromPayload pin the same stream format, so they agree whatever the
    // library's default stream version is.
    stream.setVersion(QDataStream::Qt_5_12);
    stream << *this;
    return payload;
}

bool DiscoverdDevice::fromPayload(const QByteArray& payload, DiscoverdDevice& device)
{
    QDataStream stream(payload);
    stream.setVersion(QDataStream::Qt_5_12);
    // Reads into a scratch record so that a truncated payload leaves no half-filled device.
    DiscoverdDevice read;
    stream >> read;
    if (stream.status() != QDataStream::Ok) {
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: unreadable" << DiscoverdDevice::MimeType << "payload of"
                         << payload.size() << "bytes, status" << int(stream.status());
        // On failure the caller's device is reset to defaults rather than left with its old
        // content.
        device = DiscoverdDevice();
        return false;
    }
    device = read;
    return true;
}

QDataStream& operator<<(QDataStream& stream, const DiscoverdDevice& device)
{
    device.insertToDataStream(stream);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, DiscoverdDevice& device)
{
    device.extractFromDataStream(stream);
    return stream;
}

QDomElement DrillElementsForPartialMatch(QDomNode node, QString part)
{
    // Follows the first element child of each level; iterative, so that a
    // deep document cannot exhaust the stack.
    while (true) {
        // Only the first element child of each level is examined; siblings are never searched, and
        // the starting node itself is not tested. Example: from a document whose element is
        // SOAP-ENV:Envelope, part "envelope" matches on the first pass, since tagName keeps the
        // prefix and the test ignores case.
        const QDomElement element = node.firstChildElement();
        if (element.isNull())
            return QDomElement();
        qCDebug(lcNet) << element.tagName();
        if (element.tagName().contains(part, Qt::CaseInsensitive))
            return element;
        node = element;
    }
}

// ---------------------------------------------------------------------------
// DeviceDiscovery

DeviceDiscovery::DeviceDiscovery(QObject* parent)
    : QObject(parent),
      udpSocket(new QUdpSocket(this)),
      udpSocket2(new QUdpSocket(this)),
      m_group(QString(kDiscoveryGroup)),
      m_port(kDiscoveryPort)
{
    // Registering the type and its stream operators lets DiscoverdDevice travel in queued signals
    // and in QVariant streaming through operator<< and operator>>.
    qRegisterMetaType<DiscoverdDevice>("DiscoverdDevice");
    qRegisterMetaTypeStreamOperators<DiscoverdDevice>("DiscoverdDevice");
    // Only udpSocket has a reader; udpSocket2 only sends, from Probe(localIp, port).
    connect(udpSocket, &QUdpSocket::readyRead, this, &DeviceDiscovery::slot_onReadyRead);
}

DeviceDiscovery::~DeviceDiscovery()
{
    // The list owns its records (see addDiscoveredDevice), so they are freed with this object.
    qDeleteAll(discoveredDevices);
}

bool DeviceDiscovery::setDiscoveryEndpoint(const QHostAddress& group, quint16 port)
{
    // Only IPv4 multicast groups with a nonzero port are accepted. The new endpoint takes effect
    // at the next joinGroup and writeDatagram.
    if (group.protocol() != QAbstractSocket::IPv4Protocol || !group.isMulticast() || port == 0) {
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: refused discovery endpoint" << group.toString() << port;
        return false;
    }
    m_group = group;
    m_port = port;
    return true;
}

QString DeviceDiscovery::probeMessageId() const
{
    // The most recently remembered id, or an empty string before any probe.
    return m_probeIds.isEmpty() ? QString() : m_probeIds.last();
}

void DeviceDiscovery::rememberProbeId(const QString& messageId)
{
    // A repeated id moves to the end instead of taking a second slot. Beyond kRememberedProbeIds
    // the oldest ids drop out, so replies to the ninth-last probe and older no longer match.
    m_probeIds.removeAll(messageId);
    m_probeIds.append(messageId);
    while (m_probeIds.size() > kRememberedProbeIds)
        m_probeIds.removeFirst();
}

bool DeviceDiscovery::isOurProbeId(const QString& messageId) const
{
    // A reply without RelatesTo reaches here as an empty string and never counts as ours.
    if (messageId.isEmpty())
        return false;
    for (const QString& id : m_probeIds) {
        // Case is ignored, so an id echoed in other letter case still matches.
        if (id.compare(messageId, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool DeviceDiscovery::joinGroup(QUdpSocket* socket)
{
    // m_joinedGroups remembers the group each socket last joined. A repeat call for the same group
    // does nothing, while a changed m_group is joined anew.
    if (m_joinedGroups.value(socket) == m_group)
        return true;
    if (!socket->joinMulticastGroup(m_group)) {
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR:" << socket->errorString();
        // The failure is both logged and emitted; on false, callers stop probing.
        emit signal_error("FAILED - Joining multicast group:" + m_group.toString());
        return false;
    }
    m_joinedGroups.insert(socket, m_group);
    qCDebug(lcNet) << Q_FUNC_INFO << "SUCCESS - Joined multicast group:" << m_group.toString();
    return true;
}

void DeviceDiscovery::Probe()
{
    // An unbound socket is bound to any IPv4 address, on a port the system picks, shared with
    // other sockets.
    if (udpSocket->state() != QAbstractSocket::BoundState)
        udpSocket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress);
    if (!joinGroup(udpSocket))
        return;

    // The message is owned here and freed on every return path.
    std::unique_ptr<ONVIF::Message> message(ONVIF::Message::getOnvifSearchMessage());
    const QString xml = message->toXmlStr();

    // Replies name this id in their RelatesTo header; anything else is not
    // an answer to us.
    QHash<QString, QString> namespaces;
    namespaces.insert("soap", kSoapEnvelopeNs);
    namespaces.insert("a", kAddressingNs);
    ONVIF::MessageParser parser(xml, namespaces);
    const QString messageId = parser.getValue("/soap:Envelope/soap:Header/a:MessageID");
    if (messageId.isEmpty())
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: the probe carries no MessageID; no reply will match it";
    else
        rememberProbeId(messageId);

    // The probe goes to the configured group. Replies arrive on udpSocket and are judged by
    // slot_onReadyRead.
    const qint64 sent = udpSocket->writeDatagram(xml.toUtf8(), m_group, m_port);
    if (sent < 0)
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: probe not sent:" << udpSocket->errorString();
    else
        qCDebug(lcNet) << Q_FUNC_INFO << "probe" << messageId << "sent to" << m_group.toString() << m_port;
}

bool DeviceDiscovery::readDatagram(QUdpSocket* socket, QByteArray& datagram, QHostAddress& sender,
                                   quint16& senderPort)
{
    // pendingDatagramSize is negative when no datagram is waiting.
    const qint64 size = socket->pendingDatagramSize();
    if (size < 0 || size > MaxDatagramSize) {
        // Read into nothing: the datagram is dropped without being copied.
        socket->readDatagram(nullptr, 0, &sender, &senderPort);
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: dropped a datagram of" << size << "bytes from"
                         << sender.toString() << senderPort << "( limit" << MaxDatagramSize << ")";
        return false;
    }
    // Sized to the announced length, then shrunk to what was actually read.
    datagram.resize(int(size));
    const qint64 read = socket->readDatagram(datagram.data(), size, &sender, &senderPort);
    if (read < 0) {
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: reading a datagram failed:" << socket->errorString();
        return false;
    }
    datagram.resize(int(read));
    return true;
}

void DeviceDiscovery::slot_onReadyRead()
{
    // While readExtendedAnswers runs, it owns the socket. Datagrams left over are handed back by a
    // queued call at the end of Probe(localIp, port).
    if (m_extendedProbeRunning)
        return;
    for (int i = 0; i < kDatagramsPerNotification && udpSocket->hasPendingDatagrams(); ++i) {
        QByteArray datagram;
        QHostAddress sender;
        quint16 senderPort = 0;
        if (readDatagram(udpSocket, datagram, sender, senderPort))
            handleReply(datagram, sender, senderPort);
    }
}

void DeviceDiscovery::handleReply(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort)
{
    qCDebug(lcNet) << Q_FUNC_INFO << "DATAGRAM RECEIVED: IP=" << sender.toString() << ", Port=" << senderPort
                   << "," << datagram.size() << "bytes:" << excerpt(datagram);
    // Datagrams from any of this host's addresses, as enumerated into localIps, are dropped before
    // parsing.
    if (isLocalIp(sender))
        return;

    const ReplyContent reply = readReply(datagram);
    QString problem;
    // Checks run in order and the first failure names the problem: well-formedness, then a
    // ProbeMatches with at least one ProbeMatch, then a RelatesTo naming a remembered probe.
    if (!reply.wellFormed)
        problem = "not well-formed XML: " + reply.error;
    else if (!reply.hasProbeMatches || reply.matches.isEmpty())
        problem = "not a ProbeMatches reply";
    else if (!isOurProbeId(reply.relatesTo))
        problem = "answers no probe of ours, RelatesTo: " + excerpt(reply.relatesTo);
    if (!problem.isEmpty()) {
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: ignored datagram from" << sender.toString() << senderPort
                         << ":" << problem;
        return;
    }

    // One reply can describe several devices. Each ProbeMatch yields its own record, all with the
    // sender's address but each with its own XAddrs port.
    for (const ProbeMatchValues& match : reply.matches) {
        auto record = std::make_unique<DiscoverdDevice>();
        record->address = sender;
        record->ip = sender.toString();
        applyScopes(record.get(), match.scopes);
        applyXAddrs(record.get(), match.xaddrs);
        // reportDevice takes ownership of the released record.
        reportDevice(record.release());
    }
}

void DeviceDiscovery::reportDevice(DiscoverdDevice* device)
{
    // Owns device from here; only a successful add hands it over to the list.
    std::unique_ptr<DiscoverdDevice> record(device);
    if (addDiscoveredDevice(record.get())) {
        record.release();
    } else if (!getDiscoveredDevice(device->address, device->port)) {
        // A new device while the list is full: dropped, not reported.
        if (!m_listFullReported)
            qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: list of discovered devices full at"
                             << MaxDiscoveredDevices << "; further devices are ignored";
        // The flag limits the warning to its first occasion.
        m_listFullReported = true;
        return;
    }
    // Reached for a new record now owned by the list, or for a duplicate of a stored address and
    // port. The duplicate is still emitted with its fresh fields and is freed when record goes out
    // of scope.
    qCDebug(lcNet) << Q_FUNC_INFO << "device" << device->ip << "port" << device->port << "model"
                   << excerpt(device->model);
    emit signal_deviceDiscovered(*device);
}

bool DeviceDiscovery::parseGeneric(QByteArray reply, DiscoverdDevice* device)
{
    const ReplyContent content = readReply(reply);
    if (!content.wellFormed)
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: reply read up to its first error:" << content.error;
    // Unlike the other readers, this one uses values even from a damaged reply, as far as reading
    // got, and the last Scopes anywhere in the document wins. It returns true in every case.
    applyScopes(device, content.lastScopes);
    // A reply without XAddrs leaves the port that an earlier reader found.
    if (content.hasXAddrs)
        applyXAddrs(device, content.lastXAddrs);
    return true;
}

bool DeviceDiscovery::parseHik(QByteArray reply, DiscoverdDevice* device)
{
    // The reply is refused before any DOM is built unless the stream reader accepts it and
    // XmlTooDeepAt returns a negative result.
    if (!isPlainXmlDocument(reply) || YVN::XmlTooDeepAt(reply) >= 0)
        return false;
    QDomDocument document;
    if (!document.setContent(reply, false))
        return false;
    const QDomElement root = document.documentElement();

    // DeviceDescription and DeviceSN, direct children of the document element, decide whether the
    // reply has this form. If DeviceSN is missing, name has already been set.
    bool present = false;
    const QString description = childText(root, "DeviceDescription", &present);
    if (!present)
        return false;
    device->name = description;

    const QString serial = childText(root, "DeviceSN", &present);
    if (!present)
        return false;
    device->serial = serial;
    // The serial number doubles as the model; a later reader with a hardware or model scope
    // overwrites it.
    device->model = serial;
    // Missing children give empty text. That leaves the gateway, MAC, and even ip (set earlier
    // from the sender) empty, and the ports and channel count at 0.
    device->gateway = childText(root, "IPv4Gateway", nullptr);
    device->commandPort = reportedPort(childText(root, "CommandPort", nullptr), "the CommandPort");
    device->port = reportedPort(childText(root, "HttpPort", nullptr), "the HttpPort");
    device->channelCount = childText(root, "DigitalChannelNum", nullptr).toInt(nullptr, 10);
    device->MAC = childText(root, "MAC", nullptr);
    device->ip = childText(root, "IPv4Address", nullptr);
    device->version = childText(root, "SoftwareVersion", nullptr);
    return false;
}

bool DeviceDiscovery::parseUniview(QByteArray reply, DiscoverdDevice* device)
{
    if (!isPlainXmlDocument(reply) || YVN::XmlTooDeepAt(reply) >= 0)
        return false;
    QDomDocument document;
    if (!document.setContent(reply, false))
        return false;
    const QDomElement root = document.documentElement();
    // Each step tries the prefixed names in order. A null element carries through, so a reply
    // missing any level stops at the Scopes check.
    const QDomElement body = firstChildOf(root, {"SOAP-ENV:Body", "env:Body"});
    const QDomElement matches =
        firstChildOf(body, {"tns:ProbeMatches", "tns:UniviewProbeMatches", "d:ProbeMatches"});
    const QDomElement match = firstChildOf(matches, {"tns:ProbeMatch", "d:ProbeMatch"});
    const QDomElement scopes = firstChildOf(match, {"tns:Scopes", "d:Scopes"});
    if (scopes.isNull())
        return false;

    // VideoSourceNumber has no string member; its null field routes the value to channelCount as a
    // number.
    struct Category
    {
        const char* path;
        QString DiscoverdDevice::*field;
    };
    static const Category categories[] = {
        {"/name/", &DiscoverdDevice::name},       {"/manufacturer/", &DiscoverdDevice::manufacturer},
        {"/hardware/", &DiscoverdDevice::model},  {"/VideoSourceNumber/", nullptr},
        {"/version/", &DiscoverdDevice::version}, {"/serial/", &DiscoverdDevice::serial},
        {"/macaddr/", &DiscoverdDevice::MAC},
    };
    const QString domain = "onvif.org";
    const QStringList pieces = scopes.text().split("onvif:");
    for (const QString& piece : pieces) {
        for (const Category& category : categories) {
            if (!piece.contains(domain + category.path))
                continue;
            const QString value = scopeValue(piece.mid(piece.lastIndexOf('/') + 1));
            if (category.field)
                device->*category.field = value;
            else
                device->channelCount = value.toInt(nullptr, 10);
        }
    }

    const QDomElement xaddrs = firstChildOf(match, {"tns:XAddrs", "d:XAddrs"});
    if (!xaddrs.isNull()) {
        const QString text = xaddrs.text();
        const int colon = text.lastIndexOf(':');
        if (colon >= 0) {
            const int slash = text.indexOf('/', colon);
            const QString number = slash < 0 ? text.mid(colon + 1) : text.mid(colon + 1, slash - colon - 1);
            device->port = reportedPort(number, "the XAddrs port");
        }
    }
    return false;
}

bool DeviceDiscovery::addDiscoveredDevice(DiscoverdDevice* device)
{
    // Records are unique by address and port, so one host may hold several records with different
    // service ports.
    if (!device || getDiscoveredDevice(device->address, device->port))
        return false;
    if (discoveredDevices.size() >= MaxDiscoveredDevices)
        return false;
    // From here the list owns device; the destructor and process() delete it.
    discoveredDevices.append(device);
    return true;
}

DiscoverdDevice* DeviceDiscovery::getDiscoveredDevice(QHostAddress address, int port)
{
    for (DiscoverdDevice* device : qAsConst(discoveredDevices)) {
        if (device->address == address && device->port == port)
            return device;
    }
    return nullptr;
}

int DeviceDiscovery::discoveredDeviceCount() const
{
    return discoveredDevices.size();
}

bool DeviceDiscovery::isLocalIp(QHostAddress address)
{
    // The address is matched by its text form against each local interface entry; an empty
    // localIps matches nothing.
    const QString text = address.toString();
    for (const QNetworkAddressEntry& entry : qAsConst(localIps)) {
        if (entry.ip().toString() == text)
            return true;
    }
    return false;
}

void DeviceDiscovery::EnumerateLocalIps()
{
    YVN::EnumerateLocalIps(localIps);
    qCDebug(lcNet) << "done enumerating";
}

// Each run starts afresh: local addresses are re-read and every stored record is deleted before
// probing.
void DeviceDiscovery::process()
{
    EnumerateLocalIps();
    // Deleting before clear() frees the owned records; any pointer taken earlier from
    // getDiscoveredDevice is invalid afterwards.
    qDeleteAll(discoveredDevices);
    discoveredDevices.clear();
    const QList<QNetworkAddressEntry> entries = localIps;
    // Only IPv4 entries are probed. The probes run one after another, each waiting in
    // readExtendedAnswers, and finished is emitted only after all have returned.
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            Probe(entry.ip().toString(), m_port);
    }
    emit finished();
}

void DeviceDiscovery::Probe(QString localIp, int port)
{
    const QHostAddress localAddress(localIp);
    const quint16 probePort = quint16(port);
    qCDebug(lcNet) << Q_FUNC_INFO << QSysInfo::kernelType();

    QUdpSocket* sendingSocket = udpSocket;
    // On a Windows kernel, both sockets are bound to the local address and the probe port with
    // share and reuse flags, and both join the group. Probes then leave from udpSocket2 while
    // udpSocket is read. On other kernels udpSocket does both, from a port the system chooses.
    if (QSysInfo::kernelType().contains("winnt", Qt::CaseInsensitive)) {
        const auto mode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
        for (QUdpSocket* socket : {udpSocket, udpSocket2}) {
            if (socket->state() != QAbstractSocket::BoundState) {
                socket->bind(localAddress, probePort, mode);
                qCDebug(lcNet) << "SUCCESS - local ip:" + localIp + "bound on port:" + QString::number(port);
            }
            if (!joinGroup(socket))
                return;
        }
        sendingSocket = udpSocket2;
    } else {
        if (udpSocket->state() != QAbstractSocket::BoundState)
            udpSocket->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress);
        if (!joinGroup(udpSocket))
            return;
    }

    const QString envelopeStart =
        "<SOAP-ENV:Envelope"
        " xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
        " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\""
        " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
        " xmlns:tns=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
        " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"";
    const QString deviceNs = " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"";
    const QString addressing10Ns = " xmlns:wsa5=\"http://www.w3.org/2005/08/addressing\">";
    // Builds the SOAP header naming the given id as MessageID, so a reply's RelatesTo can be
    // checked against it.
    auto header = [](const QString& messageId) {
        return "<SOAP-ENV:Header><wsa:MessageID>" + messageId +
               "</wsa:MessageID>"
               "<wsa:To SOAP-ENV:mustUnderstand=\"true\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</wsa:To>"
               "<wsa:Action SOAP-ENV:mustUnderstand=\"true\">"
               "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</wsa:Action>"
               "</SOAP-ENV:Header>";
    };

    // The plain inquiry carries no MessageID. Its answers are recognised by echoing kInquiryUuid
    // in a Uuid element under a ProbeMatch document element.
    const QString inquiry = QString("<?xml version=\"1.0\" encoding=\"utf-8\"?><Probe><Uuid>") + kInquiryUuid +
                            "</Uuid><Types>inquiry</Types></Probe>";
    const QString probe = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + envelopeStart + deviceNs +
                          addressing10Ns + header(kExtendedProbeId) +
                          "<SOAP-ENV:Body><tns:Probe><tns:Types>dn:NetworkVideoTransmitter tds:Device"
                          "</tns:Types></tns:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    const QString univiewProbe = envelopeStart + addressing10Ns + header(kUniviewProbeId) +
                                 "<SOAP-ENV:Body><tns:UniviewProbe><tns:Types>dn:NetworkVideoTransmitter"
                                 "</tns:Types></tns:UniviewProbe></SOAP-ENV:Body></SOAP-ENV:Envelope>";

    // Both fixed ids are remembered before sending, so replies that arrive at once already count
    // as ours. With eight slots, these two push older ids toward eviction.
    rememberProbeId(kExtendedProbeId);
    rememberProbeId(kUniviewProbeId);
    // Three datagrams go out in this order: the inquiry, the probe for NetworkVideoTransmitter and
    // Device types, and the UniviewProbe form.
    for (const QString& datagram : {inquiry, probe, univiewProbe})
        sendingSocket->writeDatagram(datagram.toUtf8(), m_group, probePort);

    // The loop below reads the answers; the readyRead slot leaves them to it
    // meanwhile, so that one datagram is never judged by two readers.
    m_extendedProbeRunning = true;
    readExtendedAnswers(port);
    m_extendedProbeRunning = false;
    // Datagrams that arrived after the loop's last pass are handed to the slot through the event
    // loop, instead of waiting for another readyRead.
    if (udpSocket->hasPendingDatagrams())
        QMetaObject::invokeMethod(this, &DeviceDiscovery::slot_onReadyRead, Qt::QueuedConnection);
}

void DeviceDiscovery::readExtendedAnswers(int port)
{
    // At most 100 passes. Each pass either reads one datagram or, when none is waiting, calls
    // YVN::async_delay(100), so a busy network ends the loop after 100 datagrams.
    for (int pass = 0; pass < 100; ++pass) {
        if (!udpSocket->hasPendingDatagrams()) {
            YVN::async_delay(100);
            continue;
        }
        QByteArray datagram;
        QHostAddress sender;
        quint16 senderPort = 0;
        if (!readDatagram(udpSocket, datagram, sender, senderPort))
            continue;
        // A sender already stored under the probe's port is skipped without parsing.
        if (getDiscoveredDevice(sender, port))
            continue;
        if (isLocalIp(sender))
            continue;
        qCDebug(lcNet) << "datagram being received from" << sender.toString() << "from port: " << senderPort
                       << "to port :" << port;
        qCDebug(lcNet) << "message: " << excerpt(datagram);

        // Only answers to these inquiries count: WS-Discovery matches that
        // name one of our message ids, or plain inquiry answers that echo
        // the inquiry's id.
        const ReplyContent reply = readReply(datagram);
        const bool probeAnswer = reply.hasProbeMatches && isOurProbeId(reply.relatesTo);
        // The inquiry answer needs ProbeMatch as its document element, matching case exactly, and
        // a first Uuid equal to kInquiryUuid in any case.
        const bool inquiryAnswer = reply.rootName == "ProbeMatch" &&
                                   reply.uuid.compare(kInquiryUuid, Qt::CaseInsensitive) == 0;
        if (!reply.wellFormed || !(probeAnswer || inquiryAnswer)) {
            qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: ignored datagram from" << sender.toString() << senderPort
                             << (reply.wellFormed ? QString("that answers no inquiry of ours") : reply.error);
            continue;
        }

        // All three readers fill the same record in turn, so later ones overwrite what earlier
        // ones set. Wherever parseGeneric finds scopes or an XAddrs port, its values win over the
        // others'.
        auto record = std::make_unique<DiscoverdDevice>();
        record->address = sender;
        record->ip = sender.toString();
        parseHik(datagram, record.get());
        parseUniview(datagram, record.get());
        parseGeneric(datagram, record.get());
        reportDevice(record.release());
    }
}
