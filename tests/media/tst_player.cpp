// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// End-to-end tests of the FFmpeg player against the project's RTSP server on
// loopback (run inside the private network namespace).

#include "media/ffmpegplayer.h"
#include "media/medialibraries.h"
#include "media/mediaplayer.h"
#include "media/videooutputwidget.h"

#include "fakemediaplayer.h"
#include "hostilertspserver.h"
#include "rtspserverprocess.h"
#include "timerorder.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QMutex>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <array>

#include <memory>

namespace {

// Every log line of the process while a test runs, to prove no password leaks.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

QStringList takeLogLines()
{
    QMutexLocker lock(&logMutex);
    QStringList lines = logLines;
    logLines.clear();
    return lines;
}

// Distinct colours in a coarse sample: a real picture has many, a blank one one.
int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8)
            colours.insert(image.pixel(x, y) & 0xf0f0f0);
    return colours.size();
}

// The mean red, green and blue of a picture.
std::array<double, 3> meanColour(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::array<double, 3> sum{0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum[0] += qRed(pixel);
            sum[1] += qGreen(pixel);
            sum[2] += qBlue(pixel);
        }
    }
    const double count = double(image.width()) * image.height();
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

// A TCP server that takes connections and never says a word.
class SilentServer
{
public:
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    QString url() const
    {
        return QStringLiteral("rtsp://admin:secret@127.0.0.1:%1/silent").arg(server.serverPort());
    }
    // True once a client has connected.
    bool connected()
    {
        while (server.hasPendingConnections()) {
            QTcpSocket* socket = server.nextPendingConnection();
            sockets.emplace_back(socket);
        }
        return !sockets.empty();
    }

private:
    QTcpServer server;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
};

// How long a test waits for a state whose timing is not itself the
// behaviour under test (a stream started, pictures shown, a failure
// reported), and the player's own limits where they are no part of the
// test: the margin of a loaded machine and of the sanitizer build, where the
// server's encoder and the player's decoder share a busy core. A wait ends
// as soon as its state arrives.
constexpr int kWaitMs = 60000;

struct PlayerUnderTest
{
    PlayerUnderTest()
        : started(&player, &MediaPlayer::started)
        , stopped(&player, &MediaPlayer::stopped)
        , errors(&player, &MediaPlayer::error)
        , captured(&player, &MediaPlayer::imageCaptured)
    {
        output.resize(175, 100);
        output.show();
        player.setVideoOutput(&output);
        // The player's own limits are no part of most tests; those that
        // test them set their own.
        player.setTimeouts(kWaitMs, kWaitMs);
    }

    VideoOutputWidget output;
    FFmpegPlayer player;
    QSignalSpy started;
    QSignalSpy stopped;
    QSignalSpy errors;
    QSignalSpy captured;
};

// Keeps the GUI thread away from its event loop until the player's worker has
// decoded `count` pictures more. capture() reads the newest decoded picture
// at once; only its answers (posted to the player) are delivered meanwhile,
// so no picture reaches the output. False when they did not come in time.
bool decodeWhileBusy(PlayerUnderTest& t, int count)
{
    QImage newest;
    int seen = -1;
    const QDeadlineTimer limit(kWaitMs);
    while (seen < count && !limit.hasExpired()) {
        t.captured.clear();
        t.player.capture();
        QCoreApplication::sendPostedEvents(&t.player, QEvent::MetaCall);
        if (!t.captured.isEmpty()) {
            const QImage image = t.captured.constLast().at(0).value<QImage>();
            if (image != newest) {
                newest = image;
                ++seen;
            }
        }
        QThread::msleep(2);
    }
    t.captured.clear();
    return seen >= count;
}

// The newest decoded picture, read at once without the event loop (see
// decodeWhileBusy); null when there is none.
QImage newestDecoded(PlayerUnderTest& t)
{
    t.captured.clear();
    t.player.capture();
    QCoreApplication::sendPostedEvents(&t.player, QEvent::MetaCall);
    const QImage image = t.captured.isEmpty() ? QImage() : t.captured.constLast().at(0).value<QImage>();
    t.captured.clear();
    return image;
}

