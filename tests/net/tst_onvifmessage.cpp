// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// SOAP messages built by ONVIF::Message and read by ONVIF::MessageParser.

#include "net/onvifmessage.h"

#include <QDateTime>
#include <QDomDocument>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const QString kSoapNs = "http://www.w3.org/2003/05/soap-envelope";
const QString kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
const QString kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
const QString kNetworkNs = "http://www.onvif.org/ver10/network/wsdl";
const QString kSecextNs = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const QString kUtilityNs = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";

// Builds the discovery probe and returns its serialized text; the unique_ptr deletes the message
// when the function returns, so each caller gets a fresh probe with its own MessageID and nothing
// is left behind for the leak check of the sanitizer build.
QString probeText()
{
    std::unique_ptr<ONVIF::Message> message(ONVIF::Message::getOnvifSearchMessage());
    return message->toXmlStr();
}

// Parses with namespace processing on, which fills namespaceURI(), localName() and prefix() for
// the checks below. On a parse error it only logs the error, line and text and returns whatever
// setContent left, so the caller's own comparisons then fail with readable output.
QDomDocument parseNamespaced(const QString& xml)
{
    QDomDocument document;
    QString error;
    int line = 0;
    if (!document.setContent(xml, true, &error, &line))
        qWarning() << "unparsable message:" << error << "line" << line << xml;
    return document;
}

// Prefix and local name as written.
QString qualified(const QDomElement& element)
{
    // Elements parsed with namespace processing carry a prefix and local name: a written <d:Types>
    // gives "d:Types". Elements built without it, such as those from the element builders, have an
    // empty localName() and fall back to tagName(), for example "tt:Item".
    if (element.localName().isEmpty())
        return element.tagName();
    return element.prefix().isEmpty() ? element.localName() : element.prefix() + ":" + element.localName();
}

// Looks only at direct children and returns the first match, or a null element when none matches;
// chaining child() on a null element gives null again, and text() on it is empty, so a missing
// element shows up as an empty-string mismatch.
QDomElement child(const QDomElement& parent, const QString& qualifiedName)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (qualified(e) == qualifiedName)
            return e;
    }
    return QDomElement();
}

// Collects element children only, so whitespace, text and comment nodes do not shift the indexes
// the tests use.
QList<QDomElement> childElements(const QDomElement& parent)
{
    QList<QDomElement> children;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        children.append(e);
    return children;
}

// Namespace, local name, attributes and text of an element tree, independent
// of prefixes and of the order of namespace declarations.
QString canonical(const QDomElement& element, const QString& skipLocalName = QString())
{
    // Key is the namespace URI plus local name, so <d:Scopes/> in the discovery namespace starts
    // as "{uri}Scopes" whatever prefix was used.
    QString text = "{" + element.namespaceURI() + "}" + element.localName();
    const QDomNamedNodeMap attributes = element.attributes();
    QStringList attributeTexts;
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        attributeTexts << attribute.name() + "=" + attribute.value();
    }
    // Sorted so that attribute order in the text does not affect the result.
    attributeTexts.sort();
    text += "[" + attributeTexts.join(",") + "]";
    // The skipped element keeps its name and attributes but not its content, so two trees that
    // differ only there compare equal.
    if (element.localName() == skipLocalName)
        return text + "(skipped)";
    const QList<QDomElement> children = childElements(element);
    // A leaf adds its quoted text; an empty <d:Scopes/> becomes "{uri}Scopes[]\"\"". Text mixed in
    // between child elements of a non-leaf is not included.
    if (children.isEmpty())
        return text + "\"" + element.text() + "\"";
    text += "(";
    for (const QDomElement& child : children)
        text += canonical(child, skipLocalName);
    return text + ")";
}

} // namespace

// Each private slot is run by QtTest as one test; a slot ending in _data supplies the rows for the
// slot of the same name, which reads them with QFETCH.
class TestOnvifMessage : public QObject
{
    Q_OBJECT

private slots:
    void probeDocument();
    void probesDifferOnlyInMessageId();
    void toXmlStrIsRepeatable();
    void elementBuilders();
    void userInfoMessage_data();
    void userInfoMessage();
    void parserReadsValues();
    void parserOnBadInput_data();
    void parserOnBadInput();
};

