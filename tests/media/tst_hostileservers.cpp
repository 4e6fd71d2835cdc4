// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The FFmpeg player against RTSP servers that lie, stall, redirect, break
// their connections or send what cannot be decoded (tools/hostile-rtsp, on
// loopback inside the private network namespace). Each row is one hostile
// behaviour, the signal the player must end with, and a time limit for it.
// The limits are generous; the player's speed is measured in bench/decode.

#include "hostilertspserver.h"
#include "playerwithoutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

constexpr int kOpenTimeoutMs = 4000;
constexpr int kReadTimeoutMs = 3000;
constexpr int kStartLimitMs = 15000;
const char* const kUser = "admin";
const char* const kPassword = "s3cr:t@pw";

enum class Case {
    PlainStream,
    RedirectToLoginHost,
    RedirectToOpenHost,
    RedirectSameHost,
    RedirectLoop,
    HugeSps,
    WideSps,
    SdpFramesize,
    HugeContentLength,
    SdpAmplification,
    AfterTenPictures, // the row's ending after ten pictures
    RangeReached,
    RandomPayload,
    WrongCodec,
    UnknownCodec,
    Silent,
    Trickle,
    EndlessHeader,
};

// How the player ends: plays on; fails to open (error(), never started());
// breaks (started(), then error() and stopped()); ends (started(), then
// stopped() without error()).
enum class Outcome { Plays, FailsToOpen, Breaks, Ends };

hostile::Recording recording()
{
    static const hostile::Recording bytes =
        hostile::loadRecording(VELMORA_SOURCE_DIR "/tests/media/data/testsrc-320x240.h264");
    return bytes;
}

hostile::Script baseScript(bool login = true)
{
    hostile::Script script;
    script.recording = recording();
    if (login) {
        script.user = kUser;
        script.password = kPassword;
    }
    return script;
}

// Peak resident memory of this process since the last reset, in MiB.
void resetPeakMemory()
{
    QFile file("/proc/self/clear_refs");
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

qint64 statusValueMiB(const char* key)
{
    QFile file("/proc/self/status");
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return -1;
}

// A player with the tests' limits, its output and spies on its signals.
struct WatchedPlayer : PlayerWithOutput
{
    WatchedPlayer()
        : started(&player, &MediaPlayer::started)
        , stopped(&player, &MediaPlayer::stopped)
        , errors(&player, &MediaPlayer::error)
    {
        player.setTimeouts(kOpenTimeoutMs, kReadTimeoutMs);
    }

    QSignalSpy started;
    QSignalSpy stopped;
    QSignalSpy errors;
};

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(hostile::Ending)

class HostileServerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void endsAsExpected_data();
    void endsAsExpected();
    void keepsTheSessionAlive();
    void dripIsNoPicture();
    void endsAndRefusals_data();
    void endsAndRefusals();
};

void HostileServerTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(recording(), "the recorded test stream is missing");
}

void HostileServerTest::cleanup()
{
    QVERIFY(FFmpegPlayer::waitForWorkers(10000));
}

