// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// What the LAPI and the ISAPI queries share through their protocol-neutral
// base: the request line and login, the URL without a port, one error for
// every kind of bad answer, only the latest answer counting, workers
// released, and passwords kept out of logs. One table per behaviour, with a
// protocol column; what each protocol parses is in tst_lapiqueries and
// tst_isapiqueries.

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <memory>

#include "fakedevice.h"
#include "net/httprequestworker.h"
#include "net/queryerrors.h"
#include "queryoutcome.h"

namespace {

// The login the secured devices accept (see initTestCase), and the bounds of the one day searched
// by the search queries.
const QString Password = QStringLiteral("pa55word!");
const QDateTime DayStart(QDate(2019, 6, 1), QTime(0, 0));
const QDateTime DayEnd(QDate(2019, 6, 1), QTime(23, 59, 59));

// A query of one kind ("info", "channels", "streams", "search") for channel 2
// of a device on loopback.
std::unique_ptr<RESTApi_Base> makeQuery(const QString& protocol, const QString& kind, int port,
                                        const QString& password, const QString& token = QStringLiteral("dev-1"))
{
    // Returned through the base class so that every test treats both protocols the same way. LAPI
    // streams and both searches need the channel "2" and extra arguments, and the two search
    // classes name their start field differently (beginTime, startTime).
    const bool lapi = protocol == QLatin1String("lapi");
    if (kind == QLatin1String("streams") && lapi) {
        auto query = std::make_unique<GetMediaProfiles_Uniview>(nullptr);
        query->SetParameters("admin", password, "127.0.0.1", port, token, "2");
        return query;
    }
    if (kind == QLatin1String("search") && lapi) {
        auto query = std::make_unique<GetSearchVideoEvents_Uniview>(nullptr);
        query->SetParameters("admin", password, "127.0.0.1", port, token, "2", -1, 100);
        query->beginTime = DayStart;
        query->endTime = DayEnd;
        return query;
    }
    if (kind == QLatin1String("search")) {
        auto query = std::make_unique<GetSearchVideoEvents_Hik>(nullptr);
        query->SetParameters("admin", password, "127.0.0.1", port, token, "2", -1, 100);
        query->startTime = DayStart;
        query->endTime = DayEnd;
        return query;
    }
    std::unique_ptr<RESTApi_Base> query;
    // Only info, channels and ISAPI streams reach here, since LAPI streams and both searches have
    // already returned; anything else falls to GetMediaProfiles_Hik.
    if (kind == QLatin1String("info"))
        query = lapi ? std::unique_ptr<RESTApi_Base>(new GetDeviceInfo_Uniview(nullptr)) : std::make_unique<GetDeviceInfo_Hik>(nullptr);
    else if (kind == QLatin1String("channels"))
        query = lapi ? std::unique_ptr<RESTApi_Base>(new GetVideoSourceInfo_Uniview(nullptr)) : std::make_unique<GetVideoSourceInfo_Hik>(nullptr);
    else
        query = std::make_unique<GetMediaProfiles_Hik>(nullptr);
    query->SetParameters("admin", password, "127.0.0.1", port, token);
    return query;
}

// The request target of a query made by makeQuery.
QString target(const QString& protocol, const QString& kind)
{
    if (protocol == QLatin1String("lapi")) {
        if (kind == QLatin1String("info"))
            return QStringLiteral("/LAPI/V1.0/System/DeviceInfo");
        if (kind == QLatin1String("channels"))
            return QStringLiteral("/LAPI/V1.0/Channels/System/ChannelDetailInfos");
        if (kind == QLatin1String("streams"))
            return QStringLiteral("/LAPI/V1.0/Channels/2/Media/Video/Streams/DetailInfos");
        // The LAPI search carries the day bounds in its target as seconds since the epoch; the
        // ISAPI search target has none, as its request is checked in another test file.
        return QStringLiteral("/LAPI/V1.0/Channels/2/Media/Video/Streams/1/Records?Begin=%1&End=%2")
            .arg(DayStart.toSecsSinceEpoch())
            .arg(DayEnd.toSecsSinceEpoch());
    }
    if (kind == QLatin1String("info"))
        return QStringLiteral("/ISAPI/System/deviceInfo");
    if (kind == QLatin1String("channels"))
        return QStringLiteral("/ISAPI/ContentMgmt/InputProxy/channels");
    if (kind == QLatin1String("streams"))
        return QStringLiteral("/ISAPI/ContentMgmt/StreamingProxy/channels");
    return QStringLiteral("/ISAPI/ContentMgmt/search/");
}

// The four kinds each bad-input and port test runs through.
const QStringList Kinds{QStringLiteral("info"), QStringLiteral("channels"), QStringLiteral("streams"),
                        QStringLiteral("search")};

// A free function is needed because qInstallMessageHandler takes a plain function pointer, so
// captured lines go to this namespace-level list. Tests clear it before installing the handler,
// which keeps messages of every type.
QStringList messages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    messages.append(text);
}

} // namespace