// A server that sends each picture of the recorded test stream only when the
// test lets it out, at once. The player decodes a picture once the next one
// starts to arrive (its parser finds the end of a picture at the start of
// the next), so with n pictures let out, n - 1 can be shown.
struct GatedServer
{
    explicit GatedServer(int fps = 25)
        : server(script(fps))
    {
    }
    static hostile::Script script(int fps)
    {
        hostile::Script s;
        s.recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
        s.fps = fps; // the pictures' timestamps, which set the pace of the output's batches
        s.paced = false;
        s.gated = true;
        return s;
    }
    QString url() const { return QString::fromStdString(server.url("/live", false)); }
    // Lets the pictures out up to the one that makes `shown` pictures decodable.
    void letOutFor(int shown) { server.allowFrames(shown + 1); }

    hostile::Server server;
};

} // namespace

class PlayerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void librariesLoadOffTheGuiThread();
    void playsWithLogin_data();
    void playsWithLogin();
    void wrongLoginFailsToOpen();
    void stopIsPrompt_data();
    void stopIsPrompt();
    void silentServerEndsAsFailedOpen();
    void killedServerEndsInStopped();
    void hungServerEndsInStopped();
    void picturesAreLatestWins();
    void everyPictureIsShown_data();
    void everyPictureIsShown();
    void pauseHoldsAndResumes();
    void playReplacesTheRunningStream();
    void onlyRtspAddressesArePlayed_data();
    void onlyRtspAddressesArePlayed();
    void failuresSayWhatKind_data();
    void failuresSayWhatKind();
    void factoryMakesTheInstalledPlayer();
    void outputPassesMouseToItsParent();
    void outputAsksForItsPictureSize_data();
    void outputAsksForItsPictureSize();
};

void PlayerTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(!RtspServerProcess::program().isEmpty(), "the RTSP server is not built");
    previousHandler = qInstallMessageHandler(captureMessage);
}

void PlayerTest::cleanup()
{
    QVERIFY(FFmpegPlayer::waitForWorkers(kWaitMs));
    takeLogLines();
}

// Players are made with their cells while the window is built: making one
// must not load the video libraries (about a hundred shared objects); the
// first stream loads them (on its worker: play() calls no FFmpeg function).
// Runs first, before any other test of this process has played.
void PlayerTest::librariesLoadOffTheGuiThread()
{
    QVERIFY(!YVN::MediaLibrariesLoaded());
    RtspServerProcess server;
    QVERIFY(server.start({}));
    PlayerUnderTest t;
    QVERIFY(!YVN::MediaLibrariesLoaded());

    t.player.play(server.url("/live"));
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);
    QVERIFY(YVN::MediaLibrariesLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(t.output.framesPresented() > 2, kWaitMs);
}

void PlayerTest::playsWithLogin_data()
{
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("path");

    // Paths in the forms cameras and recorders use, live and playback.
    const QSize small(352, 288);
    QTest::newRow("no login") << QString() << QString() << QString() << small << "/Streaming/Channels/101";
    QTest::newRow("basic") << "basic" << "admin" << "Secret123" << small << "/unicast/c1/s0/live";
    QTest::newRow("digest") << "digest" << "admin" << "Secret123" << small
                            << "/Streaming/tracks/101/?starttime=20240305T143000Z";
    QTest::newRow("basic, special characters") << "basic" << "admin" << QString::fromUtf8("p@ss:w/rd %#?é+&")
                                               << small << "/c1/b1709649000/e1709649600/replay/";
    QTest::newRow("digest, special characters") << "digest" << "ad min" << QString::fromUtf8("p@ss:w/rd %#?é+&")
                                                << small << "/Streaming/Channels/102";
    QTest::newRow("both offered") << "both" << "operator" << "a:b@c" << small << "/";
    // Pictures this large switch to a multi-threaded decoder after the first one.
    QTest::newRow("large picture") << "digest" << "admin" << "Secret123" << QSize(2560, 1440) << "/live/main";
}

