/*
 * Reads a ResponderConfig from JSON, listens on an IPv4 multicast group joined on a loopback
 * interface, sorts each datagram into a WS-Discovery Probe, a plain inquiry or other data, and
 * answers with the replies configured for that kind. All answer datagrams are built up front into
 * one queue, then sent chunk at a time with intervalMs between chunks. Each reply goes out from a
 * socket bound to its own loopback source address, cached per address. Every event is printed as
 * one status line on stdout.
 */
#include "responder.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

// The flush after every line lets a process reading stdout through a pipe see each event as it
// happens.
void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool isLoopbackSource(const QHostAddress& address)
{
    // Datagrams sent to a loopback-routed group without a source address of
    // their own arrive from 0.0.0.0; the kernel delivers an answer to it locally.
    return address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4);
}

// Only a JSON string replaces the fallback; a number, null or missing key keeps it.
QString text(const QJsonObject& object, const char* key, const QString& fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// Only a JSON number replaces the fallback, so a string such as "5" keeps it.
int number(const QJsonObject& object, const char* key, int fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : fallback;
}

// {relatesTo} and {uuid} both become the request id (the Probe's MessageID or the inquiry's Uuid),
// and {n} becomes the repeat index counted from 0; for example "cam-{n}" in the third copy gives
// "cam-2".
QString expand(QString text, int index, const QString& requestId)
{
    text.replace("{n}", QString::number(index));
    text.replace("{relatesTo}", requestId);
    text.replace("{uuid}", requestId);
    return text;
}

// Escaping keeps a request id or configured text containing < or & from breaking the generated
// XML.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Each present key overrides the current field and absent keys keep it, which lets main layer a
// file and then the command line. Numbers are clamped: chunk to at least 1, intervalMs and
// truncate to at least 0, size and padTo to 0..65507.
bool ResponderConfig::load(const QJsonObject& json, QString* error)
{
    // A present but non-string group becomes a null address, which then fails the multicast check
    // at the end.
    if (json.contains("group"))
        group = QHostAddress(text(json, "group", QString()));
    port = quint16(number(json, "port", port));
    interfaceName = text(json, "interface", interfaceName);
    chunk = qMax(1, number(json, "chunk", chunk));
    intervalMs = qMax(0, number(json, "intervalMs", intervalMs));
    // A "replies" key replaces the whole list, even with an empty array; without the key the
    // current replies stay.
    if (json.contains("replies"))
        replies.clear();
    for (const QJsonValue& value : json.value("replies").toArray()) {
        const QJsonObject object = value.toObject();
        // Each reply starts from ReplySpec's defaults, not from the values of the previous reply.
        ReplySpec reply;
        reply.on = text(object, "on", reply.on);
        reply.kind = text(object, "kind", reply.kind);
        reply.from = QHostAddress(text(object, "from", reply.from.toString()));
        reply.relatesTo = text(object, "relatesTo", reply.relatesTo);
        reply.text = text(object, "text", reply.text);
        reply.size = qBound(0, number(object, "size", reply.size), 65507);
        reply.repeat = qBound(0, number(object, "repeat", reply.repeat), 100000);
        reply.truncate = qMax(0, number(object, "truncate", reply.truncate));
        reply.padTo = qBound(0, number(object, "padTo", reply.padTo), 65507);
        for (const QJsonValue& matchValue : object.value("matches").toArray()) {
            const QJsonObject m = matchValue.toObject();
            MatchSpec match;
            // A match without an address gets a new random urn:uuid on every load.
            match.address = text(m, "address", QUuid::createUuid().toString(QUuid::WithoutBraces).prepend("urn:uuid:"));
            match.types = text(m, "types", match.types);
            match.scopes = text(m, "scopes", match.scopes);
            // Presence of the key decides whether XAddrs is written, so a non-string "xaddrs"
            // still yields an empty XAddrs element, while omitting the key leaves the element out.
            match.hasXAddrs = m.contains("xaddrs");
            match.xaddrs = text(m, "xaddrs", QString());
            match.metadataVersion = number(m, "metadataVersion", match.metadataVersion);
            reply.matches.append(match);
        }
        if (reply.on != "probe" && reply.on != "inquiry" && reply.on != "any") {
            *error = "reply \"on\" must be probe, inquiry or any: " + reply.on;
            return false;
        }
        if (reply.kind != "match" && reply.kind != "raw" && reply.kind != "junk") {
            *error = "reply \"kind\" must be match, raw or junk: " + reply.kind;
            return false;
        }
        // Each reply's socket binds to this address in socketFrom, so only loopback sources are
        // accepted here.
        if (!reply.from.isLoopback()) {
            *error = "replies are sent from loopback addresses only, not " + reply.from.toString();
            return false;
        }
        replies.append(reply);
    }
    if (group.protocol() != QAbstractSocket::IPv4Protocol || !group.isMulticast()) {
        *error = "group must be an IPv4 multicast address";
        return false;
    }
    return true;
}

ResponderConfig ResponderConfig::withDefaultDevice()
{
    ResponderConfig config;
    ReplySpec reply;
    MatchSpec match;
    match.address = "urn:uuid:6d6b1c9e-0c2a-4b3e-9a57-1f2e3d4c5b6a";
    match.scopes = "onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/FakeCamera "
                   "onvif://www.onvif.org/hardware/FC-100 onvif://www.onvif.org/location/lab";
    match.xaddrs = "http://127.0.0.1:8080/onvif/device_service";
    reply.matches.append(match);
    config.replies.append(reply);
    return config;
}

Responder::Responder(const ResponderConfig& config, QObject* parent)
    : QObject(parent), m_config(config), m_socket(new QUdpSocket(this))
{
    // The interval is set only here; with 0 the timer fires again as soon as control returns to
    // the event loop.
    m_timer.setInterval(m_config.intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Responder::sendChunk);
    connect(m_socket, &QUdpSocket::readyRead, this, &Responder::readPending);
}

bool Responder::start(QString* error)
{
    const QNetworkInterface iface = QNetworkInterface::interfaceFromName(m_config.interfaceName);
    // The interface is checked before any socket work, so a missing or non-loopback name fails
    // without binding.
    if (!iface.isValid() || !(iface.flags() & QNetworkInterface::IsLoopBack)) {
        *error = "interface " + m_config.interfaceName + " is not a loopback interface";
        return false;
    }
    // Bound to the group address itself: only datagrams sent to the group arrive.
    if (!m_socket->bind(m_config.group, m_config.port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = "bind failed: " + m_socket->errorString();
        return false;
    }
    if (!m_socket->joinMulticastGroup(m_config.group, iface)) {
        *error = "joining " + m_config.group.toString() + " on " + iface.name() + " failed: " + m_socket->errorString();
        return false;
    }
    return true;
}

// With port 0 in the configuration, this is the port the system picked at bind.
quint16 Responder::port() const
{
    return m_socket->localPort();
}

void Responder::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        // The buffer is sized from pendingDatagramSize, clamped at 0 because it can return -1,
        // then shrunk to the bytes actually read.
        QByteArray datagram(int(qMax<qint64>(0, m_socket->pendingDatagramSize())), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_socket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (read < 0)
            continue;
        datagram.resize(int(read));
        const QString source = sender.toString() + ":" + QString::number(senderPort);
        if (!isLoopbackSource(sender)) {
            say("IGNORED " + source + " (not loopback)");
            continue;
        }

        // A WS-Discovery Probe (or the "UniviewProbe" variant) names its
        // MessageID; the plain inquiry is a "Probe" root with a "Uuid".
        QXmlStreamReader reader(datagram);
        QString root;
        QString messageId;
        QString uuid;
        bool probeBody = false;
        // The scan runs over every start element of the whole datagram, so a later MessageID or
        // Uuid overwrites an earlier one; root holds the local name of the first element, with any
        // prefix dropped.
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QString name = reader.name().toString();
            if (root.isEmpty())
                root = name;
            if (name == "MessageID")
                messageId = reader.readElementText().trimmed();
            else if (name == "Uuid")
                uuid = reader.readElementText().trimmed();
            else if ((name == "Probe" || name == "UniviewProbe") && root == "Envelope")
                probeBody = true;
        }
        // An Envelope needs a Probe body, but an empty MessageID is still answered. An inquiry
        // needs a bare Probe root with a non-empty Uuid, e.g. <Probe><Uuid>x</Uuid></Probe>
        // answers with id x. Malformed XML or anything else is only logged with its size.
        if (!reader.hasError() && root == "Envelope" && probeBody) {
            say("PROBE " + messageId + " FROM " + source);
            answer("probe", messageId, sender, senderPort);
        } else if (!reader.hasError() && root == "Probe" && !uuid.isEmpty()) {
            say("INQUIRY " + uuid + " FROM " + source);
            answer("inquiry", uuid, sender, senderPort);
        } else {
            say("DATAGRAM " + QString::number(datagram.size()) + " FROM " + source);
        }
    }
}

