/*
 * Builds outgoing SOAP 1.2 messages as QDom trees and reads replies with XQuery. A Message keeps
 * envelope, header and body as loose elements; callers append children, and toXmlStr declares the
 * prefixes on the envelope, joins header and body to it and serialises the document. The two
 * factories fill the header for a WS-Discovery Probe or a WS-Security token and give the new
 * object to the caller. A MessageParser binds the reply bytes as $inputDocument and prefixes every
 * query with namespace declarations built once.
 */
#include "net/onvifmessage.h"
#include "core/logging.h"

#include <QAbstractMessageHandler>
#include <QDateTime>
#include <QDomProcessingInstruction>
#include <QDomText>
#include <QRegularExpression>
#include <QUuid>
#include <QXmlResultItems>

namespace {

const char* const kSoapEnvelopeNs = "http://www.w3.org/2003/05/soap-envelope";
const char* const kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
const char* const kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
const char* const kNetworkWsdlNs = "http://www.onvif.org/ver10/network/wsdl";
const char* const kSecextNs = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const char* const kUtilityNs = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char* const kPasswordTextType =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
// The destination that a multicast Probe names in its "To" header.
const char* const kDiscoveryUrn = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";

// Query diagnostics go to the debug stream, shortened: the documents read
// here come from devices.
class QueryMessageHandler : public QAbstractMessageHandler
{
public:
    // The parent passed in owns the handler, so it is deleted with the MessageParser that creates
    // it.
    explicit QueryMessageHandler(QObject* parent) : QAbstractMessageHandler(parent) {}

protected:
    void handleMessage(QtMsgType type, const QString& description, const QUrl& identifier,
                       const QSourceLocation& sourceLocation) override
    {
        Q_UNUSED(identifier)
        // Descriptions come as XHTML; the tags are dropped.
        static const QRegularExpression tags("<[^>]*>");
        QString text = description;
        text.remove(tags);
        if (text.size() > 300)
            text = text.left(300) + "...";
        qCDebug(lcNet) << "ONVIF::MessageParser, query message type" << int(type) << "at line"
                       << sourceLocation.line() << ":" << text;
    }
};

} // namespace

namespace ONVIF {

// The text node is left out for empty text, so newElement("d:Scopes", QString()) gives an empty
// element; the element returned is the one just added as the document's only child.
QDomElement newElement(const QString& name, const QString& text)
{
    QDomDocument document;
    QDomElement element = document.createElement(name);
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(text));
    document.appendChild(element);
    return document.firstChildElement();
}

QDomElement hashToXml(const QString& name, const QHash<QString, QString>& values)
{
    QDomElement element = newElement(name, QString());
    // Children follow QHash iteration order, which is unspecified, so the output order of entries
    // can vary.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        element.appendChild(newElement(it.key(), it.value()));
    return element;
}

QDomElement listToXml(const QString& name, const QString& itemName, const QStringList& items)
{
    QDomElement element = newElement(name, QString());
    for (const QString& item : items)
        element.appendChild(newElement(itemName, item));
    return element;
}

