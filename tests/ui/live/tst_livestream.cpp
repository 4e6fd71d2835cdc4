// End to end, inside the private network namespace: video cells bound through
// the look-ups play the project's RTSP server on loopback with a login.

#include "core/utilities.h"
#include "media/ffmpegplayer.h"
#include "media/mediaplayer.h"
#include "ui/live/videowidget.h"
#include "ui/live/waitingspinnerwidget.h"

#include "logcapture.h"
#include "lookupstandin.h"
#include "rtspserverprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {
const QString kUser = "admin";
const QString kPassword = "p@ss:w0rd";
const QString kDevice = "camera-1";
} // namespace

class TestLiveStream : public QObject
{
    Q_OBJECT

private:
    RtspServerProcess server;
    LookupStandIn lookups;
    std::unique_ptr<VideoWidget> cell;

    void addDevice(const QString& token, const RtspServerProcess& host, const QString& password)
    {
        StandInDevice device;
        device.username = kUser;
        device.password = password;
        device.ip = "127.0.0.1";
        device.protocol = "lapi";
        device.sources << LookupStandIn::makeSource("1", {host.url("/live/main"), host.url("/live/sub")});
        lookups.devices.insert(token, device);
    }

    void showCell()
    {
        cell = std::make_unique<VideoWidget>(QString(), 0, nullptr);
        lookups.attach(cell.get());
        cell->resize(640, 400);
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        LogCapture::install();
        QVERIFY2(server.start({"--user", kUser, "--password", kPassword}), "the RTSP server did not start");
        addDevice(kDevice, server, kPassword);
    }

    void cleanup()
    {
        cell.reset();
        QVERIFY(FFmpegPlayer::waitForWorkers(10000));
    }

    void cleanupTestCase()
    {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(kPassword));
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(kPassword) && !line.contains(encoded), qPrintable(line));
    }

    // Bound to a source, the cell plays its sub stream; a snapshot is a whole
    // picture at the stream's size; stop returns at once.
    void playsCapturesStops()
    {
        showCell();
        MediaPlayer* player = cell->GetPlayer();
        QSignalSpy started(player, &MediaPlayer::started);
        QSignalSpy stopped(player, &MediaPlayer::stopped);
        cell->SetLiveVideoSource(kDevice, "1", 1);
        QVERIFY(cell->GetSpinner()->isSpinning());
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        QVERIFY(!cell->GetSpinner()->isSpinning());
        QVERIFY(cell->GetStreamUrl().isEmpty());
        QVERIFY(server.log().contains("/live/sub"));

        QDir snapshots(YVN::GetLocalDataPath() + "/snapshots");
        snapshots.removeRecursively();
        QSignalSpy captured(player, &MediaPlayer::imageCaptured);
        QTRY_VERIFY_WITH_TIMEOUT((cell->slot_button_snapshot(), captured.count() > 0), 10000);
        const QImage image = captured.first().first().value<QImage>();
        QCOMPARE(image.size(), QSize(640, 360));
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QDirIterator it(snapshots.path(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
                file = it.hasNext() ? it.next() : QString();
                return !file.isEmpty();
            }(),
            5000);
        QCOMPARE(QImage(file).size(), QSize(640, 360));
        snapshots.removeRecursively();

        // The stop does not wait for the player's worker: half the player's
        // read time-out, a wait of the worker's, leaves room for a busy machine.
        auto* ffmpeg = qobject_cast<FFmpegPlayer*>(player);
        QVERIFY(ffmpeg);
        QElapsedTimer clock;
        clock.start();
        cell->slot_stop();
        QVERIFY2(clock.elapsed() < ffmpeg->readTimeout() / 2, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!player->isPlaying());
    }

    // Stopped while hidden, the stream plays again once the cell is shown.
    void resumesWhenShown()
    {
        showCell();
        MediaPlayer* player = cell->GetPlayer();
        QSignalSpy started(player, &MediaPlayer::started);
        cell->SetLiveVideoSource(kDevice, "1", 0);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);

        cell->hide();
        cell->slot_onTestTimer();
        QVERIFY(!player->isPlaying());
        cell->show();
        cell->slot_onTestTimer();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 20000);
        QVERIFY(player->isPlaying());
    }

    // A recording: the address is built from the start time on port 554 and
    // the timer plays it.
    void playbackFromTimer()
    {
        RtspServerProcess recorder;
        if (!recorder.start({"--port", "554", "--user", kUser, "--password", kPassword}))
            QSKIP("port 554 is not available (run inside tools/netns-run)");
        addDevice("recorder", recorder, kPassword);
        showCell();
        QSignalSpy started(cell->GetPlayer(), &MediaPlayer::started);
        cell->SetPlaybackVideoSource("recorder", "1", YVN::EventTimeSpan());
        const QDateTime start(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::UTC);
        cell->slot_startPlayback(start);
        QVERIFY(!cell->GetPlayer()->isPlaying());
        cell->slot_onTestTimer();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        QVERIFY2(recorder.log().contains("/c1/b1709649000/e1709649600/replay"), recorder.log().constData());
    }

    // A wrong password never starts; the open fails with a log line.
    void wrongPassword()
    {
        addDevice("intruder", server, "wrong:pass");
        showCell();
        QSignalSpy started(cell->GetPlayer(), &MediaPlayer::started);
        QSignalSpy failed(cell->GetPlayer(), &MediaPlayer::error);
        cell->SetLiveVideoSource("intruder", "1", 1);
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() > 0, 20000);
        QCOMPARE(started.count(), 0);
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains("wrong:pass") && !line.contains("wrong%3Apass"), qPrintable(line));
    }

    // The server dies under a playing cell: error() and stopped(), no crash;
    // the cell tries again by itself and plays once the camera is back.
    void serverKilled()
    {
        RtspServerProcess doomed;
        QVERIFY(doomed.start());
        addDevice("doomed", doomed, QString());
        showCell();
        MediaPlayer* player = cell->GetPlayer();
        QSignalSpy started(player, &MediaPlayer::started);
        QSignalSpy stopped(player, &MediaPlayer::stopped);
        QSignalSpy failed(player, &MediaPlayer::error);
        // The state at the stop: the cell's own timer may try again soon after.
        int failedAtStop = -1;
        bool playingAtStop = true;
        QObject watch; // ends the connection with this function
        connect(player, &MediaPlayer::stopped, &watch, [&] {
            failedAtStop = failed.count();
            playingAtStop = player->isPlaying();
        });
        cell->SetLiveVideoSource("doomed", "1", 1);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);

        const int port = doomed.port();
        doomed.kill();
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 20000);
        QCOMPARE(failedAtStop, 1);
        QVERIFY(!playingAtStop);

        RtspServerProcess revived;
        QVERIFY(revived.start({"--port", QString::number(port)}));
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 30000);
        QVERIFY(player->isPlaying());
        QVERIFY(revived.log().contains("request /live/sub"));
    }
};

QTEST_MAIN(TestLiveStream)
#include "tst_livestream.moc"