// Every datagram is built now, once per reply and repeat, and appended to the queue; replies whose
// source socket cannot bind are skipped. For example, two matching replies with repeat 3 and 2
// queue 5 datagrams.
void Responder::answer(const QString& requestKind, const QString& requestId, const QHostAddress& to, quint16 toPort)
{
    int queued = 0;
    for (const ReplySpec& reply : qAsConst(m_config.replies)) {
        if (reply.on != "any" && reply.on != requestKind)
            continue;
        QUdpSocket* socket = socketFrom(reply.from);
        if (!socket)
            continue;
        for (int i = 0; i < reply.repeat; ++i) {
            m_queue.enqueue({socket, buildDatagram(reply, i, requestId), to, toPort});
            ++queued;
        }
    }
    say("ANSWERING " + QString::number(queued) + " TO " + to.toString() + ":" + QString::number(toPort));
    // While an earlier answer is still draining, new datagrams wait behind it in the queue;
    // otherwise the first chunk goes out now instead of after one interval.
    if (!m_timer.isActive())
        sendChunk();
}

// Sends up to chunk datagrams per call; a failed write is logged but still counted in m_answered,
// a total kept across all requests. For example, chunk 10 with 25 queued sends 10 now and then 10
// and 5 on the next two ticks.
void Responder::sendChunk()
{
    for (int i = 0; i < m_config.chunk && !m_queue.isEmpty(); ++i) {
        const Outgoing out = m_queue.dequeue();
        if (out.socket->writeDatagram(out.datagram, out.to, out.port) < 0)
            say("SEND FAILED " + out.socket->errorString());
        ++m_answered;
    }
    if (m_queue.isEmpty()) {
        m_timer.stop();
        say("SENT " + QString::number(m_answered));
    } else if (!m_timer.isActive()) {
        m_timer.start();
    }
}