class TestRestApiBase : public QObject
{
    Q_OBJECT

private:
    // All four fake devices are started once for the whole class. The plain ones answer without
    // login and are the ones given faults; the secured ones demand Digest login.
    FakeDevice lapiPlain;
    FakeDevice lapiSecured; // Digest login admin / pa55word!
    FakeDevice isapiPlain;
    FakeDevice isapiSecured;

    FakeDevice& plain(const QString& protocol) { return protocol == QLatin1String("lapi") ? lapiPlain : isapiPlain; }
    FakeDevice& secured(const QString& protocol) { return protocol == QLatin1String("lapi") ? lapiSecured : isapiSecured; }

    // Adds one row per protocol, named "<protocol> <name>", and fills only the protocol column.
    static void addProtocolRows(const char* name)
    {
        for (const char* protocol : {"lapi", "isapi"})
            QTest::addRow("%s %s", protocol, name) << QString(protocol);
    }

private slots:
    void initTestCase()
    {
        // Redirects standard paths to test locations so the run does not touch the user's own
        // directories.
        QStandardPaths::setTestModeEnabled(true);
        // A short default timeout keeps failing cases quick; badInput raises it for faults that
        // should end another way.
        HttpRequestWorker::SetDefaultTimeout(2000);
        // 2 LAPI channels with 6 recordings, 3 ISAPI channels with 250 recordings; the 250 are
        // what give three pages of 100 in credentialsStayOutOfLogs.
        const QJsonObject lapi{{"protocol", "lapi"},
                               {"channels", 2},
                               {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 6}}}};
        const QJsonObject isapi{{"protocol", "isapi"},
                                {"channels", 3},
                                {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 250}}}};
        const QJsonObject login{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}};
        QJsonObject lapiLogin = lapi;
        lapiLogin.insert("auth", login);
        QJsonObject isapiLogin = isapi;
        isapiLogin.insert("auth", login);
        QVERIFY2(lapiPlain.start(lapi), qPrintable(lapiPlain.errorString()));
        QVERIFY2(lapiSecured.start(lapiLogin), qPrintable(lapiSecured.errorString()));
        QVERIFY2(isapiPlain.start(isapi), qPrintable(isapiPlain.errorString()));
        QVERIFY2(isapiSecured.start(isapiLogin), qPrintable(isapiSecured.errorString()));
    }

    void init()
    {
        // Request logs start empty for each case, so counts such as "2 requests" cover only that
        // case's runs.
        for (FakeDevice* device : {&lapiPlain, &lapiSecured, &isapiPlain, &isapiSecured})
            device->clearRequests();
        // Each case meets the devices' challenges afresh.
        HttpRequestWorker::ForgetLogins();
    }

    void cleanup()
    {
        // Restores the timeout badInput may have raised and removes faults; only the plain devices
        // are given faults.
        HttpRequestWorker::SetDefaultTimeout(2000);
        QVERIFY(lapiPlain.clearFaults());
        QVERIFY(isapiPlain.clearFaults());
    }

    // No ISAPI search row, as that request is a POST.
    void requestLines_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("kind");
        QTest::newRow("lapi device information") << "lapi" << "info";
        QTest::newRow("lapi channels") << "lapi" << "channels";
        QTest::newRow("lapi streams") << "lapi" << "streams";
        QTest::newRow("lapi search") << "lapi" << "search";
        QTest::newRow("isapi device information") << "isapi" << "info";
        QTest::newRow("isapi input proxy channels") << "isapi" << "channels";
        QTest::newRow("isapi streaming proxy channels") << "isapi" << "streams";
    }

    // One GET per run, the fixed User-Agent, no body, and the Digest challenge
    // answered once; run again, the login known, one request whose answer
    // counts the nonce on. (The ISAPI search's POST is in tst_isapiqueries.)
    void requestLines()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, kind);
        FakeDevice& device = secured(protocol);
        auto query = makeQuery(protocol, kind, device.port(), Password);
        Outcome o;
        watch(query.get(), o);
        // First run: an unauthenticated request, then the answer to the Digest challenge, which
        // gives the two requests checked below.
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.errors, 0);
        // The token given to SetParameters must come back unchanged with the outcome.
        QCOMPARE(o.token, QStringLiteral("dev-1"));
        QCOMPARE(query->url, device.baseUrl() + target(protocol, kind));

        const QList<QJsonObject> seen = device.requests();
        QCOMPARE(seen.size(), 2);
        for (const QJsonObject& r : seen) {
            QCOMPARE(r.value("method").toString(), QStringLiteral("GET"));
            QCOMPARE(r.value("target").toString(), target(protocol, kind));
            QCOMPARE(FakeDevice::header(r, "User-Agent"), QStringLiteral("Agent name goes here"));
            QVERIFY(FakeDevice::body(r).isEmpty());
            QVERIFY(FakeDevice::header(r, "Content-Type").isEmpty());
            QVERIFY(!r.value("target").toString().contains(Password));
        }
        QCOMPARE(seen.at(0).value("auth").toString(), QStringLiteral("missing"));
        QCOMPARE(seen.at(1).value("auth").toString(), QStringLiteral("accepted"));

        device.clearRequests();
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.errors, 0);
        const QList<QJsonObject> again = device.requests();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again.at(0).value("target").toString(), target(protocol, kind));
        QCOMPARE(again.at(0).value("auth").toString(), QStringLiteral("accepted"));
        // On the second run the known login is reused without a new challenge, so the
        // Authorization header counts the same nonce a second time: nc=00000002.
        QVERIFY(FakeDevice::header(again.at(0), "Authorization").contains(", nc=00000002,"));
    }

    void wrongPasswordGivesOneError_data()
    {
        QTest::addColumn<QString>("protocol");
        addProtocolRows("device information");
    }

    // A wrong password also ends in exactly two requests (one challenged, one refused) and one
    // error; the token is still reported so the receiver knows which device failed.
    void wrongPasswordGivesOneError()
    {
        QFETCH(QString, protocol);
        auto query = makeQuery(protocol, "info", secured(protocol).port(), "not-it", "dev-9");
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.errorCode, int(QNetworkReply::AuthenticationRequiredError));
        QCOMPARE(o.token, QStringLiteral("dev-9"));
        QCOMPARE(secured(protocol).requests().size(), 2);
    }

    // 2 protocols × 4 kinds × ports 0 and -1 gives 16 rows.
    void portOmittedWhenNotPositive_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("port");
        for (const char* protocol : {"lapi", "isapi"}) {
            for (const QString& kind : Kinds) {
                for (int port : {0, -1})
                    QTest::addRow("%s %s port %d", protocol, qPrintable(kind), port) << QString(protocol) << kind << port;
            }
        }
    }

    void portOmittedWhenNotPositive()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, kind);
        QFETCH(int, port);
        auto query = makeQuery(protocol, kind, port, "x");
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o)); // nothing listens on port 80 here: one error, no hang
        // With a port of 0 or -1 the URL has no ":port" part at all, not ":0" or ":-1".
        QCOMPARE(query->url, "http://127.0.0.1" + target(protocol, kind));
        QCOMPARE(o.errors, 1);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("errorCode"); // -1: any non-zero code
        struct Row
        {
            const char* name;
            QJsonObject fault;
            int errorCode;
        };
        // 14 faults for each protocol plus one LAPI-only envelope error, 29 rows. The cut
        // connection gets -1 because the error code it yields is not pinned down here.
        const QList<Row> rows{
            {"HTML error page", {{"mode", "html"}}, YVN::QueryErrorUnreadableAnswer},
            {"HTML with status 500", {{"mode", "html"}, {"status", 500}}, int(QNetworkReply::InternalServerError)},
            {"not JSON or XML", {{"mode", "notjson"}}, YVN::QueryErrorUnreadableAnswer},
            {"truncated body", {{"mode", "truncated"}}, YVN::QueryErrorUnreadableAnswer},
            {"connection cut mid-body", {{"mode", "cut"}}, -1},
            {"wrong types or status document", {{"mode", "wrongtypes"}}, YVN::QueryErrorMissingContent},
            {"huge body", {{"mode", "huge"}}, int(QNetworkReply::UnknownContentError)},
            {"huge streamed body", {{"mode", "hugestream"}}, int(QNetworkReply::UnknownContentError)},
            {"not UTF-8", {{"mode", "nonutf8"}}, YVN::QueryErrorUnreadableAnswer},
            {"empty body", {{"mode", "empty"}}, YVN::QueryErrorUnreadableAnswer},
            {"never answers", {{"mode", "hang"}}, int(QNetworkReply::TimeoutError)},
            {"closes the connection", {{"mode", "close"}}, int(QNetworkReply::RemoteHostClosedError)},
            {"status 500", {{"mode", "status"}, {"status", 500}}, int(QNetworkReply::InternalServerError)},
            {"status 503", {{"mode", "status"}, {"status", 503}}, int(QNetworkReply::ServiceUnavailableError)},
        };
        for (const char* protocol : {"lapi", "isapi"}) {
            for (const Row& row : rows)
                QTest::addRow("%s %s", protocol, row.name) << QString(protocol) << row.fault << row.errorCode;
        }
        QTest::newRow("lapi envelope error") << "lapi" << QJsonObject{{"mode", "envelope"}, {"responseCode", 3}}
                                             << YVN::QueryErrorEnvelope;
    }

    // Every kind of bad answer ends in exactly one signal_error, and the worker is released.
    void badInput()
    {
        QFETCH(QString, protocol);
        QFETCH(QJsonObject, fault);
        QFETCH(int, errorCode);
        // The path pattern confines the fault to the API paths of the protocol under test.
        fault.insert("path", protocol == QLatin1String("lapi") ? "/LAPI/V1.0/*" : "/ISAPI/*");
        QVERIFY(plain(protocol).setFault(fault));
        // Only the silent device is meant to time out: the others get time
        // enough to end their own way also on a loaded machine.
        HttpRequestWorker::SetDefaultTimeout(fault.value("mode").toString() == QLatin1String("hang") ? 2000 : 20000);

        // The fault stays in place for all four kinds in turn, until cleanup clears it.
        for (const QString& kind : Kinds) {
            auto query = makeQuery(protocol, kind, plain(protocol).port(), "admin");
            Outcome o;
            watch(query.get(), o);
            QVERIFY2(runOnce(query.get(), o), query->metaObject()->className());
            QCOMPARE(o.errors, 1);
            // No success or partial result may come before the error.
            QCOMPARE(o.successes + o.results, 0);
            if (errorCode >= 0)
                QCOMPARE(o.errorCode, errorCode);
            else
                QVERIFY(o.errorCode != 0);
            QVERIFY(!o.errorText.isEmpty());
            // No QNetworkAccessManager may be left as a child of the query after the error.
            QVERIFY(query->findChildren<QNetworkAccessManager*>().isEmpty());
        }
    }

    void workersAreReleased_data()
    {
        QTest::addColumn<QString>("protocol");
        addProtocolRows("device information");
    }

    // Runs in a row: only the latest request answers, and every worker is released.
    void workersAreReleased()
    {
        QFETCH(QString, protocol);
        auto query = makeQuery(protocol, "info", secured(protocol).port(), Password);
        Outcome o;
        watch(query.get(), o);
        for (int i = 0; i < 5; ++i)
            query->run();
        QTRY_COMPARE_WITH_TIMEOUT(o.successes, 1, 20000);
        QVERIFY(settles(query.get()));
        // After the query settles, exactly one signal has come for the five runs.
        QCOMPARE(o.signals_(), 1);
        for (int i = 0; i < 3; ++i)
            QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.successes, 4);
        QVERIFY(query->findChildren<QNetworkAccessManager*>().isEmpty());
    }

    void staleAnswerIsDropped_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("kind");
        for (const char* kind : {"info", "channels", "streams", "search"})
            QTest::addRow("lapi %s", kind) << "lapi" << kind;
        // The ISAPI search's pages: newRunDropsTheOlderSearch in tst_isapiqueries.
        for (const char* kind : {"info", "channels", "streams"})
            QTest::addRow("isapi %s", kind) << "isapi" << kind;
    }

    // run() again while the earlier request is on its way (here with an older
    // token): only the new request's answer reaches the receivers, with a debug line.
    void staleAnswerIsDropped()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, kind);
        FakeDevice& device = plain(protocol);
        // The first request gets an error page a minute late (still on its way
        // at the second run() however slow the machine), the second the
        // device's own answer.
        const QString paths = protocol == QLatin1String("lapi") ? "/LAPI/*" : "/ISAPI/*";
        // One request only ("times" 1) gets an HTML error page 60 s late; later requests get the
        // normal answer.
        QVERIFY(device.setFault({{"path", paths}, {"mode", "html"}, {"delayMs", 60000}, {"times", 1}}));

        auto query = makeQuery(protocol, kind, device.port(), "admin", "dev-old");
        Outcome o;
        watch(query.get(), o);

        messages.clear();
        // The handler is installed only around the two run() calls so the "dropping" line is
        // caught, and it is restored before any QVERIFY, which would otherwise return with the
        // capture still installed.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        query->run();
        // The second run() must come only after the device has logged the first request, so the
        // first is surely on its way.
        const bool asked = QTest::qWaitFor([&]() { return device.requests().size() == 1; }, 10000);
        // Changes only the token, keeping user, password, address and port, so the answer's token
        // shows which request it belongs to.
        query->RESTApi_Base::SetParameters("admin", "admin", "127.0.0.1", device.port(), "dev-new");
        query->run();
        qInstallMessageHandler(previous);
        QVERIFY(asked);
        QVERIFY(std::any_of(messages.cbegin(), messages.cend(), [](const QString& line) { return line.contains("dropping"); }));

        QTRY_VERIFY_WITH_TIMEOUT(o.signals_() > 0, 10000);
        // Both requests' workers gone: the first one's late answer can no
        // longer come.
        QVERIFY(settles(query.get()));
        // No error: the delayed HTML page of the first request never reached the receivers.
        QCOMPARE(o.errors, 0);
        QCOMPARE(o.signals_(), 1);
        QCOMPARE(o.token, QStringLiteral("dev-new"));
        QCOMPARE(device.requests().size(), 2);
    }

    void credentialsStayOutOfLogs_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("acceptedSignals");
        QTest::newRow("lapi search") << "lapi" << 1;
        // 250 recordings in pages of 100 give three signals.
        QTest::newRow("isapi search") << "isapi" << 3; // 250 recordings in pages of 100
    }

    // Passwords never reach the URL or a log line, also when the device refuses them.
    void credentialsStayOutOfLogs()
    {
        QFETCH(QString, protocol);
        QFETCH(int, acceptedSignals);
        FakeDevice& device = secured(protocol);
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        {
            // The refused password contains the real one, so the substring checks below catch a
            // leak of either password.
            auto refused = makeQuery(protocol, "search", device.port(), "wrong-" + Password);
            Outcome o;
            watch(refused.get(), o);
            const bool done = runOnce(refused.get(), o);
            auto accepted = makeQuery(protocol, "search", device.port(), Password);
            Outcome o2;
            watch(accepted.get(), o2);
            accepted->run();
            // Waits for all pages of the accepted search and then for its workers to settle before
            // the handler is removed.
            const bool done2 = QTest::qWaitFor([&]() { return o2.signals_() >= acceptedSignals; }, 30000)
                               && settles(accepted.get());
            // Restored before any QVERIFY, which would otherwise return with the capture still
            // installed.
            qInstallMessageHandler(previous);
            QVERIFY(done);
            QVERIFY(done2);
            QCOMPARE(o2.signals_(), acceptedSignals);
            QCOMPARE(o2.errors, 0);
            QCOMPARE(o.errors, 1);
            QCOMPARE(o.errorCode, int(QNetworkReply::AuthenticationRequiredError));
            QVERIFY(!o.errorText.contains(Password));
        }
        // Something must have been logged, or the loop below would pass without checking anything.
        QVERIFY(!messages.isEmpty());
        for (const QString& line : qAsConst(messages))
            QVERIFY2(!line.contains(Password), qPrintable(line));
        // The password may not appear in any request target either, whether for the refused or the
        // accepted query.
        for (const QJsonObject& r : device.requests())
            QVERIFY(!r.value("target").toString().contains(Password));
    }
};

QTEST_GUILESS_MAIN(TestRestApiBase)
#include "tst_restapibase.moc"