// Checks the raw text first, for what parsing would hide (the exact declaration line, the prefix
// declaration, the short empty-element form), then the parsed structure, element by element and in
// order.
void TestOnvifMessage::probeDocument()
{
    const QString xml = probeText();
    QVERIFY2(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"), qPrintable(xml));
    // The prefix "dn" of the Types value must be declared, with the ONVIF network namespace.
    QVERIFY(xml.contains("xmlns:dn=\"" + kNetworkNs + "\""));
    // Empty scopes are written, in the short form.
    QVERIFY(xml.contains("<d:Scopes/>"));

    const QDomDocument document = parseNamespaced(xml);
    const QDomElement envelope = document.documentElement();
    QCOMPARE(envelope.namespaceURI(), kSoapNs);
    QCOMPARE(envelope.localName(), QString("Envelope"));

    const QList<QDomElement> parts = childElements(envelope);
    QCOMPARE(parts.size(), 2);
    QCOMPARE(qualified(parts[0]), QString("soap:Header"));
    QCOMPARE(parts[0].namespaceURI(), kSoapNs);
    QCOMPARE(qualified(parts[1]), QString("soap:Body"));
    QCOMPARE(parts[1].namespaceURI(), kSoapNs);

    const QList<QDomElement> header = childElements(parts[0]);
    QCOMPARE(header.size(), 3);
    QCOMPARE(qualified(header[0]), QString("a:Action"));
    QCOMPARE(header[0].namespaceURI(), kAddressingNs);
    QCOMPARE(header[0].text(), kDiscoveryNs + "/Probe");
    QCOMPARE(qualified(header[1]), QString("a:MessageID"));
    QCOMPARE(header[1].namespaceURI(), kAddressingNs);
    // The ID is "uuid:" followed by a braced, lowercase, hyphenated UUID; uppercase hex or missing
    // braces fail.
    const QRegularExpression idForm("^uuid:\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    QVERIFY2(idForm.match(header[1].text()).hasMatch(), qPrintable(header[1].text()));
    QCOMPARE(qualified(header[2]), QString("a:To"));
    QCOMPARE(header[2].namespaceURI(), kAddressingNs);
    QCOMPARE(header[2].text(), QString("urn:schemas-xmlsoap-org:ws:2005:04:discovery"));

    const QList<QDomElement> body = childElements(parts[1]);
    QCOMPARE(body.size(), 1);
    QCOMPARE(qualified(body[0]), QString("d:Probe"));
    QCOMPARE(body[0].namespaceURI(), kDiscoveryNs);
    const QList<QDomElement> probe = childElements(body[0]);
    QCOMPARE(probe.size(), 2);
    QCOMPARE(qualified(probe[0]), QString("d:Types"));
    QCOMPARE(probe[0].namespaceURI(), kDiscoveryNs);
    QCOMPARE(probe[0].text(), QString("dn:NetworkVideoTransmitter"));
    QCOMPARE(qualified(probe[1]), QString("d:Scopes"));
    QCOMPARE(probe[1].namespaceURI(), kDiscoveryNs);
    // Not even an empty text node is allowed inside Scopes.
    QVERIFY(!probe[1].hasChildNodes());
}

void TestOnvifMessage::probesDifferOnlyInMessageId()
{
    const QDomDocument first = parseNamespaced(probeText());
    const QDomDocument second = parseNamespaced(probeText());
    const auto messageId = [](const QDomDocument& d) {
        // The envelope's first child element is the header, as probeDocument asserts.
        return child(d.documentElement().firstChildElement(), "a:MessageID").text();
    };
    QVERIFY(!messageId(first).isEmpty());
    QVERIFY(messageId(first) != messageId(second));
    // With MessageID skipped the two canonical trees must match exactly, including attributes and
    // every text, so only the ID varies between probes.
    QCOMPARE(canonical(first.documentElement(), "MessageID"), canonical(second.documentElement(), "MessageID"));
}

void TestOnvifMessage::toXmlStrIsRepeatable()
{
    std::unique_ptr<ONVIF::Message> message(ONVIF::Message::getOnvifSearchMessage());
    const QString once = message->toXmlStr();
    // A second serialization must give the same text, which fails if toXmlStr adds to the document
    // each time it is called.
    QCOMPARE(message->toXmlStr(), once);
    // One envelope, one header, one body: nothing is appended twice.
    QCOMPARE(once.count("<soap:Header>"), 1);
    QCOMPARE(once.count("<d:Probe>"), 1);
}

void TestOnvifMessage::elementBuilders()
{
    // An empty text gives an element with no child node, which serializes in the short form
    // checked below.
    const QDomElement empty = ONVIF::newElement("tt:Empty", QString());
    QVERIFY(!empty.hasChildNodes());
    QHash<QString, QString> noNamespaces;
    // A message made with an empty namespace hash; only the serialized text is checked here, not
    // whether the tt prefix is declared.
    ONVIF::Message message(noNamespaces);
    message.appendToBody(empty);
    message.appendToHeader(ONVIF::newElement("tt:Text", "a < b"));
    const QString xml = message.toXmlStr();
    QVERIFY2(xml.contains("<tt:Empty/>"), qPrintable(xml));
    // The text "a < b" must come out escaped.
    QVERIFY2(xml.contains("<tt:Text>a &lt; b</tt:Text>"), qPrintable(xml));

    // One item per list entry in order; the empty middle entry gives an item with no child node
    // rather than being dropped.
    const QDomElement list = ONVIF::listToXml("tt:List", "tt:Item", {"one", "", "three"});
    const QList<QDomElement> items = childElements(list);
    QCOMPARE(items.size(), 3);
    QCOMPARE(qualified(items[0]), QString("tt:Item"));
    QCOMPARE(items[0].text(), QString("one"));
    QVERIFY(!items[1].hasChildNodes());
    QCOMPARE(items[2].text(), QString("three"));
    // The list's first child is an item element, with no text node ahead of it.
    QCOMPARE(list.firstChild().nodeType(), QDomNode::ElementNode);

    QHash<QString, QString> values;
    values.insert("tt:A", "1");
    values.insert("tt:B", "2");
    const QDomElement hash = ONVIF::hashToXml("tt:Hash", values);
    QHash<QString, QString> read;
    // Read back into a hash because QHash order, and so child order, is not fixed; only names and
    // values are compared.
    for (const QDomElement& child : childElements(hash))
        read.insert(qualified(child), child.text());
    QCOMPARE(read, values);

    // uuid() alone has no "uuid:" prefix: braces around 36 lowercase hex digits and hyphens.
    const QRegularExpression uuidForm("^\\{[0-9a-f-]{36}\\}$");
    QVERIFY(uuidForm.match(ONVIF::Message::uuid()).hasMatch());
    QVERIFY(ONVIF::Message::uuid() != ONVIF::Message::uuid());
}

void TestOnvifMessage::userInfoMessage_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // The special characters in the first password test escaping on the way out and back; the
    // second row tests that an empty password still gives a Password element.
    QTest::newRow("plain") << "admin" << "s3cret&<x>";
    QTest::newRow("empty password") << "viewer" << "";
}

void TestOnvifMessage::userInfoMessage()
{
    QFETCH(QString, user);
    QFETCH(QString, password);

    QHash<QString, QString> namespaces;
    namespaces.insert("tds", "http://www.onvif.org/ver10/device/wsdl");
    // The namespace hash is passed in with one entry and must come back with the wsse and wsu
    // prefixes added, three entries in all.
    std::unique_ptr<ONVIF::Message> message(ONVIF::Message::getMessageWithUserInfo(namespaces, user, password));
    QCOMPARE(namespaces.value("wsse"), kSecextNs);
    QCOMPARE(namespaces.value("wsu"), kUtilityNs);
    QCOMPARE(namespaces.size(), 3);

    const QDomDocument document = parseNamespaced(message->toXmlStr());
    const QDomElement header = child(document.documentElement(), "soap:Header");
    const QDomElement security = child(header, "wsse:Security");
    QCOMPARE(security.namespaceURI(), kSecextNs);
    const QList<QDomElement> parts = childElements(security);
    QCOMPARE(parts.size(), 2);

    const QDomElement token = parts[0];
    QCOMPARE(qualified(token), QString("wsse:UsernameToken"));
    // The Id attribute is looked up in the utility namespace, so it must be written with that
    // namespace, not as a plain Id.
    QCOMPARE(token.attributeNS(kUtilityNs, "Id"), QString("UsernameToken-1"));
    QCOMPARE(child(token, "wsse:Username").text(), user);
    const QDomElement passwordElement = child(token, "wsse:Password");
    QVERIFY(!passwordElement.isNull());
    QCOMPARE(passwordElement.text(), password);
    // An empty password gives an element with no text node at all.
    QCOMPARE(passwordElement.hasChildNodes(), !password.isEmpty());
    QCOMPARE(passwordElement.attribute("Type"),
             QString("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText"));

    const QDomElement timestamp = parts[1];
    QCOMPARE(qualified(timestamp), QString("wsu:Timestamp"));
    QCOMPARE(timestamp.attributeNS(kUtilityNs, "Id"), QString("Timestamp-2"));
    const QString createdText = child(timestamp, "wsu:Created").text();
    const QString expiresText = child(timestamp, "wsu:Expires").text();
    // Times have no fraction and no zone designator, so after parsing they are marked UTC by hand
    // before comparing with the current UTC time.
    const QRegularExpression timeForm("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}$");
    QVERIFY2(timeForm.match(createdText).hasMatch(), qPrintable(createdText));
    QVERIFY2(timeForm.match(expiresText).hasMatch(), qPrintable(expiresText));
    QDateTime created = QDateTime::fromString(createdText, "yyyy-MM-ddThh:mm:ss");
    QDateTime expires = QDateTime::fromString(expiresText, "yyyy-MM-ddThh:mm:ss");
    created.setTimeSpec(Qt::UTC);
    expires.setTimeSpec(Qt::UTC);
    // Created must be within a minute of now in UTC, which fails when local time is written as UTC
    // away from UTC zones.
    QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    const qint64 lifetime = created.secsTo(expires);
    // Expires must be 10 seconds after created, with one second of slack.
    QVERIFY2(lifetime >= 10 && lifetime <= 11, qPrintable(QString::number(lifetime)));
}

void TestOnvifMessage::parserReadsValues()
{
    const QString xml = probeText();
    QHash<QString, QString> namespaces;
    namespaces.insert("soap", kSoapNs);
    namespaces.insert("a", kAddressingNs);
    namespaces.insert("d", kDiscoveryNs);
    ONVIF::MessageParser parser(xml, namespaces);

    for (auto it = namespaces.constBegin(); it != namespaces.constEnd(); ++it)
        QVERIFY(parser.nameSpace().contains("declare namespace " + it.key() + " = \"" + it.value() + "\";\n"));
    QCOMPARE(parser.nameSpace().count('\n'), namespaces.size());
    QVERIFY(parser.query() != nullptr);

    const QString messageId = child(parseNamespaced(xml).documentElement().firstChildElement(), "a:MessageID").text();
    QVERIFY(!messageId.isEmpty());
    // Asked twice: every query reads the document from its start.
    QCOMPARE(parser.getValue("/soap:Envelope/soap:Header/a:MessageID"), messageId);
    QCOMPARE(parser.getValue("/soap:Envelope/soap:Header/a:MessageID"), messageId);
    QCOMPARE(parser.getValue("/soap:Envelope/soap:Body/d:Probe/d:Types"), QString("dn:NetworkVideoTransmitter"));
    // find() reports that an element exists, so the empty Scopes element counts even though it has
    // no text.
    QVERIFY(parser.find("/soap:Envelope/soap:Body/d:Probe/d:Scopes"));
    QVERIFY(!parser.find("/soap:Envelope/soap:Body/d:ProbeMatches"));
    // A path that matches nothing gives an empty string, the same as an empty element would.
    QCOMPARE(parser.getValue("/soap:Envelope/soap:Body/d:ProbeMatches"), QString());
    // A path in the right place but the wrong namespace selects nothing.
    QVERIFY(!parser.find("/soap:Envelope/soap:Header/d:MessageID"));
}

void TestOnvifMessage::parserOnBadInput_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("path");
    // A minimal valid envelope; every bad row either uses it with a bad query or spoils it.
    const QString good = "<e:Envelope xmlns:e=\"" + kSoapNs + "\"><e:Body>x</e:Body></e:Envelope>";
    QTest::newRow("invalid query") << good << "/e:Envelope[[[";
    QTest::newRow("undeclared prefix in query") << good << "/zz:Envelope";
    // Cutting the last 8 characters leaves the closing tag as "</e:E".
    QTest::newRow("truncated document") << good.left(good.size() - 8) << "/e:Envelope/e:Body";
    QTest::newRow("not xml") << "hello, world" << "/e:Envelope";
    QTest::newRow("empty document") << "" << "/e:Envelope";
}

// Every bad document or query must give an empty value and false from find() without crashing,
// which the sanitizer build also checks.
void TestOnvifMessage::parserOnBadInput()
{
    QFETCH(QString, xml);
    QFETCH(QString, path);
    QHash<QString, QString> namespaces;
    namespaces.insert("e", kSoapNs);
    ONVIF::MessageParser parser(xml, namespaces);
    QCOMPARE(parser.getValue(path), QString());
    QVERIFY(!parser.find(path));
}

QTEST_GUILESS_MAIN(TestOnvifMessage)
#include "tst_onvifmessage.moc"
