// End to end, inside the private network namespace: video cells bound through
// the look-ups play the project's RTSP server on loopback with a login.

#include "core/utilities.h"
#include "media/ffmpegplayer.h"
#include "media/mediaplayer.h"
#include "media/videooutputwidget.h"
#include "ui/common/elidinglabel.h"
#include "ui/live/videowidget.h"
#include "ui/live/waitingspinnerwidget.h"

#include "hostilertspserver.h"
#include "logcapture.h"
#include "lookupstandin.h"
#include "rtspserverprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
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
        addDeviceAt(token, {host.url("/live/main"), host.url("/live/sub")}, password);
    }

    // A device whose one source plays these addresses (no login in them).
    void addDeviceAt(const QString& token, const QStringList& urls, const QString& password = QString())
    {
        StandInDevice device;
        device.username = kUser;
        device.password = password;
        device.ip = "127.0.0.1";
        device.protocol = "lapi";
        device.sources << LookupStandIn::makeSource("1", urls);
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

    // Shorter limits than a cell's player has, for a quick failure.
    void shortenLimits()
    {
        auto* player = qobject_cast<FFmpegPlayer*>(cell->GetPlayer());
        QVERIFY(player);
        player->setTimeouts(3000, 3000);
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        LogCapture::install();
        QVERIFY2(server.start({"--user", kUser, "--password", kPassword}), qPrintable(server.errorString()));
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

    // A stream that cannot play says why in one line over the picture area,
    // logged once however often the cell tries again; the spinner turns only
    // while an attempt runs, and each failure makes the next wait longer.
    void deadStreamSaysWhy_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing listens") << "closed port" << "Cannot connect: Connection refused";
        QTest::newRow("camera hangs") << "hung" << "No picture from the camera";
    }

    void deadStreamSaysWhy()
    {
        QFETCH(QString, situation);
        QFETCH(QString, text);
        RtspServerProcess hung;
        if (situation == "hung") {
            QVERIFY(hung.start());
            hung.suspend(); // connections are taken, nothing is answered
            addDeviceAt("dead", {hung.url("/live")});
        } else {
            QTcpServer probe; // a port that was free a moment ago and is closed now
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            addDeviceAt("dead", {QStringLiteral("rtsp://127.0.0.1:%1/live").arg(probe.serverPort())});
        }
        showCell();
        shortenLimits();
        LogCapture::take();
        cell->SetLiveVideoSource("dead", "1", 1);
        QVERIFY(cell->GetSpinner()->isSpinning());
        QVERIFY(!cell->GetStatusLine()->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(cell->GetStatusText(), text, 20000);
        QVERIFY(!cell->GetSpinner()->isSpinning());
        QVERIFY(!cell->GetPlayer()->isPlaying());
        ElidingLabel* line = cell->GetStatusLine();
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), text);
        QCOMPARE(line->parentWidget(), static_cast<QWidget*>(cell->GetVideoOutput()));
        QVERIFY(cell->GetVideoOutput()->rect().contains(line->geometry()));
        QVERIFY(!line->isElided());
        QCOMPARE(cell->GetRetryDelayMs(), VideoWidget::TimerIntervalMs);

        // The cell's timer tries again after the wait; the next failure waits twice as long.
        QTRY_COMPARE_WITH_TIMEOUT(cell->GetRetryDelayMs(), 2 * VideoWidget::TimerIntervalMs, 30000);
        QCOMPARE(cell->GetStatusText(), text);
        QCOMPARE(LogCapture::take().filter(text).size(), 1);
        hung.resume();
    }

    // A refused login is tried once: the timer does not try it again, so a
    // cell cannot lock the camera's account; a new binding tries once more.
    void refusedLoginWaitsForTheUser()
    {
        addDevice("intruder", server, "wrong:pass");
        showCell();
        MediaPlayer* player = cell->GetPlayer();
        QSignalSpy failed(player, &MediaPlayer::error);
        cell->SetLiveVideoSource("intruder", "1", 1);
        QTRY_COMPARE_WITH_TIMEOUT(cell->GetStatusText(), QString("Login refused"), 20000);
        QCOMPARE(failed.count(), 1);
        QVERIFY(!cell->GetSpinner()->isSpinning());
        QCOMPARE(cell->GetRetryDelayMs(), 0);

        for (int tick = 0; tick < 2 * VideoWidget::MaxRetryDelayMs / VideoWidget::TimerIntervalMs; ++tick) {
            cell->slot_onTestTimer();
            QVERIFY(!player->isPlaying());
        }
        QCoreApplication::processEvents();
        QCOMPARE(failed.count(), 1);

        cell->SetLiveVideoSource("intruder", "1", 1);
        QVERIFY(player->isPlaying());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 20000);
        QCOMPARE(cell->GetStatusText(), QString("Login refused"));
    }

    // A live stream that the camera ends by itself (an RTCP BYE) is a failure
    // the cell reports, and it plays the stream again.
    void endedByTheCameraPlaysAgain()
    {
        hostile::Script script;
        script.recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
        QVERIFY(script.recording);
        script.frames = 25;
        script.ending = hostile::Ending::Bye;
        hostile::Server camera(script);
        QVERIFY(camera.start());
        addDeviceAt("byebye", {QString::fromStdString(camera.url("/live"))});
        showCell();
        MediaPlayer* player = cell->GetPlayer();
        QSignalSpy started(player, &MediaPlayer::started);
        cell->SetLiveVideoSource("byebye", "1", 1);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(cell->GetStatusText(), QString("The camera ended the stream"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 30000);
        QVERIFY(cell->GetStatusText().isEmpty());
        QVERIFY(camera.connections() >= 2);
    }

    // Outage patterns, the cell's ticks driven by the test: each attempt's
    // outcome, and the tick (1: the next one) after each failure at which the
    // cell tries again. A stream that showed pictures is tried at the next
    // tick, and once more at the tick after when that attempt finds the
    // camera still down, so a drop shorter than a tick interval is over
    // within two ticks; the waits grow only over attempts without a picture
    // (3 s, 6 s, 12 s: the 2nd, 3rd and 5th tick); a refused login is not
    // tried again.
    void outagePatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        // One letter per attempt: P pictures (then the drop), U no connection,
        // N connected but no picture, L login refused.
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<QList<int>>("ticks");
        QTest::newRow("short drops after play, the server answers at once") << "drops" << "PPPP" << QList<int>{1, 1, 1};
        QTest::newRow("short drops after play, the server down at the first tick")
            << "restarts" << "PUPUP" << QList<int>{1, 1, 1, 1};
        QTest::newRow("accepts and never delivers") << "silent" << "NNNN" << QList<int>{2, 3, 5};
        QTest::newRow("refused login") << "login" << "L" << QList<int>{};
    }

    void outagePatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, outcomes);
        QFETCH(QList<int>, ticks);

        // The camera: the scriptable server, or the RTSP test server killed
        // and started again on its port.
        hostile::Script script;
        script.recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
        QVERIFY(script.recording);
        if (pattern == "drops") {
            script.frames = 50; // 2 s of pictures, then the server closes the connection
            script.ending = hostile::Ending::Close;
        } else if (pattern == "silent") {
            script.answer = hostile::Answer::Silent;
        } else if (pattern == "login") {
            script.user = kUser.toStdString();
            script.password = kPassword.toStdString();
        }
        hostile::Server camera(script);
        RtspServerProcess restarted;
        if (pattern == "restarts") {
            QVERIFY(restarted.start());
            addDevice("outage", restarted, QString());
        } else {
            QVERIFY(camera.start());
            addDeviceAt("outage", {QString::fromStdString(camera.url("/live", false))},
                        pattern == "login" ? "wrong:pass" : QString());
        }
        const int port = restarted.port();

        showCell();
        cell->GetTimer()->stop(); // every tick below is the test's
        if (pattern == "silent")
            shortenLimits();
        MediaPlayer* player = cell->GetPlayer();
        QSignalSpy started(player, &MediaPlayer::started);
        QSignalSpy failed(player, &MediaPlayer::error);
        cell->SetLiveVideoSource("outage", "1", 1);
        QVERIFY(player->isPlaying());

        int attempts = 1;
        int pictures = 0;
        int served = 0; // stream requests the killed servers answered
        const QHash<QChar, MediaPlayer::Failure> kinds{{'U', MediaPlayer::Failure::Unreachable},
                                                       {'N', MediaPlayer::Failure::NoPicture},
                                                       {'L', MediaPlayer::Failure::LoginRefused}};
        for (int i = 0; i < outcomes.size(); ++i) {
            const QChar outcome = outcomes.at(i);
            const QString where = QString("attempt %1 (%2)").arg(i + 1).arg(outcome);
            if (outcome == 'P') {
                ++pictures;
                QTRY_COMPARE_WITH_TIMEOUT(started.count(), pictures, 20000);
                QVERIFY2(cell->GetStatusText().isEmpty(), qPrintable(where));
                if (i + 1 == outcomes.size())
                    break;
                if (pattern == "restarts")
                    restarted.kill();
                QTRY_COMPARE_WITH_TIMEOUT(failed.count(), i + 1, 20000);
            } else {
                QTRY_COMPARE_WITH_TIMEOUT(failed.count(), i + 1, 20000);
                QVERIFY2(failed.last().at(1).value<MediaPlayer::Failure>() == kinds.value(outcome), qPrintable(where));
            }
            QVERIFY2(!player->isPlaying(), qPrintable(where));
            QVERIFY2(!cell->GetStatusText().isEmpty(), qPrintable(where));
            if (i + 1 == outcomes.size())
                break;
            if (outcome == 'U') {
                served += restarted.log().count("request /live/sub");
                QVERIFY(restarted.start({"--port", QString::number(port)})); // back before the next tick
            }
            for (int tick = 1; tick <= ticks.at(i); ++tick) {
                cell->slot_onTestTimer();
                QVERIFY2(player->isPlaying() == (tick == ticks.at(i)),
                         qPrintable(QString("%1, then tick %2").arg(where).arg(tick)));
            }
            ++attempts;
        }
        QCOMPARE(attempts, outcomes.size());

        // A refused login waits for the user, however many ticks pass.
        if (pattern == "login") {
            QCOMPARE(cell->GetRetryDelayMs(), 0);
            for (int tick = 0; tick < 2 * VideoWidget::MaxRetryDelayMs / VideoWidget::TimerIntervalMs; ++tick) {
                cell->slot_onTestTimer();
                QVERIFY(!player->isPlaying());
            }
        }
        // Every attempt reached the camera, except those that found it down.
        if (pattern == "restarts")
            QCOMPARE(served + restarted.log().count("request /live/sub"), pictures);
        else
            QTRY_COMPARE_WITH_TIMEOUT(camera.connections(), attempts, 20000);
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
