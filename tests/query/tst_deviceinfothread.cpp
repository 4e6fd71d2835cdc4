// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The device query worker against fake LAPI, ISAPI and ONVIF devices on
// loopback (run on its own thread, its signals queued to this thread), and
// its LAPI reply reading and parsers on small JSON fixtures.

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QtTest>

#include <limits>
#include <memory>

#include "core/metatypes.h"
#include "fakedevice.h"
#include "net/httprequestworker.h"
#include "querytestsupport.h"
#include "query/deviceinfothread.h"

namespace {

// The same login goes into every fake device's auth block and into every worker; scenarios and
// onvifLoginRefusedAtIdentity check that this password text never shows up in the captured log.
const QString User = QStringLiteral("admin");
const QString Password = QStringLiteral("Pw:7@/x#secret");
// Each worker is built with this token, and Recorder sets wrongToken as soon as any signal carries
// another one.
const QString Token = QStringLiteral("{d1ce0000-0000-0000-0000-000000000001}");
// Both paths serve twice: as fault targets in device configurations, and as the values that
// accepted requests are counted or filtered by.
const QString TimePath = QStringLiteral("/LAPI/V1.0/System/Time");
const QString ChannelsPath = QStringLiteral("/LAPI/V1.0/Channels/System/ChannelDetailInfos");

// Deadlines that are not the behaviour under test, with the margin of a
// loaded machine and of the sanitizer build: one request's answer from the
// device, and a whole run. Nothing waits for them unless something is wrong:
// a request ends with its answer, a wait with the state it waits for.
constexpr int RequestDeadlineMs = 30000;
// The default bound of runToEnd; deadDeviceEndsWithinTheProbeBound passes its own, tighter one.
constexpr int RunDeadlineMs = 120000;

// Builds the JSON the fake device starts from. ONVIF devices get the "wsse" scheme and all others
// "digest", always with User and Password. The faults default to an empty array, which leaves
// every request unaltered.
QJsonObject deviceConfig(const QString& protocol, const QString& kind, int channels, const QJsonArray& faults = {})
{
    return QJsonObject{{"protocol", protocol},
                       {"kind", kind},
                       {"channels", channels},
                       {"faults", faults},
                       {"auth", QJsonObject{{"scheme", protocol == "onvif" ? "wsse" : "digest"}, {"user", User}, {"password", Password}}}};
}

// The signals of a worker as short texts, in the order they arrived.
class Recorder : public QObject
{
public:
    // The worker's signals are sent from its own thread while this object lives on the test
    // thread, so these lambdas run only when the test thread handles events (qWaitFor and
    // processEvents do). Each lambda records one short text through add, which also checks the
    // token.
    explicit Recorder(DeviceInfoThread* worker)
    {
        connect(worker, &DeviceInfoThread::signal_deviceConnectionStateChanged, this,
                [this](QString token, YVN::DeviceConnectionState state, QString text) {
                    // The state goes in as its integer value, which is why the expected lists say
                    // "state 0", "state 1" or "state 2".
                    add(token, QStringLiteral("state %1").arg(int(state)));
                    // Kept apart from signalList so that the ONVIF cases can compare the text of
                    // the last state change.
                    stateTexts.append(text);
                });
        connect(worker, &DeviceInfoThread::signal_setDeviceProtocol, this,
                [this](QString token, QString protocol) { add(token, "protocol " + protocol); });
        connect(worker, &DeviceInfoThread::signal_device_comm_timeInfo, this,
                [this](QString token, YVN::DeviceCommStatus status, QDateTime time) {
                    // Only the latest time report is kept: deviceTime and timeStatus are
                    // overwritten on each signal.
                    add(token, "time");
                    deviceTime = time;
                    timeStatus = status;
                });
        // Of the nine leading parameters, only the name, serial, model and manufacturer are used.
        // identity holds them at index 0 (name), 1 (serial) and 2 (manufacturer), and the model
        // goes into the signal text.
        connect(worker, &DeviceInfoThread::signal_device_comm_deviceInfo, this,
                [this](QString token, YVN::DeviceCommStatus status, QString, QString name, QString serial, QString,
                       QString model, QString, QString manufacturer, int) {
                    add(token, "identity " + model);
                    identityStatus = status;
                    identity = QStringList{name, serial, manufacturer};
                });
        connect(worker, &DeviceInfoThread::signal_device_comm_videoSources, this,
                [this](QString token, YVN::DeviceCommStatus, QVector<YVN::LiveStreamingSource> list) {
                    // Only the count goes into the text; the list itself stays in sources for the
                    // field checks.
                    add(token, QStringLiteral("sources %1").arg(list.size()));
                    sources = list;
                });
        connect(worker, &DeviceInfoThread::signal_device_comm_mediaProfiles, this,
                [this](QString token, YVN::DeviceCommStatus, QVector<YVN::MediaProfile> list) {
                    add(token, QStringLiteral("profiles %1").arg(list.size()));
                    profiles = list;
                });
        // A connection failure has no count of its own; a run that fails still ends with
        // "completed", as the expected lists show.
        connect(worker, &DeviceInfoThread::signal_connection_failed, this, [this](QString token) { add(token, "failed"); });
        // completed is the only counter that runToEnd waits on, so it must rise once for each
        // finished run.
        connect(worker, &DeviceInfoThread::signal_deviceInfoThreadCompleted, this, [this](QString token) {
            add(token, "completed");
            ++completed;
        });
    }

    // The texts of one run, in arrival order; this is what the scenario rows compare against.
    QStringList signalList;
    QStringList stateTexts;
    QStringList identity;
    QDateTime deviceTime;
    // Default-constructed until a time report arrives; the scenarios read networkError from it.
    YVN::DeviceCommStatus timeStatus;
    YVN::DeviceCommStatus identityStatus;
    QVector<YVN::LiveStreamingSource> sources;
    QVector<YVN::MediaProfile> profiles;
    // Counts across runs: clear() leaves it alone, so scenarios can compare it with the number of
    // runs.
    int completed = 0;
    // Sticky: once any signal has carried a token other than Token, it stays true.
    bool wrongToken = false;

    // Resets only the per-run lists. identity, deviceTime, the statuses, completed and wrongToken
    // carry over, so a second run of the same worker is compared on its own signals while the
    // counters still span every run.
    void clear()
    {
        signalList.clear();
        stateTexts.clear();
        sources.clear();
        profiles.clear();
    }

private:
    // Every lambda goes through here, so a single signal with a foreign token is enough to flag
    // the recorder.
    void add(const QString& token, const QString& text)
    {
        wrongToken = wrongToken || token != Token;
        signalList.append(text);
    }
};

// The worker has no parent and is owned by the returned pointer. Its address is always loopback;
// the port comes from the fake device, and port 0 is passed through as it is (see requestPorts).
std::unique_ptr<DeviceInfoThread> makeWorker(quint16 port, const QString& protocol, const QString& password = Password)
{
    auto worker = std::make_unique<DeviceInfoThread>(Token, nullptr);
    worker->SetConnectionInfo(QStringLiteral("127.0.0.1"), port, protocol, User, password);
    // Raised to RequestDeadlineMs so that a loaded or sanitizer machine does not cut requests
    // short; deadDeviceEndsWithinTheProbeBound lowers it again.
    worker->requestTimeout = RequestDeadlineMs;
    return worker;
}

// Starts the worker on its own thread and waits for its run to end.
bool runToEnd(DeviceInfoThread& worker, Recorder& recorder, int timeoutMs = RunDeadlineMs)
{
    // Taken before the start, so that with a worker reused across runs the wait needs a new
    // completion and is not satisfied by the previous run's.
    const int before = recorder.completed;
    // start() runs the worker's run on its own thread.
    worker.start();
    // Both conditions are needed. The completion signal reaches the recorder through the event
    // loop, which qWaitFor keeps spinning, and isFinished confirms that the thread itself has
    // ended before the worker is started again or destroyed. The result is false if the deadline
    // passes.
    return QTest::qWaitFor([&] { return recorder.completed > before && worker.isFinished(); }, timeoutMs);
}

// Uses only the accepted requests, so a digest exchange counts once. For example, a time request
// that is first challenged and then sent with the login appears once in the list, not twice.
QStringList paths(const FakeDevice& device)
{
    QStringList list;
    for (const QJsonObject& request : QueryTest::Accepted(device))
        list.append(request.value("path").toString());
    return list;
}

// One run of a worker against a fake device of the given configuration,
// its signals recorded and its log captured.
struct OnvifRun
{
    // The device is declared first, so it is destroyed last, after the worker has stopped using
    // it.
    FakeDevice device;
    std::unique_ptr<DeviceInfoThread> worker;
    std::unique_ptr<Recorder> recorder;
    // The last member, so it is destroyed first and restores the earlier message handler before
    // anything else is torn down. Because it is built with the struct, the log of the whole run is
    // captured.
    QueryTest::LogCapture capture;

