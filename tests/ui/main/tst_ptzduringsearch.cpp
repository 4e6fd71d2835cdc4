// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// A PTZ move pressed on the live page while the playback page's day search
// runs against the same 16-channel recorder, whose searches answer slowly:
// the searches fill the recorder's connections and the move takes its turn
// among them, first come first served. A recorder that checks Digest nonce
// counts (its answers go one per challenge) takes the move as soon as one
// that does not: the move is never held behind the whole search, nor lost
// to its deadline. Both recorders are searched and moved at once, in one
// window, so that a loaded machine slows both alike.
#include "app/startup.h"
#include "media/mediaplayer.h"
#include "net/httprequestworker.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/ptzcontroller.h"
#include "ui/live/ptzcontrolswidget.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include "../live/logcapture.h"
#include "playbackpicks.h"
#include "fakedevice.h"
#include "fakemediaplayer.h"
#include "programhome.h"
#include "scripteduser.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString Password = "p@ss:w/rd#1";
const QString LenientToken = "{9c100000-0000-0000-0000-00000000000a}";
const QString StrictToken = "{9c100000-0000-0000-0000-00000000000b}";
const QDate Day(2019, 6, 1);
constexpr int Channels = 16;
constexpr int Recordings = 4;
// How long the recorders take to answer a search: six searches on their way
// at a time, so the day's search of 16 channels takes three such waits.
constexpr int SearchDelayMs = 800;

QJsonObject recorder(const QJsonObject& authExtra, const QJsonObject& network)
{
    QJsonObject auth{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}};
    for (auto it = authExtra.begin(); it != authExtra.end(); ++it)
        auth.insert(it.key(), it.value());
    QJsonObject config{{"protocol", "lapi"},
                       {"kind", "recorder"},
                       {"channels", Channels},
                       {"ptzChannels", QJsonArray{1}},
                       {"auth", auth},
                       {"recordings", QJsonObject{{"date", Day.toString(Qt::ISODate)},
                                                  {"count", Recordings},
                                                  {"pageLimit", 100}}}};
    if (!network.isEmpty())
        config.insert("network", network);
    return config;
}

QString recordsPath(int channel)
{
    return QString("/LAPI/V1.0/Channels/%1/Media/Video/Streams/1/Records").arg(channel);
}

// Every channel's search answers late; the PTZ path, under the same prefix,
// answers at once.
QJsonArray slowSearches()
{
    QJsonArray faults;
    for (int c = 1; c <= Channels; ++c)
        faults.append(QJsonObject{{"path", recordsPath(c)}, {"mode", "delay"}, {"delayMs", SearchDelayMs}});
    return faults;
}

// When each search the device took with the login began to arrive
// (milliseconds since 1970 UTC, the host clock).
QList<double> searchArrivals(const FakeDevice& device)
{
    QList<double> times;
    for (const QJsonObject& request : device.requests()) {
        if (request.value("path").toString().endsWith("/Records") && request.value("auth").toString() == "accepted")
            times << request.value("firstByteMs").toDouble();
    }
    return times;
}

// What the device made of each request's login, in the order they came,
// runs of one kind counted: for a failure's message.
QString authsSeen(const FakeDevice& device)
{
    QStringList runs;
    QString last;
    int run = 0;
    for (const QJsonObject& request : device.requests()) {
        const QString auth = request.value("auth").toString();
        if (auth != last && run > 0) {
            runs << QString("%1 x%2").arg(last).arg(run);
            run = 0;
        }
        last = auth;
        ++run;
    }
    if (run > 0)
        runs << QString("%1 x%2").arg(last).arg(run);
    return runs.join(", ");
}

// The channels of the device whose day's spans all reached the list.
int channelsListed(MainWindow& window, const QString& token)
{
    int listed = 0;
    for (int c = 1; c <= Channels; ++c) {
        PlaybackEventWidget* row = listOf(window)->GetPlaybackEventWidget(token, QString::number(c));
        listed += row && row->GetSearchError().isEmpty() && row->GetEventCollection().size() == Recordings ? 1 : 0;
    }
    return listed;
}

// Opens the cell's PTZ pad with its button and presses the pad's "up"
// sector; returns when the press was made (milliseconds since 1970 UTC).
qint64 pressUp(VideoWidget* cell)
{
    cell->GetPtzButton()->click();
    PTZControlsWidget* pad = cell->GetPtzControls();
    if (!pad->isVisible())
        return 0;
    const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, QPoint(64, 14));
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, QPoint(64, 14));
    return pressed;
}

} // namespace