void PlayerTest::playsWithLogin()
{
    QFETCH(QString, auth);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QSize, size);
    QFETCH(QString, path);

    QStringList arguments{"--size", QStringLiteral("%1x%2").arg(size.width()).arg(size.height())};
    if (!auth.isEmpty())
        arguments << "--auth" << auth << "--user" << user << "--password" << password;
    RtspServerProcess server;
    QVERIFY(server.start(arguments));

    PlayerUnderTest t;
    t.player.play(server.url(path, user, password));
    QVERIFY(t.player.isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);
    QCOMPARE(t.errors.count(), 0);

    // The output gets pictures converted to its own size (odd sides padded
    // by one column or row), from the stream's size.
    QTRY_VERIFY_WITH_TIMEOUT(t.output.framesPresented() > 10, kWaitMs);
    QCOMPARE(t.output.frameSize(), QSize(176, 100) * t.output.devicePixelRatioF());
    QCOMPARE(t.output.sourceSize(), size);

    // A capture is the latest picture at the stream's own size.
    t.player.capture();
    QCOMPARE(t.captured.count(), 0); // answered from the event loop
    QTRY_COMPARE_WITH_TIMEOUT(t.captured.count(), 1, kWaitMs);
    const QImage image = t.captured.at(0).at(0).value<QImage>();
    QCOMPARE(image.size(), size);
    QVERIFY2(colourCount(image) > 4, "the captured picture is blank");
    // The picture shown is the same picture made small (however it was
    // shrunk): the same colours on the whole. The test picture slides
    // sideways, which leaves its colours on the whole as they are.
    const std::array<double, 3> shown = meanColour(t.output.grab().toImage());
    const std::array<double, 3> whole = meanColour(image);
    for (int c = 0; c < 3; ++c)
        QVERIFY2(qAbs(shown[c] - whole[c]) < 12, qPrintable(QString("channel %1: shown %2, whole %3")
                                                              .arg(c).arg(shown[c]).arg(whole[c])));

    t.player.stop();
    QVERIFY(!t.player.isPlaying());
    QCOMPARE(t.stopped.count(), 1);
    QVERIFY(!t.output.hasFrame());
    // The server logs the path it was asked for (without a trailing slash).
    QString logged = path.section(QLatin1Char('?'), 0, 0);
    if (logged.size() > 1 && logged.endsWith(QLatin1Char('/')))
        logged.chop(1);
    QVERIFY2(server.log().contains("request " + logged.toUtf8()), server.log().constData());

    if (!password.isEmpty()) {
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(password));
        const QStringList lines = takeLogLines();
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(password) && !line.contains(encoded), qPrintable(line));
        }
    }
}

void PlayerTest::wrongLoginFailsToOpen()
{
    RtspServerProcess server;
    QVERIFY(server.start({"--user", "admin", "--password", "right"}));
    PlayerUnderTest t;
    t.player.play(server.url("/live", "admin", "wrong-one"));
    QTRY_COMPARE_WITH_TIMEOUT(t.errors.count(), 1, kWaitMs);
    QVERIFY(!t.player.isPlaying());
    QCOMPARE(t.started.count(), 0);
    QCOMPARE(t.stopped.count(), 0); // nothing started, so nothing stopped
    const QString message = t.errors.at(0).at(0).toString();
    QVERIFY2(message.contains("rtsp://***@127.0.0.1"), qPrintable(message));
    for (const QString& line : takeLogLines())
        QVERIFY2(!line.contains("wrong-one"), qPrintable(line));
}

void PlayerTest::stopIsPrompt_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("while connecting to a silent server") << "silent";
    QTest::newRow("while playing") << "playing";
    QTest::newRow("while the server hangs") << "hung";
}

void PlayerTest::stopIsPrompt()
{
    QFETCH(QString, situation);
    const bool silent = situation == "silent";
    SilentServer silentServer;
    RtspServerProcess server;
    PlayerUnderTest t;
    // Long limits: a stop that waited for the worker's network wait to end
    // by its time-out would take far longer than the bound below, which
    // leaves room for a busy machine.
    t.player.setTimeouts(60000, 60000);
    if (silent) {
        QVERIFY(silentServer.listen());
        t.player.play(silentServer.url());
        QTRY_VERIFY_WITH_TIMEOUT(silentServer.connected(), kWaitMs);
    } else {
        QVERIFY(server.start());
        t.player.play(server.url("/live"));
        QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);
        if (situation == "hung")
            server.suspend();
    }

    QElapsedTimer timer;
    timer.start();
    t.player.stop();
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!t.player.isPlaying());
    QCOMPARE(t.stopped.count(), silent ? 0 : 1);

    // The worker gives up its network wait at once (well before the read
    // time-out), and a cancelled open reports nothing afterwards.
    QVERIFY(FFmpegPlayer::waitForWorkers(t.player.readTimeout() / 2));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(t.started.count(), silent ? 0 : 1);
    QCOMPARE(t.stopped.count(), silent ? 0 : 1);
    QCOMPARE(t.errors.count(), 0);
    server.resume();
}

