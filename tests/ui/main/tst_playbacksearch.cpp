// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The main window's side of the recording search: one search object per
// source with the record's current login and host, what happens to result
// lists it cannot place, and the playback address it builds.
#include "app/startup.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include "../live/logcapture.h"
#include "allocationwatch.h"
#include "programhome.h"
#include "scripteduser.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Password = "p@ss:w/rd#1";

// A device record with one source, added without anything to answer it (its
// identity query fails on the closed loopback port and changes nothing here).
void addRecorder(MainWindow& window, const QString& token, const QString& protocol, const QString& address,
                 const QString& password)
{
    window.AddDeviceConfiguration(token, address, "10.1.2.3", 1, token, "", "admin", password, protocol);
    YVN::LiveStreamingSource source;
    source.token = "1";
    window.getDeviceConfiguration(token)->AddLiveStreamingSource(&source);
}

QList<YVN::EventTimeSpan*> watchedSpans(int count)
{
    QList<YVN::EventTimeSpan*> list;
    for (int i = 0; i < count; ++i) {
        auto* span = new YVN::EventTimeSpan();
        span->start = QDateTime(QDate(2019, 6, 1), QTime(i, 0), Qt::LocalTime);
        span->end = span->start.addSecs(600);
        AllocationWatch::watch(span);
        list << span;
    }
    return list;
}

} // namespace

class TestPlaybackSearch : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
        UserInteraction::setDefaults(user.interaction());
        LogCapture::install();
    }

    void cleanupTestCase()
    {
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(Password) && !line.contains("p%40ss"), qPrintable(line));
    }

    // One object per source, reused; every use hands it the record's current
    // login and the cleaned host. An edit of how the device is reached lets
    // the old object go (with a search on its way) and the next one searches
    // with the new login.
    void searchObjectsFollowTheRecord()
    {
        MainWindow window(nullptr);
        addRecorder(window, "lapi-dev", "lapi", "http://www.recorder.example", Password);
        addRecorder(window, "isapi-dev", "ISAPI", "10.9.8.7", Password);

        GetSearchVideoEvents_Uniview* lapi = window.getVideoSearchEventsThread("lapi-dev", "1");
        QVERIFY(lapi);
        QCOMPARE(lapi->address, QString("recorder.example"));
        QCOMPARE(lapi->gridIndex, -1);
        QCOMPARE(lapi->maxResults, 100);
        QCOMPARE(lapi->parent(), static_cast<QObject*>(&window));
        QCOMPARE(window.getVideoSearchEventsThread("lapi-dev", "1"), lapi);
        QVERIFY(window.getVideoSearchEventsThread("lapi-dev", "2") != lapi);
        QVERIFY(!window.getVideoSearchEventsThread("nobody", "1"));

        QPointer<GetSearchVideoEvents_Uniview> before = lapi;
        window.AddDeviceConfiguration("lapi-dev", "10.0.0.99", "10.0.0.99", 8080, "lapi-dev", "", "operator", "new",
                                      "lapi");
        lapi = window.getVideoSearchEventsThread("lapi-dev", "1");
        QVERIFY(lapi && lapi != before);
        QCOMPARE(lapi->userName, QString("operator"));
        QCOMPARE(lapi->password, QString("new"));
        QCOMPARE(lapi->address, QString("10.0.0.99"));
        QCOMPARE(lapi->port, 8080);
        QTRY_VERIFY(before.isNull());

        GetSearchVideoEvents_Hik* isapi = window.getVideoSearchEventsThread_Hik("isapi-dev", "1");
        QVERIFY(isapi);
        QCOMPARE(isapi->address, QString("10.9.8.7"));
        QCOMPARE(window.getVideoSearchEventsThread_Hik("isapi-dev", "1"), isapi);
    }

    // Lists the window cannot place are freed; placed ones belong to the
    // playback page from then on.
    void resultListsWithoutPlace()
    {
        AllocationWatch::reset();
        MainWindow window(nullptr);
        addRecorder(window, "dev", "lapi", "10.1.2.3", Password);
        window.slot_searchResultList("nobody", "1", -1, watchedSpans(3));
        QCOMPARE(AllocationWatch::freed(), 3);
        window.slot_searchResultList("dev", "7", -1, watchedSpans(2));
        QCOMPARE(AllocationWatch::freed(), 5);
        window.slot_searchResultList("dev", "1", -1, {});
        QVERIFY(window.playbackWhenPage()->getEventContainer()->GetPlaybackEventWidgets().isEmpty());

        window.slot_searchResultList("dev", "1", -1, watchedSpans(4));
        QCOMPARE(AllocationWatch::freed(), 5);
        QCOMPARE(window.playbackWhenPage()->getEventContainer()->GetPlaybackEventWidgets().size(), 1);
    }

    void playbackAddress_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("expected");
        const QDateTime start(QDate(2024, 3, 5), QTime(9, 30, 0), Qt::LocalTime);
        const QString login = "rtsp://admin:p%40ss%3Aw%2Frd%231@";
        QTest::newRow("lapi") << "lapi"
                              << login + "10.1.2.3:554/c1/b" + QString::number(start.toSecsSinceEpoch()) + "/e"
                                     + QString::number(start.toSecsSinceEpoch() + 600) + "/replay/";
        QTest::newRow("isapi, any case") << "Isapi" << login + "10.1.2.3/Streaming/tracks/101/?starttime=20240305T093000Z";
        QTest::newRow("another protocol") << "onvif" << "";
    }

    void playbackAddress()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, expected);
        MainWindow window(nullptr);
        // Typed as a name: the address is built on the IP address it resolved to.
        addRecorder(window, "dev", protocol, "http://www.recorder.example", Password);
        QString url = "unchanged";
        const QDateTime start(QDate(2024, 3, 5), QTime(9, 30, 0), Qt::LocalTime);
        emit window.playbackWhenPage()->signal_generate_playback_url("dev", "1", start, url);
        QCOMPARE(url, expected);
        url = "unchanged";
        window.slot_generate_playback_url("nobody", "1", start, url);
        QCOMPARE(url, QString("unchanged"));
    }
};

QTEST_MAIN(TestPlaybackSearch)
#include "tst_playbacksearch.moc"
