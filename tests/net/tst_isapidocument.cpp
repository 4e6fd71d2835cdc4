// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QtTest>

#include "net/isapidocument.h"

// The element tree of an answer: read by the scanner of plain answers or by
// QDomDocument, the same tree, and the same verdict on what is not XML.
class TestIsapiDocument : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives an answer, whether both readers accept it, and whether the plain scanner
    // keeps it itself (true) or leaves it to QDomDocument (false); the test asserts the last
    // column against ReadByDom.
    void sameTreeEitherWay_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<bool>("scanned");

        // One declaration shared by the rows that need it; rows without it show that the
        // declaration is optional.
        const QByteArray decl("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        QTest::newRow("plain answer") << decl + "<DeviceInfo version=\"2.0\" xmlns=\"urn:x\"><deviceName>Lobby</deviceName>"
                                                "<model>X1</model></DeviceInfo>" << true << true;
        QTest::newRow("line breaks between elements") << decl + "\r\n<a>\r\n  <b>1</b>\r\n  <c/>\r\n</a>\r\n" << true << true;
        QTest::newRow("text around an element") << QByteArray("<a> x <b>y</b> z </a>") << true << true;
        QTest::newRow("carriage return kept in text") << QByteArray("<a>x\r\ny</a>") << true << true;
        QTest::newRow("non-ASCII text") << QByteArray("<a>\xe5\xa4\xa7\xe5\x8e\x85 \xc3\xa9</a>") << true << true;
        QTest::newRow("prefixed names") << QByteArray("<ns:a xmlns:ns='u'><ns:b>1</ns:b></ns:a>") << true << true;
        QTest::newRow("standalone declaration") << QByteArray("<?xml version='1.0' encoding='utf-8' standalone='yes'?><a/>") << true << true;
        // Both readers accept attributes with no blank between them, but the scanner hands this
        // answer to the DOM reading.
        QTest::newRow("attributes without space between") << QByteArray("<a x=\"1\"y=\"2\"/>") << true << false;
        QTest::newRow("comment") << QByteArray("<a><!-- c --><b>1</b></a>") << true << false;
        QTest::newRow("CDATA of white space") << QByteArray("<a><![CDATA[ ]]></a>") << true << false;
        QTest::newRow("character references of white space") << QByteArray("<a> &#32; </a>") << true << false;
        QTest::newRow("entity of the document type")
            << QByteArray("<!DOCTYPE a [<!ENTITY e \"<b>t</b>\">]><a>&e;</a>") << true << false;
        QTest::newRow("undeclared entity") << QByteArray("<a>&nbsp;</a>") << true << false;
        QTest::newRow("no-break space only") << QByteArray("<a><b>\xc2\xa0</b></a>") << true << false;
        QTest::newRow("control character") << QByteArray("<a>\x01</a>") << true << false;
        QTest::newRow("processing instruction") << QByteArray("<a><?pi x?></a>") << true << false;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf<a>x</a>") << true << false;
        QTest::newRow("other declared encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xe9</a>") << true << false;
        // Both readers accept a repeated attribute and the scanner keeps the answer, so the two
        // outlines must still agree on it.
        QTest::newRow("attribute given twice") << QByteArray("<a x='1' x='2'><b>1</b></a>") << true << true;
        QTest::newRow("attribute value over lines") << QByteArray("<a x='1\n\t2'><b>1</b></a>") << true << false;
        QTest::newRow("non-ASCII element name") << QByteArray("<a><\xc3\xa9>1</\xc3\xa9></a>") << true << false;
        QTest::newRow("line separator only") << QByteArray("<a><b>\xe2\x80\xa8</b></a>") << true << false;
        // A lead byte with no continuation byte at the very end; in the sanitizer build this row
        // also shows that the truncated sequence is not read past the end of the buffer.
        QTest::newRow("UTF-8 cut off at the end") << QByteArray("<a>x</a>\xc3") << true << false;
        QTest::newRow("invalid UTF-8 in text") << QByteArray("<a>\xff</a>") << true << false;
        // Builds depth levels of "<a x='/>'>t", then inner, then as many end tags; the attribute
        // value holds "/>", so a reader that took it for the end of the tag would count the depth
        // wrong. Each level is 15 bytes, so a depth of 200000 gives about three megabytes.
        const auto nested = [](int depth, const QByteArray& inner) {
            QByteArray text;
            for (int k = 0; k < depth; ++k)
                text += "<a x='/>'>t";
            text += inner;
            for (int k = 0; k < depth; ++k)
                text += "</a>";
            return text;
        };
        // 255 levels plus the inner b make 256 elements deep, which both accept; the next row adds
        // one level and is refused, so 256 is the deepest nesting allowed.
        QTest::newRow("nested 256 deep") << nested(255, "<b/>") << true << true;
        QTest::newRow("nested 257 deep") << nested(256, "<b>1</b>") << false << false;
        // The start tags inside the comment add no depth, yet the row is still refused: the real
        // depth is already 257, and the comment sends it through the DOM reading, which must
        // refuse it too.
        QTest::newRow("nested 257 deep, with a comment")
            << nested(256, "<!-- <b><b><b> --><b>1</b>") << false << false;
        // The b start tag in the entity value is never expanded because e is not referenced, so
        // the depth stays 256 and the answer is accepted.
        QTest::newRow("nested 256 deep, markup in the document type")
            << QByteArray("<!DOCTYPE a [<!ENTITY e \"<b>\">]>") + nested(255, "<c/>") << true << false;
        // Markup hidden in a comment, a CDATA section and a processing instruction adds no depth.
        QTest::newRow("nested 256 deep, comments and CDATA")
            << nested(255, "<!-- <b> --><![CDATA[<b>]]><?pi <b>?><c/>") << true << false;
        // A few megabytes of nesting, refused at once either way.
        QTest::newRow("nested 200000 deep") << nested(200000, QByteArray()) << false << false;
        // An empty comment at the innermost level hands the reading to the DOM, which must refuse
        // this depth as well.
        QTest::newRow("nested 200000 deep, with a comment") << nested(200000, "<!---->") << false << false;
        // Two bytes per character: the depth is that of the text, not of
        // its bytes (an end tag "<\0/\0" is still an end tag).
        const auto utf16 = [](const QByteArray& text, bool bigEndian) {
            // Byte-order mark first, then each byte widened to two with a zero byte; this is only
            // right for ASCII text, which is all that is passed to it.
            QByteArray bytes = bigEndian ? QByteArray("\xfe\xff") : QByteArray("\xff\xfe");
            for (const char c : text)
                bytes += bigEndian ? QByteArray(1, '\0') + c : QByteArray(1, c) + '\0';
            return bytes;
        };
        QByteArray shallow("<List>");
        // 300 items of depth three give 901 elements and many bytes but a depth of only three, so
        // neither the element count nor the byte count may be taken for depth.
        for (int k = 0; k < 300; ++k)
            shallow += "<Item><id>1</id><b/></Item>";
        shallow += "</List>";
        QTest::newRow("UTF-16LE, 300 items") << utf16(shallow, false) << true << false;
        QTest::newRow("UTF-16BE, 300 items") << utf16(shallow, true) << true << false;
        QTest::newRow("UTF-16LE, nested 257 deep") << utf16(nested(256, "<b>1</b>"), false) << false << false;
        // The explicit length keeps the zero byte and the byte after it in the array, so the
        // trailing bytes are not cut off at the zero.
        QTest::newRow("zero byte after the element") << QByteArray("<a/>\0\x05", 6) << false << false;
        QTest::newRow("text after the element") << QByteArray("<a/>x") << false << false;
        QTest::newRow("second element") << QByteArray("<a/><b/>") << false << false;
        QTest::newRow("end tag of another name") << QByteArray("<a><b></a></b>") << false << false;
        QTest::newRow("unclosed element") << QByteArray("<a><b></b>") << false << false;
        QTest::newRow("end of CDATA in text") << QByteArray("<a>]]></a>") << false << false;
        // Nothing, not even a blank, may come before the declaration.
        QTest::newRow("space before the declaration") << QByteArray(" <?xml version=\"1.0\"?><a/>") << false << false;
        QTest::newRow("empty") << QByteArray() << false << false;
        QTest::newRow("JSON") << QByteArray("{\"DeviceInfo\":1}") << false << false;
    }

    void sameTreeEitherWay()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, wellFormed);
        QFETCH(bool, scanned);

        IsapiDocument read;
        IsapiDocument throughDom;
        // Both readers must give the same verdict: the scanner with its fallback, and the DOM
        // reading alone.
        QCOMPARE(read.Read(answer), wellFormed);
        QCOMPARE(throughDom.ReadThroughDom(answer), wellFormed);
        // ReadByDom reports whether Read handed the answer to QDomDocument.
        QCOMPARE(!read.ReadByDom(), scanned);
        // The outlines must match even for refused answers, so a failed read leaves both documents
        // in the same state.
        QCOMPARE(read.Outline(), throughDom.Outline());
        if (wellFormed)
            QVERIFY(!read.documentElement().isNull());
    }

    // What the queries ask of the tree: lists in document order at any
    // depth, the first child of a name, an element's whole text.
    void elements()
    {
        // Items sit at three depths: directly in List, inside Group, and inside another Item. One
        // id holds a sub element between two pieces of text.
        const QByteArray answer(
            "<List><Item><id>1</id><name>A</name><name>B</name></Item>"
            "<Group><Item><id>2<sub>x</sub>3</id></Item></Group>"
            "<Item><id/><Item><id>4</id></Item></Item></List>");
        // The same checks run on the scanned tree and on the DOM tree, so both answer queries
        // alike.
        for (const bool dom : {false, true}) {
            IsapiDocument document;
            QVERIFY(dom ? document.ReadThroughDom(answer) : document.Read(answer));
            QCOMPARE(document.ReadByDom(), dom);
            // Tag names are case-sensitive: "list" does not find List.
            QVERIFY(document.firstChildElement(QLatin1String("list")).isNull());
            const IsapiDocument::Element root = document.firstChildElement(QLatin1String("List"));
            QCOMPARE(root.tagName(), QStringLiteral("List"));

            QStringList ids;
            for (const IsapiDocument::Element& item : root.elementsByTagName(QLatin1String("Item")))
                ids << item.firstChildElement(QLatin1String("id")).text();
            // Document order puts the outer third Item before the Item inside it. Its empty id
            // gives "", and text joins the text of sub elements, giving "2x3".
            QCOMPARE(ids, (QStringList{"1", "2x3", "", "4"}));

            const IsapiDocument::Element first = root.firstChildElement(QLatin1String("Item"));
            QCOMPARE(first.firstChildElement(QLatin1String("name")).text(), QStringLiteral("A"));
            QCOMPARE(first.firstChildElement(QLatin1String("name")).nextSiblingElement(QLatin1String("name")).text(),
                     QStringLiteral("B"));
            QVERIFY(first.firstChildElement(QLatin1String("model")).isNull());
            // Without a name, nextSiblingElement takes the next element of any name, here Group.
            QCOMPARE(first.nextSiblingElement().tagName(), QStringLiteral("Group"));
            // The root's text is every text node below it, joined in document order.
            QCOMPARE(root.text(), QStringLiteral("1AB2x34"));

            // An element without text has an empty text, as in QDomDocument.
            const IsapiDocument::Element empty = root.elementsByTagName(QLatin1String("id")).at(2);
            // The text is an empty string, not a null one.
            QVERIFY(!empty.text().isNull());
            QVERIFY(empty.text().isEmpty());
            QVERIFY(!empty.hasChildNodes());
            QVERIFY(empty.nextSiblingElement().tagName() == QStringLiteral("Item"));
            QVERIFY(empty.nextSiblingElement().nextSiblingElement().isNull());
        }
    }
};

QTEST_GUILESS_MAIN(TestIsapiDocument)
#include "tst_isapidocument.moc"