void PlayerTest::silentServerEndsAsFailedOpen()
{
    SilentServer silentServer;
    QVERIFY(silentServer.listen());
    PlayerUnderTest t;
    t.player.setTimeouts(1500, 1500);
    t.player.play(silentServer.url());
    QTRY_COMPARE_WITH_TIMEOUT(t.errors.count(), 1, kWaitMs);
    QVERIFY(!t.player.isPlaying());
    QCOMPARE(t.started.count(), 0);
    QVERIFY2(t.errors.at(0).at(0).toString().contains("no answer"), qPrintable(t.errors.at(0).at(0).toString()));
    QVERIFY(!t.errors.at(0).at(0).toString().contains("secret"));
}

void PlayerTest::killedServerEndsInStopped()
{
    RtspServerProcess server;
    QVERIFY(server.start());
    PlayerUnderTest t;
    t.player.play(server.url("/live"));
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);

    server.kill();
    QTRY_COMPARE_WITH_TIMEOUT(t.stopped.count(), 1, kWaitMs);
    QVERIFY(!t.player.isPlaying());
    QVERIFY(!t.output.hasFrame());
    // A live stream has no end of its own: a lost connection is a break.
    QCOMPARE(t.errors.count(), 1);
    const QString message = t.errors.at(0).at(0).toString();
    QVERIFY2(message.contains("broke") && message.contains("connection"), qPrintable(message));

    // Nothing to capture once the stream is gone.
    t.player.capture();
    QCoreApplication::processEvents();
    QCOMPARE(t.captured.count(), 0);
}

void PlayerTest::hungServerEndsInStopped()
{
    RtspServerProcess server;
    QVERIFY(server.start());
    PlayerUnderTest t;
    t.player.setTimeouts(kWaitMs, 1500); // the read limit is the behaviour
    t.player.play(server.url("/live"));
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);

    server.suspend();
    QTRY_COMPARE_WITH_TIMEOUT(t.stopped.count(), 1, kWaitMs);
    QCOMPARE(t.errors.count(), 1);
    const QString message = t.errors.at(0).at(0).toString();
    QVERIFY2(message.contains("sent nothing for 1500 ms"), qPrintable(message));
    QVERIFY(!t.player.isPlaying());
    server.resume();
}

// A GUI thread that does not keep up never makes pictures queue up: the
// pictures decoded while it was held give the output one picture, and the
// next picture that arrives afterwards follows it at once.
void PlayerTest::picturesAreLatestWins()
{
    GatedServer gated;
    QVERIFY(gated.server.start());
    PlayerUnderTest t;
    t.player.play(gated.url());
    gated.letOutFor(1);
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(t.output.framesPresented(), quint64(1), kWaitMs);

    // The GUI thread stays away from its event loop while the worker decodes
    // ten pictures more, one at a time.
    constexpr int kHeld = 10;
    QImage newest = newestDecoded(t);
    QVERIFY(!newest.isNull());
    for (int shown = 2; shown < 2 + kHeld; ++shown) {
        gated.letOutFor(shown);
        const QDeadlineTimer limit(kWaitMs);
        QImage image;
        while ((image = newestDecoded(t)) == newest && !limit.hasExpired())
            QThread::msleep(2);
        QVERIFY2(image != newest, qPrintable(QString("picture %1 was not decoded").arg(shown)));
        newest = image;
    }
    QCOMPARE(t.output.framesPresented(), quint64(1));

    // Back in the event loop: one picture for all of them, and no more after
    // the output's batches that were due by now.
    QTRY_COMPARE_WITH_TIMEOUT(t.output.framesPresented(), quint64(2), kWaitMs);
    QVERIFY(PassTimersDueWithin(100));
    QCOMPARE(t.output.framesPresented(), quint64(2));

    // The stream goes on with the pictures that come next.
    for (int shown = 2 + kHeld; shown < 2 + kHeld + 3; ++shown) {
        gated.letOutFor(shown);
        QTRY_COMPARE_WITH_TIMEOUT(t.output.framesPresented(), quint64(shown - kHeld + 1), kWaitMs);
    }
    t.player.stop();
}

