// The product catalogue: reading the XML, the two-pass model match, and the
// shipped catalogue with a picture for every entry.

#include "ui/main/productcatalogue.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// Four product elements, each testing one reading rule: values come from CDATA and plain text
// alike, the first nests an option with its own sku and price, the second has an unparsable price
// and a bare picture name, the third's picture starts with a dot, and the fourth has only a model.
// The trailing other element is not a product.
const char* const kCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<products>
  <product>
    <id><![CDATA[1]]></id>
    <model><![CDATA[IPC-B2140-Z]]></model>
    <alt-model><![CDATA[IPC2140B]]></alt-model>
    <sku><![CDATA[SKU-B2140]]></sku>
    <name><![CDATA[4MP Bullet]]></name>
    <price><![CDATA[179.50]]></price>
    <protocol><![CDATA[lapi]]></protocol>
    <url><![CDATA[https://www.velmora.example/products/ipc-b2140-z]]></url>
    <image><![CDATA[https://www.velmora.example/media/ipc-b2140-z.large.png]]></image>
    <options><checkbox><option><sku>OPT-1</sku><price>9.99</price></option></checkbox></options>
  </product>
  <product>
    <model>VR-7208N</model>
    <sku>SKU-R7208</sku>
    <name>8-Channel Recorder</name>
    <price>not a price</price>
    <protocol>isapi</protocol>
    <image>vr7208</image>
  </product>
  <product>
    <model>VX-3D45</model>
    <name>Dome</name>
    <image>.hidden.png</image>
  </product>
  <product>
    <model>NOPIC-1</model>
  </product>
  <other><model>IGNORED-1</model></other>
</products>
)";

} // namespace

class TestProductCatalogue : public QObject
{
    Q_OBJECT

private:
    // Filled once in initTestCase and read by reading and match; holds heap objects that only
    // cleanupTestCase deletes.
    QVector<YVNProduct*> products;

private slots:
    // A failed initTestCase stops QtTest from running the test functions, so no slot runs against
    // a half-read list.
    void initTestCase() { QVERIFY(ProductCatalogue::Parse(kCatalogue, products)); }
    void cleanupTestCase() { qDeleteAll(products); }

    void reading()
    {
        // Four, not five: the other element is skipped.
        QCOMPARE(products.size(), 4);
        const YVNProduct& first = *products[0];
        QCOMPARE(first.id, QString("1"));
        QCOMPARE(first.model, QString("IPC-B2140-Z"));
        QCOMPARE(first.altModel, QString("IPC2140B"));
        // The option's 9.99 and OPT-1 sit deeper in the same product and must not overwrite the
        // product's own price or sku.
        QCOMPARE(first.sku, QString("SKU-B2140")); // not the option's
        QCOMPARE(first.price, 179.5);
        QCOMPARE(first.protocol, QString("lapi"));
        QCOMPARE(first.url, QString("https://www.velmora.example/products/ipc-b2140-z"));
        // Example: the image ends in ipc-b2140-z.large.png; the last path segment is cut at its
        // first dot, which leaves ipc-b2140-z.
        QCOMPARE(first.imageBaseName, QString("ipc-b2140-z"));
        // An unparsable price reads as 0.0 and does not make Parse fail.
        QCOMPARE(products[1]->price, 0.0);
        QCOMPARE(products[1]->imageBaseName, QString("vr7208"));
        QCOMPARE(products[1]->altModel, QString());
        QCOMPARE(products[2]->imageBaseName, QString(".hidden.png")); // a leading dot keeps the whole name
        // An entry without picture is read; it has no picture name.
        QCOMPARE(products[3]->model, QString("NOPIC-1"));
        QCOMPARE(products[3]->image, QString(""));
        QCOMPARE(products[3]->imageBaseName, QString(""));
    }

    // Each row pins ImageBaseName on its own: the text after the last slash, cut at the first dot
    // unless that dot is the first character.
    void imageBaseName_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("base");
        QTest::newRow("address") << "https://host.example/a/b/cam.png" << "cam";
        QTest::newRow("two dots") << "x/cam.large.jpg" << "cam";
        QTest::newRow("bare") << "cam" << "cam";
        QTest::newRow("leading dot") << "x/.cam.png" << ".cam.png";
        // The segment after the final slash is empty, so the base name is empty too.
        QTest::newRow("trailing slash") << "x/y/" << "";
        QTest::newRow("empty") << "" << "";
    }

    void imageBaseName()
    {
        QFETCH(QString, image);
        QFETCH(QString, base);
        QCOMPARE(ProductCatalogue::ImageBaseName(image), base);
    }

    // Taken together, the rows require this: first, a record matches if the given text contains
    // its model, sku, alt model or name, ignoring case, with absent fields not counted. Otherwise,
    // a record matches if one of its fields contains the given text. Where several records match,
    // the earliest in catalogue order wins.
    void match_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("found"); // model of the record found, empty for none
        QTest::newRow("exact") << "IPC-B2140-Z" << "IPC-B2140-Z";
        QTest::newRow("with suffix") << "IPC-B2140-Z-EU" << "IPC-B2140-Z";
        QTest::newRow("ignoring case") << "ipc-b2140-z" << "IPC-B2140-Z";
        QTest::newRow("by sku") << "SKU-R7208/2" << "VR-7208N";
        QTest::newRow("by alt model") << "IPC2140B-V2" << "IPC-B2140-Z";
        QTest::newRow("by name") << "Dome v2" << "VX-3D45";
        QTest::newRow("part of a model") << "7208" << "VR-7208N";
        QTest::newRow("part, any case") << "vx-3d" << "VX-3D45";
        // Both models occur in the text, and IPC-B2140-Z is returned because its record comes
        // first.
        QTest::newRow("first pass wins") << "VR-7208N with IPC-B2140-Z" << "IPC-B2140-Z";
        QTest::newRow("part of a name") << "channel rec" << "VR-7208N";
        QTest::newRow("unknown") << "XYZ-1" << "";
        QTest::newRow("empty") << "" << "";
        // The second record has no alt model either, and counting that absent field as contained
        // would return VR-7208N here instead of reaching NOPIC-1 by containment.
        QTest::newRow("not matched through a missing alt model") << "NOPIC" << "NOPIC-1";
        QTest::newRow("other elements are no products") << "IGNORED-1" << "";
    }

    void match()
    {
        QFETCH(QString, model);
        QFETCH(QString, found);
        // This is the output argument. On a miss it must come back untouched, which is checked
        // through name. On a hit it takes the record's fields, which is checked through model.
        YVNProduct product;
        product.name = "untouched";
        const bool result = ProductCatalogue::Find(products, model, product);
        QCOMPARE(result, !found.isEmpty());
        QCOMPARE(product.model, found.isEmpty() ? QString() : found);
        if (!result)
            QCOMPARE(product.name, QString("untouched"));
    }

    // A truncated document fails and adds nothing. A well-formed one without product elements
    // succeeds with an empty list.
    void notWellFormed()
    {
        QVector<YVNProduct*> none;
        QVERIFY(!ProductCatalogue::Parse("<products><product><model>x</model>", none));
        QVERIFY(none.isEmpty());
        QVERIFY(ProductCatalogue::Parse("<catalogue/>", none));
        QVERIFY(none.isEmpty());
    }

    // The embedded catalogue: both protocols, distinct models, every entry
    // with its own picture in every size, and every model finds itself.
    void shippedCatalogue()
    {
        QFile file(":/dkoxmlfeed");
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QVector<YVNProduct*> shipped;
        QVERIFY(ProductCatalogue::Parse(file.readAll(), shipped));
        QVERIFY(shipped.size() >= 30);

        QSet<QString> models, pictures, protocols;
        for (const YVNProduct* product : qAsConst(shipped)) {
            QVERIFY2(!product->model.isEmpty(), qPrintable(product->id));
            QVERIFY2(!models.contains(product->model), qPrintable(product->model));
            models << product->model;
            protocols << product->protocol;
            QVERIFY2(!product->imageBaseName.isEmpty(), qPrintable(product->model));
            QVERIFY2(!pictures.contains(product->imageBaseName), qPrintable(product->imageBaseName));
            pictures << product->imageBaseName;
            // Every picture must exist at each size as a square image of exactly that size. A
            // missing resource gives a null QImage of width 0 and fails here.
            for (int size : {16, 32, 64, 128, 256}) {
                const QImage image(QString(":/images/sized/%1/%2").arg(size).arg(product->imageBaseName));
                QVERIFY2(image.width() == size && image.height() == size, qPrintable(product->imageBaseName));
            }
            // Unlike the sample, every shipped price must parse to a positive number.
            QVERIFY(product->price > 0.0);
            YVNProduct found;
            // Every model must find its own record. If a model contained an earlier entry's model,
            // sku, alt model or name, that entry would be returned and the comparison below would
            // fail.
            QVERIFY(ProductCatalogue::Find(shipped, product->model, found));
            QCOMPARE(found.model, product->model);
        }
        // Exactly these two lowercase values: an entry with no protocol or with another one adds a
        // third.
        QCOMPARE(protocols, (QSet<QString>{"lapi", "isapi"}));
        qDeleteAll(shipped);
    }
};

QTEST_MAIN(TestProductCatalogue)
#include "tst_productcatalogue.moc"