void HostileServerTest::endsAsExpected_data()
{
    QTest::addColumn<Case>("situation");
    QTest::addColumn<hostile::Ending>("ending");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("limitMs");    // to the signal, from play() or from the server's fault
    QTest::addColumn<QString>("text");   // part of the error message
    QTest::addColumn<int>("memoryMiB");  // most the process may grow by; 0: not measured

    using hostile::Ending;
    const int openLimit = kOpenTimeoutMs + 3000;
    const int afterFault = 3000;
    auto row = [](const char* name, Case situation, Ending ending, Outcome outcome, int limitMs,
                  const char* text = "", int memoryMiB = 0) {
        QTest::newRow(name) << situation << ending << outcome << limitMs << QString(text) << memoryMiB;
    };
    row("plain stream with a login", Case::PlainStream, Ending::Loop, Outcome::Plays, kStartLimitMs);
    row("redirect to another host that asks for a login", Case::RedirectToLoginHost, Ending::Loop,
        Outcome::FailsToOpen, openLimit, "401");
    row("redirect to another host without a login", Case::RedirectToOpenHost, Ending::Loop, Outcome::Plays,
        kStartLimitMs);
    row("redirect on the same host keeps the login", Case::RedirectSameHost, Ending::Loop, Outcome::Plays,
        kStartLimitMs);
    row("redirect to itself for ever", Case::RedirectLoop, Ending::Loop, Outcome::FailsToOpen, 3000, "redirect");
    row("parameter set announcing 16000x16000", Case::HugeSps, Ending::Loop, Outcome::FailsToOpen, openLimit,
        "16000x16000", 400);
    row("parameter set announcing 8208x64", Case::WideSps, Ending::Loop, Outcome::FailsToOpen, openLimit, "8208x64");
    row("description with a=framesize 65535-65535", Case::SdpFramesize, Ending::Loop, Outcome::Plays,
        kStartLimitMs);
    row("description of 2 GB", Case::HugeContentLength, Ending::Loop, Outcome::FailsToOpen, 3000, "", 100);
    row("description with 20000 source filters and 1000 media", Case::SdpAmplification, Ending::Loop,
        Outcome::Plays, kStartLimitMs, "", 100);
    row("server freezes after the first pictures", Case::AfterTenPictures, Ending::Freeze, Outcome::Breaks,
        kReadTimeoutMs + 1500, "sent nothing for 3000 ms");
    row("server closes the connection (FIN)", Case::AfterTenPictures, Ending::Close, Outcome::Breaks, afterFault,
        "closed");
    row("server resets the connection (RST)", Case::AfterTenPictures, Ending::Reset, Outcome::Breaks, afterFault);
    row("server ends the live stream with an RTCP BYE", Case::AfterTenPictures, Ending::Bye, Outcome::Breaks,
        afterFault, "RTCP BYE");
    row("server closes after the announced length", Case::RangeReached, Ending::Close, Outcome::Ends, afterFault);
    row("garbage after the first pictures", Case::AfterTenPictures, Ending::Garbage, Outcome::Breaks, afterFault);
    row("undecodable packets after the first pictures", Case::AfterTenPictures, Ending::Scramble, Outcome::Breaks,
        kReadTimeoutMs * 2 + 1500, "no picture that could be decoded for 6000 ms");
    row("payload that is not H.264", Case::RandomPayload, Ending::Loop, Outcome::FailsToOpen, openLimit,
        "no picture");
    row("H.264 announced as H.265", Case::WrongCodec, Ending::Loop, Outcome::FailsToOpen, openLimit, "no picture");
    row("unknown codec", Case::UnknownCodec, Ending::Loop, Outcome::FailsToOpen, 2000, "X-SECRET-CODEC");
    row("server that never answers", Case::Silent, Ending::Loop, Outcome::FailsToOpen, openLimit,
        "no answer within 4000 ms");
    row("description one byte at a time", Case::Trickle, Ending::Loop, Outcome::FailsToOpen, openLimit,
        "no answer within 4000 ms");
    row("header line without end", Case::EndlessHeader, Ending::Loop, Outcome::FailsToOpen, 3000, "", 100);
}

