// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QDomDocument>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

#include "core/metatypes.h"
#include "fakedevice.h"
#include "querytestsupport.h"
#include "query/searchmotionvideothread.h"

namespace {

const QString User = QStringLiteral("admin");
const QString Password = QStringLiteral("@:/#");
// The date every recording of the fake device falls on; each worker's window covers this whole
// day, from midnight to 23:59:59.
const QDate Day(2019, 6, 1);

// Builds the start configuration of the fake device, with a Digest login and two channels. Keys of
// `recordings` are inserted over the defaults, so they add fields or override them:
// deviceConfig("lapi", 4, {lapiTypes: [...]}) gives date, count 4, pageLimit 100 and the lapiTypes
// list.
QJsonObject deviceConfig(const QString& protocol, int count, const QJsonObject& recordings = QJsonObject())
{
    QJsonObject rec{{"date", Day.toString(Qt::ISODate)}, {"count", count}, {"pageLimit", 100}};
    for (auto it = recordings.begin(); it != recordings.end(); ++it)
        rec.insert(it.key(), it.value());
    return QJsonObject{{"protocol", protocol},
                       {"channels", 2},
                       {"recordings", rec},
                       {"auth", QJsonObject{{"scheme", "digest"}, {"user", User}, {"password", Password}}}};
}

// Parses a request body as XML. If the body does not parse, the document stays empty and the
// returned element is null, whose child look-ups give empty text.
QDomElement searchDocument(const QJsonObject& request)
{
    QDomDocument document;
    document.setContent(FakeDevice::body(request));
    return document.documentElement();
}

// The main window's side of a search: answers the look-ups on its own (the
// test's main) thread and takes over the spans.
std::unique_ptr<SearchMotionVideoThread> makeWorker(const QString& protocol);

// Stands in for the main window. It answers the worker's blocking look-ups with the fake device's
// address and login, and it records every list, completion and error the worker emits.
class Receiver : public QObject
{
public:
    // `protocolArg` is the protocol the look-up reports. It can differ from the one the worker was
    // made with, and the tests rely on that.
    Receiver(int portArg, const QString& protocolArg)
        : port(portArg)
        , protocol(protocolArg)
    {
    }

    // A worker made with `workerProtocol` and connected to this receiver.
    std::unique_ptr<SearchMotionVideoThread> worker(const QString& workerProtocol)
    {
        // The worker is connected before it is returned, so no signal of its first run can be
        // missed.
        auto made = makeWorker(workerProtocol);
        connectTo(made.get());
        return made;
    }

    // Handed out as both the DDNS name and the IP. Clearing it makes the device unknown to the
    // look-up.
    QString address = QStringLiteral("127.0.0.1");
    int port = 0;
    QString protocol;
    // `lapiEnds` overrides this with a wrong password to get a refused login.
    QString password = Password;
    bool answered = false;
    bool answeredOnOwnThread = false;

    // Each list the worker hands over, in arrival order. The receiver owns the spans from then on.
    QList<QList<YVN::EventTimeSpan*>> lists;
    QStringList errors;
    int completed = 0;

    // Frees the spans of every run. Without this, the leak checker of the sanitizer build would
    // report them.
    ~Receiver() override
    {
        for (const auto& list : lists)
            qDeleteAll(list);
    }

    // The look-ups use BlockingQueuedConnection. The worker's thread waits until the lambda has
    // run on the receiver's thread and filled the reference arguments. This only works while that
    // thread runs its event loop, which `runToEnd` does through qWaitFor.
    void connectTo(SearchMotionVideoThread* worker)
    {
        connect(worker, &SearchMotionVideoThread::signal_getDeviceInfo, this,
                [this](QString, QString& ddns, QString& ip, int& portArg, QString& protocolArg) {
                    answered = true;
                    // Compares the running thread with the receiver's thread affinity, which is
                    // the test's main thread where the receiver was made.
                    answeredOnOwnThread = QThread::currentThread() == thread();
                    ddns = address;
                    ip = address;
                    portArg = port;
                    protocolArg = protocol;
                },
                Qt::BlockingQueuedConnection);
        // The returned true is the look-up's answer. A blocking queued connection can hand a
        // return value back to the emitting thread.
        connect(worker, &SearchMotionVideoThread::signal_getDeviceLogin, this,
                [this](QString, QString& user, QString& pass) {
                    user = User;
                    pass = password;
                    return true;
                },
                Qt::BlockingQueuedConnection);
        // Only the pointers are copied. The spans themselves are deleted in the destructor.
        connect(worker, &SearchMotionVideoThread::signal_searchResultList, this,
                [this](QString, QString, int, QList<YVN::EventTimeSpan*> spans) { lists.append(spans); });
        connect(worker, &SearchMotionVideoThread::signal_searchCompleted, this, [this]() { ++completed; });
        connect(worker, &SearchMotionVideoThread::signal_error, this, [this](QString text) { errors.append(text); });
    }