Message::Message(const QHash<QString, QString>& namespaces, QObject* parent)
    : QObject(parent), m_namespaces(namespaces)
{
    // The XML declaration goes in first so it precedes the envelope that toXmlStr appends last.
    m_document.appendChild(
        m_document.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    m_envelope = m_document.createElementNS(kSoapEnvelopeNs, "soap:Envelope");
    m_header = m_document.createElement("soap:Header");
    m_body = m_document.createElement("soap:Body");
}

QString Message::uuid()
{
    return QUuid::createUuid().toString();
}

void Message::appendToHeader(const QDomElement& element)
{
    m_header.appendChild(element);
}

void Message::appendToBody(const QDomElement& element)
{
    m_body.appendChild(element);
}

QString Message::toXmlStr()
{
    // Each prefix becomes an "xmlns:prefix" attribute, for example "d" gives xmlns:d with the
    // discovery URI; header and body are joined only now, so anything appended to them before this
    // call is written.
    for (auto it = m_namespaces.constBegin(); it != m_namespaces.constEnd(); ++it)
        m_envelope.setAttribute("xmlns:" + it.key(), it.value());
    m_envelope.appendChild(m_header);
    m_envelope.appendChild(m_body);
    m_document.appendChild(m_envelope);
    return m_document.toString(1);
}

Message* Message::getOnvifSearchMessage()
{
    QHash<QString, QString> namespaces;
    namespaces.insert("a", kAddressingNs);
    namespaces.insert("d", kDiscoveryNs);
    namespaces.insert("dn", kNetworkWsdlNs);
    Message* message = new Message(namespaces, nullptr);

    message->m_header.appendChild(newElement("a:Action", QString(kDiscoveryNs) + "/Probe"));
    // uuid() keeps Qt's braces, so the ID reads "uuid:{...}".
    message->m_header.appendChild(newElement("a:MessageID", "uuid:" + uuid()));
    message->m_header.appendChild(newElement("a:To", kDiscoveryUrn));

    QDomElement probe = newElement("d:Probe", QString());
    probe.appendChild(newElement("d:Types", "dn:NetworkVideoTransmitter"));
    probe.appendChild(newElement("d:Scopes", QString()));
    message->m_body.appendChild(probe);
    return message;
}

Message* Message::getMessageWithUserInfo(QHash<QString, QString>& namespaces, const QString& user,
                                         const QString& password)
{
    // Changes the caller's own hash, so a later parser or message built from it also knows wsse
    // and wsu.
    namespaces.insert("wsse", kSecextNs);
    namespaces.insert("wsu", kUtilityNs);
    Message* message = new Message(namespaces, nullptr);

    QDomElement security = newElement("wsse:Security", QString());

    QDomElement token = newElement("wsse:UsernameToken", QString());
    token.setAttribute("wsu:Id", "UsernameToken-1");
    token.appendChild(newElement("wsse:Username", user));
    QDomElement passwordElement = newElement("wsse:Password", password);
    passwordElement.setAttribute("Type", kPasswordTextType);
    token.appendChild(passwordElement);
    security.appendChild(token);

    QDomElement timestamp = newElement("wsu:Timestamp", QString());
    timestamp.setAttribute("wsu:Id", "Timestamp-2");
    // Created is the current UTC time and Expires ten seconds later, both to whole seconds.
    timestamp.appendChild(
        newElement("wsu:Created", QDateTime::currentDateTimeUtc().toString("yyyy-MM-ddThh:mm:ss")));
    timestamp.appendChild(newElement(
        "wsu:Expires", QDateTime::currentDateTimeUtc().addSecs(10).toString("yyyy-MM-ddThh:mm:ss")));
    security.appendChild(timestamp);

    message->m_header.appendChild(security);
    return message;
}

MessageParser::MessageParser(const QString& xml, QHash<QString, QString>& namespaces, QObject* parent)
    : QObject(parent)
{
    m_query.setMessageHandler(new QueryMessageHandler(this));
    // The reply is read from its UTF-8 bytes; the buffer stays open until the destructor closes
    // it.
    m_buffer.setData(xml.toUtf8());
    m_buffer.open(QIODevice::ReadOnly);
    m_query.bindVariable("inputDocument", &m_buffer);

    // Each entry becomes one prolog line, so {"a": uri} gives: declare namespace a = "uri";
    for (auto it = namespaces.constBegin(); it != namespaces.constEnd(); ++it)
        m_nameSpace += "declare namespace " + it.key() + " = \"" + it.value() + "\";\n";
}

MessageParser::~MessageParser()
{
    m_buffer.close();
}

QString MessageParser::getValue(const QString& path)
{
    // A path such as "/soap:Envelope/soap:Header/a:MessageID" becomes
    // "doc($inputDocument)/soap:Envelope/soap:Header/a:MessageID/string()" after the prolog.
    m_query.setQuery(m_nameSpace + "doc($inputDocument)" + path + "/string()");
    if (!m_query.isValid())
        return QString();
    // Rewinds the buffer so each query reads the document from its start, whatever earlier queries
    // consumed.
    m_buffer.seek(0);
    QString result;
    if (!m_query.evaluateTo(&result))
        return QString();
    return result.trimmed();
}

bool MessageParser::find(const QString& path)
{
    // No /string() is appended here, so the result is true as soon as the path yields a first
    // item.
    m_query.setQuery(m_nameSpace + "doc($inputDocument)" + path);
    if (!m_query.isValid())
        return false;
    m_buffer.seek(0);
    QXmlResultItems items;
    m_query.evaluateTo(&items);
    return !items.next().isNull();
}

// The object holds whatever query getValue or find set last.
QXmlQuery* MessageParser::query()
{
    return &m_query;
}

QString MessageParser::nameSpace()
{
    return m_nameSpace;
}

} // namespace ONVIF