void HostileServerTest::endsAsExpected()
{
    QFETCH(Case, situation);
    QFETCH(hostile::Ending, ending);
    QFETCH(Outcome, outcome);
    QFETCH(int, limitMs);
    QFETCH(QString, text);
    QFETCH(int, memoryMiB);

    // The server the player is sent to, and for redirects the one it points to.
    hostile::Script script = baseScript();
    std::unique_ptr<hostile::Server> other;
    auto startOther = [&other](hostile::Script otherScript, const char* address) {
        other = std::make_unique<hostile::Server>(std::move(otherScript), address);
        return other->start();
    };
    switch (situation) {
    case Case::PlainStream:
        break;
    case Case::RedirectToLoginHost:
        QVERIFY(startOther(baseScript(), "127.0.0.2"));
        script.answer = hostile::Answer::Redirect;
        script.location = other->url("/moved", false);
        break;
    case Case::RedirectToOpenHost:
        QVERIFY(startOther(baseScript(false), "127.0.0.2"));
        script.answer = hostile::Answer::Redirect;
        script.location = other->url("/moved", false);
        break;
    case Case::RedirectSameHost:
        QVERIFY(startOther(baseScript(), "127.0.0.1"));
        script.answer = hostile::Answer::Redirect;
        script.location = other->url("/moved", false);
        break;
    case Case::RedirectLoop:
        script.answer = hostile::Answer::Redirect;
        break;
    case Case::HugeSps:
        script.spsWidth = 16000;
        script.spsHeight = 16000;
        break;
    case Case::WideSps:
        script.spsWidth = 8208;
        script.spsHeight = 64;
        break;
    case Case::SdpFramesize:
        script.mediaLines = {"a=framesize:96 65535-65535", "a=x-dimensions:65535,65535"};
        break;
    case Case::HugeContentLength:
        script.answer = hostile::Answer::HugeBody;
        break;
    case Case::SdpAmplification: {
        std::string filter = "a=source-filter: incl IN IP4 * 1";
        for (int i = 0; i < 8000; ++i)
            filter += " a";
        script.sessionLines = {filter, filter};
        for (int i = 0; i < 1000; ++i)
            script.mediaLines.push_back("m=video 0 RTP/AVP 96");
        break;
    }
    case Case::AfterTenPictures:
        script.frames = 10;
        script.ending = ending;
        break;
    case Case::RangeReached:
        script.range = "npt=0-2.0";
        script.frames = 50; // all of it
        script.ending = ending;
        break;
    case Case::RandomPayload:
        script.payload = hostile::Payload::Random;
        break;
    case Case::WrongCodec:
        script.encoding = "H265/90000";
        break;
    case Case::UnknownCodec:
        script.encoding = "X-SECRET-CODEC/90000";
        break;
    case Case::Silent:
        script.answer = hostile::Answer::Silent;
        break;
    case Case::Trickle:
        script.answer = hostile::Answer::Trickle;
        break;
    case Case::EndlessHeader:
        script.answer = hostile::Answer::EndlessHeader;
        break;
    }
    hostile::Server server(script);
    QVERIFY(server.start());

    PlayerWithOutput t;
    FFmpegPlayer& player = t.player;
    const VideoOutputWidget& output = t.output;
    // Only the rows that end by the open time-out run with the short one; the
    // others get time enough to start on a busy machine, and their limits,
    // shorter than that time-out, show that their own fault ended them.
    const bool endsByOpenTimeout = situation == Case::Silent || situation == Case::Trickle
                                   || situation == Case::RandomPayload || situation == Case::WrongCodec;
    player.setTimeouts(endsByOpenTimeout ? kOpenTimeoutMs : kStartLimitMs * 2, kReadTimeoutMs);
    QSignalSpy started(&player, &MediaPlayer::started);
    QSignalSpy stopped(&player, &MediaPlayer::stopped);
    QSignalSpy errors(&player, &MediaPlayer::error);
    auto errorText = [&errors] { return errors.isEmpty() ? QString() : errors.constLast().value(0).toString(); };

    const qint64 rssBefore = statusValueMiB("VmRSS:");
    resetPeakMemory();
    QElapsedTimer clock;
    clock.start();
    player.play(QString::fromStdString(server.url("/live")));

    switch (outcome) {
    case Outcome::Plays:
        QTRY_VERIFY2_WITH_TIMEOUT(started.count() == 1 || !errors.isEmpty(), qPrintable(errorText()), limitMs);
        QVERIFY2(errors.isEmpty(), qPrintable(errorText()));
        QTRY_VERIFY_WITH_TIMEOUT(output.framesPresented() >= 3, 10000);
        QCOMPARE(output.sourceSize(), QSize(320, 240));
        QVERIFY2(errors.isEmpty(), qPrintable(errorText()));
        break;
    case Outcome::FailsToOpen:
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty() || !started.isEmpty(), limitMs);
        QVERIFY2(started.isEmpty(), "it started");
        QVERIFY(stopped.isEmpty());
        QVERIFY(!player.isPlaying());
        break;
    case Outcome::Breaks:
    case Outcome::Ends: {
        QTRY_VERIFY2_WITH_TIMEOUT(started.count() == 1 || !errors.isEmpty(), qPrintable(errorText()),
                                  kStartLimitMs);
        QCOMPARE(started.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(server.endingTime() != std::chrono::steady_clock::time_point(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), limitMs + kReadTimeoutMs * 2);
        const auto since = std::chrono::steady_clock::now() - server.endingTime();
        const qint64 sinceMs = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        QVERIFY2(sinceMs <= limitMs, qPrintable(QStringLiteral("stopped %1 ms after the fault").arg(sinceMs)));
        if (ending == hostile::Ending::Freeze) // the time-out is counted from the last data, not re-armed
            QVERIFY2(sinceMs >= kReadTimeoutMs - 300, qPrintable(QString::number(sinceMs)));
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(errors.count(), outcome == Outcome::Breaks ? 1 : 0);
        QVERIFY(!player.isPlaying());
        break;
    }
    }
    if (outcome == Outcome::FailsToOpen || outcome == Outcome::Breaks) {
        QCOMPARE(errors.count(), 1);
        QVERIFY2(errorText().contains(text), qPrintable(errorText()));
        QVERIFY2(!errorText().contains(kPassword) && !errorText().contains("s3cr"), qPrintable(errorText()));
    }
    if (situation == Case::Silent || situation == Case::Trickle) // the open limit, not the read time-out
        QVERIFY2(clock.elapsed() >= kOpenTimeoutMs - 300, qPrintable(QString::number(clock.elapsed())));

    // A login never reaches another host; the same host gets it.
    if (other) {
        const bool sameHost = situation == Case::RedirectSameHost;
        QCOMPARE(other->sawHeader("Authorization"), sameHost);
        QVERIFY(other->connections() >= 1);
    }
    if (situation == Case::RedirectLoop)
        QVERIFY2(server.connections() <= 10, qPrintable(QString::number(server.connections())));
    if (memoryMiB > 0) {
        const qint64 grown = statusValueMiB("VmHWM:") - rssBefore;
        QVERIFY2(grown <= memoryMiB, qPrintable(QStringLiteral("grew by %1 MiB").arg(grown)));
    }

    // stop() does not wait for the worker: a stop that waited for a network
    // wait to end by a time-out would take longer than this bound, which
    // leaves room for a busy machine.
    QElapsedTimer stopClock;
    stopClock.start();
    player.stop();
    QVERIFY2(stopClock.elapsed() < kOpenTimeoutMs / 2, qPrintable(QString::number(stopClock.elapsed())));
    QVERIFY(!player.isPlaying());
}

