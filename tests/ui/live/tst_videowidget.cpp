// The video cell against a fake player: playback addresses, stream choice,
// the visibility timer, rebinding, clearing, drops, snapshots, the
// full-screen copy and the PTZ button and pad.

#include "ui/common/elidinglabel.h"
#include "ui/live/dragpayloads.h"
#include "ui/live/ptzcontrolswidget.h"
#include "ui/live/ptzcontroller.h"
#include "ui/live/radioselectwidget.h"
#include "ui/live/videowidget.h"
#include "ui/live/waitingspinnerwidget.h"

#include "fakemediaplayer.h"
#include "logcapture.h"
#include "lookupstandin.h"
#include "timerorder.h"

#include "core/utilities.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

const QString kDevice = "dev-1";
const QString kSecret = "s3cr:t@x";

QString mainUri(const QString& source) { return "rtsp://10.0.0.5:554/unicast/c" + source + "/s0/live"; }
QString subUri(const QString& source) { return "rtsp://10.0.0.5:554/unicast/c" + source + "/s1/live"; }

// The address a cell plays for an URI with the test login.
QString withLogin(const QString& uri) { return YVN::LiveStreamingSource::MakeUriWithLogin(uri, "admin", kSecret); }

enum class PlayerState { Idle, IdlePending, Opening, Playing, Paused };

} // namespace

Q_DECLARE_METATYPE(PlayerState)
Q_DECLARE_METATYPE(VideoWidget::LetGo)

class TestVideoWidget : public QObject
{
    Q_OBJECT

private:
    LookupStandIn lookups;
    std::unique_ptr<VideoWidget> cell;

    FakeMediaPlayer* fake() const { return static_cast<FakeMediaPlayer*>(cell->GetPlayer()); }

    void addDevice(const QString& token, const QString& protocol, const QString& password,
                   QList<YVN::LiveStreamingSource> sources)
    {
        StandInDevice device;
        device.username = "admin";
        device.password = password;
        device.ip = "10.0.0.5";
        device.port = 80;
        device.protocol = protocol;
        device.sources = sources;
        lookups.devices.insert(token, device);
    }

    // A shown cell whose stream has started.
    void bindPlaying(const QString& source = "1")
    {
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        cell->SetLiveVideoSource(kDevice, source, 1);
        fake()->finishOpen();
        QVERIFY(fake()->isPlaying());
        QVERIFY(cell->GetStreamUrl().isEmpty());
    }

    // As a drag does it: the drop goes to the widget that accepted the enter.
    void drop(QMimeData* mime, bool* accepted = nullptr)
    {
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell.get(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell.get(), &event);
        if (accepted)
            *accepted = event.isAccepted();
    }

    static YVN::LiveStreamingSource ptzSource(const QString& token)
    {
        YVN::LiveStreamingSource source = LookupStandIn::makeSource(token, {mainUri(token)});
        source.isPTZ = true;
        return source;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qRegisterMetaType<YVN::EventTimeSpan>("YVN::EventTimeSpan");
        LogCapture::install();
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
    }

