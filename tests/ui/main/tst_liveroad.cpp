// The whole road of one request, as a user meets it: a device is added with
// a login, found to speak LAPI (a recorder) or ISAPI (a stand-alone camera),
// its channels and streams arrive, a channel row is dropped on a live cell
// and the cell plays the device's stream from a real RTSP server. The login goes to the device's own hosts only: a stream
// address a device reports on another host is played without it.
#include "app/startup.h"
#include "core/utilities.h"
#include "media/mediaplayer.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/mainwindow.h"
#include "ui/main/videosourcewidget.h"

#include "../live/logcapture.h"
#include "fakedevice.h"
#include "hostilertspserver.h"
#include "programhome.h"
#include "rtspserverprocess.h"
#include "scripteduser.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QJsonObject>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Characters that must survive the device login and the RTSP address.
const QString Password = "p@ss:w/rd#1";
const QString Token = "{20ad0000-0000-0000-0000-000000000001}";
} // namespace

class TestLiveRoad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;

    static int sourcesWithProfiles(MainWindow& window)
    {
        DeviceConfiguration* device = window.getDeviceConfiguration(Token);
        if (!device)
            return -1;
        int count = 0;
        QList<YVN::LiveStreamingSource> sources;
        device->GetLiveVideoSources(sources);
        for (const YVN::LiveStreamingSource& source : sources)
            count += source.profiles.size() >= 2 ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
        UserInteraction::setDefaults(user.interaction());
        LogCapture::install();
    }

    // The stream addresses name the address as the user typed it, which
    // need not be the IP address it resolved to: the login goes there too.
    void channelDroppedOnACellPlays_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("served"); // the sub stream's path
        QTest::newRow("typed as its IP address")
            << "lapi" << "recorder" << 2 << "127.0.0.1" << "2" << "/unicast/c2/s1";
        QTest::newRow("typed other than its IP address")
            << "lapi" << "recorder" << 2 << "127.0.0.2" << "2" << "/unicast/c2/s1";
        QTest::newRow("ISAPI camera") << "isapi" << "camera" << 1 << "127.0.0.1" << "1" << "/Streaming/channels/102";
    }

    void channelDroppedOnACellPlays()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, kind);
        QFETCH(int, channels);
        QFETCH(QString, resolved);
        QFETCH(QString, source);
        QFETCH(QString, served);
        // The application builds live addresses without a port: RTSP's 554,
        // which this private network namespace lets the test bind.
        RtspServerProcess rtsp;
        QVERIFY2(rtsp.start({"--port", "554", "--user", "admin", "--password", Password}), qPrintable(rtsp.errorString()));

        FakeDevice fake;
        const quint16 port = fake.start(QJsonObject{
            {"protocol", protocol},
            {"kind", kind},
            {"channels", channels},
            {"rtspHost", "127.0.0.1"},
            {"rtspPort", 554},
            {"auth", QJsonObject{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}}}});
        QVERIFY2(port, qPrintable(fake.errorString()));

        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.AddDeviceConfiguration(Token, "127.0.0.1", resolved, port, "Road", "", "admin", Password, "");
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window), channels, 30000);
        QCOMPARE(window.getDeviceConfiguration(Token)->protocol, protocol);

        window.slot_navbar_button_liveview();
        VideoWidget* cell = window.livePage()->getLiveViewContainer()->getVideoWidget(0);
        QVERIFY(cell);
        QTRY_VERIFY(cell->isVisible());

        // What the channel's row in the device tree drags.
        QTRY_VERIFY(window.deviceTree()->GetVideoSourceWidget(Token, source));
        const std::unique_ptr<QMimeData> mime(window.deviceTree()->GetVideoSourceWidget(Token, source)->CreateMimeData());
        QVERIFY(mime->hasFormat("yvn:live_video_source"));
        const QPointF centre = QRectF(cell->rect()).center();
        QDragEnterEvent enter(centre.toPoint(), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &enter);
        QDropEvent drop(centre, Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell, &drop);

        MediaPlayer* player = cell->GetPlayer();
        QVERIFY(player);
        QSignalSpy started(player, &MediaPlayer::started);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0 || player->isPlaying(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(started.count() > 0, 30000);
        QCOMPARE(cell->GetVideoSourceToken(), source);
        const QString log = QString::fromUtf8(rtsp.log());
        QVERIFY2(log.contains("request " + served), qPrintable(log));

        QSignalSpy captured(player, &MediaPlayer::imageCaptured);
        player->capture();
        QTRY_COMPARE_WITH_TIMEOUT(captured.count(), 1, 10000);
        QCOMPARE(captured.at(0).at(0).value<QImage>().size(), QSize(640, 360));

        window.slot_button_clicked_remove_device(Token);
    }

    // A stream a device reported on another host (a private address behind
    // translation, or any host at all) plays without the login, which never
    // reaches that host; the log says why, once.
    void streamOnAnotherHostGetsNoLogin()
    {
        hostile::Script script;
        script.recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
        QVERIFY(script.recording);
        script.user = "admin";
        script.password = Password.toStdString();
        hostile::Server elsewhere(script, "127.0.0.2");
        QVERIFY(elsewhere.start());
        const QString foreign = QString::fromStdString(elsewhere.url("/live", false));

        // Nothing answers on the device's port: its streams are the stored ones.
        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.AddDeviceConfiguration(Token, "127.0.0.1", "127.0.0.1", 1, "Road", "", "admin", Password, "");
        YVN::LiveStreamingSource source;
        source.token = "1";
        for (const QString& uri : {QString("rtsp://127.0.0.1/unicast/c1/s0/"), foreign}) {
            YVN::MediaProfile profile;
            profile.token = QString::number(source.profiles.size());
            profile.uri = uri;
            source.AddToProfiles(profile);
        }
        window.getDeviceConfiguration(Token)->AddLiveStreamingSource(&source);

        window.slot_navbar_button_liveview();
        VideoWidget* cell = window.livePage()->getLiveViewContainer()->getVideoWidget(0);
        QTRY_VERIFY(cell->isVisible());
        LogCapture::take();
        window.slot_dragNDrop_Live_Source(Token, "1", 1, 0);
        QCOMPARE(cell->GetStreamUrl(), foreign);
        QTRY_COMPARE_WITH_TIMEOUT(cell->GetStatusText(), QString("Login refused"), 30000);
        QVERIFY(elsewhere.connections() > 0);
        QVERIFY(!elsewhere.sawHeader("Authorization"));
        const QStringList withheld = LogCapture::take().filter("without the login");
        QCOMPARE(withheld.size(), 1);
        QVERIFY2(withheld.first().contains("127.0.0.2"), qPrintable(withheld.first()));

        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(Password));
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(Password) && !line.contains(encoded), qPrintable(line));
        window.slot_button_clicked_remove_device(Token);
    }
};

QTEST_MAIN(TestLiveRoad)
#include "tst_liveroad.moc"
