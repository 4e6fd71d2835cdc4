// The pictures of the embedded resource tree: every name the program loads is
// there at the size its widget expects, the multi-size pictures sit in the size
// folders their look-up walks, and the PTZ pad's hit-test mask keeps the exact
// grey levels that the pad compares against.
#include <QColor>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QtTest>

// Qt Test runs each private slot as a test; a slot named X_data fills a table of rows, and slot X
// then runs once per row and reads the columns with QFETCH.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void picture_data();
    void picture();
    void sizedFolders_data();
    void sizedFolders();
    void resourceRootWithoutSlash();
    void ptzMaskAreas_data();
    void ptzMaskAreas();
    void ptzMaskHasOnlyExactLevels();
};

void TestResources::picture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    // These three sizes are shared by most rows; every other size is written inline at its row.
    const QSize icon16(16, 16), icon32(32, 32), grid(30, 30);
    struct Entry {
        const char* path;
        QSize size;
    };
    // Each row pairs a resource path with the exact pixel size it must load at. An @2x entry is
    // listed at twice its base size, for example add-device-med at 24x24 and add-device-med@2x at
    // 48x48.
    const Entry entries[] = {
        // device rows, tree and discovered list
        {":/images/icons/arrow-down-primary", icon16},
        {":/images/icons/arrow-down-primary@2x", icon32},
        {":/images/icons/arrow-up-primary", icon16},
        {":/images/icons/arrow-up-primary@2x", icon32},
        {":/images/icons/arrow-up-white", icon16},
        {":/images/icons/add-device-small", icon16},
        {":/images/icons/add-device-small@2x", icon32},
        {":/images/icons/add-device-med", QSize(24, 24)},
        {":/images/icons/add-device-med@2x", QSize(48, 48)},
        {":/images/icons/add-device-large", icon32},
        {":/images/icons/add-device-large@2x", QSize(64, 64)},
        {":/images/icons/settings", icon32},
        {":/images/icons/settings-white", icon32},
        {":/images/delete", icon32},
        {":/images/refresh", icon32},
        // stream popup
        {":/images/icons/small", icon16},
        {":/images/icons/small-selected", icon16},
        {":/images/icons/HD-vid", QSize(48, 24)},
        {":/images/icons/HD-vid-active", QSize(48, 24)},
        {":/images/icons/SD-vid", QSize(48, 24)},
        {":/images/icons/SD-vid-active", QSize(48, 24)},
        {":/images/icons/info@2x", QSize(24, 24)},
        // video cell
        {":/images/icons/ptz-controls", icon32},
        {":/images/icons/ptz-controls-pushed", icon32},
        {":/images/icons/vid-pic-active", icon16},
        {":/images/icons/vid-pic-active@2x", icon32},
        {":/images/icons/full-screen-on-blue", icon32},
        {":/images/remove", icon32},
        {":/images/camera_iconsm", icon32},
        {":/images/icons/ptz-controls-large", QSize(128, 128)},
        {":/images/icons/ptz-controls-large-mask", QSize(128, 128)},
        // layout menus and custom layouts
        {":/images/icons/Add", icon32},
        {":/images/icons/grid1x1-on-blue", grid},
        {":/images/icons/grid1x1-on-blue-active", grid},
        {":/images/icons/grid2x2-on-blue", grid},
        {":/images/icons/grid2x2-on-blue-active", grid},
        {":/images/icons/grid3x3-on-blue", grid},
        {":/images/icons/grid3x3-on-blue-active", grid},
        {":/images/icons/grid4x4-on-blue", grid},
        {":/images/icons/grid4x4-on-blue-active", grid},
        {":/images/icons/grid5x5-on-blue", grid},
        {":/images/icons/grid5x5-on-blue-active", grid},
        {":/images/icons/grid-alt1-on-blue", grid},
        {":/images/icons/grid-alt1-on-blue-active", grid},
        {":/images/icons/grid-alt2-on-blue", grid},
        {":/images/icons/grid-alt2-on-blue-active", grid},
        {":/images/icons/grid-alt3-on-blue", grid},
        {":/images/icons/grid-alt3-on-blue-active", grid},
        {":/images/icons/grid-alt4-on-blue", grid},
        {":/images/icons/grid-alt4-on-blue-active", grid},
        {":/images/icons/grid-alt5-on-blue", grid},
        {":/images/icons/grid-alt5-on-blue-active", grid},
        // playback page
        {":/images/icons/grid1x1", grid},
        {":/images/icons/grid2x2", grid},
        {":/images/icons/playback", grid},
        {":/images/icons/play", icon32},
        {":/images/icons/pause", icon32},
        {":/images/icons/play-reverse", icon32},
        {":/images/icons/play-reverse-active", icon32},
        {":/images/icons/zoom", icon32},
        {":/images/icons/zoom-in", icon32},
        {":/images/icons/zoom-out", icon32},
        {":/images/icons/arrow-left", QSize(24, 24)},
        {":/images/icons/arrow-right", QSize(24, 24)},
        {":/images/icons/alert-motion", QSize(24, 24)},
        {":/images/icons/alert-motion@2x", QSize(48, 48)},
        {":/images/buttons/date-time", QSize(160, 40)},
        {":/images/buttons/date-time@2x", QSize(320, 80)},
        {":/images/buttons/date-time-small", QSize(80, 20)},
        {":/images/buttons/date-time-small@2x", QSize(160, 40)},
    };
    // The same C string serves as the row name and as the path value, so a failing row is reported
    // under the resource it tried to load.
    for (const Entry& e : entries)
        QTest::newRow(e.path) << QString::fromLatin1(e.path) << e.size;
}