    void cleanupTestCase()
    {
        MediaPlayer::setFactory({});
        // No log line of the whole run carried the password.
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(kSecret) && !line.contains(QUrl::toPercentEncoding(kSecret)), qPrintable(line));
    }

    void init()
    {
        lookups.devices.clear();
        addDevice(kDevice, "lapi", kSecret,
                  {LookupStandIn::makeSource("1", {mainUri("1"), subUri("1")}),
                   LookupStandIn::makeSource("2", {mainUri("2"), subUri("2")}),
                   LookupStandIn::makeSource("single", {mainUri("single")}),
                   LookupStandIn::makeSource("none", {}), ptzSource("ptz"), ptzSource("ptz2")});
        cell = std::make_unique<VideoWidget>(QString(), 3, nullptr);
        cell->resize(320, 240);
        lookups.attach(cell.get());
        LogCapture::take();
    }

    void cleanup() { cell.reset(); }

    void newCellIsFree()
    {
        QCOMPARE(cell->GetGridIndex(), 3);
        QCOMPARE(cell->GetSubstreamIndex(), 1);
        QVERIFY(cell->GetDeviceToken().isEmpty());
        QVERIFY(cell->GetStreamUrl().isEmpty());
        QVERIFY(cell->GetClearButton()->isHidden());
        QVERIFY(cell->GetSettingsButton()->isHidden());
        QVERIFY(!fake()->isPlaying());
        QCOMPARE(cell->GetSpinner()->parentWidget(), static_cast<QWidget*>(cell->GetVideoOutput()));
        QCOMPARE(cell->GetSpinner()->color(), QColor(20, 200, 20, 255));
    }

    // ---- playback addresses -------------------------------------------------

    void playbackUrl_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        const QDateTime utc(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::UTC);
        const QDateTime sameInstantEst(QDate(2024, 3, 5), QTime(9, 30, 0), Qt::OffsetFromUTC, -5 * 3600);
        const QDateTime newYearsEve(QDate(2023, 12, 31), QTime(23, 55, 0), Qt::UTC);
        const QString lapi = "rtsp://10.0.0.5:554/c1/b1709649000/e1709649600/replay/";
        const QString lapiLogin = "rtsp://admin:s3cr%3At%40x@10.0.0.5:554/c1/b1709649000/e1709649600/replay/";

        QTest::newRow("lapi, UTC, no password") << "lapi" << utc << "" << lapi;
        QTest::newRow("LAPI, same instant at -05:00") << "LAPI" << sameInstantEst << "" << lapi;
        QTest::newRow("lapi, password encoded") << "lapi" << utc << kSecret << lapiLogin;
        QTest::newRow("lapi, span crosses the year")
            << "Lapi" << newYearsEve << "" << "rtsp://10.0.0.5:554/c1/b1704066900/e1704067500/replay/";
        QTest::newRow("isapi, UTC") << "isapi" << utc << ""
                                    << "rtsp://10.0.0.5/Streaming/tracks/101/?starttime=20240305T143000Z";
        QTest::newRow("Isapi, own clock reading kept")
            << "Isapi" << sameInstantEst << "" << "rtsp://10.0.0.5/Streaming/tracks/101/?starttime=20240305T093000Z";
        QTest::newRow("isapi, password encoded")
            << "isapi" << utc << kSecret
            << "rtsp://admin:s3cr%3At%40x@10.0.0.5/Streaming/tracks/101/?starttime=20240305T143000Z";
        QTest::newRow("onvif has no playback") << "onvif" << utc << kSecret << "";
        QTest::newRow("empty protocol") << "" << utc << "" << "";
        QTest::newRow("lapi, invalid time") << "lapi" << QDateTime() << kSecret << "";
    }

    void playbackUrl()
    {
        QFETCH(QString, protocol);
        QFETCH(QDateTime, start);
        QFETCH(QString, password);
        QFETCH(QString, expected);

        addDevice("rec", protocol, password, {LookupStandIn::makeSource("1", {mainUri("1")})});
        cell->SetPlaybackVideoSource("rec", "1", YVN::EventTimeSpan());
        QCOMPARE(cell->GetSubstreamIndex(), 0);
        QVERIFY(!cell->GetClearButton()->isHidden());
        cell->slot_startPlayback(start);
        QCOMPARE(cell->GetStreamUrl(), expected);
        // Stored only; nothing plays before the timer.
        QVERIFY(fake()->playedUrls.isEmpty());
    }

    void playbackStartsWithTimer()
    {
        addDevice("rec", "lapi", "", {LookupStandIn::makeSource("1", {mainUri("1")})});
        cell->SetPlaybackVideoSource("rec", "1", YVN::EventTimeSpan());
        const QDateTime start(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::UTC);

        // Hidden: stored, not played.
        cell->slot_startPlayback(start);
        cell->slot_onTestTimer();
        QVERIFY(fake()->playedUrls.isEmpty());

        // Shown: the next tick plays it.
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        cell->slot_onTestTimer();
        QCOMPARE(fake()->playedUrls, QStringList{cell->GetStreamUrl()});
        fake()->finishOpen();

        // A new start on a playing cell waits until the player stops.
        cell->slot_startPlayback(start.addSecs(60));
        const QString next = cell->GetStreamUrl();
        QVERIFY(next.contains("/b1709649060/"));
        cell->slot_onTestTimer();
        QCOMPARE(fake()->playedUrls.size(), 1);
        cell->slot_stop();
        cell->slot_onTestTimer();
        QCOMPARE(fake()->playedUrls.size(), 2);
        QCOMPARE(fake()->playedUrls.last(), next);

        // A recording that breaks is not started over from its beginning.
        fake()->finishOpen();
        fake()->breakStream();
        cell->slot_onTestTimer();
        QVERIFY(!fake()->isPlaying());
        QCOMPARE(fake()->playedUrls.size(), 2);
    }

    // ---- stream choice -------------------------------------------------------

    void streamIndexFallback_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("requested");
        QTest::addColumn<QString>("played"); // empty: nothing played
        QTest::addColumn<int>("stored");

        QTest::newRow("sub stream of two") << "1" << 1 << subUri("1") << 1;
        QTest::newRow("main stream of two") << "1" << 0 << mainUri("1") << 0;
        QTest::newRow("sub stream of one falls back") << "single" << 1 << mainUri("single") << 0;
        QTest::newRow("index past the end") << "1" << 5 << mainUri("1") << 0;
        QTest::newRow("negative index") << "1" << -1 << mainUri("1") << 0;
        QTest::newRow("no profiles") << "none" << 1 << "" << 1;
        QTest::newRow("unknown source") << "ghost" << 1 << "" << 1;
    }

    void streamIndexFallback()
    {
        QFETCH(QString, source);
        QFETCH(int, requested);
        QFETCH(QString, played);
        QFETCH(int, stored);

        cell->SetLiveVideoSource(kDevice, source, requested);
        QCOMPARE(cell->GetSubstreamIndex(), stored);
        QCOMPARE(cell->GetDeviceToken(), kDevice);
        QVERIFY(!cell->GetSettingsButton()->isHidden());
        if (played.isEmpty()) {
            QVERIFY(fake()->playedUrls.isEmpty());
            QVERIFY(cell->GetStreamUrl().isEmpty());
            QVERIFY(LogCapture::contains(LogCapture::take(), ", ERROR: No media profiles!"));
        } else {
            QCOMPARE(fake()->playedUrls, QStringList{withLogin(played)});
            QVERIFY(fake()->isPlaying());
            QVERIFY(cell->GetSpinner()->isSpinning());
        }
    }

    void streamChange_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("playedAfter"); // every address played, in order
        QTest::addColumn<QString>("pending");

        QTest::newRow("playing, to main")
            << "1" << true << 0 << QStringList{withLogin(subUri("1")), withLogin(mainUri("1"))} << withLogin(mainUri("1"));
        QTest::newRow("playing single, to sub keeps main")
            << "single" << true << 1 << QStringList{withLogin(mainUri("single"))} << QString();
        QTest::newRow("playing, negative index") << "1" << true << -1 << QStringList{withLogin(subUri("1"))} << QString();
        QTest::newRow("stopped, to main stays pending")
            << "1" << false << 0 << QStringList{withLogin(subUri("1"))} << withLogin(mainUri("1"));
    }

    void streamChange()
    {
        QFETCH(QString, source);
        QFETCH(bool, playing);
        QFETCH(int, index);
        QFETCH(QStringList, playedAfter);
        QFETCH(QString, pending);

        bindPlaying(source);
        if (!playing)
            cell->slot_stop();
        cell->SetSubstreamIndex(index);
        QCOMPARE(cell->GetSubstreamIndex(), index);
        QCOMPARE(fake()->playedUrls, playedAfter);
        QCOMPARE(cell->GetStreamUrl(), pending);
        if (!playing) {
            // The timer starts the pending choice.
            cell->slot_onTestTimer();
            QCOMPARE(fake()->playedUrls.last(), pending);
        }
    }

    void streamPopup()
    {
        bindPlaying("1");
        cell->slot_button_settings();
        RadioSelectWidget* popup = cell->GetStreamSelector();
        QVERIFY(popup->isVisible());
        QVERIFY(popup->GetButtonGroup()->button(1)->isChecked());
        // "Learn more" only closes it.
        cell->slot_stream_selected(-2);
        QVERIFY(!popup->isVisible());
        QCOMPARE(cell->GetSubstreamIndex(), 1);
        cell->slot_button_settings();
        cell->slot_button_settings();
        QVERIFY(!popup->isVisible());
        // A click on the main-stream entry switches.
        cell->slot_button_settings();
        popup->GetButtonGroup()->button(0)->click();
        QVERIFY(!popup->isVisible());
        QCOMPARE(cell->GetSubstreamIndex(), 0);
        QCOMPARE(fake()->currentUrl, withLogin(mainUri("1")));

        // The pop-up goes with its cell (another page, a smaller layout),
        // also when it never had the focus to lose.
        cell->show();
        cell->slot_button_settings();
        QVERIFY(popup->isVisible());
        cell->hide();
        QVERIFY(!popup->isVisible());
    }

    // ---- the login and the device's hosts -------------------------------------

    // The login goes into addresses on the device's own hosts only: the host
    // the user configured or the IP address it resolved to (here 10.0.0.5).
    // An address on another host plays without it, and the log says why once
    // for the binding, however often the cell tries again.
    void loginOnlyForDeviceHosts_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("login");

        QTest::newRow("configured host")
            << "cam.example.org" << "rtsp://cam.example.org/Streaming/channels/102" << true;
        QTest::newRow("configured host, other case, with port")
            << "Cam.Example.ORG" << "rtsp://CAM.example.org:554/unicast/c1/s1/" << true;
        QTest::newRow("resolved IP address") << "cam.example.org" << subUri("1") << true;
        QTest::newRow("IPv6 in brackets") << "[2001:db8::7]" << "rtsp://[2001:DB8:0::7]:554/live" << true;
        QTest::newRow("another host") << "cam.example.org" << "rtsp://192.168.1.64:554/live" << false;
        QTest::newRow("configured name inside another")
            << "cam.example.org" << "rtsp://cam.example.org.evil.test/live" << false;
        QTest::newRow("another IPv6 host") << "[2001:db8::7]" << "rtsp://[2001:db8::8]/live" << false;
    }

    void loginOnlyForDeviceHosts()
    {
        QFETCH(QString, configured);
        QFETCH(QString, uri);
        QFETCH(bool, login);

        addDevice("cam", "isapi", kSecret, {LookupStandIn::makeSource("1", {mainUri("1"), uri})});
        lookups.devices["cam"].host = configured;
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        LogCapture::take();
        cell->SetLiveVideoSource("cam", "1", 1);
        const QString played = login ? withLogin(uri) : uri;
        QCOMPARE(fake()->currentUrl, played);

        // The cell tries again after failures, with the same address.
        for (int attempt = 0; attempt < 3; ++attempt) {
            fake()->failOpen(MediaPlayer::Failure::Unreachable, "Connection refused");
            for (int tick = 0; tick <= cell->GetRetryDelayMs() / VideoWidget::TimerIntervalMs; ++tick)
                cell->slot_onTestTimer();
            QCOMPARE(fake()->playedUrls.size(), attempt + 2);
            QCOMPARE(fake()->currentUrl, played);
        }
        const QStringList withheld = LogCapture::take().filter("without the login");
        QCOMPARE(withheld.size(), login ? 0 : 1);
        if (!login)
            QVERIFY2(withheld.first().contains(QUrl(uri).host()), qPrintable(withheld.first()));

        // A playback address is built on the resolved IP address: it has the login.
        cell->SetPlaybackVideoSource("cam", "1", YVN::EventTimeSpan());
        cell->slot_startPlayback(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::UTC));
        QCOMPARE(cell->GetStreamUrl(),
                 withLogin("rtsp://10.0.0.5/Streaming/tracks/101/?starttime=20240305T143000Z"));
    }

    // ---- the visibility timer ------------------------------------------------

    void visibilityTimer_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<PlayerState>("state");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<bool>("spinning");
        QTest::addColumn<bool>("pendingAfter");

        QTest::newRow("visible, idle, pending") << true << PlayerState::IdlePending << true << false << true << true;
        QTest::newRow("visible, idle, nothing") << true << PlayerState::Idle << false << false << false << false;
        QTest::newRow("visible, opening: spins on") << true << PlayerState::Opening << false << false << true << true;
        QTest::newRow("visible, playing") << true << PlayerState::Playing << false << false << false << false;
        QTest::newRow("visible, paused") << true << PlayerState::Paused << false << false << false << false;
        QTest::newRow("hidden, playing: resumes later")
            << false << PlayerState::Playing << false << true << false << true;
        QTest::newRow("hidden, opening") << false << PlayerState::Opening << false << true << false << true;
        QTest::newRow("hidden, paused: stays stopped") << false << PlayerState::Paused << false << true << false << false;
        QTest::newRow("hidden, idle, pending") << false << PlayerState::IdlePending << false << false << false << true;
    }

    void visibilityTimer()
    {
        QFETCH(bool, visible);
        QFETCH(PlayerState, state);
        QFETCH(bool, plays);
        QFETCH(bool, stops);
        QFETCH(bool, spinning);
        QFETCH(bool, pendingAfter);

        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        cell->SetLiveVideoSource(kDevice, "1", 1);
        const QString url = withLogin(subUri("1"));
        switch (state) {
        case PlayerState::Idle:
            fake()->finishOpen();
            cell->slot_stop();
            break;
        case PlayerState::IdlePending:
            cell->slot_stop();
            break;
        case PlayerState::Opening:
            break;
        case PlayerState::Playing:
            fake()->finishOpen();
            break;
        case PlayerState::Paused:
            fake()->finishOpen();
            cell->slot_pause();
            break;
        }
        if (!visible)
            cell->hide();

        const int playedBefore = fake()->playedUrls.size();
        const int stopsBefore = fake()->stopCalls;
        const bool wasPlaying = fake()->isPlaying();
        cell->slot_onTestTimer();

        QCOMPARE(fake()->playedUrls.size() > playedBefore, plays);
        if (plays)
            QCOMPARE(fake()->playedUrls.last(), url);
        QCOMPARE(wasPlaying && !fake()->isPlaying(), stops);
        QVERIFY(fake()->stopCalls >= stopsBefore);
        QCOMPARE(cell->GetSpinner()->isSpinning(), spinning);
        QCOMPARE(cell->GetStreamUrl(), pendingAfter ? url : QString());
    }

    // A cell hidden while playing plays again once shown, and so does a live
    // stream that broke; an explicit stop and a user pause stay stopped.
    void resumeOnlyAfterHiding()
    {
        bindPlaying("1");
        const QString url = withLogin(subUri("1"));
        for (int round = 0; round < 2; ++round) {
            cell->hide();
            cell->slot_onTestTimer();
            QVERIFY(!fake()->isPlaying());
            cell->show();
            cell->slot_onTestTimer();
            QVERIFY(fake()->isPlaying());
            QCOMPARE(fake()->currentUrl, url);
            QVERIFY(cell->GetSpinner()->isSpinning());
            fake()->finishOpen();
            QVERIFY(!cell->GetSpinner()->isSpinning());
        }
        QCOMPARE(fake()->playedUrls.size(), 3);

        cell->slot_stop();
        cell->slot_onTestTimer();
        QVERIFY(!fake()->isPlaying());

        cell->slot_start();
        QVERIFY(!fake()->isPlaying()); // nothing pending any more
        cell->SetLiveVideoSource(kDevice, "1", 1);
        fake()->finishOpen();
        QCOMPARE(cell->GetStreamUrl(), QString());
        fake()->breakStream();
        QCOMPARE(cell->GetStreamUrl(), url);
        cell->slot_onTestTimer(); // it showed pictures: the next tick plays it
        QVERIFY(fake()->isPlaying());
        QCOMPARE(fake()->playedUrls.size(), 5);
        QCOMPARE(fake()->currentUrl, url);
    }

    // ---- failures: the line over the picture, and the retries -------------------

    // Each failure makes the next attempt wait longer: one timer interval,
    // doubling up to the longest wait. The cell says why, logs it once and
    // does not spin while it waits; the user's choice starts over.
    void failuresBackOff()
    {
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        cell->SetLiveVideoSource(kDevice, "1", 1);
        const QString url = withLogin(subUri("1"));
        QVERIFY(cell->GetSpinner()->isSpinning());
        QVERIFY(cell->GetStatusText().isEmpty());
        QVERIFY(!cell->GetStatusLine()->isVisible());
        LogCapture::take();

        const QString refused = "Cannot connect: Connection refused";
        for (int wait : {3000, 6000, 12000, 24000, 48000, 60000, 60000}) {
            fake()->failOpen(MediaPlayer::Failure::Unreachable, "Connection refused");
            QCOMPARE(cell->GetStatusText(), refused);
            QVERIFY(cell->GetStatusLine()->isVisible());
            QCOMPARE(cell->GetStatusLine()->text(), refused);
            QVERIFY(!cell->GetSpinner()->isSpinning());
            QCOMPARE(cell->GetRetryDelayMs(), wait);
            const int played = fake()->playedUrls.size();
            // The tick right after the failure only ends the interval it fell
            // in: a failure just before a tick still waits the whole time.
            for (int tick = 0; tick < wait / VideoWidget::TimerIntervalMs; ++tick) {
                cell->slot_onTestTimer();
                QCOMPARE(fake()->playedUrls.size(), played);
                QVERIFY(!cell->GetSpinner()->isSpinning());
            }
            cell->slot_onTestTimer();
            QCOMPARE(fake()->playedUrls.size(), played + 1);
            QCOMPARE(fake()->currentUrl, url);
            QVERIFY(cell->GetSpinner()->isSpinning());
            QCOMPARE(cell->GetRetryDelayMs(), 0);
            QCOMPARE(cell->GetStatusText(), refused); // the latest failure, while the next attempt runs
        }
        QStringList lines = LogCapture::take();
        QCOMPARE(lines.filter(refused).size(), 1);

        // Another reason is a change: said and logged.
        fake()->failOpen(MediaPlayer::Failure::NoPicture, "no answer within 10000 ms");
        QCOMPARE(cell->GetStatusText(), QString("No picture from the camera"));
        QCOMPARE(LogCapture::take().filter("No picture from the camera").size(), 1);

        // Another stream chosen: tried at the next tick, waits start over.
        cell->SetSubstreamIndex(0);
        QVERIFY(cell->GetStatusText().isEmpty());
        cell->slot_onTestTimer();
        QCOMPARE(fake()->currentUrl, withLogin(mainUri("1")));
        fake()->failOpen(MediaPlayer::Failure::Other, "the server answered 404 Not Found to DESCRIBE");
        QCOMPARE(cell->GetStatusText(), QString("Cannot play: the server answered 404 Not Found to DESCRIBE"));
        QCOMPARE(cell->GetRetryDelayMs(), 3000);

        // A picture clears the line. A live stream that the camera ends after
        // it starts its waits over: it is tried at the next tick, and at the
        // tick after when that attempt shows no picture; then the waits grow
        // from one interval again.
        cell->slot_onTestTimer();
        QVERIFY(!fake()->isPlaying());
        cell->slot_onTestTimer();
        fake()->finishOpen();
        QVERIFY(cell->GetStatusText().isEmpty());
        QVERIFY(!cell->GetStatusLine()->isVisible());
        QVERIFY(!cell->GetSpinner()->isSpinning());
        fake()->breakStream(MediaPlayer::Failure::Ended, "the camera ended the stream");
        QCOMPARE(cell->GetStatusText(), QString("The camera ended the stream"));
        QCOMPARE(cell->GetStreamUrl(), withLogin(mainUri("1")));
        for (int attempt = 0; attempt < 2; ++attempt) {
            QCOMPARE(cell->GetRetryDelayMs(), 0);
            const int played = fake()->playedUrls.size();
            cell->slot_onTestTimer();
            QCOMPARE(fake()->playedUrls.size(), played + 1);
            fake()->failOpen(MediaPlayer::Failure::Unreachable, "Connection refused");
        }
        QCOMPARE(cell->GetRetryDelayMs(), 3000);
        QCOMPARE(cell->GetStatusText(), refused);

        // Clearing the cell forgets it all.
        cell->slot_button_clear();
        QVERIFY(cell->GetStatusText().isEmpty());
        QCOMPARE(cell->GetRetryDelayMs(), 0);
    }

    // A refused login is not tried again by the timer, shown or hidden, until
    // the user acts: another stream, a new binding (a drop, the edited
    // device), a new playback start.
    void refusedLoginWaitsForTheUser()
    {
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        auto refuse = [this] {
            fake()->failOpen(MediaPlayer::Failure::LoginRefused, "the server refused the login (401 Unauthorized)");
        };
        auto ticksPlayNothing = [this] {
            const int played = fake()->playedUrls.size();
            for (int tick = 0; tick < 2 * VideoWidget::MaxRetryDelayMs / VideoWidget::TimerIntervalMs; ++tick) {
                if (tick == 3)
                    cell->hide();
                if (tick == 6)
                    cell->show();
                cell->slot_onTestTimer();
            }
            return fake()->playedUrls.size() == played && !fake()->isPlaying()
                   && !cell->GetSpinner()->isSpinning() && cell->GetStatusText() == "Login refused"
                   && cell->GetRetryDelayMs() == 0;
        };

        cell->SetLiveVideoSource(kDevice, "1", 1);
        refuse();
        QCOMPARE(cell->GetStatusText(), QString("Login refused"));
        QVERIFY(ticksPlayNothing());

        cell->SetSubstreamIndex(0);
        cell->slot_onTestTimer();
        QCOMPARE(fake()->currentUrl, withLogin(mainUri("1")));
        refuse();
        QVERIFY(ticksPlayNothing());

        const int played = fake()->playedUrls.size();
        cell->SetLiveVideoSource(kDevice, "1", 1);
        QCOMPARE(fake()->playedUrls.size(), played + 1);
        QVERIFY(cell->GetStatusText().isEmpty());
        refuse();
        QVERIFY(ticksPlayNothing());

        cell->SetPlaybackVideoSource(kDevice, "1", YVN::EventTimeSpan());
        const QDateTime start(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::UTC);
        cell->slot_startPlayback(start);
        cell->slot_onTestTimer();
        QVERIFY(fake()->isPlaying());
        refuse();
        QVERIFY(ticksPlayNothing());
        cell->slot_startPlayback(start.addSecs(60));
        cell->slot_onTestTimer();
        QVERIFY(fake()->isPlaying());
        QVERIFY(fake()->currentUrl.contains("/b1709649060/"));
    }

    void timerLogsMaskedUrl()
    {
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        cell->SetLiveVideoSource(kDevice, "1", 1);
        cell->slot_stop();
        LogCapture::take();
        cell->slot_onTestTimer();
        const QStringList lines = LogCapture::take();
        QVERIFY(LogCapture::contains(lines, "rtsp://***@10.0.0.5:554/unicast/c1/s1/live"));
        QVERIFY(LogCapture::contains(lines, ": Visible, playing..."));
        for (const QString& line : lines)
            QVERIFY2(!line.contains("s3cr"), qPrintable(line));
    }

    // ---- rebinding and clearing -----------------------------------------------

    void rebindStopsOldStream_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("nowPlaying"); // empty: nothing plays
        QTest::newRow("live, other source") << "live:2" << withLogin(subUri("2"));
        QTest::newRow("live, source without profiles") << "live:none" << QString();
        QTest::newRow("live, unknown device") << "live-unknown:1" << QString();
        QTest::newRow("playback") << "playback:2" << QString();
    }

    void rebindStopsOldStream()
    {
        QFETCH(QString, how);
        QFETCH(QString, nowPlaying);

        bindPlaying("1");
        const QString kind = how.section(':', 0, 0);
        const QString source = how.section(':', 1);
        if (kind == "live")
            cell->SetLiveVideoSource(kDevice, source, 1);
        else if (kind == "live-unknown")
            cell->SetLiveVideoSource("nobody", source, 1);
        else
            cell->SetPlaybackVideoSource(kDevice, source, YVN::EventTimeSpan());

        QVERIFY(!fake()->playedUrls.isEmpty());
        if (nowPlaying.isEmpty()) {
            QVERIFY(!fake()->isPlaying());
            QVERIFY(cell->GetStreamUrl().isEmpty());
            cell->slot_onTestTimer();
            QVERIFY(!fake()->isPlaying());
        } else {
            QVERIFY(fake()->isPlaying());
            QCOMPARE(fake()->currentUrl, nowPlaying);
        }
        // Never the old source's login under another device.
        if (kind == "live-unknown") {
            QVERIFY(cell->GetIpAddress().isEmpty());
            QVERIFY(cell->GetVideoSourceToken().isEmpty());
        }
    }

    void clearFreesCell()
    {
        bindPlaying("1");
        cell->slot_button_clear();
        QVERIFY(!fake()->isPlaying());
        QVERIFY(cell->GetDeviceToken().isEmpty());
        QVERIFY(cell->GetVideoSourceToken().isEmpty());
        QVERIFY(cell->GetStreamUrl().isEmpty());
        for (QPushButton* button : {cell->GetClearButton(), cell->GetSettingsButton(), cell->GetSnapshotButton(),
                                    cell->GetFullscreenButton()})
            QVERIFY(button->isHidden());
        cell->hide();
        cell->slot_onTestTimer();
        cell->show();
        cell->slot_onTestTimer();
        QVERIFY(!fake()->isPlaying());
    }

    // ---- drag payloads ---------------------------------------------------------

    void payloadRoundTrips()
    {
        QString device;
        QString source;
        QVERIFY(YVN::ReadDevicePayload(YVN::MakeDevicePayload("Gerät-ü/1"), device));
        QCOMPARE(device, QString("Gerät-ü/1"));
        QVERIFY(YVN::ReadLiveSourcePayload(YVN::MakeLiveSourcePayload("d", "s 2"), device, source));
        QCOMPARE(device, QString("d"));
        QCOMPARE(source, QString("s 2"));

        YVN::EventTimeSpan span;
        span.type = YVN::EventMotion;
        span.text = "Motion";
        span.fileName = "rec_0001.mp4";
        span.rect = QRectF(1.5, 2.5, 30.25, 8);
        span.start = QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0), Qt::LocalTime);
        span.end = span.start.addSecs(95);
        YVN::EventTimeSpan read;
        QVERIFY(YVN::ReadPlaybackSourcePayload(YVN::MakePlaybackSourcePayload("d", "s", span), device, source, read));
        QCOMPARE(read.type, span.type);
        QCOMPARE(read.text, span.text);
        QCOMPARE(read.fileName, span.fileName);
        QCOMPARE(read.rect, span.rect);
        QCOMPARE(read.start, span.start);
        QCOMPARE(read.end, span.end);

        int index = -1;
        QVERIFY(YVN::ReadCellPayload(YVN::MakeCellPayload(24), index));
        QCOMPARE(index, 24);
        // The cell payload is exactly one big-endian 32-bit integer.
        QCOMPARE(YVN::MakeCellPayload(24), QByteArray::fromHex("00000018"));
    }

    void malformedPayloads_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("payload");

        const QByteArray device = YVN::MakeDevicePayload("dev-1");
        const QByteArray live = YVN::MakeLiveSourcePayload(kDevice, "1");
        YVN::EventTimeSpan span;
        span.start = QDateTime::currentDateTime();
        const QByteArray playback = YVN::MakePlaybackSourcePayload(kDevice, "1", span);

        QTest::newRow("device, empty") << YVN::MimeOnvifDevice << QByteArray();
        QTest::newRow("device, cut short") << YVN::MimeOnvifDevice << device.left(device.size() - 1);
        QTest::newRow("device, trailing bytes") << YVN::MimeOnvifDevice << device + QByteArray("xx");
        QTest::newRow("device, null token") << YVN::MimeOnvifDevice << YVN::MakeDevicePayload(QString());
        QTest::newRow("device, foreign text") << YVN::MimeOnvifDevice << QByteArray("dev-1");
        QTest::newRow("device, huge length") << YVN::MimeOnvifDevice << QByteArray::fromHex("7ffffff0") + "ab";
        QTest::newRow("live, device token only") << YVN::MimeLiveVideoSource << device;
        QTest::newRow("live, cut short") << YVN::MimeLiveVideoSource << live.left(live.size() - 3);
        QTest::newRow("playback, span cut short") << YVN::MimePlaybackVideoSource << playback.left(playback.size() - 4);
        QTest::newRow("playback, live payload") << YVN::MimePlaybackVideoSource << live;
        // A time-spec byte out of range (the last byte of each local time):
        // Qt would crash writing such a span again, at its next drag.
        YVN::EventTimeSpan timed;
        timed.start = QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::LocalTime);
        timed.end = timed.start.addSecs(60);
        QByteArray badEnd = YVN::MakePlaybackSourcePayload(kDevice, "1", timed);
        QByteArray badStart = badEnd;
        badEnd[badEnd.size() - 1] = 7;
        badStart[badStart.size() - 14] = 7;
        QTest::newRow("playback, end time-spec out of range") << YVN::MimePlaybackVideoSource << badEnd;
        QTest::newRow("playback, start time-spec out of range") << YVN::MimePlaybackVideoSource << badStart;
        // A time in a zone that does not exist, on the first day of Qt's
        // calendar, reads as valid; writing it again (the next drag) crashes
        // Qt the same way.
        QByteArray zoneless = live;
        QDataStream zoneStream(&zoneless, QIODevice::Append);
        zoneStream.setVersion(YVN::DataStreamVersion);
        zoneStream.setByteOrder(QDataStream::BigEndian);
        zoneStream << qint32(0) << QString() << QString() << QRectF() << QDate::fromJulianDay(0) << QTime(0, 0)
                   << qint8(Qt::TimeZone) << QStringLiteral("No/Such_Zone") << QDateTime();
        QTest::newRow("playback, start in a zone that does not exist") << YVN::MimePlaybackVideoSource << zoneless;
        QTest::newRow("cell, two bytes") << YVN::MimeVideoWidget << QByteArray::fromHex("0001");
        QTest::newRow("cell, negative") << YVN::MimeVideoWidget << YVN::MakeCellPayload(-5);
        QTest::newRow("cell, eight bytes") << YVN::MimeVideoWidget << QByteArray::fromHex("0000000100000002");
    }

    void malformedPayloads()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, payload);

        cell->show();
        QSignalSpy deviceSpy(cell.get(), &VideoWidget::signal_dragNDropDevice);
        QSignalSpy playbackSpy(cell.get(), &VideoWidget::signal_dragNDropPlayback);
        QSignalSpy swapSpy(cell.get(), &VideoWidget::signal_item_swap);
        auto* mime = new QMimeData();
        mime->setData(format, payload);
        bool accepted = true;
        drop(mime, &accepted);
        delete mime;

        QVERIFY(!accepted);
        QCOMPARE(deviceSpy.count() + playbackSpy.count() + swapSpy.count(), 0);
        QVERIFY(cell->GetDeviceToken().isEmpty());
        QVERIFY(fake()->playedUrls.isEmpty());
        const QStringList lines = LogCapture::take();
        QVERIFY(LogCapture::contains(lines, "ERROR: malformed " + format));
    }

    void drops()
    {
        cell->show();
        QSignalSpy deviceSpy(cell.get(), &VideoWidget::signal_dragNDropDevice);
        QSignalSpy playbackSpy(cell.get(), &VideoWidget::signal_dragNDropPlayback);
        QSignalSpy swapSpy(cell.get(), &VideoWidget::signal_item_swap);
        bool accepted = false;
        QMimeData mime;

        mime.setData(YVN::MimeOnvifDevice, YVN::MakeDevicePayload(kDevice));
        drop(&mime, &accepted);
        QVERIFY(accepted);
        QCOMPARE(deviceSpy.count(), 1);
        QCOMPARE(deviceSpy.at(0).at(0).toString(), kDevice);
        QCOMPARE(deviceSpy.at(0).at(1).toInt(), 3);
        QVERIFY(cell->GetDeviceToken().isEmpty()); // the main window binds

        mime.clear();
        mime.setData(YVN::MimeLiveVideoSource, YVN::MakeLiveSourcePayload(kDevice, "2"));
        drop(&mime, &accepted);
        QVERIFY(accepted);
        QCOMPARE(cell->GetVideoSourceToken(), QString("2"));
        QCOMPARE(fake()->currentUrl, withLogin(subUri("2")));
        QVERIFY(fake()->isPlaying());

        YVN::EventTimeSpan span;
        span.type = YVN::EventAlarm;
        span.text = "Alarm";
        span.start = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0));
        span.end = span.start.addSecs(30);
        mime.clear();
        mime.setData(YVN::MimePlaybackVideoSource, YVN::MakePlaybackSourcePayload(kDevice, "1", span));
        drop(&mime, &accepted);
        QVERIFY(accepted);
        QVERIFY(!fake()->isPlaying()); // the live stream stopped for the new binding
        QCOMPARE(cell->GetVideoSourceToken(), QString("1"));
        QCOMPARE(playbackSpy.count(), 1);
        QCOMPARE(playbackSpy.at(0).at(2).toInt(), 3);
        const auto dropped = playbackSpy.at(0).at(3).value<YVN::EventTimeSpan>();
        QCOMPARE(dropped.text, QString("Alarm"));
        QCOMPARE(dropped.end, span.end);

        mime.clear();
        mime.setData(YVN::MimeVideoWidget, YVN::MakeCellPayload(7));
        drop(&mime, &accepted);
        QVERIFY(accepted);
        QCOMPARE(swapSpy.count(), 1);
        QCOMPARE(swapSpy.at(0).at(0).toInt(), 3);
        QCOMPARE(swapSpy.at(0).at(1).toInt(), 7);

        // On itself: nothing, unaccepted.
        mime.clear();
        mime.setData(YVN::MimeVideoWidget, YVN::MakeCellPayload(3));
        drop(&mime, &accepted);
        QVERIFY(!accepted);
        QCOMPARE(swapSpy.count(), 1);

        // Accepted while dragging, nothing on drop.
        mime.clear();
        mime.setData(YVN::MimeRtspUrl, "rtsp://10.0.0.5/");
        drop(&mime, &accepted);
        QVERIFY(!accepted);
    }

    void dragEnter_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("device") << YVN::MimeOnvifDevice << true;
        QTest::newRow("rtsp url") << YVN::MimeRtspUrl << true;
        QTest::newRow("cell") << YVN::MimeVideoWidget << true;
        QTest::newRow("live source") << YVN::MimeLiveVideoSource << true;
        QTest::newRow("playback source") << YVN::MimePlaybackVideoSource << true;
        QTest::newRow("discovered device") << "yvn:onvif_discovereddevice" << false;
        QTest::newRow("files") << "text/uri-list" << false;
        QTest::newRow("plain text") << "text/plain" << false;
    }

    void dragEnter()
    {
        QFETCH(QString, format);
        QFETCH(bool, accepted);
        QMimeData mime;
        if (format == "text/uri-list")
            mime.setUrls({QUrl::fromLocalFile("/tmp/clip.mp4")});
        else
            mime.setData(format, QByteArray("x"));
        QDragEnterEvent event(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell.get(), &event);
        QCOMPARE(event.isAccepted(), accepted);
        if (format == "text/uri-list")
            QVERIFY(LogCapture::contains(LogCapture::take(), "/tmp/clip.mp4"));
    }

    // ---- snapshot and full screen --------------------------------------------

    void snapshotPath()
    {
        const QString base = YVN::GetLocalDataPath() + "/snapshots/";
        QCOMPARE(VideoWidget::SnapshotPath(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 5))),
                 base + "20240305/143005PM.png");
        QCOMPARE(VideoWidget::SnapshotPath(QDateTime(QDate(2024, 3, 6), QTime(0, 0, 5))), base + "20240306/000005AM.png");
    }

    void snapshotSaved()
    {
        QDir snapshots(YVN::GetLocalDataPath() + "/snapshots");
        snapshots.removeRecursively();
        bindPlaying("1");
        fake()->picture = QImage(QSize(704, 576), QImage::Format_RGB32);
        fake()->picture.fill(Qt::red);
        cell->slot_button_snapshot();
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QDirIterator it(snapshots.path(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
                file = it.hasNext() ? it.next() : QString();
                return !file.isEmpty();
            }(),
            5000);
        const QImage saved(file);
        QCOMPARE(saved.size(), QSize(704, 576));
        snapshots.removeRecursively();

        // No picture, no file: the player was asked, and whatever it posted
        // has been handled.
        cell->slot_stop();
        const int asked = fake()->captureCalls;
        cell->slot_button_snapshot();
        QCOMPARE(fake()->captureCalls, asked + 1);
        QVERIFY(PassTimersDueWithin(0));
        QVERIFY(!snapshots.exists());
    }

    // Two snapshots within one second keep both pictures.
    void snapshotsInOneSecond()
    {
        QDir snapshots(YVN::GetLocalDataPath() + "/snapshots");
        snapshots.removeRecursively();
        const QDateTime moment(QDate(2024, 3, 5), QTime(14, 30, 5));
        const QString folder = snapshots.path() + "/20240305/";
        QImage picture(QSize(16, 16), QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            const QString path = VideoWidget::SnapshotPath(moment);
            names << path.mid(folder.size());
            QVERIFY(YVN::WriteToFile(path, picture));
        }
        QCOMPARE(names, (QStringList{"143005PM.png", "143005PM-1.png", "143005PM-2.png"}));

        // Through the cell: two captures answered at once are two files.
        snapshots.removeRecursively();
        bindPlaying("1");
        fake()->picture = QImage(QSize(64, 48), QImage::Format_RGB32);
        fake()->picture.fill(Qt::green);
        cell->slot_button_snapshot();
        cell->slot_button_snapshot();
        auto saved = [&snapshots] {
            QStringList files;
            QDirIterator it(snapshots.path(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            return files;
        };
        QTRY_COMPARE_WITH_TIMEOUT(saved().size(), 2, 5000);
        QVERIFY(PassTimersDueWithin(0)); // both answers handled: no third file follows
        QCOMPARE(saved().size(), 2);
        snapshots.removeRecursively();
    }

    void ptzButtonFollowsTheBinding_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("shown"); // after each step: 1 shown, 0 hidden
        QTest::newRow("PTZ source") << QStringList{"live:ptz"} << "1";
        QTest::newRow("PTZ, then a plain source") << QStringList{"live:ptz", "live:1"} << "10";
        QTest::newRow("plain, then PTZ") << QStringList{"live:1", "live:ptz"} << "01";
        QTest::newRow("PTZ, then another PTZ") << QStringList{"live:ptz", "live:ptz2"} << "11";
        QTest::newRow("PTZ, then a source unknown to the device") << QStringList{"live:ptz", "live:gone"} << "10";
        QTest::newRow("PTZ, then playback of it") << QStringList{"live:ptz", "playback:ptz"} << "10";
        QTest::newRow("PTZ, cleared, bound again") << QStringList{"live:ptz", "clear", "live:ptz"} << "101";
    }

    // The PTZ button shows exactly while the bound live source is PTZ-capable;
    // without it the pad is closed and the controller follows the binding.
    void ptzButtonFollowsTheBinding()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, shown);
        QCOMPARE(steps.size(), shown.size());
        QVERIFY(cell->GetPtzButton()->isHidden());
        for (int i = 0; i < steps.size(); ++i) {
            const QString kind = steps[i].section(':', 0, 0);
            const QString source = steps[i].section(':', 1);
            if (kind == "live")
                cell->SetLiveVideoSource(kDevice, source, 1);
            else if (kind == "playback")
                cell->SetPlaybackVideoSource(kDevice, source, YVN::EventTimeSpan());
            else
                cell->slot_button_clear();
            const bool expected = shown.at(i) == '1';
            QVERIFY2(cell->GetPtzButton()->isHidden() != expected, qPrintable(steps[i]));
            if (expected) {
                QCOMPARE(cell->GetPtzController()->GetVideoSourceToken(), source);
                QVERIFY(cell->GetPtzController()->GetCommandUrl().endsWith("/Channels/" + source + "/PTZ/PTZCtrl"));
            } else {
                QVERIFY(!cell->GetPtzControls()->isVisible());
            }
            if (kind != "live")
                QVERIFY(cell->GetPtzController()->GetCommandUrl().isEmpty());
        }
    }

    // The pad opens above the button bar at the cell's right edge; a second
    // click closes it; clearing the cell closes both pop-ups and lets go of
    // the camera.
    void ptzPadAndClear()
    {
        cell->show();
        QVERIFY(QTest::qWaitForWindowExposed(cell.get()));
        cell->SetLiveVideoSource(kDevice, "ptz", 1);
        QPushButton* button = cell->GetPtzButton();
        PTZControlsWidget* pad = cell->GetPtzControls();
        QVERIFY(button->isVisible());
        QCOMPARE(pad->parent(), static_cast<QObject*>(cell.get()));
        QCOMPARE(cell->GetPtzController()->parent(), static_cast<QObject*>(cell.get()));

        button->click();
        QVERIFY(pad->isVisible());
        const QPoint corner = cell->mapToGlobal(QPoint(cell->width() - 1, cell->GetFullscreenButton()->y()));
        QCOMPARE(pad->pos(), corner - QPoint(pad->width(), pad->height()));
        button->click();
        QVERIFY(!pad->isVisible());

        button->click();
        cell->GetSettingsButton()->click();
        QVERIFY(pad->isVisible());
        QVERIFY(cell->GetStreamSelector()->isVisible());
        cell->slot_button_clear();
        QVERIFY(!pad->isVisible());
        QVERIFY(!cell->GetStreamSelector()->isVisible());
        QVERIFY(cell->GetPtzController()->GetCommandUrl().isEmpty());
        QVERIFY(cell->GetPtzController()->GetDeviceToken().isEmpty());
    }

    // The copy takes the binding and with it the PTZ button and camera.
    void populateCopy()
    {
        cell->SetLiveVideoSource(kDevice, "ptz", 0);
        VideoWidget copy(nullptr);
        QCOMPARE(copy.GetGridIndex(), 0);
        QVERIFY(copy.GetPtzButton()->isHidden());
        cell->PopulateCopy(&copy);
        cell->PopulateCopy(nullptr);
        QCOMPARE(copy.GetGridIndex(), 3);
        QCOMPARE(copy.GetDeviceToken(), kDevice);
        QCOMPARE(copy.GetVideoSourceToken(), QString("ptz"));
        QCOMPARE(copy.GetSubstreamIndex(), 0);
        QVERIFY(!copy.GetPtzButton()->isHidden());
        QCOMPARE(copy.GetPtzController()->GetCommandUrl(), cell->GetPtzController()->GetCommandUrl());
        QVERIFY(!static_cast<FakeMediaPlayer*>(copy.GetPlayer())->isPlaying());
    }

    void fullscreenCopy()
    {
        // A stream on the configured host: the copy asks for that host too.
        const QString named = "rtsp://cam.example.org/live";
        lookups.devices[kDevice].host = "cam.example.org";
        lookups.devices[kDevice].sources << LookupStandIn::makeSource("named", {named});
        QWidget grid;
        cell->setParent(&grid);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        cell->SetLiveVideoSource(kDevice, "named", 1);
        QCOMPARE(cell->GetSubstreamIndex(), 0);

        const QWidgetList topLevels = QApplication::topLevelWidgets();
        const QSet<QWidget*> before(topLevels.begin(), topLevels.end());
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(cell.get(), &doubleClick);
        VideoWidget* copy = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!before.contains(widget) && qobject_cast<VideoWidget*>(widget))
                copy = static_cast<VideoWidget*>(widget);
        }
        QVERIFY(copy);
        QPointer<VideoWidget> guard(copy);
        QVERIFY(copy->isVisible());
        QCOMPARE(copy->GetGridIndex(), 3);
        QCOMPARE(copy->GetDeviceToken(), kDevice);
        QCOMPARE(copy->GetVideoSourceToken(), QString("named"));
        auto* copyPlayer = static_cast<FakeMediaPlayer*>(copy->GetPlayer());
        QCOMPARE(copyPlayer->currentUrl, withLogin(named));
        QVERIFY(fake()->isPlaying()); // the grid cell goes on

        // Escape on the grid cell does nothing; on the copy it closes and releases it.
        QTest::keyClick(cell.get(), Qt::Key_Escape);
        QVERIFY(cell->isVisible());
        QTest::keyClick(copy, Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull());
        cell->setParent(nullptr);
    }

    void lettingGoOfADevice_data()
    {
        QTest::addColumn<VideoWidget::LetGo>("how");
        QTest::newRow("reached another way") << VideoWidget::LetGo::StopMoves;
        QTest::newRow("removed") << VideoWidget::LetGo::SendNothing;
    }

    // A cell lets go of a device wherever the device still plays from it: the
    // cell itself, a full-screen copy opened while the cell showed the device
    // (and that copy's own copy), whatever the cell shows now. What shows
    // another device plays on. A copy goes with its cell.
    void lettingGoOfADevice()
    {
        QFETCH(VideoWidget::LetGo, how);
        const QString other = "dev-2";
        addDevice(other, "lapi", "other-secret", {ptzSource("9")});
        // The window its full-screen button opened, playing what it shows.
        auto openCopy = [](VideoWidget* of) -> VideoWidget* {
            const QWidgetList topLevels = QApplication::topLevelWidgets();
            const QSet<QWidget*> before(topLevels.begin(), topLevels.end());
            of->GetFullscreenButton()->click();
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* copy = qobject_cast<VideoWidget*>(widget);
                if (copy && !before.contains(widget) && copy->GetPlayer()->isPlaying()
                    && copy->GetDeviceToken() == of->GetDeviceToken())
                    return copy;
            }
            return nullptr;
        };

        bindPlaying("ptz");
        const QPointer<VideoWidget> copy = openCopy(cell.get());
        QVERIFY(copy);
        const QPointer<VideoWidget> copyOfCopy = openCopy(copy);
        QVERIFY(copyOfCopy);
        cell->SetLiveVideoSource(other, "9", 1);
        const QPointer<VideoWidget> otherCopy = openCopy(cell.get());
        QVERIFY(otherCopy);

        cell->LetGoOfDevice(kDevice, how);
        // The copies of the device stop at once, and close.
        for (VideoWidget* gone : {copy.data(), copyOfCopy.data()}) {
            QVERIFY(gone->GetDeviceToken().isEmpty());
            QVERIFY(!gone->GetPlayer()->isPlaying());
            QVERIFY(gone->GetIpAddress().isEmpty());
        }
        QTRY_VERIFY(copy.isNull() && copyOfCopy.isNull());
        QVERIFY(fake()->isPlaying());
        QCOMPARE(cell->GetDeviceToken(), other);
        QVERIFY(otherCopy->GetPlayer()->isPlaying());

        cell->LetGoOfDevice(other, how);
        QVERIFY(!fake()->isPlaying());
        QVERIFY(cell->GetDeviceToken().isEmpty());
        QVERIFY(cell->GetStreamUrl().isEmpty());
        QVERIFY(cell->GetIpAddress().isEmpty());
        QVERIFY(cell->GetProtocol().isEmpty());
        QVERIFY(cell->GetPtzButton()->isHidden());
        QVERIFY(cell->GetPtzController()->GetCommandUrl().isEmpty());
        QTRY_VERIFY(otherCopy.isNull());
        // Nothing is pending for the timer either.
        cell->slot_onTestTimer();
        QVERIFY(!fake()->isPlaying());

        cell->SetLiveVideoSource(kDevice, "1", 1);
        const QPointer<VideoWidget> lastCopy = openCopy(cell.get());
        QVERIFY(lastCopy);
        cell.reset();
        QVERIFY(lastCopy.isNull());
    }
};

QTEST_MAIN(TestVideoWidget)
#include "tst_videowidget.moc"