void PlayerTest::everyPictureIsShown_data()
{
    QTest::addColumn<int>("streams");
    QTest::addColumn<int>("fps");
    QTest::newRow("one stream") << 1 << 25;
    QTest::newRow("four streams in the same batches") << 4 << 60;
}

// The pictures reach the outputs in batches, yet none is left out while the
// GUI thread keeps up: each stream's next picture arrives once the one before
// it was shown, and every picture of every stream is shown once.
void PlayerTest::everyPictureIsShown()
{
    QFETCH(int, streams);
    QFETCH(int, fps);
    constexpr int kPictures = 30;
    std::vector<std::unique_ptr<GatedServer>> servers;
    std::vector<std::unique_ptr<PlayerUnderTest>> players;
    for (int i = 0; i < streams; ++i) {
        servers.push_back(std::make_unique<GatedServer>(fps));
        QVERIFY(servers.back()->server.start());
        players.push_back(std::make_unique<PlayerUnderTest>());
        players.back()->player.play(servers.back()->url());
    }
    for (int shown = 1; shown <= kPictures; ++shown) {
        for (const auto& server : servers)
            server->letOutFor(shown);
        for (int i = 0; i < streams; ++i) {
            const VideoOutputWidget& output = players[size_t(i)]->output;
            QTRY_COMPARE_WITH_TIMEOUT(output.framesPresented(), quint64(shown), kWaitMs);
        }
    }
    for (const auto& t : players) {
        QCOMPARE(t->started.count(), 1);
        QCOMPARE(t->errors.count(), 0);
        t->player.stop();
    }
}

void PlayerTest::pauseHoldsAndResumes()
{
    // This server logs the requests, the pause among them.
    hostile::Script script;
    script.recording = hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
    QVERIFY(script.recording);
    hostile::Server server(script);
    QVERIFY(server.start());
    auto requested = [&server](const char* method) {
        int count = 0;
        for (const std::string& request : server.requests())
            count += request.rfind(std::string(method) + " ", 0) == 0 ? 1 : 0;
        return count;
    };
    PlayerUnderTest t;
    t.player.pause(true); // idle: ignored
    QVERIFY(!t.player.isPaused());
    t.player.play(QString::fromStdString(server.url("/live", false)));
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(t.output.framesPresented() > 2, kWaitMs);

    // Paused with a picture decoded that the output has not shown yet: it
    // stays unshown, and nothing follows once the server was asked to pause
    // and the pictures handed over before have been taken.
    QVERIFY(decodeWhileBusy(t, 1));
    const quint64 held = t.output.framesPresented();
    t.player.pause(true);
    QVERIFY(t.player.isPaused());
    QVERIFY(t.player.isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(requested("PAUSE"), 1, kWaitMs);
    QVERIFY(PassTimersDueWithin(100)); // longer than the output's batches of pictures
    QCOMPARE(t.output.framesPresented(), held);
    QVERIFY(t.output.hasFrame()); // the last picture stays up

    t.player.pause(false);
    QVERIFY(!t.player.isPaused());
    QTRY_VERIFY_WITH_TIMEOUT(t.output.framesPresented() > held + 5, kWaitMs);
    QCOMPARE(requested("PLAY"), 2);
    QCOMPARE(t.stopped.count(), 0);
    t.player.stop();
    QCOMPARE(t.stopped.count(), 1);
}

void PlayerTest::playReplacesTheRunningStream()
{
    RtspServerProcess server;
    QVERIFY(server.start());
    PlayerUnderTest t;
    t.player.play(server.url("/first"));
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kWaitMs);

    t.player.play(server.url("/second"));
    QCOMPARE(t.stopped.count(), 1); // the first stream, at once
    QVERIFY(t.player.isPlaying());
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 2, kWaitMs);
    QVERIFY(server.log().contains("request /second"));
    t.player.stop();
    QCOMPARE(t.stopped.count(), 2);
}