// Sockets are cached by address text, so all replies from one address share a socket on an
// ephemeral port; a failed bind is not cached and is tried again on the next answer.
QUdpSocket* Responder::socketFrom(const QHostAddress& address)
{
    const QString key = address.toString();
    if (QUdpSocket* socket = m_senders.value(key))
        return socket;
    auto* socket = new QUdpSocket(this);
    if (!socket->bind(address, 0)) {
        say("BIND FAILED " + key + " " + socket->errorString());
        delete socket;
        return nullptr;
    }
    m_senders.insert(key, socket);
    return socket;
}

QByteArray Responder::buildDatagram(const ReplySpec& reply, int index, const QString& requestId) const
{
    QByteArray datagram;
    // Junk is size random bytes with no placeholder expansion; size 0 gives an empty datagram.
    if (reply.kind == "junk") {
        datagram.resize(reply.size);
        for (int i = 0; i < datagram.size(); ++i)
            datagram[i] = char(QRandomGenerator::global()->bounded(256));
    } else if (reply.kind == "raw") {
        datagram = expand(reply.text, index, requestId).toUtf8();
    } else {
        // The envelope is written as text rather than through an XML writer, so the prefixes,
        // namespaces and element order stay exactly as shown.
        QString xml;
        QTextStream out(&xml);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            << "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
            << " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
            << " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
            << " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""
            << " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">\n"
            << "<SOAP-ENV:Header>\n"
            << "<wsa:MessageID>urn:uuid:" << QUuid::createUuid().toString(QUuid::WithoutBraces) << "</wsa:MessageID>\n";
        // "probe" copies the request id unchanged, "none" leaves RelatesTo out, and any other
        // value is a template with placeholders expanded.
        if (reply.relatesTo == "probe")
            out << "<wsa:RelatesTo>" << escaped(requestId) << "</wsa:RelatesTo>\n";
        else if (reply.relatesTo != "none")
            out << "<wsa:RelatesTo>" << escaped(expand(reply.relatesTo, index, requestId)) << "</wsa:RelatesTo>\n";
        // MessageNumber is the repeat index plus one, so the copies of a reply count 1, 2, 3 and
        // so on.
        out << "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>\n"
            << "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>\n"
            << "<d:AppSequence InstanceId=\"1\" MessageNumber=\"" << (index + 1) << "\"/>\n"
            << "</SOAP-ENV:Header>\n<SOAP-ENV:Body>\n<d:ProbeMatches>\n";
        // Types is the only match field written without placeholder expansion.
        for (const MatchSpec& match : reply.matches) {
            out << "<d:ProbeMatch>\n"
                << "<wsa:EndpointReference><wsa:Address>" << escaped(expand(match.address, index, requestId))
                << "</wsa:Address></wsa:EndpointReference>\n"
                << "<d:Types>" << escaped(match.types) << "</d:Types>\n"
                << "<d:Scopes>" << escaped(expand(match.scopes, index, requestId)) << "</d:Scopes>\n";
            if (match.hasXAddrs)
                out << "<d:XAddrs>" << escaped(expand(match.xaddrs, index, requestId)) << "</d:XAddrs>\n";
            out << "<d:MetadataVersion>" << match.metadataVersion << "</d:MetadataVersion>\n"
                << "</d:ProbeMatch>\n";
        }
        out << "</d:ProbeMatches>\n</SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
        out.flush();
        datagram = xml.toUtf8();
    }
    // Truncation comes before padding, so 900 bytes with truncate 500 and padTo 600 end as 500
    // bytes followed by 100 spaces.
    if (reply.truncate > 0 && datagram.size() > reply.truncate)
        datagram.truncate(reply.truncate);
    if (reply.padTo > datagram.size())
        datagram.append(QByteArray(reply.padTo - datagram.size(), ' '));
    return datagram;
}