    // Returns false both when the fake device does not start (port 0, with its error logged) and
    // when the run misses its deadline.
    bool start(const QJsonObject& config, const QString& protocol, const QString& password = Password)
    {
        const quint16 port = device.start(config);
        if (!port) {
            qWarning() << device.errorString();
            return false;
        }
        worker = makeWorker(port, protocol, password);
        // Connected before the run starts, so the first signal cannot slip past the recorder.
        recorder = std::make_unique<Recorder>(worker.get());
        const bool ended = runToEnd(*worker, *recorder);
        // Handles any events still queued after the completion was seen, before the caller
        // inspects the recorder or the worker.
        QCoreApplication::processEvents();
        return ended;
    }
    // The whole captured log as one text, for contains checks and failure messages.
    QString log() const { return capture.lines().join('\n'); }
};

// A reply of the HTTP layer as the LAPI reader sees it.
std::unique_ptr<HttpRequestWorker> reply(int httpStatus, int networkError, const QByteArray& body)
{
    // A reply built without any network: the status, error code and body are set directly, which
    // lets the LAPI reader be fed any combination of them.
    auto made = std::make_unique<HttpRequestWorker>();
    made->httpStatusCode = httpStatus;
    // An int holding a QNetworkReply::NetworkError value; 0 means no error.
    made->errorCode = networkError;
    made->responseBody = body;
    return made;
}

// Builds the inner LAPI "Response" object. Data is left out when empty, so for example
// envelope(ChannelsPath, {}, 4) gives ResponseCode 4 and no Data member; both codes default to 0.
QJsonObject envelope(const QString& url, const QJsonObject& data, int responseCode = 0, int statusCode = 0)
{
    QJsonObject response{{"ResponseURL", url}, {"ResponseCode", responseCode}, {"StatusCode", statusCode},
                         {"ResponseString", "Succeed"}};
    if (!data.isEmpty())
        response.insert("Data", data);
    return response;
}

// Wraps the envelope as {"Response": ...} and serialises it as compact JSON bytes, the form a
// device body takes.
QByteArray document(const QJsonObject& response)
{
    return QJsonDocument(QJsonObject{{"Response", response}}).toJson(QJsonDocument::Compact);
}

// A reply object for the login slot, which only reads its properties.
class PlainReply : public QNetworkReply
{
public:
    // abort and readData are the pure virtuals that must be overridden before the class can be
    // instantiated; readData returns -1, so no data can ever be read from it.
    void abort() override {}

protected:
    // The slot under test keeps its attempt count in this object's "authAttempts" property, which
    // fourthChallengeNotAnswered reads back.
    qint64 readData(char*, qint64) override { return -1; }
};

} // namespace

