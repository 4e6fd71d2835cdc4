// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The PTZ commands against a fake LAPI recorder with a Digest login, read
// back from its PTZ log with the times each command arrived and was answered:
// the bodies in order, one request per command once the login is known, the
// stop only after the start's answer (also when the answer is held back), the
// move timed from the start; refusals, failures, a controller that goes
// mid-move and a device that is removed. Last, the cell: the pad's zones
// reach the wire through the cell's controller.

#include "ui/live/ptzcommandqueue.h"
#include "ui/live/ptzcontroller.h"
#include "ui/live/ptzcontrolswidget.h"
#include "ui/live/videowidget.h"

#include "fakedevice.h"
#include "fakemediaplayer.h"
#include "logcapture.h"
#include "lookupstandin.h"
#include "timerorder.h"

#include "net/httprequestworker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const QString kUser = "admin";
const QString kPassword = "pt:z@secret";

QByteArray body(unsigned code, int v1, int v2, bool para = true)
{
    const QByteArray key = para ? "\"Para" : "\"Param";
    return "{\"PTZCmd\":" + QByteArray::number(code) + "," + key + "1\":" + QByteArray::number(v1) + "," + key
           + "2\":" + QByteArray::number(v2) + "," + key + "3\":0}";
}

QByteArray stopBody(unsigned code) { return body(code, 0, 0); }

} // namespace

class TestPtzController : public QObject
{
    Q_OBJECT

private:
    FakeDevice device;

    // The PTZ log: one entry per accepted command.
    struct Logged
    {
        QByteArray body;
        int channel = 0;
        double receivedMs = 0;
        double answeredMs = 0; // 0 while the answer is held back
    };

    QList<Logged> logged()
    {
        QList<Logged> list;
        for (const QJsonValue& value : device.ptzCommands()) {
            const QJsonObject entry = value.toObject();
            Logged item;
            item.body = QJsonDocument(entry.value("command").toObject()).toJson(QJsonDocument::Compact);
            item.channel = entry.value("channel").toInt();
            item.receivedMs = entry.value("receivedMs").toDouble();
            item.answeredMs = entry.value("answeredMs").toDouble();
            list << item;
        }
        return list;
    }

    // When the controller handed each command to the HTTP layer. The move
    // time runs from the start's hand-over; times on the wire lag it by
    // however long the start took to leave, which a loaded machine stretches.
    struct SentClock
    {
        QElapsedTimer clock;
        QList<qint64> sent;
        void watch(PTZController* controller)
        {
            clock.start();
            QObject::connect(controller, &PTZController::signal_command_sent,
                             [this](QByteArray) { sent << clock.elapsed(); });
        }
        qint64 gap(int from = 0) const { return sent.value(from + 1) - sent.value(from); }
    };

    // Waits until the log holds `count` answered commands.
    bool waitForAnswered(int count, int timeoutMs = 15000)
    {
        return QTest::qWaitFor(
            [&] {
                int answered = 0;
                for (const Logged& item : logged())
                    answered += item.answeredMs > 0 ? 1 : 0;
                return answered >= count;
            },
            timeoutMs);
    }

