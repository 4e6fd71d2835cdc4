/*
 * Qt Test cases for the YVN helpers: the application's config and data folders, folder creation,
 * text and image writes, image reads, GMT offset parsing, the event-processing delay, network
 * error texts, host resolution and local address listing. initTestCase runs first and sets the
 * organization and application names, which the folder checks then expect as the path's end. Each
 * `_data` slot fills a table whose rows its same-named slot runs once each through QFETCH. Every
 * file test works inside its own QTemporaryDir, so nothing is left behind.
 */
#include "core/networkutilities.h"
#include "core/utilities.h"

#include <QDir>
#include <QFile>
#include <QDataStream>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestUtilities : public QObject
{
    Q_OBJECT

private:
    // Gives a null string when the file cannot be opened, so a QCOMPARE against expected text
    // fails instead of reading garbage.
    static QString readAll(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so the folder helpers never touch the
        // user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName("YVN");
        QCoreApplication::setApplicationName("Velmora CMS");
    }

    void foldersAreTheApplicationsOwn()
    {
        // Both paths must end with the organization and application names set in initTestCase,
        // with no trailing slash.
        QVERIFY(YVN::GetLocalConfigPath().endsWith("/YVN/Velmora CMS"));
        QVERIFY(YVN::GetLocalDataPath().endsWith("/YVN/Velmora CMS"));
        QVERIFY(!YVN::GetLocalConfigPath().endsWith('/'));
    }

    // Folders whose names carry dots (~/.local, ~/.config) are created too.
    void createPathUnderDottedFolders()
    {
        QTemporaryDir tmp;
        // The dotted folders (".local", "app.d") must be taken as folders; only the last part
        // "093005AM.png" is a file name, and it must not be created.
        const QString base = tmp.path() + "/home/.local/share/app.d/snapshots/20240131";
        YVN::CreatePathWithSubfolders(base + "/093005AM.png");
        QVERIFY(QDir(base).exists());
        QVERIFY(!QFileInfo::exists(base + "/093005AM.png"));

        // A path whose last part has no dot is a folder and is created whole.
        YVN::CreatePathWithSubfolders(tmp.path() + "/a/b");
        QVERIFY(QDir(tmp.path() + "/a/b").exists());
    }

    void writeTextReplacesOrAppends()
    {
        QTemporaryDir tmp;
        const QString path = tmp.path() + "/.hidden/logs/file.txt";
        // Each write adds a newline: "old" becomes "old\n", appending "abc" gives "old\nabc\n",
        // and a non-append write replaces everything. The missing ".hidden/logs" folders are
        // created on the way.
        QVERIFY(YVN::WriteToFile(path, "old", false));
        QCOMPARE(readAll(path), QString("old\n"));
        QVERIFY(YVN::WriteToFile(path, "abc", true));
        QCOMPARE(readAll(path), QString("old\nabc\n"));
        QVERIFY(YVN::WriteToFile(path, "abc", false));
        QCOMPARE(readAll(path), QString("abc\n"));
    }

    void writeFailsBelowAFile()
    {
        QTemporaryDir tmp;
        QVERIFY(YVN::WriteToFile(tmp.path() + "/plain.txt", "x", false));
        // "plain.txt" is a file, so nothing can be created below it.
        QVERIFY(!YVN::WriteToFile(tmp.path() + "/plain.txt/sub/file.txt", "x", false));
        // A failed write must not leave a partly created folder behind.
        QVERIFY(!QFileInfo::exists(tmp.path() + "/plain.txt/sub"));
    }

    void writeImageReportsTheRealResult_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nullImage");
        QTest::addColumn<bool>("expected");
        // Columns: path below the temporary folder, whether the image is left null, and the
        // expected result. The "below a file" row relies on file.txt, written at the start of the
        // test slot.
        QTest::newRow("png") << "shots/.day/a.png" << false << true;
        QTest::newRow("jpg") << "shots/b.jpg" << false << true;
        QTest::newRow("unknown suffix") << "shots/c.nosuchformat" << false << false;
        QTest::newRow("null image") << "shots/d.png" << true << false;
        QTest::newRow("below a file") << "file.txt/e.png" << false << false;
    }

    void writeImageReportsTheRealResult()
    {
        QFETCH(QString, name);
        QFETCH(bool, nullImage);
        QFETCH(bool, expected);
        QTemporaryDir tmp;
        QVERIFY(YVN::WriteToFile(tmp.path() + "/file.txt", "x", false));
        // A default QImage is null; it gets pixels only when the row asks for a real image.
        QImage image;
        if (!nullImage) {
            image = QImage(32, 24, QImage::Format_RGB32);
            image.fill(Qt::red);
        }
        const QString path = tmp.path() + "/" + name;
        QCOMPARE(YVN::WriteToFile(path, image), expected);
        // On success the file is read back, so a true result must mean a real 32x24 image on disk.
        if (expected)
            QCOMPARE(QImage(path).size(), QSize(32, 24));
    }

    void readImage()
    {
        QTemporaryDir tmp;
        QImage untouched(4, 4, QImage::Format_RGB32);
        // A failed read must leave the target image as it was (still 4x4).
        QVERIFY(!YVN::ReadFromFile(tmp.path() + "/missing", untouched));
        QCOMPARE(untouched.size(), QSize(4, 4));

        QImage source(7, 5, QImage::Format_RGB32);
        source.fill(Qt::blue);
        // The file holds a QImage written by QDataStream, the form ReadFromFile must read back.
        QFile f(tmp.path() + "/image.bin");
        QVERIFY(f.open(QIODevice::WriteOnly));
        QDataStream out(&f);
        out << source;
        f.close();
        QImage read;
        QVERIFY(YVN::ReadFromFile(f.fileName(), read));
        QCOMPARE(read.size(), QSize(7, 5));
    }

    void timezone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<int>("seconds");
        // Seconds are sign times (hours·3600 + minutes·60): "-05:30" is -(18000 + 1800) = -19800,
        // and "-00:30" keeps its sign with zero hours. Only an upper-case "GMT" at the very start
        // counts; "UTC", lower case, a leading "(" or an empty string give 0. Minutes may be left
        // out ("GMT+8").
        QTest::newRow("east") << "GMT+08:00" << 28800;
        QTest::newRow("west half") << "GMT-05:30" << -19800;
        QTest::newRow("quarter") << "GMT+05:45" << 20700;
        QTest::newRow("minus zero hours") << "GMT-00:30" << -1800;
        QTest::newRow("utc") << "UTC+08:00" << 0;
        QTest::newRow("lower case") << "gmt+08:00" << 0;
        QTest::newRow("prefixed") << "(GMT+08:00)" << 0;
        QTest::newRow("hours only") << "GMT+8" << 28800;
        QTest::newRow("empty") << "" << 0;
    }

    void timezone()
    {
        QFETCH(QString, zone);
        QFETCH(int, seconds);
        QCOMPARE(YVN::SecondsFromTimezoneString(zone), seconds);
    }

    void asyncDelay()
    {
        bool ran = false;
        // The zero-delay timer can only fire when events are processed. Delays of 0 and -5 must
        // return without doing so; only the 50 ms delay runs the event loop.
        QTimer::singleShot(0, this, [&ran] { ran = true; });
        YVN::async_delay(0);
        YVN::async_delay(-5);
        QVERIFY(!ran);
        YVN::async_delay(50);
        QVERIFY(ran);
    }

    void networkErrorText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Codes are QNetworkReply::NetworkError values. The gap rows use numbers with no text of
        // their own, which fall back to "Unknown Error".
        QTest::newRow("0") << 0 << "No Error";
        QTest::newRow("1") << 1 << "Connection Refused";
        QTest::newRow("4") << 4 << "Connection Timeout";
        QTest::newRow("99") << 99 << "Unknown Network";
        QTest::newRow("201") << 201 << "Content Access";
        QTest::newRow("204") << 204 << "Authentication Required";
        QTest::newRow("205") << 205 << "Content Re-Send";
        QTest::newRow("499") << 499 << "Unknown Server";
        for (int gap : {12, 100, 200, 300, 400, 500})
            QTest::newRow(qPrintable(QString::number(gap))) << gap << "Unknown Error";
    }

    void networkErrorText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(YVN::TranslateNetworkResultCode(QNetworkReply::NetworkError(code)), text);
    }

    void resolveHost()
    {
        // The preset value shows that success overwrites the output and failure nulls it; the
        // reserved ".invalid" domain never resolves.
        QString ip = "previous";
        QVERIFY(YVN::ResolveHostAddress("127.0.0.1", ip));
        QCOMPARE(ip, QString("127.0.0.1"));
        ip = "previous";
        QVERIFY(!YVN::ResolveHostAddress("no-such-host.invalid", ip));
        QVERIFY(ip.isNull());
    }

    void localIpsAreIpv4Only()
    {
        QList<QNetworkAddressEntry> entries;
        // The default entry has no IPv4 address, so the check passes only if EnumerateLocalIps
        // drops what the list held before. An empty result also passes.
        entries << QNetworkAddressEntry();
        YVN::EnumerateLocalIps(entries);
        for (const QNetworkAddressEntry& e : entries)
            QCOMPARE(e.ip().protocol(), QAbstractSocket::IPv4Protocol);
    }
};

// QTEST_MAIN makes the application object and runs the private slots in order; the moc include is
// needed because Q_OBJECT sits in a .cpp file.
QTEST_MAIN(TestUtilities)
#include "tst_utilities.moc"