    // Each run is to end with exactly one completion or one error. Counting both lets `runToEnd`
    // see the end without knowing which kind it was.
    int ends() const { return completed + errors.size(); }
};

std::unique_ptr<SearchMotionVideoThread> makeWorker(const QString& protocol)
{
    // The login given here is wrong on purpose: the look-ups must replace it.
    auto worker = std::make_unique<SearchMotionVideoThread>(QStringLiteral("dev-1"), QStringLiteral("1"), protocol, 3);
    // The stale address, port and password never reach the fake device. A request that does reach
    // it therefore shows that the look-up answers replaced them.
    worker->SetLoginInfo(User, QStringLiteral("stale"), QStringLiteral("192.0.2.1"), 1);
    worker->startTime = QDateTime(Day, QTime(0, 0, 0));
    worker->endTime = QDateTime(Day, QTime(23, 59, 59));
    // The per-request deadline in milliseconds. `lapiEnds` bounds a whole run by this value plus
    // 5000.
    worker->requestTimeout = 3000;
    return worker;
}

// Runs the worker and waits until it reported its end.
bool runToEnd(SearchMotionVideoThread& worker, Receiver& receiver)
{
    // Waits for both the thread to finish and a new end to arrive. The end signals are queued and
    // only delivered by the main thread's event loop, possibly after the thread has already
    // stopped.
    const int before = receiver.ends();
    worker.start();
    if (!QTest::qWaitFor([&]() { return worker.isFinished() && receiver.ends() > before; }, 30000))
        return false;
    // Delivers any still-queued signals, so that a second end is counted too. With before = 0, a
    // run that reports both an error and a completion leaves ends() at 2, and the result is false.
    QCoreApplication::processEvents();
    return receiver.ends() == before + 1;
}

} // namespace

class TestSearchMotionVideoThread : public QObject
{
    Q_OBJECT

private:
    // A single fake device for all tests. Each test restarts it with its own configuration.
    FakeDevice device;

    // Stops the running device before starting the new configuration. The start gives a port, and
    // 0 means it failed.
    void restart(const QJsonObject& config)
    {
        device.stop();
        QVERIFY2(device.start(config), qPrintable(device.errorString()));
    }

private slots:
    // Registers the project's types, so the queued and blocking connections can carry the signals'
    // argument types, such as span lists.
    void initTestCase() { YVN::RegisterMetaTypes(); }