    // A fresh device (and PTZ log) for every case.
    void restartDevice(const QJsonObject& extra = QJsonObject())
    {
        QJsonObject config{{"protocol", "lapi"},
                           {"channels", 2},
                           {"ptzChannels", QJsonArray{1, 2}},
                           {"auth", QJsonObject{{"scheme", "digest"}, {"user", kUser}, {"password", kPassword}}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            config.insert(it.key(), it.value());
        QVERIFY2(device.start(config), qPrintable(device.errorString()));
    }

    void bind(PTZController& controller, const QString& channel = "1", const QString& password = kPassword)
    {
        controller.SetInfo("dev", channel, "127.0.0.1", device.port(), kUser, password);
    }

    // Everything the controller made is released once its exchanges ended.
    static void verifyReleased(QObject* owner)
    {
        QTRY_VERIFY_WITH_TIMEOUT(owner->findChildren<HttpRequestWorker*>().isEmpty(), 15000);
    }

    // The controller is done: no move runs and no command is on its way, so
    // none can follow.
    static void verifyIdle(PTZController& controller)
    {
        QVERIFY(!controller.IsMoving());
        verifyReleased(&controller);
    }

private slots:
    void initTestCase() { LogCapture::install(); }

    void cleanupTestCase()
    {
        for (const QString& line : LogCapture::all())
            QVERIFY2(!line.contains(kPassword) && !line.contains("pt%3Az%40secret"), qPrintable(line));
    }

    void init()
    {
        restartDevice();
        // The device may take the port of an earlier one.
        HttpRequestWorker::ForgetLogins();
    }

    void commands_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QByteArray>("stop");

        QTest::newRow("left at 7 for 500 ms") << "slot_TurnLeft" << 7 << 500 << body(1284, 7, 0) << stopBody(2305);
        QTest::newRow("up") << "slot_TurnUp" << 5 << 100 << body(1026, 0, 5) << stopBody(2305);
        QTest::newRow("down") << "slot_TurnDown" << 5 << 100 << body(1028, 0, 5) << stopBody(2305);
        QTest::newRow("right") << "slot_TurnRight" << 4 << 100 << body(1282, 4, 0) << stopBody(2305);
        QTest::newRow("up-left") << "slot_TurnUpLeft" << 2 << 100 << body(1794, 2, 2) << stopBody(2305);
        QTest::newRow("up-right") << "slot_TurnUpRight" << 2 << 100 << body(2050, 2, 2) << stopBody(2305);
        QTest::newRow("down-left") << "slot_TurnDownLeft" << 3 << 100 << body(1796, 3, 3) << stopBody(2305);
        QTest::newRow("down-right") << "slot_TurnDownRight" << 3 << 100 << body(2052, 3, 3) << stopBody(2305);
        QTest::newRow("zoom in") << "slot_ZoomIn" << 3 << 100 << body(770, 0, 3, false) << stopBody(769);
        QTest::newRow("zoom out, 3 ms") << "slot_ZoomOut" << 3 << 3 << body(772, 0, 3, false) << stopBody(771);
        QTest::newRow("speed 0 as it is") << "slot_TurnUp" << 0 << 50 << body(1026, 0, 0) << stopBody(2305);
        QTest::newRow("negative speed as it is") << "slot_TurnLeft" << -2 << 50 << body(1284, -2, 0) << stopBody(2305);
    }

    // Start, then stop: the stop arrives after the start's answer and not
    // before the move time, counted from the start.
    void commands()
    {
        QFETCH(QString, slot);
        QFETCH(int, speed);
        QFETCH(int, duration);
        QFETCH(QByteArray, start);
        QFETCH(QByteArray, stop);

        SentClock sent;
        PTZController controller;
        sent.watch(&controller);
        bind(controller);
        QVERIFY(QMetaObject::invokeMethod(&controller, qPrintable(slot), Q_ARG(int, speed), Q_ARG(int, duration)));
        QVERIFY(controller.IsMoving());
        QVERIFY(waitForAnswered(2));
        verifyIdle(controller); // nothing more follows
        const QList<Logged> seen = logged();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].body, start);
        QCOMPARE(seen[1].body, stop);
        QCOMPARE(seen[0].channel, 1);
        QVERIFY2(seen[1].receivedMs >= seen[0].answeredMs,
                 qPrintable(QString("stop %1, start answered %2").arg(seen[1].receivedMs).arg(seen[0].answeredMs)));
        QCOMPARE(sent.sent.size(), 2);
        QVERIFY2(sent.gap() >= duration - 1, qPrintable(QString::number(sent.gap())));