void TestResources::picture()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // Reading a ":/" path goes through the Qt resource system. A missing or undecodable file gives
    // a null image, which the next check reports by path.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    // A picture that rendered empty would load fine and show nothing.
    bool drawn = false;
    // The scan stops at the first pixel with non-zero alpha. A fully transparent 16x16 picture
    // makes it visit all 256 pixels and then fail.
    for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    }
    QVERIFY2(drawn, qPrintable(path + " is blank"));
}

void TestResources::sizedFolders_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<int>>("sizes");

    // The large list adds 512 to the standard five sizes, and fullscreen stops at 128.
    const QList<int> standard = {16, 32, 64, 128, 256};
    const QList<int> large = {16, 32, 64, 128, 256, 512};
    QTest::newRow("logo_white") << "logo_white" << large;
    QTest::newRow("question_mark") << "question_mark" << large;
    QTest::newRow("fullscreen") << "fullscreen" << QList<int>{16, 32, 64, 128};
    // Every name in this list shares the standard set of sizes.
    for (const char* name : {"icon", "unknowndevice", "status_green", "status_yellow", "status_red", "status_gray",
                             "gear2", "gear2-white"})
        QTest::newRow(name) << name << standard;
}

void TestResources::sizedFolders()
{
    QFETCH(QString, name);
    QFETCH(QList<int>, sizes);
    // The multi-size look-up walks these folders; a picture must be in exactly
    // the folders it was drawn for, square at the folder's size.
    for (int size : {16, 32, 64, 128, 256, 512, 1024}) {
        const QString path = QString(":/images/sized/%1/%2").arg(size).arg(name);
        const QImage image(path);
        if (sizes.contains(size)) {
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
        } else {
            // Absence is checked with QFile::exists rather than a null image, because a file that
            // is present but undecodable would also give a null image.
            QVERIFY2(!QFile::exists(path), qPrintable(path + " should not exist"));
        }
    }
}

void TestResources::resourceRootWithoutSlash()
{
    // Callers name folders both as ":/images/..." and ":images/...".
    const QImage slash(":/images/sized/32/gear2-white");
    const QImage bare(":images/sized/32/gear2-white");
    QVERIFY(!bare.isNull());
    // QImage equality compares size, format and pixel data, so both spellings must resolve to the
    // same stored picture.
    QCOMPARE(bare, slash);
    QVERIFY(!QImage(":images/delete").isNull());
    QVERIFY(!QImage(":images/buttons/date-time-small@2x").isNull());
}

void TestResources::ptzMaskAreas_data()
{
    QTest::addColumn<QPoint>("point");
    // The level column holds the grey expected at the point.
    QTest::addColumn<int>("level"); // -1: no area

    // Centre (64, 64); ring sectors between radius 36 and 63, disc of radius 35.
    QTest::newRow("up") << QPoint(64, 14) << 138;
    // Each sector lies 45 degrees clockwise from the previous one and its level is 10 higher, from
    // 138 at up to 198 at left. Up-left wraps round to 128. The diagonal points sit 35 pixels off
    // centre on each axis, about 49.5 pixels away, which places them inside the ring.
    QTest::newRow("up-right") << QPoint(99, 29) << 148;
    QTest::newRow("right") << QPoint(114, 64) << 158;
    QTest::newRow("down-right") << QPoint(99, 99) << 168;
    QTest::newRow("down") << QPoint(64, 114) << 178;
    QTest::newRow("down-left") << QPoint(29, 99) << 188;
    QTest::newRow("left") << QPoint(14, 64) << 198;
    QTest::newRow("up-left") << QPoint(29, 29) << 128;
    // The disc is split into an upper half at 208 and a lower half at 218, and the centre itself
    // matches neither half.
    QTest::newRow("just above centre") << QPoint(64, 60) << 208;
    QTest::newRow("just below centre") << QPoint(64, 68) << 218;
    QTest::newRow("top of disc") << QPoint(64, 32) << 208;
    QTest::newRow("bottom of disc") << QPoint(64, 96) << 218;
    QTest::newRow("gap across disc") << QPoint(64, 64) << -1;
    // This point is 36 pixels above the centre and is expected to match no level.
    QTest::newRow("between disc and ring") << QPoint(64, 28) << -1;
    // The offset (19, -46) from the centre lies about 22.4 degrees clockwise from straight up.
    // That puts it next to the 22.5-degree border between the up and up-right sectors.
    QTest::newRow("line up/up-right") << QPoint(83, 18) << -1;
    // Both corners lie about 87 pixels from the centre, outside the 63-pixel ring.
    QTest::newRow("corner") << QPoint(2, 2) << -1;
    QTest::newRow("last corner") << QPoint(127, 127) << -1;
}