class TestPtzDuringSearch : public QObject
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
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
    }

    void cleanupTestCase()
    {
        MediaPlayer::setFactory({});
        // No log line carried the password, plain or percent-encoded.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(Password));
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(Password) && !line.contains(encoded), qPrintable(line));
    }

    // Each row's recorders are new and may take the ports of the last ones.
    void init() { HttpRequestWorker::ForgetLogins(); }

    void moveReachesAStrictRecorderAsSoonAsALenientOne_data()
    {
        QTest::addColumn<QJsonObject>("strictAuth"); // the strict recorder's count check
        QTest::addColumn<QJsonObject>("network");    // of both recorders
        const QJsonObject httpd{{"ncCheck", true}, {"nonceWindowMs", 0}, {"ncRefusedStale", true}};
        QTest::newRow("counted as httpd") << httpd << QJsonObject();
        QTest::newRow("counts exact") << QJsonObject{{"counts", "exact"}} << QJsonObject();
        QTest::newRow("counted as httpd, answers in pieces after a latency")
            << httpd << QJsonObject{{"pieces", true}};
    }

    // The day is picked on the playback page; while the searches of both
    // recorders are on their way, the user goes to the live page and
    // presses "up" on the PTZ pad of a cell of each recorder. The move
    // reaches both, answered, and reaches the strict one no more than two
    // searches' answers later than the lenient one (on an idle machine they
    // come within milliseconds of each other: both take their turn behind
    // the searches asked before them). The search goes on to list every
    // channel of both.
    void moveReachesAStrictRecorderAsSoonAsALenientOne()
    {
        QFETCH(QJsonObject, strictAuth);
        QFETCH(QJsonObject, network);
        FakeDevice lenient;
        QVERIFY2(lenient.start(recorder(QJsonObject(), network)), qPrintable(lenient.errorString()));
        FakeDevice strict;
        QVERIFY2(strict.start(recorder(strictAuth, network)), qPrintable(strict.errorString()));
        FakeDevice* const devices[2] = {&lenient, &strict};
        const QString tokens[2] = {LenientToken, StrictToken};

        MainWindow window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.AddDeviceConfiguration(LenientToken, "127.0.0.1", "127.0.0.1", lenient.port(), "Lenient", "", "admin",
                                      Password, "lapi");
        window.AddDeviceConfiguration(StrictToken, "127.0.0.1", "127.0.0.1", strict.port(), "Strict", "", "admin",
                                      Password, "lapi");
        for (const QString& token : tokens)
            QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(window, token), Channels, 30000);

        // Channel 1 of each recorder, a PTZ camera, in cells 0 and 1.
        window.slot_navbar_button_liveview();
        VideoDisplayWidgetContainer* grid = window.livePage()->getLiveViewContainer();
        QTRY_VERIFY(grid->getVideoWidget(1)->isVisible());
        VideoWidget* cells[2] = {grid->getVideoWidget(0), grid->getVideoWidget(1)};
        std::unique_ptr<QSignalSpy> finished[2];
        for (int i = 0; i < 2; ++i) {
            window.slot_dragNDrop_Live_Source(tokens[i], "1", 1, i);
            QCOMPARE(cells[i]->GetDeviceToken(), tokens[i]);
            QVERIFY(!cells[i]->GetPtzButton()->isHidden());
            finished[i] = std::make_unique<QSignalSpy>(cells[i]->GetPtzController(),
                                                       &PTZController::signal_command_finished);
            QVERIFY(devices[i]->setFaults(slowSearches()));
        }

        window.slot_navbar_button_playback();
        pickDay(window, Day);
        QTRY_VERIFY_WITH_TIMEOUT(!searchArrivals(lenient).isEmpty() && !searchArrivals(strict).isEmpty(), 20000);

        window.slot_navbar_button_liveview();
        QTRY_VERIFY(cells[1]->isVisible());
        qint64 pressed[2] = {};
        for (int i = 0; i < 2; ++i) {
            pressed[i] = pressUp(cells[i]);
            QVERIFY(pressed[i] > 0);
        }

        // The move's start reaches both recorders and is taken.
        for (int i = 0; i < 2; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(finished[i]->count() >= 1, 30000);
        double delay[2] = {};
        for (int i = 0; i < 2; ++i) {
            const QString which = i == 0 ? "lenient" : "strict";
            QVERIFY2(finished[i]->at(0).at(1).toBool(),
                     qPrintable("the start failed on the " + which + " recorder, which saw: " + authsSeen(*devices[i])));
            const QJsonArray moves = devices[i]->ptzCommands();
            QVERIFY2(!moves.isEmpty(), qPrintable(which));
            QCOMPARE(moves.at(0).toObject().value("command").toObject().value("PTZCmd").toInt(), 1026);
            delay[i] = moves.at(0).toObject().value("receivedMs").toDouble() - double(pressed[i]);
            // Pressed during the search: some of its channels were still to be asked.
            const QList<double> searches = searchArrivals(*devices[i]);
            QVERIFY2(!searches.isEmpty() && *std::max_element(searches.begin(), searches.end()) > double(pressed[i]),
                     qPrintable(QString("%1: pressed at %2, the last search came at %3")
                                    .arg(which)
                                    .arg(pressed[i])
                                    .arg(searches.isEmpty() ? 0.0
                                                            : *std::max_element(searches.begin(), searches.end()),
                                         0, 'f', 0)));
        }

        // The search lists every channel of both, and the moves end with their stops.
        for (const QString& token : tokens)
            QTRY_COMPARE_WITH_TIMEOUT(channelsListed(window, token), Channels, 30000);
        for (int i = 0; i < 2; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(finished[i]->count(), 2, 30000);
            QVERIFY(finished[i]->at(1).at(1).toBool());
        }

        qInfo("the move reached the lenient recorder %.0f ms after the press, the strict one %.0f ms", delay[0],
              delay[1]);
        // Two searches' answers of margin hold on a busy machine; a move held
        // behind the whole search would come 16 answers late, past its deadline.
        QVERIFY2(delay[1] <= delay[0] + 2 * SearchDelayMs,
                 qPrintable(QString("lenient %1 ms, strict %2 ms; the strict recorder saw: %3")
                                .arg(delay[0]).arg(delay[1]).arg(authsSeen(strict))));
    }
};

QTEST_MAIN(TestPtzDuringSearch)
#include "tst_ptzduringsearch.moc"