    // 240 recordings in pages of 100: asked at 0, 100 and 200, handed over
    // as one list; the look-ups ran on the receiver's thread.
    void isapiPages()
    {
        restart(deviceConfig("isapi", 240));
        Receiver receiver(device.port(), QStringLiteral("isapi"));
        // The worker is made for LAPI, yet the look-up answers ISAPI and the device speaks ISAPI.
        // The protocol from the look-up decides which search runs.
        auto worker = receiver.worker(QStringLiteral("lapi"));
        QueryTest::LogCapture capture;

        QVERIFY(runToEnd(*worker, receiver));
        QVERIFY(receiver.answered);
        QVERIFY(receiver.answeredOnOwnThread);
        QCOMPARE(receiver.errors, QStringList());
        QCOMPARE(receiver.completed, 1);
        QCOMPARE(receiver.lists.size(), 1);
        QCOMPARE(receiver.lists.at(0).size(), 240);
        const YVN::EventTimeSpan* first = receiver.lists.at(0).first();
        QCOMPARE(first->start, QDateTime(Day, QTime(0, 0, 0)));
        QVERIFY(first->fileName.startsWith(QStringLiteral("rtsp://")));
        QCOMPARE(first->type, 0); // "timing"
        QCOMPARE(receiver.lists.at(0).at(1)->type, 4); // "motion"

        // Each accepted search request carries its start index. 240 recordings with a page limit
        // of 100 give 0, 100 and 200.
        QStringList positions;
        for (const QJsonObject& request : QueryTest::Accepted(device))
            positions.append(searchDocument(request).firstChildElement("searchResultPostion").text());
        QCOMPARE(positions, (QStringList{"0", "100", "200"}));
        const QString log = capture.lines().join('\n');
        QVERIFY(log.contains(QStringLiteral("Next Search starting index=100")));
        QVERIFY(log.contains(QStringLiteral("Next Search starting index=200")));
        QVERIFY(log.contains(QStringLiteral("Search complete. last result=OK")));
        // The password has characters that mean something in a URL, so it must not show up in the
        // log in any form.
        QVERIFY(!log.contains(Password));
    }

    // Running the same worker again searches the same single track.
    void isapiRunTwice()
    {
        restart(deviceConfig("isapi", 20));
        Receiver receiver(device.port(), QStringLiteral("isapi"));
        auto worker = receiver.worker(QStringLiteral("isapi"));
        QVERIFY(runToEnd(*worker, receiver));
        // The second run reuses the worker's state. The checks below show that it neither adds a
        // second track nor moves the window.
        QVERIFY(runToEnd(*worker, receiver));
        QCOMPARE(receiver.completed, 2);
        QCOMPARE(receiver.lists.size(), 2);
        QCOMPARE(receiver.lists.at(1).size(), 20);
        const QList<QJsonObject> seen = QueryTest::Accepted(device);
        QCOMPARE(seen.size(), 2);
        for (const QJsonObject& request : seen) {
            const QDomElement tracks = searchDocument(request).firstChildElement("trackIDList");
            QCOMPARE(tracks.elementsByTagName("trackID").size(), 1);
            QCOMPARE(tracks.firstChildElement("trackID").text(), QStringLiteral("101"));
        }
        QCOMPARE(worker->trackIds, QStringList{"101"});
        QCOMPARE(worker->endTime, QDateTime(Day, QTime(23, 59, 59)));
    }

    // A device that says "MORE" without sending a match is not asked again
    // and again (the end is reported); the spans of a failed search are not
    // lost.
    void isapiEnds_data()
    {
        // `requests` counts accepted search requests, `spans` is the total handed over across all
        // lists, and `error` says the run ended with an error instead of completion.
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("spans");
        QTest::addColumn<bool>("error");
        const QString more = QStringLiteral("<CMSearchResult version=\"2.0\"><searchID>x</searchID><responseStatus>true</responseStatus>"
                                            "<responseStatusStrg>more</responseStatusStrg><numOfMatches>0</numOfMatches>"
                                            "<matchList/></CMSearchResult>");
        // Ends after a single request, with an error and no spans.
        QTest::newRow("MORE with 0 matches")
            << QJsonArray{QJsonObject{{"path", "/ISAPI/ContentMgmt/search/"}, {"mode", "body"}, {"body", more}}} << 1 << 0 << true;
        // The same page with one match, for ever: the second ends the search
        // (which asked 1000 pages before); only the first page's span is kept.
        const QString samePage = QStringLiteral(
            "<CMSearchResult version=\"2.0\"><searchID>x</searchID><responseStatus>true</responseStatus>"
            "<responseStatusStrg>MORE</responseStatusStrg><numOfMatches>1</numOfMatches><matchList><searchMatchItem>"
            "<trackID>101</trackID><timeSpan><startTime>2019-06-01T01:00:00Z</startTime><endTime>2019-06-01T01:05:00Z"
            "</endTime></timeSpan><mediaSegmentDescriptor><playbackURI>rtsp://x/a</playbackURI></mediaSegmentDescriptor>"
            "<metadataMatches><metadataDescriptor>recordType.meta.hikvision.com/MOTION</metadataDescriptor>"
            "</metadataMatches></searchMatchItem></matchList></CMSearchResult>");
        QTest::newRow("MORE with the same page for ever")
            << QJsonArray{QJsonObject{{"path", "/ISAPI/ContentMgmt/search/"}, {"mode", "body"}, {"body", samePage}}} << 2 << 1
            << true;
        // A failing first page ends the run at once, and nothing is handed over.
        QTest::newRow("first page fails")
            << QJsonArray{QJsonObject{{"path", "/ISAPI/ContentMgmt/search/"}, {"mode", "status"}, {"status", 500}}} << 1 << 0 << true;
        // With 150 recordings in pages of 100, the first page's 100 spans arrive before the second
        // page fails. The failure must not drop them.
        QTest::newRow("second page fails")
            << QJsonArray{QJsonObject{{"path", "/ISAPI/ContentMgmt/search/"}, {"mode", "delay"}, {"times", 1}},
                          QJsonObject{{"path", "/ISAPI/ContentMgmt/search/"}, {"mode", "notjson"}}}
            << 2 << 100 << true;
    }