        // The start went through the Digest challenge; the stop, to a device
        // whose challenge is known, went out once, answered at once with the
        // next nonce count. Each with the JSON type.
        const QList<QJsonObject> requests = device.requests();
        QCOMPARE(requests.size(), 3);
        for (const QJsonObject& request : requests) {
            QCOMPARE(request.value("method").toString(), QString("PUT"));
            QCOMPARE(request.value("path").toString(), QString("/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"));
            QCOMPARE(FakeDevice::header(request, "Content-Type"), QString("application/json"));
        }
        QCOMPARE(requests[0].value("auth").toString(), QString("missing"));
        QCOMPARE(requests[1].value("auth").toString(), QString("accepted"));
        QCOMPARE(requests[2].value("auth").toString(), QString("accepted"));
        QVERIFY(FakeDevice::header(requests[1], "Authorization").contains(", nc=00000001,"));
        QVERIFY(FakeDevice::header(requests[2], "Authorization").contains(", nc=00000002,"));
        // The bytes on the wire, exactly.
        QCOMPARE(FakeDevice::body(requests[1]), start);
        QCOMPARE(FakeDevice::body(requests[2]), stop);
    }

    void heldBackStart_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("delay");
        QTest::newRow("zoom of 3 ms, answer after 400 ms") << "slot_ZoomIn" << 3 << 400;
        QTest::newRow("move of 100 ms, answer after 600 ms") << "slot_TurnRight" << 100 << 600;
        QTest::newRow("move of 300 ms, answer after 150 ms") << "slot_TurnDown" << 300 << 150;
    }

    // A late answer to the start holds the stop back until it came.
    void heldBackStart()
    {
        QFETCH(QString, slot);
        QFETCH(int, duration);
        QFETCH(int, delay);
        QVERIFY(device.setFault(
            {{"path", "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"}, {"mode", "delay"}, {"delayMs", delay}, {"times", 1}}));

        SentClock sent;
        PTZController controller;
        sent.watch(&controller);
        bind(controller);
        QVERIFY(QMetaObject::invokeMethod(&controller, qPrintable(slot), Q_ARG(int, 3), Q_ARG(int, duration)));
        QVERIFY(waitForAnswered(2));
        const QList<Logged> seen = logged();
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen[0].answeredMs - seen[0].receivedMs >= delay - 2);
        QVERIFY2(seen[1].receivedMs >= seen[0].answeredMs,
                 qPrintable(QString("stop %1, start answered %2").arg(seen[1].receivedMs).arg(seen[0].answeredMs)));
        QVERIFY2(sent.gap() >= qMax(duration, delay) - 1, qPrintable(QString::number(sent.gap())));
    }

    // A press during a move ends it first: start 1, stop 1, start 2, stop 2.
    void latestPressWins()
    {
        PTZController controller;
        bind(controller);
        controller.slot_TurnLeft(5, 2000);
        controller.slot_ZoomOut(3, 100);
        QVERIFY(waitForAnswered(4));
        verifyIdle(controller);
        const QList<Logged> seen = logged();
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0].body, body(1284, 5, 0));
        QCOMPARE(seen[1].body, stopBody(2305));
        QCOMPARE(seen[2].body, body(772, 0, 3, false));
        QCOMPARE(seen[3].body, stopBody(771));
        for (int i = 1; i < 4; ++i)
            QVERIFY(seen[i].receivedMs >= seen[i - 1].answeredMs);
    }

    // Presses while a slow camera still answers the first start: the ones in
    // between never leave, the last one does.
    void burstSendsTheLastPress()
    {
        QVERIFY(device.setFault(
            {{"path", "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"}, {"mode", "delay"}, {"delayMs", 500}, {"times", 1}}));
        PTZController controller;
        bind(controller);
        controller.slot_TurnLeft(5, 100);
        QTRY_COMPARE_WITH_TIMEOUT(logged().size(), 1, 15000); // the first start waits for its answer
        controller.slot_TurnRight(5, 100);
        controller.slot_TurnUp(5, 100);
        controller.slot_TurnDown(6, 100);
        QVERIFY(waitForAnswered(4));
        verifyIdle(controller);
        const QList<Logged> seen = logged();
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0].body, body(1284, 5, 0));
        QCOMPARE(seen[1].body, stopBody(2305));
        QCOMPARE(seen[2].body, body(1028, 0, 6));
        QCOMPARE(seen[3].body, stopBody(2305));
    }

    void endsOfAMove_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("controller destroyed") << "destroy";
        QTest::newRow("reset") << "reset";
        QTest::newRow("another channel") << "rebind";
    }

    // However the controller lets go of a moving camera, that camera gets its
    // stop, after the start's answer.
    void endsOfAMove()
    {
        QFETCH(QString, how);
        QVERIFY(device.setFault(
            {{"path", "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"}, {"mode", "delay"}, {"delayMs", 300}, {"times", 1}}));
        auto owner = std::make_unique<QObject>();
        QPointer<PTZController> controller = new PTZController(owner.get());
        bind(*controller);
        controller->slot_TurnUp(5, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(logged().size(), 1, 15000);
        if (how == "destroy")
            owner.reset();
        else if (how == "reset")
            controller->Reset();
        else
            bind(*controller, "2");
        QVERIFY(waitForAnswered(2));
        const QList<Logged> seen = logged();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].body, stopBody(2305));
        QCOMPARE(seen[1].channel, 1);
        QVERIFY(seen[1].receivedMs >= seen[0].answeredMs);
        QVERIFY(seen[1].receivedMs - seen[0].receivedMs < 30000); // long before the end of the move
        if (controller) {
            QVERIFY(!controller->IsMoving());
            verifyReleased(controller);
        }
    }

    void removedDeviceGetsNothingMore_data()
    {
        QTest::addColumn<int>("startDelay"); // the start's answer held back that long (0: at once)
        QTest::addColumn<QString>("then");   // what the controller did before the removal
        QTest::newRow("move running, its start answered") << 0 << "";
        QTest::newRow("start on its way") << 400 << "";
        QTest::newRow("controller moved on, the stop waits behind the start") << 400 << "rebind";
        QTest::newRow("controller gone, its queue finishes the move") << 400 << "destroy";
    }

    // A removed device is sent nothing more: not the stop of its running
    // move, not the answer to a challenge of a command on its way, also from
    // the queue a controller gone mid-move left behind. The commands of
    // another camera go on.
    void removedDeviceGetsNothingMore()
    {
        QFETCH(int, startDelay);
        QFETCH(QString, then);
        if (startDelay > 0)
            QVERIFY(device.setFault({{"path", "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"},
                                     {"mode", "delay"},
                                     {"delayMs", startDelay},
                                     {"times", 1}}));
        auto moving = std::make_unique<PTZController>();
        bind(*moving);
        QSignalSpy finished(moving.get(), &PTZController::signal_command_finished);
        moving->slot_TurnUp(5, 60000);
        if (startDelay > 0)
            QTRY_COMPARE_WITH_TIMEOUT(logged().size(), 1, 15000); // logged in, its answer held back
        else
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 15000);
        QVERIFY(moving->IsMoving());
        const QPointer<PtzCommandQueue> queue = moving->findChild<PtzCommandQueue*>();
        QVERIFY(queue);
        if (then == "rebind") {
            moving->SetInfo("other", "2", "127.0.0.1", device.port(), kUser, kPassword);
        } else if (then == "destroy") {
            moving.reset();
            QVERIFY(queue);
            QVERIFY(!queue->IsIdle());
        }

        // Any controller lets go of the device everywhere.
        PTZController bystander;
        PTZController& controller = moving ? *moving : bystander;
        controller.ForgetDevice("dev");
        // At once: nothing for the device waits, runs (the move's stop is
        // never queued) or is on its way, so nothing can follow.
        QVERIFY(!controller.IsMoving());
        QVERIFY(!queue || queue->IsIdle());
        QVERIFY(!queue || queue->findChildren<HttpRequestWorker*>().isEmpty());
        QCOMPARE(controller.GetCommandUrl().isEmpty(), then != "rebind");
        QVERIFY(PassTimersDueWithin(0));
        QCOMPARE(finished.count(), startDelay > 0 ? 0 : 1);
        QCOMPARE(logged().size(), 1);
        if (then == "destroy")
            QVERIFY(!queue); // released once idle

        if (then == "rebind") {
            controller.slot_TurnDown(6, 10);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
            verifyIdle(controller);
            const QList<Logged> seen = logged();
            QCOMPARE(seen.size(), 3);
            QCOMPARE(seen[1].body, body(1028, 0, 6));
            QCOMPARE(seen[1].channel, 2);
            QCOMPARE(seen[2].body, stopBody(2305));
            QCOMPARE(seen[2].channel, 2);
        }
    }

    void address_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("url");
        QTest::newRow("port 80 is written") << "10.1.2.3" << 80 << "1" << "http://10.1.2.3:80/LAPI/V1.0/Channels/1/PTZ/PTZCtrl";
        QTest::newRow("no port: the HTTP default") << "10.1.2.3" << 0 << "1" << "http://10.1.2.3:80/LAPI/V1.0/Channels/1/PTZ/PTZCtrl";
        QTest::newRow("IPv6") << "::1" << 8080 << "2" << "http://[::1]:8080/LAPI/V1.0/Channels/2/PTZ/PTZCtrl";
        QTest::newRow("channel token stays one segment")
            << "10.1.2.3" << 81 << "1/../../System?x#y" << "http://10.1.2.3:81/LAPI/V1.0/Channels/1%2F..%2F..%2FSystem%3Fx%23y/PTZ/PTZCtrl";
        QTest::newRow("no address") << "" << 80 << "1" << "";
        QTest::newRow("no channel") << "10.1.2.3" << 80 << "" << "";
        QTest::newRow("no host") << "user@10.1.2.3/x" << 80 << "1" << "";
    }

    void address()
    {
        QFETCH(QString, ip);
        QFETCH(int, port);
        QFETCH(QString, channel);
        QFETCH(QString, url);
        PTZController controller;
        QCOMPARE(controller.GetPort(), 0);
        QCOMPARE(controller.GetStopCommand(), 0u);
        controller.SetInfo("dev", channel, ip, port, kUser, kPassword);
        QCOMPARE(controller.GetCommandUrl(), url);
    }

    // Without address or channel nothing is sent, and the refusal is logged.
    void unboundControllerRefuses()
    {
        LogCapture::take();
        PTZController controller;
        QSignalSpy sent(&controller, &PTZController::signal_command_sent);
        controller.slot_TurnUp(5, 10);
        controller.slot_ZoomIn(3, 10);
        QVERIFY(!controller.IsMoving());
        QVERIFY(controller.findChildren<HttpRequestWorker*>().isEmpty());
        QVERIFY(PassTimersDueWithin(10)); // a stop after the 10 ms move would have been due
        QCOMPARE(sent.count(), 0);
        QVERIFY(LogCapture::contains(LogCapture::take(), "no device address or channel"));
        QVERIFY(device.requests().isEmpty());
    }

    // Refused credentials: the move is lost, but not silently.
    void wrongCredentialsAreLogged()
    {
        LogCapture::take();
        PTZController controller;
        bind(controller, "1", "wrong");
        QSignalSpy finished(&controller, &PTZController::signal_command_finished);
        controller.slot_TurnUp(5, 10);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
        QCOMPARE(finished[0].at(1).toBool(), false);
        QVERIFY(logged().isEmpty());
        const QStringList lines = LogCapture::take();
        bool found = false;
        for (const QString& line : lines)
            found = found || (line.contains("PTZ command") && line.contains("failed: HTTP 401")
                              && line.contains("127.0.0.1:" + QString::number(device.port())));
        QVERIFY2(found, qPrintable(lines.join('\n')));
        verifyReleased(&controller);
    }

    // An answer that repeats a key is not read (Qt's JSON reader leaks on
    // it), and says so; the move goes on as with an answer without a code.
    void answerWithRepeatedKeysIsNotRead()
    {
        LogCapture::take();
        QVERIFY(device.setFault({{"path", "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"},
                                 {"body", R"({"Response":{"ResponseCode":0,"ResponseCode":4}})"},
                                 {"times", 2}}));
        PTZController controller;
        bind(controller);
        QSignalSpy finished(&controller, &PTZController::signal_command_finished);
        controller.slot_TurnUp(5, 10);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 15000);
        QVERIFY(LogCapture::contains(LogCapture::take(), "PTZ answer repeats the key \"ResponseCode\""));
        verifyReleased(&controller);
    }

    // ---- the cell ---------------------------------------------------------------

    void cellForwardsThePad_data()
    {
        QTest::addColumn<int>("zone"); // 0 zoom in, -1 zoom out
        QTest::addColumn<int>("code"); // 0: nothing is sent
        QTest::newRow("1 up-left") << 1 << 1794;
        QTest::newRow("2 up") << 2 << 1026;
        QTest::newRow("3 up-right") << 3 << 2050;
        QTest::newRow("4 left") << 4 << 1284;
        QTest::newRow("5 nothing") << 5 << 0;
        QTest::newRow("6 right") << 6 << 1282;
        QTest::newRow("7 down-left") << 7 << 1796;
        QTest::newRow("8 down") << 8 << 1028;
        QTest::newRow("9 down-right") << 9 << 2052;
        QTest::newRow("10 nothing") << 10 << 0;
        QTest::newRow("zoom in") << 0 << 770;
        QTest::newRow("zoom out") << -1 << 772;
    }

    // A pad press reaches the camera of the cell's live binding with the
    // pad's speed; zoom keeps going for the move time as well.
    void cellForwardsThePad()
    {
        QFETCH(int, zone);
        QFETCH(int, code);
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        LookupStandIn lookups;
        StandInDevice standIn;
        standIn.username = kUser;
        standIn.password = kPassword;
        standIn.ip = "127.0.0.1";
        standIn.port = device.port();
        standIn.protocol = "lapi";
        YVN::LiveStreamingSource source = LookupStandIn::makeSource("2", {"rtsp://127.0.0.1/unicast/c2/s0/"});
        source.isPTZ = true;
        standIn.sources << source;
        lookups.devices.insert("nvr", standIn);

        SentClock sent;
        auto cell = std::make_unique<VideoWidget>(QString(), 0, nullptr);
        sent.watch(cell->GetPtzController());
        lookups.attach(cell.get());
        cell->SetLiveVideoSource("nvr", "2", 1);
        QVERIFY(!cell->GetPtzButton()->isHidden());

        PTZControlsWidget* pad = cell->GetPtzControls();
        if (zone > 0)
            emit pad->signal_ptzMove(zone, PTZControlsWidget::PadSpeed);
        else if (zone == 0)
            emit pad->signal_ptzZoomIn();
        else
            emit pad->signal_ptzZoomOut();

        if (code == 0) {
            // No move runs and no command is on its way or posted: none follows.
            PTZController* controller = cell->GetPtzController();
            QVERIFY(!controller->IsMoving());
            QVERIFY(controller->findChildren<HttpRequestWorker*>().isEmpty());
            QVERIFY(PassTimersDueWithin(0));
            QVERIFY(sent.sent.isEmpty());
            QVERIFY(logged().isEmpty());
        } else {
            QVERIFY(waitForAnswered(2, 20000));
            const QList<Logged> seen = logged();
            const QJsonObject start = QJsonDocument::fromJson(seen[0].body).object();
            QCOMPARE(start.value("PTZCmd").toInt(), code);
            QCOMPARE(seen[0].channel, 2);
            const int speed = zone <= 0 ? VideoWidget::PtzZoomSpeed : PTZControlsWidget::PadSpeed;
            QVERIFY(seen[0].body.contains(":" + QByteArray::number(speed) + ","));
            QVERIFY2(sent.gap() >= VideoWidget::PtzMoveMs - 1, qPrintable(QString::number(sent.gap())));
        }
        cell.reset();
        MediaPlayer::setFactory({});
    }
};

QTEST_MAIN(TestPtzController)
#include "tst_ptzcontroller.moc"