void TestResources::ptzMaskAreas()
{
    QFETCH(QPoint, point);
    QFETCH(int, level);
    const QImage mask(":/images/icons/ptz-controls-large-mask");
    QVERIFY(!mask.isNull());
    // QColor equality also compares alpha, and QColor(r, g, b) is fully opaque. As a result, a
    // transparent or partly transparent pixel matches no level.
    const QColor colour = mask.pixelColor(point);
    const QSet<int> levels = {128, 138, 148, 158, 168, 178, 188, 198, 208, 218};
    int hit = -1;
    // The levels are all distinct, so at most one candidate can match, and hit ends either as that
    // level or as -1.
    for (int candidate : levels) {
        if (colour == QColor(candidate, candidate, candidate))
            hit = candidate;
    }
    QCOMPARE(hit, level);
}

void TestResources::ptzMaskHasOnlyExactLevels()
{
    // Blended edges would create pixels of a neighbour's level (a blend of
    // 128 and 148 is 138, "Up"), so the mask holds only whole colours: the
    // area levels, its boundary grey and transparency. Each area is a solid
    // region the pad picture covers.
    const QImage mask = QImage(":/images/icons/ptz-controls-large-mask").convertToFormat(QImage::Format_ARGB32);
    // Both pictures are converted to non-premultiplied ARGB32, so that qRed, qGreen and qBlue give
    // the stored grey whatever format the files were saved in.
    const QImage pad = QImage(":/images/icons/ptz-controls-large").convertToFormat(QImage::Format_ARGB32);
    // Each opaque mask pixel is checked at the same x, y in the pad, so the two sizes must match.
    QCOMPARE(mask.size(), pad.size());

    QMap<int, int> areaPixels;
    int boundaryGrey = -1;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const QRgb p = mask.pixel(x, y);
            // Transparent pixels belong to no area and are skipped.
            if (qAlpha(p) == 0)
                continue;
            // Any partial alpha fails here, which rules out antialiased edges.
            QCOMPARE(qAlpha(p), 255);
            QVERIFY2(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p), qPrintable(QString("colour at %1,%2").arg(x).arg(y)));
            const int grey = qRed(p);
            // The area levels are exactly the ten values from 128 to 218 that end in 8. A grey
            // such as 108 or 228 falls through to the boundary branch.
            if (grey >= 128 && grey <= 218 && grey % 10 == 8) {
                ++areaPixels[grey];
                QVERIFY2(qAlpha(pad.pixel(x, y)) > 0, qPrintable(QString("pad blank at %1,%2").arg(x).arg(y)));
            } else {
                // The first grey that is not an area level becomes the boundary grey, and every
                // later one must equal it. The mask may therefore hold at most one such grey, and
                // it does not have to hold any.
                if (boundaryGrey < 0)
                    boundaryGrey = grey;
                QVERIFY2(grey == boundaryGrey, qPrintable(QString("stray grey %1 at %2,%3").arg(grey).arg(x).arg(y)));
            }
        }
    }
    // All ten levels must appear; if one direction is missing, only nine keys are left.
    QCOMPARE(areaPixels.size(), 10);
    // Each area needs more than 300 pixels, about a 17x18 block, so a level present only as a few
    // stray pixels fails.
    for (auto it = areaPixels.cbegin(); it != areaPixels.cend(); ++it)
        QVERIFY2(it.value() > 300, qPrintable(QString("area %1 has %2 pixels").arg(it.key()).arg(it.value())));
}

// This macro builds a main function around a QCoreApplication rather than a GUI application, which
// is enough for decoding the pictures with QImage.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
