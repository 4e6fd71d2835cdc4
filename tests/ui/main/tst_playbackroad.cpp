// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The playback road as a user meets it: recorders of both protocols with
// recordings on a day, the day picked in the recording list, rows and spans
// for every channel, spans dropped on playback cells, Play, and the cells
// playing the recordings from the RTSP server with the play position in the
// address, and a seek restarting them from the new time. Also: a device
// edited between two picks, a failed search, a device removed while its
// search is on its way.
#include "app/startup.h"
#include "media/mediaplayer.h"
#include "net/httprequestworker.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/eventtimespantreewidget.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/playbackhistogramcontainer.h"
#include "ui/playback/playbackwhenpage.h"

#include "../live/logcapture.h"
#include "fakedevice.h"
#include "programhome.h"
#include "rtspserverprocess.h"
#include "scripteduser.h"
#include "timerorder.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

const QString Password = "p@ss:w/rd#1";
const QString LapiToken = "{7ab00000-0000-0000-0000-00000000000a}";
const QString IsapiToken = "{7ab00000-0000-0000-0000-00000000000b}";
const QDate Day(2019, 6, 1);

QJsonObject recorder(const QString& protocol, int channels, int recordings)
{
    return QJsonObject{{"protocol", protocol},
                       {"kind", "recorder"},
                       {"channels", channels},
                       {"rtspHost", "127.0.0.1"},
                       {"rtspPort", 554},
                       {"auth", QJsonObject{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}}},
                       {"recordings", QJsonObject{{"date", Day.toString(Qt::ISODate)},
                                                  {"count", recordings},
                                                  {"pageLimit", 100}}}};
}

int sourcesWithProfiles(MainWindow& window, const QString& token)
{
    DeviceConfiguration* device = window.getDeviceConfiguration(token);
    if (!device)
        return -1;
    int count = 0;
    for (const YVN::LiveStreamingSource& source : device->liveSources)
        count += source.profiles.size() >= 2 ? 1 : 0;
    return count;
}

PlaybackEventContainerWidget* listOf(MainWindow& window)
{
    return window.playbackWhenPage()->getEventContainer();
}

// Picks the day in the calendar as a user does.
void pickDay(MainWindow& window, const QDate& day)
{
    PlaybackEventContainerWidget* list = listOf(window);
    list->GetDateButton()->click();
    if (list->GetCalendar()->selectedDate() == day)
        emit list->GetCalendar()->clicked(day);
    else
        list->GetCalendar()->setSelectedDate(day);
}

int spanRows(MainWindow& window, const QString& device, const QString& source)
{
    PlaybackEventWidget* row = listOf(window)->GetPlaybackEventWidget(device, source);
    return row ? row->GetEventCollection().size() : -1;
}

QTreeWidgetItem* firstSpanRow(MainWindow& window, const QString& device, const QString& source)
{
    EventTimeSpanTreeWidget* tree = listOf(window)->GetEventTree();
    PlaybackEventWidget* row = listOf(window)->GetPlaybackEventWidget(device, source);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->itemWidget(tree->topLevelItem(i), 0) == row)
            return tree->topLevelItem(i)->child(0);
    }
    return nullptr;
}

bool dropSpan(MainWindow& window, QTreeWidgetItem* item, int gridIndex)
{
    std::unique_ptr<QMimeData> mime(EventTimeSpanTreeWidget::MimeDataForItem(item));
    VideoWidget* cell = window.playbackWhenPage()->getVideoWidgetContainer()->getVideoWidget(gridIndex);
    const QPoint centre = cell->rect().center();
    QDragEnterEvent enter(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &enter);
    QDropEvent drop(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(cell, &drop);
    return drop.isAccepted();
}

// Clicks the timeline over the bars at the pixel of that time; returns the
// play position the click gave.
QDateTime clickTimeline(MainWindow& window, const QDateTime& time)
{
    PlaybackHistogramContainer* timeline = window.playbackWhenPage()->getHistogramContainer();
    const int x = timeline->GetHistogramRect().left()
                  + int(std::lround(timeline->GetViewStartTime().secsTo(time) * timeline->GetPixelsPerSecond()));
    QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(x, timeline->GetHistogramRect().top() + 2));
    return timeline->GetPlayPosition();
}

QString isapiStart(const QDateTime& time)
{
    return time.toString("yyyyMMdd") + "T" + time.toString("HHmmss") + "Z";
}

} // namespace