    void isapiEnds()
    {
        QFETCH(QJsonArray, faults);
        QFETCH(int, requests);
        QFETCH(int, spans);
        QFETCH(bool, error);
        // 150 recordings need two pages when no faults are set.
        restart(deviceConfig("isapi", 150));
        QVERIFY(device.setFaults(faults));
        Receiver receiver(device.port(), QStringLiteral("isapi"));
        auto worker = receiver.worker(QStringLiteral("isapi"));
        QVERIFY(runToEnd(*worker, receiver));
        QCOMPARE(QueryTest::Accepted(device).size(), requests);
        QCOMPARE(receiver.errors.size(), error ? 1 : 0);
        QCOMPARE(receiver.completed, error ? 0 : 1);
        // Summed over all lists, because a run may hand its spans over in more than one list.
        int total = 0;
        for (const auto& list : receiver.lists)
            total += list.size();
        QCOMPARE(total, spans);
    }

    // LAPI: one span per known record-type bit, in bit order.
    void lapiRecordTypes()
    {
        // Four records give seven spans. A record with several known type bits yields several
        // spans, and bits not known yield none.
        restart(deviceConfig("lapi", 4, QJsonObject{{"lapiTypes", QJsonArray{5, 2, 1921, 64}}}));
        // The look-up reports the protocol in upper case, and the worker was made for ISAPI. Yet
        // the LAPI path below is what gets requested.
        Receiver receiver(device.port(), QStringLiteral("LAPI"));
        auto worker = receiver.worker(QStringLiteral("isapi"));
        QVERIFY(runToEnd(*worker, receiver));
        QCOMPARE(receiver.errors, QStringList());
        QCOMPARE(receiver.lists.size(), 1);
        QList<int> types;
        for (const YVN::EventTimeSpan* span : receiver.lists.at(0))
            types.append(span->type);
        QCOMPARE(types, (QList<int>{1, 4, 1, 0, 3, 6, 8}));
        const YVN::EventTimeSpan* first = receiver.lists.at(0).at(0);
        QCOMPARE(first->start, QDateTime(Day, QTime(0, 0, 0)));
        QCOMPARE(first->text, first->start.toString(Qt::TextDate) + " - " + first->end.toString(Qt::TextDate));
        const QList<QJsonObject> seen = QueryTest::Accepted(device);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.at(0).value("path").toString(), QStringLiteral("/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records"));
        // The window is sent as Unix seconds, Begin before End.
        QCOMPARE(seen.at(0).value("query").toString(),
                 QStringLiteral("Begin=%1&End=%2").arg(worker->startTime.toSecsSinceEpoch()).arg(worker->endTime.toSecsSinceEpoch()));
    }

    // Every LAPI outcome ends in completion or an error, inside the run.
    void lapiEnds_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("spans");
        QTest::addColumn<bool>("error");
        const QString records = QStringLiteral(
            R"({"Response":{"ResponseCode":0,"Data":{"Nums":1,"RecordInfos":[{"FileName":"a.mp4","Begin":0,"End":60,"RecordType":8}]}}})");
        const QString path = QStringLiteral("/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records");
        // The HTTP status is 599, but the body has ResponseCode 0 and one record. The run still
        // completes with that one span.
        QTest::newRow("599 with records") << QJsonObject{{"path", path}, {"mode", "body"}, {"status", 599}, {"body", records}}
                                          << Password << 1 << false;
        // An empty fault leaves the device answering normally. Only the login is wrong.
        QTest::newRow("wrong login") << QJsonObject() << QStringLiteral("wrong") << 0 << true;
        QTest::newRow("500") << QJsonObject{{"path", path}, {"mode", "status"}, {"status", 500}} << Password << 0 << true;
        // The device never answers, so the run has to end on its own deadline. `lapiEnds` checks
        // that it does, within requestTimeout plus 5000 ms.
        QTest::newRow("no answer") << QJsonObject{{"path", path}, {"mode", "hang"}} << Password << 0 << true;
        QTest::newRow("not JSON") << QJsonObject{{"path", path}, {"mode", "notjson"}} << Password << 0 << true;
        QTest::newRow("envelope error") << QJsonObject{{"path", path}, {"mode", "envelope"}, {"responseCode", 4}} << Password << 0 << true;
    }

    void lapiEnds()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, password);
        QFETCH(int, spans);
        QFETCH(bool, error);
        restart(deviceConfig("lapi", 4));
        if (!fault.isEmpty())
            QVERIFY(device.setFault(fault));
        Receiver receiver(device.port(), QStringLiteral("lapi"));
        receiver.password = password;
        auto worker = receiver.worker(QStringLiteral("lapi"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(runToEnd(*worker, receiver));
        // With requestTimeout at 3000, the run must end within 8000 ms even when the device never
        // answers.
        QVERIFY(clock.elapsed() < worker->requestTimeout + 5000);
        QCOMPARE(receiver.errors.size(), error ? 1 : 0);
        QCOMPARE(receiver.completed, error ? 0 : 1);
        QCOMPARE(receiver.lists.size(), error ? 0 : 1);
        if (!error) {
            QCOMPARE(receiver.lists.at(0).size(), spans);
            // The record's Begin of 0 is read as Unix seconds in local time.
            QCOMPARE(receiver.lists.at(0).at(0)->start, QDateTime::fromSecsSinceEpoch(0, Qt::LocalTime));
        }
    }

    // Other protocols, and a device the look-ups do not know.
    void otherEnds()
    {
        // Nothing answers ONVIF on the default port: the search ends with an error.
        Receiver receiver(0, QStringLiteral("onvif"));
        auto onvif = receiver.worker(QStringLiteral("onvif"));
        QVERIFY(runToEnd(*onvif, receiver));
        QCOMPARE(receiver.completed, 0);
        QCOMPARE(receiver.errors.size(), 1);

        // An empty address and an empty stored login leave the worker with no device to ask. The
        // run must still end, and with an error.
        Receiver unknown(0, QStringLiteral("isapi"));
        unknown.address.clear();
        auto missing = unknown.worker(QStringLiteral("isapi"));
        missing->SetLoginInfo(QString(), QString(), QString(), 0);
        QVERIFY(runToEnd(*missing, unknown));
        QCOMPARE(unknown.errors.size(), 1);
    }

    // ONVIF: the recording events of the worker's own source in the window,
    // paired into spans; the summary search looks at the four days (not
    // years) before the latest data; the paging ends at a page without results.
    void onvifSpans()
    {
        // Four channels with five recordings, in pages of three. The worker asks only for source
        // 2, so the other sources' recordings must not be searched.
        QJsonObject config{{"protocol", "onvif"},
                           {"channels", 4},
                           {"recordings", QJsonObject{{"date", Day.toString(Qt::ISODate)}, {"count", 5}, {"pageLimit", 3}}},
                           {"auth", QJsonObject{{"scheme", "wsse"}, {"user", User}, {"password", Password}}}};
        restart(config);
        Receiver receiver(device.port(), QStringLiteral("onvif"));
        auto worker = std::make_unique<SearchMotionVideoThread>(QStringLiteral("dev-1"), QStringLiteral("VideoSource_2"),
                                                                QStringLiteral("onvif"), 1);
        // The worker is built by hand to name its own source, so it is connected here rather than
        // through `worker()`.
        receiver.connectTo(worker.get());
        worker->startTime = QDateTime(Day, QTime(0, 0, 0));
        worker->endTime = QDateTime(Day, QTime(23, 59, 59));
        worker->requestTimeout = 3000;
        QueryTest::LogCapture capture;

        QVERIFY(runToEnd(*worker, receiver));
        QCOMPARE(receiver.errors, QStringList());
        QCOMPARE(receiver.completed, 1);
        QCOMPARE(receiver.lists.size(), 1);
        const QList<YVN::EventTimeSpan*>& spans = receiver.lists.at(0);
        QCOMPARE(spans.size(), 5);
        QCOMPARE(spans.at(0)->start, QDateTime(Day, QTime(0, 0, 0)));
        QVERIFY(spans.at(0)->end > spans.at(0)->start);
        QVERIFY(spans.at(1)->start >= spans.at(0)->end);
        // The token of the recording of the worker's source. The span is named by that token, not
        // by a URI.
        QCOMPARE(spans.at(0)->fileName, QString("RecordingToken_2"));
        QCOMPARE(spans.at(0)->text, spans.at(0)->start.toString(Qt::TextDate) + " - " + spans.at(0)->end.toString(Qt::TextDate));
        QCOMPARE(worker->endTime, QDateTime(Day, QTime(23, 59, 59)));

        // Each request's operation: the first element of the SOAP body.
        QList<QDomElement> findEvents;
        QList<QDomDocument> documents;
        int eventPages = 0;
        // Matches by local name and ignores the namespace prefix, returning the first such child,
        // or a null element when none matches.
        auto child = [](const QDomElement& parent, const QString& name) {
            for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                if (e.localName() == name)
                    return e;
            }
            return QDomElement();
        };
        for (const QJsonObject& request : device.requests()) {
            documents.append(QDomDocument());
            // Namespace processing is turned on because Qt only fills localName() in that mode.
            documents.last().setContent(FakeDevice::body(request), true);
            // The SOAP body's first element names the operation of the request.
            const QDomElement operation = child(documents.last().documentElement(), "Body").firstChildElement();
            // Both search kinds must name source 2 in their scope, and never source 4.
            if (operation.localName() == "FindEvents" || operation.localName() == "FindRecordings") {
                const QString scope = child(operation, "Scope").text();
                QVERIFY2(scope.contains("VideoSource_2") && !scope.contains("VideoSource_4"), qPrintable(scope));
            }
            if (operation.localName() == "FindEvents")
                findEvents.append(operation);
            if (operation.localName() == "GetEventSearchResults")
                ++eventPages;
        }
        // Two event searches are expected, the summary search and the window's own.
        QCOMPARE(findEvents.size(), 2);
        auto time = [&child](const QDomElement& operation, const char* name) {
            return QDateTime::fromString(child(operation, name).text(), Qt::ISODate);
        };
        QCOMPARE(time(findEvents.at(0), "StartPoint").secsTo(time(findEvents.at(0), "EndPoint")), qint64(4 * 24 * 3600));
        // The end point may be written in UTC or in local time, so either date is accepted.
        QVERIFY(time(findEvents.at(0), "EndPoint").date() == Day || time(findEvents.at(0), "EndPoint").toLocalTime().date() == Day);
        // The window's ten events in pages of three, one empty page each search ends with.
        QVERIFY2(eventPages <= 4 + 1 + 4 + 1, qPrintable(QString::number(eventPages)));
        QVERIFY(!capture.lines().join('\n').contains(Password));
    }

    // A device without a recording search ends the run with an error.
    void onvifWithoutSearch()
    {
        // Both ONVIF service extensions are turned off, so the device offers no recording search.
        restart(QJsonObject{{"protocol", "onvif"},
                            {"channels", 1},
                            {"onvif", QJsonObject{{"extension", false}, {"media2", false}}},
                            {"auth", QJsonObject{{"scheme", "wsse"}, {"user", User}, {"password", Password}}}});
        Receiver receiver(device.port(), QStringLiteral("onvif"));
        auto worker = receiver.worker(QStringLiteral("onvif"));
        QVERIFY(runToEnd(*worker, receiver));
        QCOMPARE(receiver.completed, 0);
        QCOMPARE(receiver.errors.size(), 1);
        QVERIFY(receiver.lists.isEmpty());
    }

    // A search the device refuses ends with an error that carries the
    // device's reason; the progress lines name the calls that ran.
    void onvifRefusalCarriesTheReason()
    {
        // The device refuses FindRecordings with a SOAP fault that carries a reason text. The
        // error must pass that reason on.
        restart(QJsonObject{{"protocol", "onvif"},
                            {"channels", 1},
                            {"faults", QJsonArray{QJsonObject{{"operation", "FindRecordings"}, {"status", 400},
                                                              {"code", "env:Receiver"}, {"subcode", "ter:Action"},
                                                              {"reason", "Search engine busy"}}}},
                            {"auth", QJsonObject{{"scheme", "wsse"}, {"user", User}, {"password", Password}}}});
        Receiver receiver(device.port(), QStringLiteral("onvif"));
        auto worker = receiver.worker(QStringLiteral("onvif"));
        QueryTest::LogCapture capture;
        QVERIFY(runToEnd(*worker, receiver));
        QCOMPARE(receiver.completed, 0);
        QCOMPARE(receiver.errors.size(), 1);
        QVERIFY2(receiver.errors.first().contains("FindRecordings: SOAP fault")
                     && receiver.errors.first().contains("Search engine busy"),
                 qPrintable(receiver.errors.first()));
        const QString log = capture.lines().join('\n');
        // The progress lines show that the service queries ran and returned 1 before the refused
        // search.
        QVERIFY2(log.contains("pOnvifProxy->GetDeviceServices()=1"), qPrintable(log));
        QVERIFY2(log.contains("pOnvifProxy->GetDeviceServiceCapabilities()=1"), qPrintable(log));
    }

    // No thread of a search outlives it, also when the worker is deleted
    // while it runs.
    void noThreadOutlivesASearch()
    {
        // 240 recordings take three pages. That leaves a page in flight for the worker that is
        // deleted below.
        restart(deviceConfig("isapi", 240));
        Receiver receiver(device.port(), QStringLiteral("isapi"));
        {
            auto warmUp = receiver.worker(QStringLiteral("isapi"));
            QVERIFY(runToEnd(*warmUp, receiver));
        }
        // Taken after a warm-up run, so anything a first search starts and keeps is already in the
        // baseline.
        const int before = QueryTest::SettledThreadCount();
        int endsBefore = 0;
        {
            auto worker = receiver.worker(QStringLiteral("isapi"));
            QVERIFY(runToEnd(*worker, receiver));
            endsBefore = receiver.ends();
            // Deleted while its first page is on its way (its answer held back).
            QVERIFY(device.setFault({{"path", "/ISAPI/ContentMgmt/search*"}, {"mode", "delay"}, {"delayMs", 1000}}));
            const int asked = device.requests().size();
            auto running = receiver.worker(QStringLiteral("isapi"));
            running->start();
            // Waits until the held-back request has reached the device. Only then is the worker
            // deleted mid-request.
            QTRY_VERIFY_WITH_TIMEOUT(device.requests().size() > asked, 20000);
            QVERIFY(running->isRunning());
        }
        // The stopped search still reports its end, and the spans it found
        // before reach the receiver, which owns them.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.ends(), endsBefore + 1, 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(QueryTest::ThreadCount() == before, qPrintable(QueryTest::ThreadNames()), 30000);
    }
};

// A QCoreApplication main without a GUI. Its event loop is what qWaitFor and the QTRY macros spin
// to deliver the queued signals.
QTEST_GUILESS_MAIN(TestSearchMotionVideoThread)
#include "tst_searchmotionvideothread.moc"