// Covers the whole worker run against fake devices on loopback, and each LAPI reader and parser
// called directly on fixtures. Every test builds its own worker, so no state carries over from one
// test to the next.
class TestDeviceInfoThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The worker's signals carry YVN types across threads, and queued connections need those
        // types registered.
        YVN::RegisterMetaTypes();
        // Without the fake-device executable every later test would fail, so the whole case stops
        // here with one clear message.
        QVERIFY2(!FakeDevice::executable().isEmpty(), "fake-device is not built");
    }

    // Each scenario's signals, in order.
    void scenarios_data()
    {
        // The configuration the fake device starts from.
        QTest::addColumn<QJsonObject>("config");
        // The protocol stored in the worker before the run; an empty one makes the worker probe
        // the device, which adds a "protocol" signal (or, for ONVIF, a "state 0").
        QTest::addColumn<QString>("stored");
        // How many times the same worker object is run; each run is compared with the same
        // expected list.
        QTest::addColumn<int>("runs");
        QTest::addColumn<QStringList>("expected");
        // The expected number of accepted requests for TimePath over all runs; -1 skips the check.
        QTest::addColumn<int>("timeRequests");

        // No "protocol" text appears, because these rows store the protocol and nothing is probed.
        // Four channels give "sources 4" and two profiles each, "profiles 8".
        const QStringList lapiRecorder{"state 2", "time", "identity FD-1000", "sources 4", "profiles 8", "completed"};
        // No LAPI time request is made (0), and two channels give 2 sources and 4 profiles. Unlike
        // the LAPI rows, the ONVIF sequence ends with "state 1".
        QTest::newRow("stored onvif")
            << deviceConfig("onvif", "recorder", 2) << "onvif" << 1
            << QStringList{"state 2", "time", "identity FD-1000", "sources 2", "profiles 4", "state 1", "completed"} << 0;
        QTest::newRow("empty protocol, LAPI recorder")
            << deviceConfig("lapi", "recorder", 4) << "" << 1
            << QStringList{"state 2", "protocol lapi", "time", "identity FD-1000", "sources 4", "profiles 8", "completed"} << 1;
        // Gives the same signals as "lapi": the stored protocol is matched regardless of letter
        // case.
        QTest::newRow("LAPI in capitals") << deviceConfig("lapi", "recorder", 4) << "LAPI" << 1 << lapiRecorder << 1;
        // Two runs make two time requests, one each; the loop in scenarios checks each run's
        // signals on their own.
        QTest::newRow("same object run twice") << deviceConfig("lapi", "recorder", 4) << "lapi" << 2 << lapiRecorder << 2;
        // A camera produces no "sources" signal, only its two profiles.
        QTest::newRow("empty protocol, LAPI camera")
            << deviceConfig("lapi", "camera", 1) << "" << 1
            << QStringList{"state 2", "protocol lapi", "time", "identity FD-1000", "profiles 2", "completed"} << 1;
        // The time request is answered with status 500; the run stops with "failed" before the
        // identity. It still counts as one accepted request, since the login passed.
        QTest::newRow("time request fails")
            << deviceConfig("lapi", "recorder", 4, {QJsonObject{{"path", TimePath}, {"mode", "status"}, {"status", 500}}})
            << "lapi" << 1 << QStringList{"state 2", "failed", "completed"} << 1;
        // A well-formed envelope with "Nums" 0 and no channel entries: the request succeeds, and
        // no stream request follows (checked below).
        const QByteArray noChannels = document(envelope(ChannelsPath, QJsonObject{{"Nums", 0}}));
        QTest::newRow("channel request true without sources")
            << deviceConfig("lapi", "recorder", 4, {QJsonObject{{"path", ChannelsPath}, {"mode", "body"}, {"body", QString(noChannels)}}})
            << "lapi" << 1 << QStringList{"state 2", "time", "identity FD-1000", "sources 0", "profiles 0", "completed"} << 1;
        // A 200 error envelope is no channel list: the device is asked as a
        // camera (channel 0, which this recorder does not have).
        QTest::newRow("channel request refused: a camera")
            << deviceConfig("lapi", "recorder", 4, {QJsonObject{{"path", ChannelsPath}, {"mode", "envelope"}, {"responseCode", 4}}})
            << "lapi" << 1 << QStringList{"state 2", "time", "identity FD-1000", "profiles 0", "completed"} << 1;
        // Probed to ISAPI; like ONVIF, its sequence ends with "state 1".
        QTest::newRow("empty protocol, ISAPI recorder")
            << deviceConfig("isapi", "recorder", 2) << "" << 1
            << QStringList{"state 2", "protocol isapi", "time", "identity FD-1000", "sources 2", "profiles 4", "state 1", "completed"}
            << 1;
        // Found by probing but with no "protocol" text, and a "state 0" instead. The LAPI time
        // path is not checked for this row (-1).
        QTest::newRow("empty protocol, ONVIF camera")
            << deviceConfig("onvif", "camera", 1) << "" << 1
            << QStringList{"state 2", "state 0", "time", "identity FD-1000", "sources 1", "profiles 2", "state 1", "completed"} << -1;
        // Recognised by its data tag in scenarios, which then gives the worker a wrong password.
        // No request is accepted, so none is counted.
        QTest::newRow("wrong password")
            << deviceConfig("lapi", "recorder", 4) << "lapi" << 1 << QStringList{"state 2", "failed", "completed"} << 0;
    }

    void scenarios()
    {
        QFETCH(QJsonObject, config);
        QFETCH(QString, stored);
        QFETCH(int, runs);
        QFETCH(QStringList, expected);
        QFETCH(int, timeRequests);

        // A fresh device for each row, so the request counts below cover this row's runs only.
        FakeDevice device;
        const quint16 port = device.start(config);
        QVERIFY2(port, qPrintable(device.errorString()));
        const bool wrongPassword = QString(QTest::currentDataTag()) == "wrong password";
        auto worker = makeWorker(port, stored, wrongPassword ? QStringLiteral("wrong") : Password);
        Recorder recorder(worker.get());
        // Made after the worker and kept to the end of the function, so every run's log is
        // captured.
        QueryTest::LogCapture capture;

        for (int run = 0; run < runs; ++run) {
            // Only the per-run lists are cleared; the completion count keeps adding up over the
            // runs.
            recorder.clear();
            QVERIFY(runToEnd(*worker, recorder));
            QCoreApplication::processEvents();
            // Compared inside the loop, so each run of a reused worker must give the full sequence
            // again.
            QCOMPARE(recorder.signalList, expected);
        }
        QVERIFY(!recorder.wrongToken);
        QCOMPARE(recorder.completed, runs);
        if (timeRequests >= 0)
            QCOMPARE(paths(device).count(TimePath), timeRequests);
        // However the run went, the password text never reaches the log, debug lines included.
        QVERIFY(!capture.lines().join('\n').contains(Password));

        const QString tag = QTest::currentDataTag();
        // An empty channel list leads to no video request at all.
        if (tag == "channel request true without sources")
            QCOMPARE(paths(device).filter("/Media/Video").size(), 0);
        // Refused as a channel list, the device is asked as a camera: exactly one video request,
        // on channel 0's stream details path.
        if (tag == "channel request refused: a camera")
            QCOMPARE(paths(device).filter("/Media/Video").join(' '), QString("/LAPI/V1.0/Channels/0/Media/Video/Streams/DetailInfos"));
        // These are the LAPI recorder rows. The regex matches only the channel-level path ending
        // in "/Media/Video", so each run makes one such request per channel: 4 per run.
        if (expected.contains("sources 4")) {
            // One stream request a channel, on the channel's own path.
            QCOMPARE(paths(device).filter(QRegularExpression("^/LAPI/V1.0/Channels/\\d/Media/Video$")).size(), 4 * runs);
            // The third source carries token "3" and its channel's status text.
            QCOMPARE(recorder.sources.at(2).token, QString("3"));
            QCOMPARE(recorder.sources.at(2).statusText, QString("Online"));
            // Read directly from the worker once its thread has finished; it holds the four
            // sources of the last run.
            QCOMPARE(worker->videoSources.size(), 4);
            // Profiles come two per channel in channel order, so indexes 4 and 5 are channel 3's
            // streams 0 and 1, and index 5 is stream "1".
            const YVN::MediaProfile& sub = recorder.profiles.at(5);
            QCOMPARE(sub.videoSourceToken, QString("3"));
            QCOMPARE(sub.token, QString("1"));
            QCOMPARE(sub.name, QString()); // no "StreamType" in the answer: stream 1 is no main stream
            QCOMPARE(recorder.profiles.at(4).name, QString("mainstream"));
            QCOMPARE(sub.uri, QString("rtsp://127.0.0.1/unicast/c3/s1/"));
        }
        // The device logs every request it received, challenged or not, so at most two entries
        // means one try plus one retry with the login.
        if (wrongPassword) {
            // The stored login is offered once per request, never again and again.
            const QList<QJsonObject> seen = device.requests();
            QVERIFY(!seen.isEmpty());
            // The count is shown when this fails.
            QVERIFY2(seen.size() <= 2, qPrintable(QString::number(seen.size())));
        }
        // ONVIF rows are left out of the clock checks, and ISAPI rows out of the zone and age
        // checks.
        if (expected.contains("time") && stored != "onvif" && !tag.contains("ONVIF")) {
            // The device clock, with its zone, travels with the time report.
            QCOMPARE(recorder.timeStatus.networkError, 0);
            if (!tag.contains("ISAPI")) {
                // The fake LAPI device reports a zone of +08:00, which is 8 * 3600 = 28800
                // seconds.
                QCOMPARE(recorder.deviceTime.offsetFromUtc(), 8 * 3600);
                // The clock must be the current one, within a minute of this machine's.
                QVERIFY(qAbs(recorder.deviceTime.secsTo(QDateTime::currentDateTime())) < 60);
            }
        }
        if (tag.contains("ONVIF") || stored == "onvif") {
            // ONVIF gives no device name, so the name slot (index 0) holds the serial.
            QCOMPARE(recorder.identity.at(0), QString("FD0000000001")); // no device name in ONVIF: the serial
            QCOMPARE(recorder.identity.at(2), QString("Velmora Fake"));
            for (const YVN::MediaProfile& profile : recorder.profiles)
                QVERIFY2(profile.uri.startsWith("rtsp://"), qPrintable(profile.uri));
            // The last state text of a successful ONVIF run.
            QCOMPARE(recorder.stateTexts.last(), QString("ONVIF Connection Online."));
            // The snapshot address was asked for with profile tokens.
            for (const QJsonObject& request : device.requests()) {
                const QByteArray body = FakeDevice::body(request);
                // The snapshot request names its profile, and the fake device's profile tokens
                // contain "Profile_".
                if (body.contains("GetSnapshotUri"))
                    QVERIFY2(body.contains("Profile_"), body.constData());
                // The SOAP requests pass the login (the probes' LAPI and ISAPI GETs do not).
                if (request.value("method").toString() == "POST")
                    QVERIFY(!request.value("auth").toString().startsWith("refused"));
            }
        }
        // ISAPI stream tokens are the channel number times 100 plus the stream number: channel 1
        // gives 101 and 102, channel 2 gives 201 and 202.
        if (tag.contains("ISAPI")) {
            QStringList tokens;
            for (const YVN::MediaProfile& profile : recorder.profiles)
                tokens << profile.videoSourceToken + "/" + profile.token;
            QCOMPARE(tokens, (QStringList{"1/101", "1/102", "2/201", "2/202"}));
            // The ISAPI stream address ends with that profile token.
            QCOMPARE(recorder.profiles.at(0).uri, QString("rtsp://127.0.0.1/Streaming/channels/101"));
            QCOMPARE(recorder.sources.at(1).name, QString("Camera 02"));
        }
    }

    // A device that answers nothing ends within the probe's bound, with the
    // failure reported. (Without a login: a login's 401 challenge would be
    // an answer, and one at the ONVIF address shows an ONVIF device.)
    void deadDeviceEndsWithinTheProbeBound()
    {
        // The whole device hangs: the path "*" makes every request go unanswered.
        FakeDevice device;
        QJsonObject config = deviceConfig("lapi", "recorder", 1, {QJsonObject{{"path", "*"}, {"mode", "hang"}}});
        // Without a login, no request gets even a 401 challenge, which would itself count as an
        // answer.
        config.insert("auth", "none");
        const quint16 port = device.start(config);
        QVERIFY2(port, qPrintable(device.errorString()));
        auto worker = makeWorker(port, QString());
        // The per-request limit is lowered from RequestDeadlineMs to 1500 ms, so that the probe's
        // own bound is what gets tested.
        worker->requestTimeout = 1500;
        Recorder recorder(worker.get());
        QElapsedTimer clock;
        clock.start();
        // The wait allows 10 s beyond the probe limit, so a slow run fails on the elapsed-time
        // check below rather than on this wait.
        QVERIFY(runToEnd(*worker, recorder, worker->ProbeTimeLimitMs() + 10000));
        // The run itself must end within 3 s of the probe limit, no matter how many probes time
        // out.
        QVERIFY2(clock.elapsed() < worker->ProbeTimeLimitMs() + 3000, qPrintable(QString::number(clock.elapsed())));
        // The probe sends "state 0" before failing, and the run still ends with "completed".
        QCOMPARE(recorder.signalList, (QStringList{"state 2", "state 0", "failed", "completed"}));
        // No probe was answered, so no protocol is stored.
        QVERIFY(worker->protocol.isEmpty());
    }

    // As real firmware announces a constant-rate stream (no variable rate's
    // upper cap), its limit is the constant rate.
    void isapiConstantRateStreams()
    {
        FakeDevice device;
        QJsonObject config = deviceConfig("isapi", "camera", 1);
        // The first stream is constant-rate ("CBR") at 6144; the second gives only a rate of 768.
        config.insert("streams", QJsonArray{QJsonObject{{"bitRate", 6144}, {"rateControl", "CBR"}}, QJsonObject{{"bitRate", 768}}});
        const quint16 port = device.start(config);
        QVERIFY2(port, qPrintable(device.errorString()));
        auto worker = makeWorker(port, "isapi");
        Recorder recorder(worker.get());
        QVERIFY(runToEnd(*worker, recorder));
        // The limits follow the order of the streams in the configuration.
        QCOMPARE(recorder.profiles.size(), 2);
        QCOMPARE(recorder.profiles.at(0).bitrateLimit, 6144);
        QCOMPARE(recorder.profiles.at(1).bitrateLimit, 768);
    }

    // Requests share the thread's network managers: the worker keeps none,
    // and none outlives the worker's thread.
    void noNetworkManagerOutlivesARun()
    {
        FakeDevice device;
        const quint16 port = device.start(deviceConfig("lapi", "recorder", 4));
        QVERIFY2(port, qPrintable(device.errorString()));
        auto worker = makeWorker(port, "lapi");
        Recorder recorder(worker.get());
        // The first run happens before the baseline, so any thread that stays after a first use is
        // already counted in it.
        QVERIFY(runToEnd(*worker, recorder));
        // Waits until the request and network threads of earlier runs have ended, so that the
        // count is not taken while they are still shutting down.
        const int before = QueryTest::SettledThreadCount();
        for (int run = 0; run < 3; ++run)
            QVERIFY(runToEnd(*worker, recorder));
        // The worker keeps no child objects between runs, network managers included.
        QVERIFY(worker->findChildren<QObject*>().isEmpty());
        QCOMPARE(QueryTest::SettledThreadCount(), before);
        // The thread names are shown when this fails.
        QVERIFY2(!QueryTest::ThreadNames().contains("QNetworkAccess"), qPrintable(QueryTest::ThreadNames()));
    }

    // A run entered again while it runs (here from a slot of its own
    // thread) is ignored; the running one goes on.
    void runIsNotEnteredAgain()
    {
        FakeDevice device;
        const quint16 port = device.start(deviceConfig("lapi", "camera", 1));
        QVERIFY2(port, qPrintable(device.errorString()));
        auto worker = makeWorker(port, "lapi");
        Recorder recorder(worker.get());
        // A raw pointer for the lambda, which needs the worker but must not own it.
        DeviceInfoThread* raw = worker.get();
        int nested = 0;
        // A direct connection runs the lambda on the worker's own thread, inside run, so the call
        // to run below re-enters a run that is still going.
        connect(raw, &DeviceInfoThread::signal_device_comm_timeInfo, raw, [raw, &nested] {
            ++nested;
            raw->run();
        }, Qt::DirectConnection);
        QueryTest::LogCapture capture;
        QVERIFY(runToEnd(*worker, recorder));
        QCoreApplication::processEvents();
        // The time signal came once, so the nested call was made exactly once.
        QCOMPARE(nested, 1);
        // The nested call ended no run: only one completion arrived.
        QCOMPARE(recorder.completed, 1);
        QCOMPARE(recorder.signalList.count("time"), 1);
        // The nested call returned with this log line instead of running.
        QVERIFY(capture.lines().join('\n').contains("already under way"));
    }

    // Every request goes to the device's own port; without a port the URL has none.
    void requestPorts_data()
    {
        // The name of the worker method to call directly.
        QTest::addColumn<QString>("request");
        // The path that method must request.
        QTest::addColumn<QString>("path");
        QTest::newRow("time") << "time" << TimePath;
        QTest::newRow("device information") << "info" << "/LAPI/V1.0/System/DeviceInfo";
        QTest::newRow("channels") << "channels" << ChannelsPath;
        QTest::newRow("capabilities") << "capabilities" << "/LAPI/V1.0/Channels/2/Media/Video/Capabilities";
        QTest::newRow("recorder streams") << "nvr" << "/LAPI/V1.0/Channels/2/Media/Video";
        QTest::newRow("camera streams") << "camera" << "/LAPI/V1.0/Channels/2/Media/Video/Streams/DetailInfos";
        QTest::newRow("snapshot") << "snapshot" << "/LAPI/V1.0/Channels/2/Media/Video/Streams/1/Snapshot";
    }

    // Calls one LAPI request method directly, first with the device's port and then with port 0,
    // and checks the URL it logged.
    void requestPorts()
    {
        QFETCH(QString, request);
        QFETCH(QString, path);
        FakeDevice device;
        const quint16 port = device.start(deviceConfig("lapi", "recorder", 2));
        QVERIFY2(port, qPrintable(device.errorString()));

        // Converted to int so that both values make one initializer list. Port 0 leaves the port
        // out of the URL, which then goes to the default HTTP port, where the fake device does not
        // listen.
        for (const int usedPort : {int(port), 0}) {
            // A new worker and a new capture each time, so the log holds only this iteration's
            // request.
            auto worker = makeWorker(quint16(usedPort), "lapi");
            QueryTest::LogCapture capture;
            YVN::DeviceCommStatus status;
            bool result = false;
            if (request == "time")
                result = worker->run_Lapi_GetDeviceTimeInfo(status);
            else if (request == "info")
                result = worker->run_Lapi_GetDeviceInfo(status);
            else if (request == "channels")
                result = worker->run_Lapi_GetChannelInfo(status);
            else if (request == "capabilities")
                result = worker->run_Lapi_GetStreamCapabilities("2");
            else if (request == "nvr")
                result = worker->run_Lapi_GetStreamInfo_NVR("2");
            else if (request == "camera")
                result = worker->run_Lapi_GetStreamInfo_Camera("2");
            else
                result = worker->run_Lapi_GetSnapshot("2");

            const QString url = usedPort ? QStringLiteral("http://127.0.0.1:%1%2").arg(usedPort).arg(path)
                                         : QStringLiteral("http://127.0.0.1%1").arg(path);
            QVERIFY2(capture.lines().join('\n').contains(url), qPrintable(capture.lines().join('\n')));
            // Only the request sent to the fake device's port can succeed.
            QCOMPARE(result, usedPort != 0);
        }
        // The device received exactly one accepted request, the one from the first iteration, on
        // the expected path.
        QCOMPARE(paths(device), QStringList{path});
    }

    // A channel token cannot reach another path or a query.
    void sourceTokenStaysInItsPathPart()
    {
        FakeDevice device;
        const quint16 port = device.start(deviceConfig("lapi", "recorder", 2));
        QVERIFY2(port, qPrintable(device.errorString()));
        auto worker = makeWorker(port, "lapi");
        // The token contains "/..", a "?" and a query; the request fails.
        QVERIFY(!worker->run_Lapi_GetStreamInfo_NVR("1/../../System/DeviceInfo?x=1"));
        // A request was sent, so the token did not stop the call before it reached the network.
        QVERIFY(!device.requests().isEmpty());
        // It did not reach the DeviceInfo path, so the token stayed inside its channel path part.
        QVERIFY(!paths(device).contains("/LAPI/V1.0/System/DeviceInfo"));
    }

    // The reply reader: the result, the status record and what reached the parsers.
    void replyEnvelope_data()
    {
        // The HTTP status of the reply; the status record must echo it whatever the outcome.
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("result");
        // The number of sources the channel parser must have stored; 0 means the parser was never
        // reached or stored nothing.
        QTest::addColumn<int>("sources");

        // Two channel entries, IDs 1 and 2, so a reply that reaches the channel parser gives two
        // sources.
        const QJsonObject channels{{"DetailInfos", QJsonArray{QJsonObject{{"ID", 1}}, QJsonObject{{"ID", 2}}}}};
        using E = QNetworkReply::NetworkError;
        QTest::newRow("channels") << 200 << 0 << document(envelope(ChannelsPath, channels)) << true << 2;
        // A 599 with a well-formed envelope is still read and parsed, unlike the 500 below.
        QTest::newRow("599 with an envelope") << 599 << int(E::UnknownServerError) << document(envelope(ChannelsPath, channels))
                                              << true << 2;
        // ResponseCode 4 and no Data: refused.
        QTest::newRow("200 error envelope, empty Data") << 200 << 0 << document(envelope(ChannelsPath, {}, 4)) << false << 0;
        // A nonzero ResponseCode refuses the reply even when Data holds channels.
        QTest::newRow("ResponseCode refuses") << 200 << 0 << document(envelope(ChannelsPath, channels, 4)) << false << 0;
        // HTTP 500 refuses the reply even though its envelope is fine.
        QTest::newRow("HTTP 500 with an envelope") << 500 << int(E::InternalServerError)
                                                   << document(envelope(ChannelsPath, channels)) << false << 0;
        QTest::newRow("not JSON") << 200 << 0 << QByteArray("<html>busy</html>") << false << 0;
        QTest::newRow("an array") << 200 << 0 << QByteArray("[1,2]") << false << 0;
        QTest::newRow("empty envelope") << 200 << 0 << QByteArray(R"({"Response":{}})") << false << 0;
        // An empty or unknown ResponseURL is accepted but sent to no parser, so no source is
        // stored.
        QTest::newRow("empty ResponseURL") << 200 << 0 << document(envelope("", channels)) << true << 0;
        QTest::newRow("unknown ResponseURL") << 200 << 0 << document(envelope("/LAPI/V1.0/Other", channels)) << true << 0;
        // ResponseCode "5" as a string refuses the reply too.
        QTest::newRow("ResponseCode as text") << 200 << 0 << QByteArray(R"({"Response":{"ResponseURL":"/x","ResponseCode":"5"}})")
                                              << false << 0;
        // Qt's JSON reader leaks on repeated keys: such an answer is not read
        // at all (its address written with "\/", so that nothing of it counts).
        QTest::newRow("repeated key")
            << 200 << 0
            << QByteArray(R"({"Response":{"ResponseURL":"\/LAPI\/V1.0\/Channels\/System\/ChannelDetailInfos","ResponseCode":0,)"
                          R"("Data":{"DetailInfos":[{"ID":1}],"DetailInfos":[{"ID":1},{"ID":2}]}}})")
            << false << 0;
    }

    void replyEnvelope()
    {
        QFETCH(int, httpStatus);
        QFETCH(int, networkError);
        QFETCH(QByteArray, body);
        QFETCH(bool, result);
        QFETCH(int, sources);
        // Built on the test thread and never started; only its reader and fields are used.
        DeviceInfoThread worker(Token, nullptr);
        YVN::DeviceCommStatus status;
        // The temporary reply lives until the end of the full expression, so the reference stays
        // valid for the whole call.
        QCOMPARE(worker.ProcessResult_Lapi(*reply(httpStatus, networkError, body), &status), result);
        QCOMPARE(worker.videoSources.size(), sources);
        QCOMPARE(status.httpStatus, httpStatus);
        QCOMPARE(status.networkError, networkError);
        // Only where the body holds the channels path literally; the repeated-key row writes it as
        // "\/", so it is not checked there.
        if (body.contains(ChannelsPath.toUtf8()))
            QCOMPARE(status.responseURL, ChannelsPath);
    }

    // "ResponseURL" -> parser and channel.
    void responseUrlParser_data()
    {
        using P = DeviceInfoThread::LapiParser;
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("parser");
        QTest::addColumn<QString>("channel");
        // The channel text is empty where the path has no channel part.
        QTest::newRow("time") << "/LAPI/V1.0/System/Time" << int(P::TimeInfo) << "";
        // Paths are matched regardless of letter case.
        QTest::newRow("device info, other letter case") << "/lapi/v1.0/SYSTEM/deviceinfo" << int(P::DeviceInfo) << "";
        // The part after "Channels/" comes back as the channel even when it is "System".
        QTest::newRow("channels") << "/LAPI/V1.0/Channels/System/ChannelDetailInfos" << int(P::Channels) << "System";
        QTest::newRow("stream details") << "/LAPI/V1.0/Channels/3/Media/Video/Streams/DetailInfos" << int(P::StreamDetails) << "3";
        QTest::newRow("recorder stream details") << "/LAPI/V1.0/Channels/12/Media/Video" << int(P::StreamDetails) << "12";
        // The more specific endings win: a "Capabilities" or "Snapshot" path is not taken as plain
        // stream details.
        QTest::newRow("capabilities before details") << "/LAPI/V1.0/Channels/2/Media/Video/Capabilities"
                                                     << int(P::StreamCapabilities) << "2";
        QTest::newRow("snapshot before video") << "/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Snapshot" << int(P::Snapshot) << "1";
        QTest::newRow("snapshot without channel") << "/Snapshot" << int(P::Snapshot) << "";
        QTest::newRow("channels in other case") << "/LAPI/V1.0/channels/4/Media/Video" << int(P::StreamDetails) << "4";
        QTest::newRow("channels last") << "/LAPI/V1.0/Channels" << int(P::None) << "";
        QTest::newRow("video without channels") << "/LAPI/V1.0/Media/Video" << int(P::None) << "";
        // No parser for PTZ, yet the channel is still extracted.
        QTest::newRow("PTZ") << "/LAPI/V1.0/Channels/5/PTZ/PTZCtrl" << int(P::None) << "5";
        QTest::newRow("empty") << "" << int(P::None) << "";
    }

    void responseUrlParser()
    {
        QFETCH(QString, url);
        QFETCH(int, parser);
        QFETCH(QString, channel);
        // Preset to a non-empty value, so the rows expecting "" show that LapiParserFor clears the
        // channel and does not simply leave it alone.
        QString found = "untouched";
        QCOMPARE(int(DeviceInfoThread::LapiParserFor(url, found)), parser);
        QCOMPARE(found, channel);
    }

    // Login requests of one reply: three answered, the fourth not.
    void fourthChallengeNotAnswered()
    {
        DeviceInfoThread worker(Token, nullptr);
        worker.username = User;
        worker.password = Password;
        // One reply object throughout, so the attempts add up on it through its "authAttempts"
        // property.
        PlainReply reply;
        QueryTest::LogCapture capture;
        // The first three challenges are answered with the stored login; the fourth leaves the
        // authenticator empty and the count stays at 3.
        for (int attempt = 1; attempt <= 4; ++attempt) {
            QAuthenticator authenticator;
            worker.slot_authenticationRequired(&reply, &authenticator);
            const bool answered = attempt <= 3;
            QCOMPARE(authenticator.user(), answered ? User : QString());
            QCOMPARE(authenticator.password(), answered ? Password : QString());
            QCOMPARE(reply.property("authAttempts").toInt(), qMin(attempt, 3));
        }
        // The refusal is logged once, on the fourth challenge only.
        QCOMPARE(capture.lines().filter("Max attempts!").size(), 1);
    }

    // Channel entries: "OffReason" texts, PTZ by "DeviceType", tokens from "ID".
    void channelParser_data()
    {
        // A single channel entry, fed to the parser in a one-entry "DetailInfos" array.
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("ptz");
        const QStringList texts{"Offline, connecting", "Online", "Offline, incorrect username or password",
                                "Offline, network disconnected", "Offline, failed to set live video stream",
                                "Offline, failed to start live video stream", "Offline, stream stopped", "Offline, timeout",
                                "IPCOffline, GB IPC waiting for registration message",
                                "IPCOffline, Stream transmission protocol modified for GB IPC",
                                "PoEOffline, abnormal PoE power supply", "Offline, insufficient bandwidth",
                                "Offline, access denied for weak password"};
        // OffReason values 0 to 12 select the text at the same index, e.g. 1 gives "Online".
        for (int reason = 0; reason < texts.size(); ++reason)
            QTest::addRow("OffReason %d", reason) << QJsonObject{{"ID", 3}, {"OffReason", reason}} << "3" << texts.at(reason) << false;
        // Reasons outside 0 to 12, such as 13 or -1, give an empty status text.
        QTest::newRow("OffReason 13") << QJsonObject{{"ID", 3}, {"OffReason", 13}} << "3" << "" << false;
        QTest::newRow("OffReason -1") << QJsonObject{{"ID", 3}, {"OffReason", -1}} << "3" << "" << false;
        // DeviceType 1 marks a PTZ channel; 2 does not.
        QTest::newRow("DeviceType 1") << QJsonObject{{"ID", 1}, {"OffReason", 1}, {"DeviceType", 1}} << "1" << "Online" << true;
        QTest::newRow("DeviceType 2") << QJsonObject{{"ID", 1}, {"OffReason", 1}, {"DeviceType", 2}} << "1" << "Online" << false;
        // Numbers given as strings are read as well, for the ID, the reason and the type.
        QTest::newRow("ID as text") << QJsonObject{{"ID", "7"}, {"OffReason", "1"}, {"DeviceType", "1"}} << "7" << "Online" << true;
    }

    void channelParser()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, token);
        QFETCH(QString, statusText);
        QFETCH(bool, ptz);
        DeviceInfoThread worker(Token, nullptr);
        // The parser is called directly with the envelope; the second argument is passed empty.
        QVERIFY(worker.Parse_Lapi_Channels(envelope(ChannelsPath, {{"DetailInfos", QJsonArray{entry}}}), {}));
        QCOMPARE(worker.videoSources.size(), 1);
        QCOMPARE(worker.videoSources.at(0).token, token);
        QCOMPARE(worker.videoSources.at(0).statusText, statusText);
        QCOMPARE(worker.videoSources.at(0).isPTZ, ptz);
        // Without Data the parse fails, and it leaves the sources of the earlier parse untouched.
        QVERIFY(!worker.Parse_Lapi_Channels(envelope(ChannelsPath, {}), {}));
        QCOMPARE(worker.videoSources.size(), 1);
    }

    // Stream entries: codec names, the main stream, the address.
    void streamParser_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("name");
        // EncodeFormat 0 is MJPEG, 1 H.264 and 2 H.265; StreamType 0 names the profile
        // "mainstream", and any other value leaves the name empty.
        QTest::newRow("MJPEG, main") << QJsonObject{{"ID", 0}, {"StreamType", 0}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 0}}}}
                                     << "MJPEG" << "mainstream";
        QTest::newRow("H.264, sub") << QJsonObject{{"ID", 1}, {"StreamType", 1}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 1}}}}
                                    << "H.264" << "";
        QTest::newRow("H.265") << QJsonObject{{"ID", 1}, {"StreamType", 0}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 2}}}}
                               << "H.265" << "mainstream";
        // An unknown format (3) or no format at all gives an empty encoding.
        QTest::newRow("EncodeFormat 3") << QJsonObject{{"ID", 1}, {"StreamType", 1}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 3}}}}
                                        << "" << "";
        QTest::newRow("no EncodeFormat") << QJsonObject{{"ID", 1}, {"StreamType", 1}, {"VideoEncodeInfo", QJsonObject{{"BitRate", 5}}}}
                                         << "" << "";
        // Without StreamType, stream ID 0 is taken as the main stream and any other ID is not.
        QTest::newRow("no StreamType, stream 0") << QJsonObject{{"ID", 0}} << "" << "mainstream";
        QTest::newRow("no StreamType, stream 1") << QJsonObject{{"ID", 1}} << "" << "";
    }

    void streamParser()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, encoding);
        QFETCH(QString, name);
        DeviceInfoThread worker(Token, nullptr);
        // The stream address is built from this address, not from the reply.
        worker.address = "10.0.0.5";
        const QString url = "/LAPI/V1.0/Channels/2/Media/Video";
        QVERIFY(worker.Parse_Lapi_Streams_Details("2", envelope(url, {{"VideoStreamInfos", QJsonArray{entry}}}), {}));
        QCOMPARE(worker.mediaProfiles.size(), 1);
        const YVN::MediaProfile& profile = worker.mediaProfiles.at(0);
        QCOMPARE(profile.encoding, encoding);
        QCOMPARE(profile.name, name);
        QCOMPARE(profile.videoSourceToken, QString("2"));
        QCOMPARE(profile.uri, QString("rtsp://10.0.0.5/unicast/c2/s%1/").arg(entry.value("ID").toInt()));
    }

    // Capabilities: one main and two auxiliary resolutions.
    void capabilityParser()
    {
        DeviceInfoThread worker(Token, nullptr);
        worker.address = "10.0.0.5";
        // One main resolution and two auxiliary ones, the second of them 0 x 0; the frame-rate
        // list belongs to the main resolution.
        const QJsonObject data{{"MainResCapabilities", QJsonArray{QJsonObject{{"Width", 1920}, {"Height", 1080}, {"MaxBitRate", 8192}}}},
                               {"AuxResCapabilities", QJsonArray{QJsonObject{{"Width", 640}, {"Height", 360}, {"BitRateDefault", 512}},
                                                                 QJsonObject{{"Width", 0}, {"Height", 0}}}},
                               {"MainFrameRate", QJsonArray{25, 20, 15}}};
        QVERIFY(worker.Parse_Lapi_Streams_Capabilities("4", envelope("/LAPI/V1.0/Channels/4/Media/Video/Capabilities", data), {}));
        QCOMPARE(worker.mediaProfiles.size(), 3);
        QStringList tokens, names;
        for (const YVN::MediaProfile& profile : worker.mediaProfiles) {
            tokens << profile.token;
            names << profile.name;
        }
        // Tokens count up from 0 over main and auxiliary resolutions together; the auxiliary ones
        // are named "substream" with their index among the auxiliary entries.
        QCOMPARE(tokens, (QStringList{"0", "1", "2"}));
        QCOMPARE(names, (QStringList{"mainstream", "substream 0", "substream 1"}));
        const YVN::MediaProfile& main = worker.mediaProfiles.at(0);
        QCOMPARE(main.frameRates, (QList<int>{25, 20, 15}));
        // From the list 25, 20, 15 the limit comes out as 15.
        QCOMPARE(main.frameRateLimit, 15);
        // The main limit comes from MaxBitRate 8192; the first auxiliary default from
        // BitRateDefault 512.
        QCOMPARE(main.bitrateLimit, 8192);
        QVERIFY(main.resolutionValid);
        QCOMPARE(worker.mediaProfiles.at(1).bitrateDefault, 512);
        // The auxiliary profile gets no frame rates: MainFrameRate belongs to the main resolution
        // only.
        QVERIFY(worker.mediaProfiles.at(1).frameRates.isEmpty());
        // The 0 x 0 entry still becomes a profile, with its resolution marked invalid and its
        // address ending in s2.
        QVERIFY(!worker.mediaProfiles.at(2).resolutionValid);
        QCOMPARE(worker.mediaProfiles.at(2).uri, QString("rtsp://10.0.0.5/unicast/c4/s2/"));

        // Without frame rates the limit is unknown: 0.
        DeviceInfoThread noRates(Token, nullptr);
        // The parser is called directly, so the odd "/x/Capabilities" address plays no part; an
        // empty MainFrameRate list gives a limit of 0.
        QVERIFY(noRates.Parse_Lapi_Streams_Capabilities(
            "4", envelope("/x/Capabilities", {{"MainResCapabilities", QJsonArray{QJsonObject{{"Width", 1}}}}, {"MainFrameRate", QJsonArray{}}}), {}));
        QCOMPARE(noRates.mediaProfiles.at(0).frameRateLimit, 0);
    }

    // An empty capability answer with a refused login marks the worker.
    void capabilityLoginRefused_data()
    {
        // The envelope's StatusCode when the capability answer has no Data.
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("error");
        QTest::newRow("105") << 105 << int(YVN::DeviceBadLogin) << "Authentication failed.";
        QTest::newRow("401") << 401 << int(YVN::DeviceBadLogin) << "Authentication failed.";
        // StatusCode 0 is no refused login: the worker only goes to DeviceNotConnected, with no
        // error text.
        QTest::newRow("0") << 0 << int(YVN::DeviceNotConnected) << "";
    }

    void capabilityLoginRefused()
    {
        QFETCH(int, statusCode);
        QFETCH(int, state);
        QFETCH(QString, error);
        DeviceInfoThread worker(Token, nullptr);
        const QString url = "/LAPI/V1.0/Channels/1/Media/Video/Capabilities";
        // An empty capability answer always fails; the state and the error text depend on the
        // status code.
        QVERIFY(!worker.Parse_Lapi_Streams_Capabilities("1", envelope(url, {}, 0, statusCode), {}));
        QCOMPARE(worker.connectionState, state);
        QCOMPARE(worker.lastError, error);
        QVERIFY(worker.mediaProfiles.isEmpty());
        // Refused by the envelope's code as well.
        DeviceInfoThread refused(Token, nullptr);
        // Through the reply reader with ResponseCode 5, the same status code gives the same state.
        QVERIFY(!refused.ProcessResult_Lapi(*reply(200, 0, document(envelope(url, {}, 5, statusCode)))));
        QCOMPARE(refused.connectionState, state);
    }

    // Identity without "ID"; the device clock with its zone.
    void identityAndClockParsers()
    {
        DeviceInfoThread worker(Token, nullptr);
        // Preset values show that a successful parse overwrites fields the answer leaves out, with
        // "" or 0.
        worker.macAddress = "old";
        worker.manufacturer = "old";
        worker.deviceType = 9;
        QVERIFY(worker.Parse_Lapi_System_DeviceInfo(
            envelope("/LAPI/V1.0/System/DeviceInfo", {{"DeviceModel", "IPC-1"}, {"DeviceName", "Gate"}, {"HardwareID", "HW"},
                                                      {"SerialNumber", "S1"}, {"FirmwareVersion", "V2"}}), {}));
        QCOMPARE(worker.deviceType, 0);
        QCOMPARE(worker.macAddress, QString(""));
        QCOMPARE(worker.manufacturer, QString(""));
        QCOMPARE(worker.model, QString("IPC-1"));
        // The device ID comes from HardwareID, and the version from FirmwareVersion.
        QCOMPARE(worker.deviceId, QString("HW"));
        QCOMPARE(worker.version, QString("V2"));
        // Without Data the parse fails and leaves the fields of the last successful parse in
        // place.
        QVERIFY(!worker.Parse_Lapi_System_DeviceInfo(envelope("/LAPI/V1.0/System/DeviceInfo", {}), {}));
        QCOMPARE(worker.model, QString("IPC-1"));

        // "GMT-05:30" gives an offset of -(5 * 3600 + 1800) = -19800 seconds; the epoch seconds
        // are taken as they are.
        QVERIFY(worker.Parse_Lapi_System_TimeInfo(envelope(TimePath, {{"DeviceTime", 1559347200}, {"TimeZone", "GMT-05:30"}}), {}));
        QCOMPARE(worker.deviceTime.toSecsSinceEpoch(), 1559347200);
        QCOMPARE(worker.deviceTime.offsetFromUtc(), -(5 * 3600 + 1800));
        // The time needs "DeviceTime": a zone alone, or no Data at all, fails.
        QVERIFY(!worker.Parse_Lapi_System_TimeInfo(envelope(TimePath, {{"TimeZone", "GMT+08:00"}}), {}));
        QVERIFY(!worker.Parse_Lapi_System_TimeInfo(envelope(TimePath, {}), {}));
    }

    // ---- ONVIF: refused logins, an optional clock, absent values, other hosts

    // A login refused at the identity request is reported as such, with the
    // device's reason, not as a connection failure.
    void onvifLoginRefusedAtIdentity_data()
    {
        // The faults the fake device applies to its answers.
        QTest::addColumn<QJsonArray>("faults");
        // The password the worker is given.
        QTest::addColumn<QString>("password");
        // The text the final state message and lastError must contain.
        QTest::addColumn<QString>("reason");
        QTest::newRow("NotAuthorized fault")
            << QJsonArray{QJsonObject{{"operation", "GetDeviceInformation"}, {"status", 400}, {"code", "env:Sender"},
                                      {"subcode", "ter:NotAuthorized"}, {"reason", "Sender not Authorized"}}}
            << Password << "Sender not Authorized";
        // A 401 answered with an HTML page is reported with the reason "HTTP 401".
        QTest::newRow("HTML 401 page")
            << QJsonArray{QJsonObject{{"operation", "GetDeviceInformation"}, {"mode", "html"}, {"status", 401}}}
            << Password << "HTTP 401";
        // No fault configured: the device refuses the wrong password itself, with the same reason
        // as the first row.
        QTest::newRow("wrong password") << QJsonArray{} << "wrong" << "Sender not Authorized";
    }

    void onvifLoginRefusedAtIdentity()
    {
        QFETCH(QJsonArray, faults);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        OnvifRun run;
        // start returns true once the run has ended, even though the login was refused.
        QVERIFY(run.start(deviceConfig("onvif", "camera", 1, faults), "onvif", password));
        // The clock comes before the identity, so "time" is still reported; then the refused-login
        // state, and no sources or profiles.
        QCOMPARE(run.recorder->signalList,
                 (QStringList{"state 2", "time", QStringLiteral("state %1").arg(int(YVN::DeviceBadLogin)), "completed"}));
        QVERIFY2(run.recorder->stateTexts.last().contains(reason), qPrintable(run.recorder->stateTexts.last()));
        QCOMPARE(run.worker->connectionState, int(YVN::DeviceBadLogin));
        QVERIFY2(run.worker->lastError.contains(reason), qPrintable(run.worker->lastError));
        QVERIFY(!run.log().contains(Password));

        // Once the login is taken, the refusal is over.
        QVERIFY(run.device.clearFaults());
        run.worker->password = Password;
        run.recorder->clear();
        QVERIFY(runToEnd(*run.worker, *run.recorder));
        QCoreApplication::processEvents();
        QCOMPARE(run.recorder->stateTexts.last(), QString("ONVIF Connection Online."));
        // The second, successful run replaces the refused-login state and clears the error text.
        QVERIFY(run.worker->connectionState != int(YVN::DeviceBadLogin));
        QVERIFY(run.worker->lastError.isEmpty());
    }

    // A recorder that refuses its clock without a login is still found to
    // speak ONVIF: the clock is optional, the sequence goes on without it.
    void onvifClockRefusedStillDetected()
    {
        OnvifRun run;
        // The clock request alone gets an HTML 401, and the worker probes with no stored protocol.
        QVERIFY(run.start(deviceConfig("onvif", "camera", 1,
                                       {QJsonObject{{"operation", "GetSystemDateAndTime"}, {"mode", "html"}, {"status", 401}}}),
                          QString()));
        QCOMPARE(run.worker->protocol, QString("onvif"));
        // There is no "time" text and no "failed": the identity, sources and profiles still
        // follow.
        QCOMPARE(run.recorder->signalList,
                 (QStringList{"state 2", "state 0", "identity FD-1000", "sources 1", "profiles 2", "state 1", "completed"}));
        QVERIFY(!run.worker->deviceTime.isValid());
        int clockRequests = 0;
        for (const QJsonObject& request : run.device.requests())
            clockRequests += FakeDevice::body(request).contains("GetSystemDateAndTime") ? 1 : 0;
        // The refused clock is asked for once and not retried.
        QCOMPARE(clockRequests, 1);
        QVERIFY2(run.log().contains("without the device clock"), qPrintable(run.log()));
    }

    // Values the device leaves out stay absent; a session timeout beyond the
    // profile's range is clamped with a warning instead of wrapping around.
    void onvifAbsentAndLargeEncoderValues()
    {
        QJsonObject config = deviceConfig("onvif", "camera", 1);
        // The fake device leaves "Encoding" and "Quality" out of its encoder configuration and
        // reports a very large session timeout.
        config.insert("onvif", QJsonObject{{"encoderOmits", QJsonArray{"Encoding", "Quality"}}, {"sessionTimeout", "PT3600000S"}});
        OnvifRun run;
        QVERIFY(run.start(config, "onvif"));
        QCOMPARE(run.recorder->profiles.size(), 2);
        for (const YVN::MediaProfile& profile : run.recorder->profiles) {
            QVERIFY2(profile.encoding.isEmpty(), qPrintable(profile.encoding));
            QCOMPARE(profile.quality, 0.0f);
            // The timeout is clamped to the largest int, not wrapped around to a negative or small
            // value.
            QCOMPARE(profile.sessionTimeout, std::numeric_limits<int>::max());
        }
        QCOMPARE(run.recorder->profiles.at(0).width, 1920); // the rest of the configuration is read
        // The clamp is logged under the query category with the name of the value.
        QVERIFY2(!run.capture.lines().filter("velmora.query").filter("SessionTimeout").isEmpty(), qPrintable(run.log()));
    }

    // A media service that refuses its source list: no stream is made up; the
    // failure is in the log, and each progress line names the call that ran.
    void onvifVideoSourcesRefused()
    {
        OnvifRun run;
        QVERIFY(run.start(deviceConfig("onvif", "camera", 1,
                                       {QJsonObject{{"operation", "GetVideoSources"}, {"status", 500},
                                                    {"reason", "Video sources unavailable"}}}),
                          "onvif"));
        // Both profiles come through with tokens, though the source list was refused.
        QCOMPARE(run.recorder->profiles.size(), 2);
        for (const YVN::MediaProfile& profile : run.recorder->profiles) {
            QVERIFY(!profile.token.isEmpty());
            // No profile address is made up from a default path.
            QVERIFY2(!profile.uri.endsWith("/media/video1"), qPrintable(profile.uri));
        }
        QCOMPARE(run.recorder->sources.size(), 1);
        // One source is still reported, with token "VideoSource_1".
        QCOMPARE(run.recorder->sources.at(0).token, QString("VideoSource_1"));
        const QString log = run.log();
        // The refusal and its reason are logged once, in a single line.
        QVERIFY2(run.capture.lines().filter("GetVideoSources").filter("Video sources unavailable").size() == 1, qPrintable(log));
        // The progress lines end with "=1" for a call that succeeded and "=0" for one that failed.
        QVERIFY2(log.contains("pOnvifProxy->GetDeviceServices()=1"), qPrintable(log));
        QVERIFY2(log.contains("pOnvifProxy->GetDeviceServiceCapabilities()=1"), qPrintable(log));
        QVERIFY2(log.contains("pOnvifProxy->Media_GetVideoSources()=0"), qPrintable(log));
    }

    // A device that reports its services on another host (address
    // translation, or a hostile device) is asked on the configured host only;
    // the other host never sees a request, nor the login.
    void onvifServicesOnAnotherHost()
    {
        // A second device on another loopback address, standing for the host the first device
        // reports.
        FakeDevice other;
        QJsonObject otherConfig = deviceConfig("onvif", "camera", 1);
        otherConfig.insert("host", "127.0.0.2");
        const quint16 otherPort = other.start(otherConfig);
        QVERIFY2(otherPort, qPrintable(other.errorString()));
        QJsonObject config = deviceConfig("onvif", "recorder", 2);
        // The first device reports its services on the other device's host and port.
        config.insert("onvif", QJsonObject{{"serviceHost", QStringLiteral("127.0.0.2:%1").arg(otherPort)}});
        OnvifRun run;
        QVERIFY(run.start(config, "onvif"));
        QCOMPARE(run.recorder->signalList,
                 (QStringList{"state 2", "time", "identity FD-1000", "sources 2", "profiles 4", "state 1", "completed"}));
        // The other device received nothing, so no request and no login went to it.
        QVERIFY(other.requests().isEmpty());
        // The media service was asked on the configured device itself.
        QVERIFY(!paths(run.device).filter("/onvif/media_service").isEmpty());
    }
};

// Creates a QCoreApplication without a GUI and runs every slot of the test object; the moc include
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDeviceInfoThread)
#include "tst_deviceinfothread.moc"