class TestPlaybackRoad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;

    static void addDevice(MainWindow& window, const QString& token, quint16 port, const QString& password,
                          const QString& protocol)
    {
        window.AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, protocol.toUpper(), "", "admin", password,
                                      protocol);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
        UserInteraction::setDefaults(user.interaction());
        LogCapture::install();
    }

    void cleanupTestCase()
    {
        // No log line carried the password, plain or percent-encoded.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(Password));
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(Password) && !line.contains(encoded), qPrintable(line));
    }

    void pickDropAndPlay()
    {
        // Playback addresses carry no port for ISAPI and ":554" for LAPI.
        RtspServerProcess rtsp;
        QVERIFY2(rtsp.start({"--port", "554", "--user", "admin", "--password", Password}), rtsp.log().constData());
        FakeDevice lapi;
        QVERIFY2(lapi.start(recorder("lapi", 2, 30)), qPrintable(lapi.errorString()));
        FakeDevice isapi;
        QVERIFY2(isapi.start(recorder("isapi", 2, 250)), qPrintable(isapi.errorString()));

        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addDevice(window, LapiToken, lapi.port(), Password, "lapi");
        addDevice(window, IsapiToken, isapi.port(), Password, "isapi");
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, LapiToken), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, IsapiToken), 2, 30000);

        window.slot_navbar_button_playback();
        PlaybackWhenPage* page = window.playbackWhenPage();
        QTRY_VERIFY(page->isVisible());
        pickDay(window, Day);

        // Every channel of both recorders, every span: ISAPI in three pages.
        for (const QString& source : {QString("1"), QString("2")}) {
            QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, LapiToken, source), 30, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, IsapiToken, source), 250, 20000);
        }
        QCOMPARE(listOf(window)->GetPlaybackEventWidgets().size(), 4);
        int searchPages = 0;
        for (const QJsonObject& request : isapi.requests())
            searchPages += request.value("path").toString().startsWith("/ISAPI/ContentMgmt/search") ? 1 : 0;
        QVERIFY2(searchPages >= 6, qPrintable(QString::number(searchPages)));

        // Spans dropped on two cells: their bars show every span of the day.
        QVERIFY(dropSpan(window, firstSpanRow(window, IsapiToken, "1"), 0));
        QVERIFY(dropSpan(window, firstSpanRow(window, LapiToken, "2"), 1));
        PlaybackHistogramContainer* timeline = page->getHistogramContainer();
        QCOMPARE(timeline->GetSource(0)->GetEvents().size(), 250);
        QCOMPARE(timeline->GetSource(1)->GetEvents().size(), 30);

        // A time is clicked, then Play: both cells play from it at once.
        const QDateTime start = clickTimeline(window, QDateTime(Day, QTime(10, 0), Qt::LocalTime));
        QVERIFY(qAbs(start.secsTo(QDateTime(Day, QTime(10, 0), Qt::LocalTime))) < 60);
        VideoDisplayWidgetContainer* grid = page->getVideoWidgetContainer();
        QSignalSpy started0(grid->getVideoWidget(0)->GetPlayer(), &MediaPlayer::started);
        QSignalSpy started1(grid->getVideoWidget(1)->GetPlayer(), &MediaPlayer::started);
        timeline->GetPlayForwardButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(started0.count() > 0 && started1.count() > 0, 20000);
        // The server prints the path without its last "/".
        const QString served = QString::fromUtf8(rtsp.log());
        QVERIFY2(served.contains("request /Streaming/tracks/101?starttime=" + isapiStart(start)), qPrintable(served));
        QVERIFY2(served.contains(QString("request /c2/b%1/e%2/replay\n")
                                     .arg(start.toSecsSinceEpoch())
                                     .arg(start.toSecsSinceEpoch() + 600)),
                 qPrintable(served));

        // The markers follow the pictures.
        QTRY_VERIFY_WITH_TIMEOUT(timeline->GetLastPlayedPosition() > start, 10000);

        // A seek while playing restarts every bound cell from the new time.
        const QDateTime seekTo = clickTimeline(window, QDateTime(Day, QTime(14, 0), Qt::LocalTime));
        QVERIFY(qAbs(seekTo.secsTo(QDateTime(Day, QTime(14, 0), Qt::LocalTime))) < 60);
        QTRY_VERIFY_WITH_TIMEOUT(started0.count() > 1 && started1.count() > 1, 20000);
        const QString reserved = QString::fromUtf8(rtsp.log());
        QVERIFY2(reserved.contains("request /Streaming/tracks/101?starttime=" + isapiStart(seekTo)), qPrintable(reserved));
        QVERIFY2(reserved.contains(QString("request /c2/b%1/e%2/replay\n")
                                       .arg(seekTo.toSecsSinceEpoch())
                                       .arg(seekTo.toSecsSinceEpoch() + 600)),
                 qPrintable(reserved));
        QCOMPARE(started0.count(), 2); // one restart per cell, however fast the clicks
        QCOMPARE(started1.count(), 2);

        window.slot_button_clicked_remove_device(LapiToken);
        window.slot_button_clicked_remove_device(IsapiToken);
    }

    // A search with an outdated login fails and says so on its row; after the
    // device is edited (and asked again) the next pick uses the new login.
    void editBetweenPicksAndFailedSearch()
    {
        FakeDevice isapi;
        QVERIFY2(isapi.start(recorder("isapi", 1, 20)), qPrintable(isapi.errorString()));
        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addDevice(window, IsapiToken, isapi.port(), Password, "isapi");
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, IsapiToken), 1, 30000);
        window.slot_navbar_button_playback();

        pickDay(window, Day);
        QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, IsapiToken, "1"), 20, 20000);

        // The stored password is outdated (an edit would ask the device
        // again, and find no sources to search): the search fails.
        window.getDeviceConfiguration(IsapiToken)->password = "wrong";
        pickDay(window, Day.addDays(1));
        QTRY_VERIFY_WITH_TIMEOUT(listOf(window)->GetPlaybackEventWidget(IsapiToken, "1"), 20000);
        PlaybackEventWidget* failed = listOf(window)->GetPlaybackEventWidget(IsapiToken, "1");
        QVERIFY(!failed->GetSearchError().isEmpty());
        QVERIFY(failed->GetEventCollection().isEmpty());

        // Edited: the device is asked again, and its search logs in with the
        // new password.
        addDevice(window, IsapiToken, isapi.port(), Password, "isapi");
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, IsapiToken), 1, 30000);
        isapi.clearRequests();
        pickDay(window, Day);
        QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, IsapiToken, "1"), 20, 20000);
        QVERIFY(listOf(window)->GetPlaybackEventWidget(IsapiToken, "1")->GetSearchError().isEmpty());
        bool accepted = false;
        for (const QJsonObject& request : isapi.requests()) {
            if (request.value("path").toString().startsWith("/ISAPI/ContentMgmt/search"))
                accepted = accepted || request.value("auth").toString() == "accepted";
        }
        QVERIFY(accepted);
        window.slot_button_clicked_remove_device(IsapiToken);
    }

    // A 16-channel recorder that holds back its searches: each channel's
    // search ends at its deadline (six on the connections to the recorder,
    // ten while they wait for one) and says so on its row. Once the recorder
    // answers again, the next pick lists every channel.
    void hangingSearchesThenAnswers_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("searchPaths");
        QTest::addColumn<QJsonObject>("network");
        QTest::newRow("isapi") << "isapi" << "/ISAPI/ContentMgmt/search*" << QJsonObject();
        QTest::newRow("lapi") << "lapi" << "/LAPI/V1.0/Channels/*" << QJsonObject();
        QTest::newRow("isapi, answers in pieces, closed after every answer")
            << "isapi" << "/ISAPI/ContentMgmt/search*" << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}};
    }

    void hangingSearchesThenAnswers()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, searchPaths);
        QFETCH(QJsonObject, network);
        constexpr int Channels = 16;
        const QString token = protocol == "lapi" ? LapiToken : IsapiToken;
        FakeDevice fake;
        QJsonObject config = recorder(protocol, Channels, 100);
        if (!network.isEmpty())
            config.insert("network", network);
        QVERIFY2(fake.start(config), qPrintable(fake.errorString()));
        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addDevice(window, token, fake.port(), Password, protocol);
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, token), Channels, 30000);
        window.slot_navbar_button_playback();

        QVERIFY(fake.setFault({{"path", searchPaths}, {"mode", "hang"}}));
        const int deadline = HttpRequestWorker::DefaultTimeout();
        HttpRequestWorker::SetDefaultTimeout(2000);
        pickDay(window, Day);
        const auto failedRows = [&] {
            int failed = 0;
            for (int c = 1; c <= Channels; ++c) {
                PlaybackEventWidget* row = listOf(window)->GetPlaybackEventWidget(token, QString::number(c));
                failed += row && !row->GetSearchError().isEmpty() ? 1 : 0;
            }
            return failed;
        };
        QTRY_COMPARE_WITH_TIMEOUT(failedRows(), Channels, 60000);
        HttpRequestWorker::SetDefaultTimeout(deadline);

        QVERIFY(fake.clearFaults());
        pickDay(window, Day);
        for (int c = 1; c <= Channels; ++c)
            QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, token, QString::number(c)), 100, 30000);
        QCOMPARE(failedRows(), 0);
        window.slot_button_clicked_remove_device(token);
    }

    // The search of a device removed while it is on its way adds nothing.
    void deviceRemovedWhileSearching()
    {
        FakeDevice lapi;
        QVERIFY2(lapi.start(recorder("lapi", 1, 10)), qPrintable(lapi.errorString()));
        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addDevice(window, LapiToken, lapi.port(), Password, "lapi");
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, LapiToken), 1, 30000);
        lapi.setFault({{"path", "/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records"}, {"mode", "delay"}, {"delayMs", 1500}});
        window.slot_navbar_button_playback();

        pickDay(window, Day);
        auto searched = [&lapi] {
            for (const QJsonObject& request : lapi.requests()) {
                if (request.value("path").toString().endsWith("/Records"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(searched(), 10000);
        user.answer = QMessageBox::Yes;
        window.slot_button_clicked_remove_device(LapiToken);
        QVERIFY(!window.getDeviceConfiguration(LapiToken));
        // No request of the window is left, ended or gone with its query, and
        // what it posted has been handled: the late answer can add nothing.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<HttpRequestWorker*>().isEmpty(), 20000);
        QVERIFY(PassTimersDueWithin(0));
        QVERIFY(listOf(window)->GetPlaybackEventWidgets().isEmpty());
    }
};

QTEST_MAIN(TestPlaybackRoad)
#include "tst_playbackroad.moc"
