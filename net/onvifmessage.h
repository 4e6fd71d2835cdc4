#pragma once

#include <QBuffer>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QXmlQuery>

// Small SOAP 1.2 documents built by hand, and an XQuery reader for replies.
namespace ONVIF {

// A new element in a document of its own, holding one text node when text is
// not empty and nothing at all when it is.
QDomElement newElement(const QString& name, const QString& text);
// An element holding one child element per entry of the hash.
QDomElement hashToXml(const QString& name, const QHash<QString, QString>& values);
// An element holding one child element itemName per item, in list order.
QDomElement listToXml(const QString& name, const QString& itemName, const QStringList& items);

class Message : public QObject
{
    Q_OBJECT
public:
    // namespaces maps a prefix to its namespace URI; each is declared on the
    // envelope when the message is written.
    explicit Message(const QHash<QString, QString>& namespaces, QObject* parent = nullptr);

    // A new random UUID in Qt's text form (lower case, in braces).
    static QString uuid();

    void appendToHeader(const QDomElement& element);
    void appendToBody(const QDomElement& element);

    // The whole message, indented by one space per level.
    QString toXmlStr();

    // A new WS-Discovery Probe for network video transmitters; the caller owns it.
    static Message* getOnvifSearchMessage();
    // A new message whose header carries a WS-Security user name token and a
    // time stamp; adds "wsse" and "wsu" to namespaces. The caller owns it.
    static Message* getMessageWithUserInfo(QHash<QString, QString>& namespaces, const QString& user,
                                           const QString& password);

private:
    QDomDocument m_document;
    QHash<QString, QString> m_namespaces;
    QDomElement m_body;
    QDomElement m_header;
    QDomElement m_envelope;
};

// Reads a SOAP document by XQuery paths, for example
// "/soap:Envelope/soap:Header/a:MessageID", with the prefixes of namespaces.
class MessageParser : public QObject
{
    Q_OBJECT
public:
    MessageParser(const QString& xml, QHash<QString, QString>& namespaces, QObject* parent = nullptr);
    ~MessageParser() override;

    // The trimmed string value of what path selects; empty when the query is
    // not valid or the document cannot be read.
    QString getValue(const QString& path);
    // True when path selects at least one item.
    bool find(const QString& path);

    QXmlQuery* query();
    QString nameSpace();

private:
    QXmlQuery m_query;
    QString m_nameSpace;
    QBuffer m_buffer;
};

} // namespace ONVIF