// A cell plays RTSP: "rtsp://" through the player's own client, "rtsps://"
// through FFmpeg's RTSP layer over TLS. Any other address is refused before
// anything is opened: no file is read, no other host reached by another
// protocol, whatever FFmpeg could open.
void PlayerTest::onlyRtspAddressesArePlayed_data()
{
    QTest::addColumn<QString>("address"); // %1: a loopback port that counts connections
    QTest::addColumn<bool>("played");     // handed on (and so connects), or refused

    const QString file = QStringLiteral(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
    QTest::newRow("file path") << file << false;
    QTest::newRow("file URL") << "file://" + file << false;
    QTest::newRow("file scheme") << "file:" + file << false;
    QTest::newRow("concatenated files") << "concat:" + file + "|" + file << false;
    QTest::newRow("part of a file") << "subfile,,start,0,end,0,,:" + file << false;
    QTest::newRow("inline data") << "data:video/h264;base64,AAAAAWdCwA2VoFB+hAAAAwAEAAADAMo8UKqA" << false;
    QTest::newRow("http") << "http://127.0.0.1:%1/live.h264" << false;
    QTest::newRow("tcp") << "tcp://127.0.0.1:%1" << false;
    QTest::newRow("rtmp") << "rtmp://127.0.0.1:%1/live" << false;
    QTest::newRow("rtsp over another transport") << "rtsp+http://127.0.0.1:%1/live" << false;
    QTest::newRow("rtsps") << "rtsps://admin:secret@127.0.0.1:%1/live" << true;
    QTest::newRow("rtsps in capitals") << "RTSPS://127.0.0.1:%1/live" << true;
    QTest::newRow("rtsp in capitals") << "RTSP://127.0.0.1:%1/live" << true;
}

void PlayerTest::onlyRtspAddressesArePlayed()
{
    QFETCH(QString, address);
    QFETCH(bool, played);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    if (address.contains("%1"))
        address = address.arg(listener.serverPort());

    PlayerUnderTest t;
    t.player.play(address);
    QVERIFY(t.player.isPlaying()); // until the refusal arrives, as any open
    if (played) {
        QTRY_VERIFY_WITH_TIMEOUT(listener.hasPendingConnections(), kWaitMs);
        t.player.stop();
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(t.errors.count(), 1, kWaitMs);
    QVERIFY(!t.player.isPlaying());
    QCOMPARE(t.started.count(), 0);
    QCOMPARE(t.stopped.count(), 0);
    const QString message = t.errors.at(0).at(0).toString();
    QVERIFY2(message.contains("only rtsp:// and rtsps:// addresses are played"), qPrintable(message));
    QCOMPARE(t.errors.at(0).at(1).value<MediaPlayer::Failure>(), MediaPlayer::Failure::Other);
    QCOMPARE(FFmpegPlayer::activeWorkers(), 0); // nothing was opened
    QVERIFY(!listener.hasPendingConnections());
}

// error() tells a refused login from a host that cannot be reached and from
// a server that sends no picture, with a short reason besides the message.
void PlayerTest::failuresSayWhatKind_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<MediaPlayer::Failure>("failure");
    QTest::addColumn<QString>("reason"); // part of it

    using F = MediaPlayer::Failure;
    QTest::newRow("wrong password, basic") << "wrong password" << "basic" << F::LoginRefused << "refused the login";
    QTest::newRow("wrong password, digest") << "wrong password" << "digest" << F::LoginRefused << "refused the login";
    QTest::newRow("no login given") << "no login" << "both" << F::LoginRefused << "401";
    QTest::newRow("nothing listens") << "closed port" << "" << F::Unreachable << "Connection refused";
    QTest::newRow("server never answers") << "silent" << "" << F::NoPicture << "no answer within 1500 ms";
}

void PlayerTest::failuresSayWhatKind()
{
    QFETCH(QString, situation);
    QFETCH(QString, auth);
    QFETCH(MediaPlayer::Failure, failure);
    QFETCH(QString, reason);

    RtspServerProcess server;
    SilentServer silentServer;
    QString address;
    if (situation == "closed port") {
        QTcpServer probe; // a port that was free a moment ago and is closed now
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("rtsp://admin:secret@127.0.0.1:%1/live").arg(probe.serverPort());
    } else if (situation == "silent") {
        QVERIFY(silentServer.listen());
        address = silentServer.url();
    } else {
        QVERIFY(server.start({"--auth", auth, "--user", "admin", "--password", "right"}));
        address = situation == "no login" ? server.url("/live") : server.url("/live", "admin", "wrong-one");
    }
    PlayerUnderTest t;
    // Only the server that never answers meets the player's limits.
    if (situation == "silent")
        t.player.setTimeouts(1500, 1500);
    t.player.play(address);
    QTRY_COMPARE_WITH_TIMEOUT(t.errors.count(), 1, kWaitMs);
    QCOMPARE(t.started.count(), 0);
    QCOMPARE(t.errors.at(0).at(1).value<MediaPlayer::Failure>(), failure);
    const QString shortReason = t.errors.at(0).at(2).toString();
    QVERIFY2(shortReason.contains(reason), qPrintable(shortReason));
    QVERIFY2(!shortReason.contains("127.0.0.1") && !shortReason.contains("secret")
                 && !shortReason.contains("wrong-one"),
             qPrintable(shortReason));
}

void PlayerTest::factoryMakesTheInstalledPlayer()
{
    QObject owner;
    QVERIFY(qobject_cast<FFmpegPlayer*>(MediaPlayer::create(&owner)));
    MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
    MediaPlayer* fake = MediaPlayer::create(&owner);
    QVERIFY(fake && !qobject_cast<FFmpegPlayer*>(fake));
    QCOMPARE(fake->parent(), &owner);
    MediaPlayer::setFactory({});
    QVERIFY(qobject_cast<FFmpegPlayer*>(MediaPlayer::create(&owner)));
}

namespace {

class ClickRecorder : public QWidget
{
public:
    int presses = 0;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
};

} // namespace

void PlayerTest::outputPassesMouseToItsParent()
{
    ClickRecorder cell;
    cell.resize(200, 150);
    auto* output = new VideoOutputWidget(&cell);
    output->setGeometry(0, 0, 200, 120);
    auto* overlay = new QWidget(output); // a busy indicator, say
    overlay->setGeometry(80, 40, 40, 40);
    cell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cell));

    QTest::mouseClick(output, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(cell.presses, 1);
    QTest::mouseDClick(output, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(cell.doubleClicks, 1);
    QVERIFY(!output->acceptDrops()); // drops go to the cell that accepts them
}

void PlayerTest::outputAsksForItsPictureSize_data()
{
    QTest::addColumn<Qt::AspectRatioMode>("mode");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("expected");

    const auto stretch = Qt::IgnoreAspectRatio;
    const auto keep = Qt::KeepAspectRatio;
    QTest::newRow("stretch") << stretch << QSize(480, 270) << QSize(480, 270);
    QTest::newRow("stretch, odd width padded") << stretch << QSize(175, 100) << QSize(176, 100);
    QTest::newRow("stretch, odd height padded") << stretch << QSize(480, 269) << QSize(480, 270);
    QTest::newRow("stretch, odd sides padded") << stretch << QSize(479, 269) << QSize(480, 270);
    QTest::newRow("stretch, other shape") << stretch << QSize(300, 300) << QSize(300, 300);
    QTest::newRow("letterbox, tall widget") << keep << QSize(320, 320) << QSize(320, 180);
    QTest::newRow("letterbox, wide widget, odd width padded") << keep << QSize(800, 100) << QSize(178, 100);
}

void PlayerTest::outputAsksForItsPictureSize()
{
    QFETCH(Qt::AspectRatioMode, mode);
    QFETCH(QSize, widget);
    QFETCH(QSize, expected);

    VideoOutputWidget output;
    output.setAspectRatioMode(mode);
    output.resize(widget);
    QVERIFY(!output.preferredFrameSize(QSize(640, 360)).isValid()); // hidden: no pictures needed
    output.show();
    QCOMPARE(output.preferredFrameSize(QSize(640, 360)), expected * output.devicePixelRatioF());
}

QTEST_MAIN(PlayerTest)
#include "tst_player.moc"
