// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// VELMORA_TEST_PARTS: 2 (its rows in two CTest entries, see testparts.h)
// The playback road as a user meets it: recorders of both protocols with
// recordings on a day, the day picked in the recording list, rows and spans
// for every channel, spans dropped on playback cells, Play, and the cells
// playing the recordings from the RTSP server with the play position in the
// address, and a seek restarting them from the new time. Also: a device
// edited between two picks, a failed search, a device removed while its
// search is on its way, and a recorder removed while its channels play in
// every kind of cell (live, popped out, full screen, playback).
#include "app/startup.h"
#include "media/mediaplayer.h"
#include "net/httprequestworker.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/ptzcontroller.h"
#include "ui/live/ptzcontrolswidget.h"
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
#include "playbackpicks.h"
#include "fakedevice.h"
#include "programhome.h"
#include "rtspserverprocess.h"
#include "scripteduser.h"
#include "testparts.h"
#include "timerorder.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDirIterator>
#include <QDropEvent>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSet>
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

// The TCP connections of this process to the RTSP port that are open: one
// per stream a cell plays or opens.
int openRtspConnections()
{
    QSet<QString> sockets;
    QDirIterator fds("/proc/self/fd", QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString target = QFileInfo(fds.next()).symLinkTarget();
        const int at = target.indexOf("socket:[");
        if (at >= 0)
            sockets.insert(target.mid(at + 8).chopped(1));
    }
    QFile table("/proc/self/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int open = 0;
    for (const QByteArray& line : table.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // remote address "0100007F:022A" (port 554), state 01 established, inode
        if (fields.size() > 9 && fields[2].endsWith(":022A") && fields[3] == "01"
            && sockets.contains(QString::fromLatin1(fields[9])))
            ++open;
    }
    return open;
}

// The paths of the "request <path>" lines of an RTSP server's log.
QSet<QString> requestedPaths(const QByteArray& log)
{
    QSet<QString> paths;
    for (const QByteArray& line : log.split('\n')) {
        const int at = line.indexOf("request ");
        if (at >= 0)
            paths.insert(QString::fromUtf8(line.mid(at + 8).trimmed()));
    }
    return paths;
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
        QVERIFY2(rtsp.start({"--port", "554", "--user", "admin", "--password", Password}), qPrintable(rtsp.errorString()));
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

        // A recorder removed: its bar goes with its rows; the other one's
        // cell plays on, and Play stays pressed. Once the last one is
        // removed, the timeline is empty and Play is released.
        window.slot_button_clicked_remove_device(LapiToken);
        QVERIFY(grid->getVideoWidget(0)->GetPlayer()->isPlaying());
        QVERIFY(timeline->GetSource(1)->GetDeviceToken().isEmpty());
        QVERIFY(timeline->GetSource(1)->GetEvents().isEmpty());
        QCOMPARE(timeline->GetSource(0)->GetDeviceToken(), IsapiToken);
        QCOMPARE(timeline->GetSource(0)->GetEvents().size(), 250);
        QVERIFY(timeline->isPlayButtonPressed());
        window.slot_button_clicked_remove_device(IsapiToken);
        QVERIFY(timeline->GetSource(0)->GetDeviceToken().isEmpty());
        QVERIFY(timeline->GetSource(0)->GetEvents().isEmpty());
        QVERIFY(!timeline->isPlayButtonPressed());
    }

    void removedDeviceLetsGoOfItsCells_data()
    {
        QTest::addColumn<QString>("protocol"); // of the removed recorder; the other device speaks the other
        QTest::addColumn<QJsonObject>("network");
        QTest::newRow("LAPI recorder") << "lapi" << QJsonObject();
        QTest::newRow("ISAPI recorder") << "isapi" << QJsonObject();
        QTest::newRow("LAPI recorder, answers in pieces, closed after every answer")
            << "lapi" << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}};
    }

    // A recorder removed while its channels play in the live grid (on the
    // page not in view, waiting to play again), the pop-out grid, a
    // full-screen copy and a playback cell, its PTZ camera moving: all of
    // them stop at once and are free, the timeline keeps no bar of it and
    // releases Play, and nothing with its login reaches the RTSP server or
    // the recorder afterwards, not even once the RTSP server is back after a
    // restart and the other device's cells have played again.
    void removedDeviceLetsGoOfItsCells()
    {
        QFETCH(QString, protocol);
        QFETCH(QJsonObject, network);
        const QString kept = protocol == "lapi" ? "isapi" : "lapi";
        const QString token = protocol == "lapi" ? LapiToken : IsapiToken;
        const QString keptToken = protocol == "lapi" ? IsapiToken : LapiToken;
        // The server prints the path without its last "/".
        const QString keptPath = kept == "lapi" ? "/unicast/c1/s1" : "/Streaming/channels/102";
        const QStringList rtspArguments{"--port", "554",   "--user", "admin", "--password",
                                        Password, "--size", "320x180", "--fps", "10"};
        RtspServerProcess rtsp;
        QVERIFY2(rtsp.start(rtspArguments), qPrintable(rtsp.errorString()));
        QJsonObject removedConfig = recorder(protocol, 2, 30);
        removedConfig.insert("ptzChannels", QJsonArray{1});
        QJsonObject keptConfig = recorder(kept, 1, 30);
        if (!network.isEmpty()) {
            removedConfig.insert("network", network);
            keptConfig.insert("network", network);
        }
        FakeDevice removed;
        QVERIFY2(removed.start(removedConfig), qPrintable(removed.errorString()));
        FakeDevice other;
        QVERIFY2(other.start(keptConfig), qPrintable(other.errorString()));

        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addDevice(window, token, removed.port(), Password, protocol);
        addDevice(window, keptToken, other.port(), Password, kept);
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, token), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, keptToken), 1, 30000);

        // Live: the recorder in cells 0 and 1, the other device in cell 2;
        // popped out; cell 1 in full screen.
        window.slot_navbar_button_liveview();
        VideoDisplayWidgetContainer* live = window.livePage()->getLiveViewContainer();
        QTRY_VERIFY(live->getVideoWidget(2)->isVisible());
        window.slot_dragNDrop_Live_Device(token, 0);
        window.slot_dragNDrop_Live_Device(keptToken, 2);
        window.livePage()->slot_popout_live_container();
        std::unique_ptr<QWidget> popOut;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != &window && widget->findChild<VideoDisplayWidgetContainer*>())
                popOut.reset(widget);
        }
        QVERIFY(popOut);
        VideoDisplayWidgetContainer* popped = popOut->findChild<VideoDisplayWidgetContainer*>();
        const QWidgetList topLevels = QApplication::topLevelWidgets();
        const QSet<QWidget*> before(topLevels.begin(), topLevels.end());
        live->getVideoWidget(1)->slot_button_fullscreen();
        QPointer<VideoWidget> fullScreen;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!before.contains(widget) && qobject_cast<VideoWidget*>(widget))
                fullScreen = static_cast<VideoWidget*>(widget);
        }
        QVERIFY(fullScreen);
        const QList<VideoWidget*> recorderCells{live->getVideoWidget(0), live->getVideoWidget(1),
                                                popped->getVideoWidget(0), popped->getVideoWidget(1)};
        for (VideoWidget* cell : recorderCells + QList<VideoWidget*>{fullScreen, popped->getVideoWidget(2)})
            QTRY_VERIFY_WITH_TIMEOUT(cell->GetPlayer()->isPlaying() && cell->GetStreamUrl().isEmpty(), 30000);

        // Playback: a span of the recorder's first channel plays in cell 0.
        window.slot_navbar_button_playback();
        pickDay(window, Day);
        QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, token, "1"), 30, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, keptToken, "1"), 30, 20000);
        QVERIFY(dropSpan(window, firstSpanRow(window, token, "1"), 0));
        PlaybackWhenPage* page = window.playbackWhenPage();
        VideoWidget* playbackCell = page->getVideoWidgetContainer()->getVideoWidget(0);
        clickTimeline(window, QDateTime(Day, QTime(10, 0), Qt::LocalTime));
        QSignalSpy playbackStarted(playbackCell->GetPlayer(), &MediaPlayer::started);
        PlaybackHistogramContainer* timeline = page->getHistogramContainer();
        timeline->GetPlayForwardButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(playbackStarted.count() > 0, 20000);
        // A span of the other device dropped on cell 1 meanwhile: its bar
        // shows it, and the cell waits for the next Play.
        QVERIFY(dropSpan(window, firstSpanRow(window, keptToken, "1"), 1));
        QCOMPARE(timeline->GetSource(1)->GetEvents().size(), 30);
        QVERIFY(timeline->isPlayButtonPressed());

        // The LAPI recorder's first channel is a PTZ camera: a move runs.
        if (protocol == "lapi") {
            VideoWidget* ptzCell = popped->getVideoWidget(0);
            QVERIFY(!ptzCell->GetPtzButton()->isHidden());
            emit ptzCell->GetPtzControls()->signal_ptzMove(2, PTZControlsWidget::PadSpeed);
            QTRY_VERIFY_WITH_TIMEOUT(ptzCell->GetPtzController()->IsMoving() && !removed.ptzCommands().isEmpty(),
                                     20000);
        }
        // The live grid's cells, out of view, stopped and wait to play again:
        // the pop-out's three, the full-screen copy and the playback cell play.
        QTRY_COMPARE_WITH_TIMEOUT(openRtspConnections(), 5, 20000);

        user.answer = QMessageBox::Yes;
        window.slot_button_clicked_remove_device(token);
        const int recorderRequests = removed.requests().size();

        // At once: every cell of the recorder is free and keeps no login.
        for (VideoWidget* cell : recorderCells + QList<VideoWidget*>{playbackCell}) {
            QVERIFY(cell->GetDeviceToken().isEmpty());
            QVERIFY(!cell->GetPlayer()->isPlaying());
            QVERIFY(cell->GetStreamUrl().isEmpty());
            QVERIFY(cell->GetIpAddress().isEmpty());
            QVERIFY(!cell->GetPtzController()->IsMoving());
        }
        QTRY_VERIFY(fullScreen.isNull());
        QVERIFY(popped->getVideoWidget(2)->GetPlayer()->isPlaying());
        // The timeline shows what the recording list still holds: no bar of
        // the recorder, the other device's bar as it was. Nothing plays
        // there now: Play is released.
        for (int i = 0; i < timeline->GetChannelCount(); ++i)
            QVERIFY(timeline->GetSource(i)->GetDeviceToken() != token);
        QVERIFY(timeline->GetSource(0)->GetEvents().isEmpty());
        QCOMPARE(timeline->GetSource(1)->GetDeviceToken(), keptToken);
        QCOMPARE(timeline->GetSource(1)->GetEvents().size(), 30);
        QVERIFY(!timeline->isPlayButtonPressed());
        QTRY_COMPARE_WITH_TIMEOUT(openRtspConnections(), 1, 20000);

        // The other device's live cell plays again in view; then the server
        // restarts, and both its cells play again.
        window.slot_navbar_button_liveview();
        VideoWidget* keptLive = live->getVideoWidget(2);
        QTRY_VERIFY_WITH_TIMEOUT(keptLive->GetPlayer()->isPlaying() && keptLive->GetStreamUrl().isEmpty(), 30000);
        QSignalSpy keptLiveStarted(keptLive->GetPlayer(), &MediaPlayer::started);
        QSignalSpy keptPoppedStarted(popped->getVideoWidget(2)->GetPlayer(), &MediaPlayer::started);
        rtsp.kill();
        QVERIFY2(rtsp.start(rtspArguments), qPrintable(rtsp.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(keptLiveStarted.count() > 0 && keptPoppedStarted.count() > 0, 30000);
        // Every cell's timer has had its turn since: none of the recorder's
        // cells tried again.
        QVERIFY(PassTimersDueWithin(VideoWidget::TimerIntervalMs));
        for (VideoWidget* cell : recorderCells + QList<VideoWidget*>{playbackCell})
            QVERIFY(!cell->GetPlayer()->isPlaying());
        QCOMPARE(requestedPaths(rtsp.log()), QSet<QString>{keptPath});
        QCOMPARE(openRtspConnections(), 2);
        // Nor did the recorder hear anything more: no PTZ stop, no query.
        QCOMPARE(removed.requests().size(), recorderRequests);

        window.slot_button_clicked_remove_device(keptToken);
        for (int i = 0; i < timeline->GetChannelCount(); ++i)
            QVERIFY(timeline->GetSource(i)->GetEvents().isEmpty());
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

    void deviceRemovedWhileSearching_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("searchPath");
        QTest::newRow("lapi") << "lapi" << "/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records";
        // Three pages: the next one would be asked with the device's login.
        QTest::newRow("isapi, first page on its way") << "isapi" << "/ISAPI/ContentMgmt/search*";
    }

    // The search of a device removed while it is on its way ends at once: it
    // adds nothing, and no further page is asked for.
    void deviceRemovedWhileSearching()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, searchPath);
        const QString token = protocol == "lapi" ? LapiToken : IsapiToken;
        FakeDevice fake;
        QVERIFY2(fake.start(recorder(protocol, 1, 250)), qPrintable(fake.errorString()));
        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        addDevice(window, token, fake.port(), Password, protocol);
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, token), 1, 30000);
        // The search is held back past the window's own deadline: still on
        // its way at the removal however slow the machine.
        QVERIFY(fake.setFault({{"path", searchPath}, {"mode", "delay"}, {"delayMs", 60000}}));
        window.slot_navbar_button_playback();

        pickDay(window, Day);
        const QString searchPrefix = searchPath.left(searchPath.indexOf('*'));
        auto searches = [&] {
            int count = 0;
            for (const QJsonObject& request : fake.requests())
                count += request.value("path").toString().startsWith(searchPrefix)
                                 && request.value("auth").toString() == "accepted"
                             ? 1
                             : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(searches(), 1, 10000);
        user.answer = QMessageBox::Yes;
        window.slot_button_clicked_remove_device(token);
        QVERIFY(!window.getDeviceConfiguration(token));
        // At once, no request of the window is left: none can bring an
        // answer that asks again. What it posted has been handled.
        QVERIFY(window.findChildren<HttpRequestWorker*>().isEmpty());
        QVERIFY(PassTimersDueWithin(0));
        QVERIFY(listOf(window)->GetPlaybackEventWidgets().isEmpty());
        QCOMPARE(searches(), 1);
    }
};

VELMORA_TEST_MAIN(TestPlaybackRoad)
#include "tst_playbackroad.moc"