// A session that would time out at the server is kept alive with requests
// the server answers in between the pictures.
void HostileServerTest::keepsTheSessionAlive()
{
    hostile::Script script = baseScript();
    script.sessionTimeoutS = 10; // a request at least every 5 s
    hostile::Server server(script);
    QVERIFY(server.start());
    PlayerWithOutput t;
    FFmpegPlayer& player = t.player;
    QSignalSpy started(&player, &MediaPlayer::started);
    QSignalSpy errors(&player, &MediaPlayer::error);
    player.play(QString::fromStdString(server.url("/live")));
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kStartLimitMs);

    auto keepAlives = [&server] {
        int count = 0;
        for (const std::string& request : server.requests()) {
            if (request.rfind("GET_PARAMETER ", 0) == 0 && request.find("\r\nSession: 4711") != std::string::npos
                && request.find("\r\nAuthorization: Basic ") != std::string::npos)
                ++count;
        }
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(keepAlives() >= 1, 15000);
    const quint64 presented = t.output.framesPresented();
    QTRY_VERIFY_WITH_TIMEOUT(t.output.framesPresented() > presented + 5, 10000); // the answers did not disturb it
    QVERIFY(errors.isEmpty());
    player.stop();
}

// A server that goes on sending, one byte a second, after the first pictures:
// the bytes keep the connection from counting as idle, and the picture held
// back before the drip still comes out once the limit has passed. The stream
// is reported as giving no picture once the picture limit has passed since
// the last picture that came in time, not twice that.
void HostileServerTest::dripIsNoPicture()
{
    hostile::Script script = baseScript();
    script.frames = 10;
    script.ending = hostile::Ending::Drip;
    hostile::Server server(script);
    QVERIFY(server.start());
    WatchedPlayer t;
    QSignalSpy& stopped = t.stopped;
    QSignalSpy& errors = t.errors;
    t.player.play(QString::fromStdString(server.url("/live")));
    QTRY_COMPARE_WITH_TIMEOUT(t.started.count(), 1, kStartLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(server.endingTime() != std::chrono::steady_clock::time_point(), 10000);

    const int pictureLimitMs = kReadTimeoutMs * 2;
    QTRY_VERIFY_WITH_TIMEOUT(!stopped.isEmpty(), 60000);
    const qint64 sinceMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - server.endingTime())
                               .count();
    QCOMPARE(errors.count(), 1);
    const QString message = errors.at(0).at(0).toString();
    QVERIFY2(message.contains("no picture"), qPrintable(message));
    QCOMPARE(errors.at(0).at(1).value<MediaPlayer::Failure>(), MediaPlayer::Failure::NoPicture);
    QVERIFY2(sinceMs <= pictureLimitMs + 3000, qPrintable(QStringLiteral("reported %1 ms after the drip began: %2")
                                                              .arg(sinceMs)
                                                              .arg(message)));
}

// A stream ends without error only at the end it announced; a live stream the
// server ends, or a recording it ends early, broke. A 403 to a request that
// carried the login refuses the login as a 401 does.
void HostileServerTest::endsAndRefusals_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("wrongLoginAnswer"); // empty: the right login
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("failure"); // a MediaPlayer::Failure; -1: ends without error

    using F = MediaPlayer::Failure;
    QTest::newRow("live stream, RTCP BYE") << "npt=0-" << 10 << "" << true << int(F::Ended);
    QTest::newRow("live stream from now, RTCP BYE") << "npt=now-" << 10 << "" << true << int(F::Ended);
    QTest::newRow("recording, RTCP BYE at its end") << "npt=0-2.0" << 50 << "" << true << -1;
    QTest::newRow("recording, RTCP BYE long before its end") << "npt=0-10.0" << 10 << "" << true << int(F::Ended);
    QTest::newRow("wrong login answered 403") << "npt=0-" << 10 << "403 Forbidden" << false << int(F::LoginRefused);
    QTest::newRow("wrong login answered 401") << "npt=0-" << 10 << "401 Unauthorized" << false
                                              << int(F::LoginRefused);
}

void HostileServerTest::endsAndRefusals()
{
    QFETCH(QString, range);
    QFETCH(int, frames);
    QFETCH(QString, wrongLoginAnswer);
    QFETCH(bool, starts);
    QFETCH(int, failure);

    hostile::Script script = baseScript();
    script.range = range.toStdString();
    script.frames = frames;
    script.ending = hostile::Ending::Bye;
    if (!wrongLoginAnswer.isEmpty())
        script.wrongLoginAnswer = wrongLoginAnswer.toStdString();
    hostile::Server server(script);
    QVERIFY(server.start());
    QString address = QString::fromStdString(server.url("/live"));
    if (!wrongLoginAnswer.isEmpty())
        address.replace(QUrl::toPercentEncoding(kPassword), "wrong");

    WatchedPlayer t;
    QSignalSpy& started = t.started;
    QSignalSpy& stopped = t.stopped;
    QSignalSpy& errors = t.errors;
    FFmpegPlayer& player = t.player;
    player.play(address);
    if (starts) {
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kStartLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, kStartLimitMs);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kStartLimitMs);
        QCOMPARE(started.count(), 0);
        QVERIFY(server.sawHeader("Authorization"));
    }
    QVERIFY(!player.isPlaying());
    if (failure < 0) {
        QCOMPARE(errors.count(), 0);
        return;
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(int(errors.at(0).at(1).value<MediaPlayer::Failure>()), failure);
    const QString message = errors.at(0).at(0).toString();
    QVERIFY2(!message.contains(kPassword) && !message.contains("wrong"), qPrintable(message));
}

QTEST_MAIN(HostileServerTest)
#include "tst_hostileservers.moc"
