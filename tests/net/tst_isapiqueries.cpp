// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QDomDocument>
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
#include "net/restapi_hik.h"
#include "queryoutcome.h"

namespace {

// Puts the XML declaration in front of each canned answer, as a device's documents carry it. The
// search bodies the code sends are checked to lack this declaration.
QString isapiDoc(const QString& inner)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + inner;
}

QString match(const QString& start, const QStringList& descriptors, bool withMetadata = true)
{
    // Only the start time varies from call to call. descriptorTypes relies on the fixed end time
    // and URI when it compares them on the first span.
    QString text = QStringLiteral("<searchMatchItem><sourceID>{s}</sourceID><trackID>101</trackID>"
                                  "<timeSpan><startTime>%1</startTime><endTime>2019-06-01T23:00:00Z</endTime></timeSpan>"
                                  "<mediaSegmentDescriptor><contentType>video</contentType><codecType>H.264-BP</codecType>"
                                  "<playbackURI>rtsp://h/Streaming/tracks/101/?starttime=x</playbackURI></mediaSegmentDescriptor>")
                       .arg(start);
    if (withMetadata) {
        for (const QString& d : descriptors) {
            if (d == QLatin1String("<none>"))
                text += QStringLiteral("<metadataMatches></metadataMatches>");
            else
                text += QStringLiteral("<metadataMatches><metadataDescriptor>%1</metadataDescriptor></metadataMatches>").arg(d);
        }
    }
    return text + QStringLiteral("</searchMatchItem>");
}

// Wraps the items in a CMSearchResult document. The status goes into responseStatusStrg and the
// count into numOfMatches. The count need not match the number of items, so runaway cases can
// announce counts such as 2147483647 with a single item.
QString searchResult(const QString& status, int matches, const QString& items)
{
    return isapiDoc(QStringLiteral("<CMSearchResult version=\"2.0\" xmlns=\"http://www.hikvision.com/ver20/XMLSchema\">"
                                   "<searchID>x</searchID><responseStatus>true</responseStatus>"
                                   "<responseStatusStrg>%1</responseStatusStrg><numOfMatches>%2</numOfMatches>"
                                   "<matchList>%3</matchList></CMSearchResult>")
                        .arg(status)
                        .arg(matches)
                        .arg(items));
}

// Drops the requests the fake device marked with auth "missing". This removes the Digest challenge
// round trip, leaving one entry per page that was actually answered.
QList<QJsonObject> authenticated(const QList<QJsonObject>& requests)
{
    QList<QJsonObject> list;
    for (const QJsonObject& r : requests) {
        if (r.value("auth").toString() != QLatin1String("missing"))
            list.append(r);
    }
    return list;
}

} // namespace

// Drives the ISAPI queries against fake devices on 127.0.0.1. It checks both the signals each
// query emits, collected in an Outcome, and the requests the device recorded.
class TestIsapiQueries : public QObject
{
    Q_OBJECT

private:
    // Device with no login check, used by most cases. Only its faults are changed across cases,
    // and cleanup resets them.
    FakeDevice plain;
    // Same channels and recordings as plain, but it demands a Digest login for admin with the
    // password below. The paging case uses it to count challenge round trips and to check the URL.
    FakeDevice secured;
    // Used both when the secured device starts and when searches log in, so the two always agree.
    // searchPaging also checks that it never shows up in a request target.
    const QString password = QStringLiteral("pa55word!");

    // Points one path of the plain device at a canned body. The -1 default is passed to the device
    // unchanged. QVERIFY inside a void helper returns only from the helper, so a failed setFault
    // marks the case as failed while the caller keeps running.
    void inject(const QString& path, const QString& body, int times = -1)
    {
        QVERIFY(plain.setFault({{"path", path}, {"body", body}, {"times", times}}));
    }

    // Builds a search over the whole of 2019-06-01 in local time, owned by the caller through
    // unique_ptr and given no parent. The -1 comes back as the outcome's gridIndex and the 100 as
    // each page's maxResults, as searchPaging checks.
    std::unique_ptr<GetSearchVideoEvents_Hik> makeSearch(FakeDevice& device, const QString& channel, const QString& pass)
    {
        auto search = std::make_unique<GetSearchVideoEvents_Hik>(nullptr);
        search->SetParameters("admin", pass, "127.0.0.1", device.port(), "dev-1", channel, -1, 100);
        search->startTime = QDateTime(QDate(2019, 6, 1), QTime(0, 0));
        search->endTime = QDateTime(QDate(2019, 6, 1), QTime(23, 59, 59));
        return search;
    }

    // Runs a search and waits until its chain of pages has ended: the
    // expected signals came and no page is on its way any more.
    bool runSearch(GetSearchVideoEvents_Hik* search, Outcome& o, int expectedSignals)
    {
        // Only starts the first page; the later pages follow from the answers without another call
        // here.
        search->run();
        // qWaitFor spins the event loop for up to 30 s, so replies and timers are handled while
        // waiting. A timeout makes runSearch return false.
        if (!QTest::qWaitFor([&]() { return o.signals_() >= expectedSignals; }, 30000))
            return false;
        // The exact comparison after settling means a signal arriving after the expected count
        // still fails the case.
        return settles(search) && o.signals_() == expectedSignals;
    }

private slots:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so nothing the code under test saves
        // lands in the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        // A 2000 ms default lets the "hang" faults end in TimeoutError well inside the 30 s waits
        // used here.
        HttpRequestWorker::SetDefaultTimeout(2000);
        // Three channels and 250 recordings on 2019-06-01 underlie several counts. channels
        // expects 3 sources, streams expects 6 profiles, and paging expects pages of 100, 100 and
        // 50.
        const QJsonObject common{{"protocol", "isapi"},
                                 {"channels", 3},
                                 {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 250}}}};
        QVERIFY2(plain.start(common), qPrintable(plain.errorString()));
        // Copies the common settings, so the secured device differs from plain only in its login.
        QJsonObject login = common;
        login.insert("auth", QJsonObject{{"scheme", "digest"}, {"user", "admin"}, {"password", password}});
        QVERIFY2(secured.start(login), qPrintable(secured.errorString()));
    }

    void init()
    {
        // Clearing both logs makes each case count its own requests from zero. searchPaging
        // expects exactly 4 on the secured device.
        plain.clearRequests();
        secured.clearRequests();
        // Each case meets the device's challenge afresh.
        HttpRequestWorker::ForgetLogins();
    }

    // Only plain receives faults from cases. Devices started inside a case are local and end with
    // it.
    void cleanup() { QVERIFY(plain.clearFaults()); }

    void deviceInformation()
    {
        GetDeviceInfo_Hik query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        // runOnce comes from queryoutcome.h; the case only relies on one run adding one success to
        // o.
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.successes, 1);
        QCOMPARE(query.deviceName, QStringLiteral("Fake Device"));
        QCOMPARE(query.model, QStringLiteral("FD-1000"));
        QCOMPARE(query.serialNumber, QStringLiteral("FD0000000001"));
        QCOMPARE(query.macAddress, QStringLiteral("02:00:00:00:00:01"));
        QCOMPARE(query.firmwareVersion, QStringLiteral("V1.0.0"));
        // Fields the fake answer does not carry keep their defaults: a null string, an invalid
        // date and zero.
        QVERIFY(query.manufacturer.isNull());
        QVERIFY(!query.buildDate.isValid());
        QCOMPARE(query.deviceCode, 0);
        QCOMPARE(query.id, 0);

        // a second answer without "serialNumber" keeps the first one's value
        inject("/ISAPI/System/deviceInfo", isapiDoc("<DeviceInfo xmlns=\"http://www.hikvision.com/ver20/XMLSchema\"><deviceName>Lobby</deviceName><model>X1</model></DeviceInfo>"));
        // The same query and Outcome are reused, so the success count climbs to 2 rather than
        // restarting at 1.
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.successes, 2);
        QCOMPARE(query.deviceName, QStringLiteral("Lobby"));
        QCOMPARE(query.serialNumber, QStringLiteral("FD0000000001"));
    }

    void deviceInformationAnswers_data()
    {
        // Each row's body replaces the device's answer. A non-zero errorCode means exactly one
        // error with that code is expected.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("errorCode"); // 0: success
        // A single known child is enough for the answer to count as a success.
        QTest::newRow("only deviceID") << isapiDoc("<DeviceInfo><deviceID>7</deviceID></DeviceInfo>") << 0;
        QTest::newRow("empty DeviceInfo") << isapiDoc("<DeviceInfo/>") << YVN::QueryErrorMissingContent;
        // Lower-case, prefixed and status roots all parse as XML, yet each is refused as missing
        // content. The root must be the unprefixed DeviceInfo element.
        QTest::newRow("lower-case root") << isapiDoc("<deviceinfo><model>X</model></deviceinfo>") << YVN::QueryErrorMissingContent;
        QTest::newRow("prefixed root") << isapiDoc("<ns:DeviceInfo xmlns:ns=\"urn:x\"><ns:model>X</ns:model></ns:DeviceInfo>") << YVN::QueryErrorMissingContent;
        QTest::newRow("status document") << isapiDoc("<ResponseStatus><statusCode>4</statusCode></ResponseStatus>") << YVN::QueryErrorMissingContent;
        // JSON is not XML at all, which is the one row that yields an unreadable-answer error
        // instead.
        QTest::newRow("not XML") << "{\"DeviceInfo\":1}" << YVN::QueryErrorUnreadableAnswer;
        QTest::newRow("non-ASCII text") << isapiDoc(QStringLiteral("<DeviceInfo><deviceName>\u5927\u5385 \u00e9</deviceName></DeviceInfo>")) << 0;
    }

    void deviceInformationAnswers()
    {
        QFETCH(QString, body);
        QFETCH(int, errorCode);
        inject("/ISAPI/System/deviceInfo", body);
        GetDeviceInfo_Hik query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        if (errorCode == 0) {
            QCOMPARE(o.successes, 1);
            // Only the non-ASCII row checks the name, which must come back decoded from UTF-8
            // intact.
            if (body.contains(QStringLiteral("\u5927")))
                QCOMPARE(query.deviceName, QStringLiteral("\u5927\u5385 \u00e9"));
        } else {
            QCOMPARE(o.errors, 1);
            QCOMPARE(o.errorCode, errorCode);
        }
    }

    void channels()
    {
        GetVideoSourceInfo_Hik query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        // Three channels give tokens 1 to 3 and names Camera 01 to Camera 03.
        QCOMPARE(o.results, 1);
        QCOMPARE(o.sources.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(o.sources.at(i).token, QString::number(i + 1));
            QCOMPARE(o.sources.at(i).name, QStringLiteral("Camera 0%1").arg(i + 1));
        }

        // A channel with only an id still becomes a source. Its name is whatever a
        // default-constructed LiveStreamingSource holds.
        inject("/ISAPI/ContentMgmt/InputProxy/channels",
               isapiDoc("<InputProxyChannelList><InputProxyChannel><id>4</id></InputProxyChannel></InputProxyChannelList>"));
        QVERIFY(runOnce(&query, o));
        // Sources are replaced on each run, not appended: one channel now, not four.
        QCOMPARE(o.sources.size(), 1);
        QCOMPARE(o.sources.at(0).token, QStringLiteral("4"));
        QCOMPARE(o.sources.at(0).name, YVN::LiveStreamingSource().name);

        // An empty list and no video inputs of its own: the empty list.
        QVERIFY(plain.setFaults({QJsonObject{{"path", "/ISAPI/ContentMgmt/InputProxy/channels"},
                                             {"body", isapiDoc("<InputProxyChannelList version=\"2.0\"/>")}},
                                 QJsonObject{{"path", "/ISAPI/System/Video/inputs/channels"},
                                             {"body", isapiDoc("<VideoInputChannelList/>")}}}));
        QVERIFY(runOnce(&query, o));
        // The count is 3 after the third run. An empty proxy list combined with no own inputs is a
        // result, not an error.
        QCOMPARE(o.results, 3);
        QVERIFY(o.sources.isEmpty());

        // A document with another root name is refused as missing content.
        inject("/ISAPI/ContentMgmt/InputProxy/channels", isapiDoc("<ChannelList/>"));
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.errorCode, YVN::QueryErrorMissingContent);
    }

    void streams()
    {
        GetMediaProfiles_Hik query(nullptr);
        query.SetParameters("admin", "admin", "localhost", plain.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.results, 1);
        // Three channels with two streams each give 6 profiles. Tokens are the channel number
        // times 100 plus the stream number, so 101 comes first and 302 last.
        QCOMPARE(o.profiles.size(), 6);
        const YVN::MediaProfile& p = o.profiles.at(0);
        QCOMPARE(p.token, QStringLiteral("101"));
        QCOMPARE(p.name, QStringLiteral("Camera 01"));
        QCOMPARE(p.videoSourceToken, QStringLiteral("1"));
        QCOMPARE(p.codecType, QStringLiteral("H.264"));
        QCOMPARE(p.encoding, QStringLiteral("H.264"));
        QCOMPARE(p.width, 1920);
        QCOMPARE(p.height, 1080);
        QCOMPARE(p.bounds, QRect(0, 0, 1920, 1080));
        QCOMPARE(p.bitrateLimit, 4096);
        QCOMPARE(p.frameRateLimit, 2500);
        // The RTSP URI uses the host given to SetParameters, "localhost" here, with no port.
        QCOMPARE(p.uri, QStringLiteral("rtsp://localhost/Streaming/channels/101"));
        QCOMPARE(o.profiles.at(5).token, QStringLiteral("302"));
        QCOMPARE(o.profiles.at(5).videoSourceToken, QStringLiteral("3"));
        QCOMPARE(o.profiles.at(5).uri, QStringLiteral("rtsp://localhost/Streaming/channels/302"));
    }

    // A stand-alone camera has no proxy channels: it refuses their addresses
    // (the status and document vary by firmware) or lists nothing there, and
    // the queries read its own inputs and streams. A recorder is asked once.
    // What is no refusal (a refused login, a device in trouble, a transport
    // failure) is reported as it came, with no further request; when the own
    // address gives nothing either, the proxy answer is reported.
    void ownChannelsOfACamera_data()
    {
        // query picks the query class. kind and cameraProxy configure the fake device, and faults
        // override single paths on top of that.
        QTest::addColumn<QString>("query"); // "sources" or "streams"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cameraProxy");
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QStringList>("paths");  // asked, in order
        QTest::addColumn<QStringList>("tokens"); // of the result; none with errorCode 0: an empty list
        QTest::addColumn<int>("errorCode");      // 0: a result

        // IP and VI are the proxy and own addresses for sources; SP and SC are the same pair for
        // streams.
        const QString IP = "/ISAPI/ContentMgmt/InputProxy/channels";
        const QString VI = "/ISAPI/System/Video/inputs/channels";
        const QString SP = "/ISAPI/ContentMgmt/StreamingProxy/channels";
        const QString SC = "/ISAPI/Streaming/channels";
        const QStringList input{"1"};
        const QStringList streams{"101", "102"};
        // Builds a one-fault array; the status defaults to 200 when the mode needs none.
        const auto fault = [](const QString& path, const QString& mode, int status = 200) {
            return QJsonArray{QJsonObject{{"path", path}, {"mode", mode}, {"status", status}}};
        };
        const QJsonArray none;

        // Each of the three refusal forms must send both queries on to the camera's own address.
        // Each runs twice, since these rows succeed.
        for (const QString form : {"403", "404", "empty"}) {
            QTest::addRow("camera %s, sources", qPrintable(form))
                << "sources" << "camera" << form << none << QStringList{IP, VI} << input << 0;
            QTest::addRow("camera %s, streams", qPrintable(form))
                << "streams" << "camera" << form << none << QStringList{SP, SC} << streams << 0;
        }
        // A 403 with an empty body still counts as a refusal, so the query goes on to VI.
        QTest::newRow("403 without a document")
            << "sources" << "camera" << "403"
            << QJsonArray{QJsonObject{{"path", IP}, {"mode", "body"}, {"status", 403}, {"body", ""}}}
            << QStringList{IP, VI} << input << 0;
        // A 501 on the streaming proxy is also taken as a refusal.
        QTest::newRow("501") << "streams" << "camera" << "403" << fault(SP, "status", 501) << QStringList{SP, SC}
                             << streams << 0;
        // A recorder answers the proxy address, so only IP is asked. Its two channels give tokens
        // 1 and 2, and streams 101 to 202.
        QTest::newRow("recorder, sources") << "sources" << "recorder" << "403" << none << QStringList{IP}
                                           << QStringList{"1", "2"} << 0;
        QTest::newRow("recorder, streams") << "streams" << "recorder" << "403" << none << QStringList{SP}
                                           << QStringList{"101", "102", "201", "202"} << 0;

        // 401, 500, a hang and a closed connection are not refusals. Each is reported with its own
        // network error after a single request.
        QTest::newRow("refused login") << "sources" << "camera" << "403" << fault(IP, "status", 401)
                                       << QStringList{IP} << QStringList() << int(QNetworkReply::AuthenticationRequiredError);
        QTest::newRow("device in trouble") << "streams" << "camera" << "403" << fault(SP, "status", 500)
                                           << QStringList{SP} << QStringList() << int(QNetworkReply::InternalServerError);
        QTest::newRow("time-out") << "sources" << "camera" << "403" << fault(IP, "hang") << QStringList{IP}
                                  << QStringList() << int(QNetworkReply::TimeoutError);
        QTest::newRow("connection closed") << "streams" << "camera" << "403" << fault(SP, "close") << QStringList{SP}
                                           << QStringList() << int(QNetworkReply::RemoteHostClosedError);

        // Both addresses fail here, and the proxy's 403 is what gets reported as
        // ContentAccessDenied, not VI's 404.
        QTest::newRow("own inputs refused too") << "sources" << "camera" << "403" << fault(VI, "status", 404)
                                                << QStringList{IP, VI} << QStringList()
                                                << int(QNetworkReply::ContentAccessDenied);
        // With the proxy at 404 and VI hanging, the 404 comes back as ContentNotFoundError instead
        // of a timeout.
        QTest::newRow("own inputs time out") << "sources" << "camera" << "404" << fault(VI, "hang")
                                             << QStringList{IP, VI} << QStringList()
                                             << int(QNetworkReply::ContentNotFoundError);
        // Unreadable or empty own streams also leave the proxy's 403 as the reported error.
        QTest::newRow("own streams unreadable") << "streams" << "camera" << "403" << fault(SC, "notjson")
                                                << QStringList{SP, SC} << QStringList()
                                                << int(QNetworkReply::ContentAccessDenied);
        QTest::newRow("own streams empty")
            << "streams" << "camera" << "403"
            << QJsonArray{QJsonObject{{"path", SC}, {"body", isapiDoc("<StreamingChannelList/>")}}}
            << QStringList{SP, SC} << QStringList() << int(QNetworkReply::ContentAccessDenied);
        // An empty proxy list followed by refused own inputs ends in an empty list with no error.
        QTest::newRow("empty list, own inputs refused") << "sources" << "camera" << "empty" << fault(VI, "status", 403)
                                                        << QStringList{IP, VI} << QStringList() << 0;
        // The same situation for streams ends in a missing-content error, unlike the sources row
        // above.
        QTest::newRow("empty list, own streams refused")
            << "streams" << "camera" << "empty" << fault(SC, "status", 403) << QStringList{SP, SC} << QStringList()
            << YVN::QueryErrorMissingContent;
    }

    void ownChannelsOfACamera()
    {
        QFETCH(QString, query);
        QFETCH(QString, kind);
        QFETCH(QString, cameraProxy);
        QFETCH(QJsonArray, faults);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, tokens);
        QFETCH(int, errorCode);

        FakeDevice device;
        // Each row starts its own device with two channels, so rows cannot see each other's
        // faults.
        QVERIFY2(device.start({{"protocol", "isapi"},
                               {"kind", kind},
                               {"channels", 2},
                               {"isapi", QJsonObject{{"cameraProxy", cameraProxy}}},
                               {"faults", faults}}),
                 qPrintable(device.errorString()));
        // Held through the base class, so one loop drives either query.
        std::unique_ptr<RESTApi_Base> channels;
        if (query == "sources")
            channels = std::make_unique<GetVideoSourceInfo_Hik>(nullptr);
        else
            channels = std::make_unique<GetMediaProfiles_Hik>(nullptr);
        channels->SetParameters("admin", "admin", "127.0.0.1", device.port(), "dev-1");
        Outcome o;
        watch(channels.get(), o);

        // A second run starts at the proxy address again.
        for (int run = 1; run <= (errorCode == 0 ? 2 : 1); ++run) {
            // Clearing before each run makes the path list cover only that run.
            device.clearRequests();
            QVERIFY(runOnce(channels.get(), o));
            QStringList requested;
            for (const QJsonObject& request : device.requests())
                requested << request.value("path").toString();
            QCOMPARE(requested, paths);
            // o accumulates over runs. Error rows run once, so their count is exactly 1.
            QCOMPARE(o.errors, errorCode == 0 ? 0 : 1);
            if (errorCode != 0) {
                QCOMPARE(o.errorCode, errorCode);
                continue;
            }
            QStringList got;
            if (query == "sources") {
                for (const YVN::LiveStreamingSource& source : o.sources)
                    got << source.token;
                // A camera names its own first input "Camera 01".
                if (kind == "camera" && !tokens.isEmpty())
                    QCOMPARE(o.sources.at(0).name, QStringLiteral("Camera 01"));
            } else {
                for (const YVN::MediaProfile& profile : o.profiles) {
                    got << profile.token;
                    QCOMPARE(profile.videoSourceToken, profile.token.left(1));
                    QCOMPARE(profile.uri, "rtsp://127.0.0.1/Streaming/channels/" + profile.token);
                }
            }
            QCOMPARE(got, tokens);
        }
    }

    // A stream sent at a constant rate is held to that rate; as real
    // firmware announces it, it has no variable rate's upper cap.
    void constantRateStreams()
    {
        // One channel with two streams. The first is CBR at 6144 and the second gives only a bit
        // rate of 768. Both limits must equal the announced bitRate.
        FakeDevice shaped;
        QVERIFY2(shaped.start({{"protocol", "isapi"},
                               {"channels", 1},
                               {"streams", QJsonArray{QJsonObject{{"bitRate", 6144}, {"rateControl", "CBR"}},
                                                      QJsonObject{{"bitRate", 768}}}}}),
                 qPrintable(shaped.errorString()));
        GetMediaProfiles_Hik query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", shaped.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.profiles.size(), 2);
        QCOMPARE(o.profiles.at(0).bitrateLimit, 6144);
        QCOMPARE(o.profiles.at(1).bitrateLimit, 768);
    }

    // Picture sides out of range are taken as 0: nothing is computed from them.
    void pictureSidesOutOfRange_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::addColumn<int>("keptWidth");
        QTest::addColumn<int>("keptHeight");
        // The smallest int, the largest int and -1 are each read as 0, while 65535 is kept. Each
        // side is judged alone: "largest int" keeps its height of 1080.
        QTest::newRow("smallest int") << "-2147483648" << "-2147483648" << 0 << 0;
        QTest::newRow("largest int") << "2147483647" << "1080" << 0 << 1080;
        QTest::newRow("negative") << "-1" << "720" << 0 << 720;
        QTest::newRow("largest side") << "65535" << "65535" << 65535 << 65535;
    }

    void pictureSidesOutOfRange()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        QFETCH(int, keptWidth);
        QFETCH(int, keptHeight);
        // Only the streaming proxy answer is replaced, with a single channel 101 carrying the
        // row's sides.
        inject("/ISAPI/ContentMgmt/StreamingProxy/channels",
               isapiDoc(QString("<StreamingChannelList><StreamingChannel><id>101</id><Video>"
                                "<videoResolutionWidth>%1</videoResolutionWidth>"
                                "<videoResolutionHeight>%2</videoResolutionHeight></Video></StreamingChannel>"
                                "</StreamingChannelList>")
                            .arg(width, height)));
        GetMediaProfiles_Hik query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.profiles.size(), 1);
        QCOMPARE(o.profiles.at(0).width, keptWidth);
        QCOMPARE(o.profiles.at(0).height, keptHeight);
        // The bounds rectangle follows the kept sides, so it also falls back to 0.
        QCOMPARE(o.profiles.at(0).bounds.width(), keptWidth);
        QCOMPARE(o.profiles.at(0).bounds.height(), keptHeight);
    }

    void streamAnswers_data()
    {
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QStringList>("tokens");       // empty: an error is expected
        QTest::addColumn<QStringList>("sourceTokens");
        // %1 is the stream id and %2 the Video contents. Every stream is named C, which
        // streamAnswers checks.
        const QString video = QStringLiteral("<StreamingChannel><id>%1</id><channelName>C</channelName><Video>%2</Video></StreamingChannel>");
        QTest::newRow("videoInputChannelID only") << video.arg("201", "<videoInputChannelID>2</videoInputChannelID>")
                                                  << QStringList{"201"} << QStringList{"2"};
        // When both ids are present, dynVideoInputChannelID gives the source token: 9, not 2.
        QTest::newRow("dynamic id wins") << video.arg("201", "<videoInputChannelID>2</videoInputChannelID><dynVideoInputChannelID>9</dynVideoInputChannelID>")
                                         << QStringList{"201"} << QStringList{"9"};
        // The middle stream has no Video element and is dropped. The others keep their order, so
        // tokens are 101 and 103.
        QTest::newRow("stream without Video is skipped")
            << video.arg("101", "<videoInputChannelID>1</videoInputChannelID>")
                   + "<StreamingChannel><id>102</id></StreamingChannel>"
                   + video.arg("103", "<videoInputChannelID>1</videoInputChannelID>")
            << QStringList{"101", "103"} << QStringList{"1", "1"};
        // An empty Video element still makes a profile, with an empty source token.
        QTest::newRow("empty Video still reads") << video.arg("101", "") << QStringList{"101"} << QStringList{""};
        // With no usable stream on either address, the query reports missing content.
        QTest::newRow("no StreamingChannel") << QString() << QStringList() << QStringList();
        QTest::newRow("only stream lacks Video") << "<StreamingChannel><id>102</id></StreamingChannel>" << QStringList() << QStringList();
        // The codec text must reach the encoding unchanged. With no input id, the source token
        // stays empty.
        QTest::newRow("non-ASCII codec text") << video.arg("101", QStringLiteral("<videoCodecType>\u7f16\u7801</videoCodecType>"))
                                              << QStringList{"101"} << QStringList{""};
    }

    void streamAnswers()
    {
        QFETCH(QString, channels);
        QFETCH(QStringList, tokens);
        QFETCH(QStringList, sourceTokens);
        // The device's own streams, asked when the proxy list is empty, are the same.
        const QString answer = isapiDoc("<StreamingChannelList>" + channels + "</StreamingChannelList>");
        // Both addresses give the same answer, so a row has one outcome whether or not the query
        // moves to the own address.
        QVERIFY(plain.setFaults({QJsonObject{{"path", "/ISAPI/ContentMgmt/StreamingProxy/channels"}, {"body", answer}},
                                 QJsonObject{{"path", "/ISAPI/Streaming/channels"}, {"body", answer}}}));
        GetMediaProfiles_Hik query(nullptr);
        query.SetParameters("admin", "admin", "10.1.2.3", plain.port(), "dev-1");
        query.address = "127.0.0.1";
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        if (tokens.isEmpty()) {
            QCOMPARE(o.errors, 1);
            QCOMPARE(o.errorCode, YVN::QueryErrorMissingContent);
            return;
        }
        QCOMPARE(o.profiles.size(), tokens.size());
        for (int i = 0; i < tokens.size(); ++i) {
            QCOMPARE(o.profiles.at(i).token, tokens.at(i));
            QCOMPARE(o.profiles.at(i).videoSourceToken, sourceTokens.at(i));
            QCOMPARE(o.profiles.at(i).name, QStringLiteral("C"));
            QCOMPARE(o.profiles.at(i).uri, "rtsp://127.0.0.1/Streaming/channels/" + tokens.at(i));
        }
        if (channels.contains(QStringLiteral("\u7f16")))
            QCOMPARE(o.profiles.at(0).encoding, QStringLiteral("\u7f16\u7801"));
    }

    // The search body element by element, the track made from the channel, and
    // the pages at 0, 100 and 200 over a Digest login, one request each but
    // the first.
    void searchPaging()
    {
        // Channel 3 on the secured device, so every page needs the Digest login.
        auto search = makeSearch(secured, "3", password);
        QCOMPARE(search->GetVideoSourceToken(), QStringLiteral("3"));
        Outcome o;
        watch(search.get(), o);
        // 250 recordings in pages of 100 make three list signals.
        QVERIFY(runSearch(search.get(), o, 3));
        QCOMPARE(o.errors, 0);
        QCOMPARE(o.lists.size(), 3);
        QCOMPARE(o.lists.at(0).size(), 100);
        QCOMPARE(o.lists.at(1).size(), 100);
        QCOMPARE(o.lists.at(2).size(), 50);
        QCOMPARE(o.sourceToken, QStringLiteral("3"));
        // The -1 given in makeSearch comes back unchanged.
        QCOMPARE(o.gridIndex, -1);

        // the fake device's descriptors cycle timing, motion, AlarmInput, manual
        QList<int> types;
        for (int i = 0; i < 4; ++i)
            types.append(o.lists.at(0).at(i)->type);
        // Timing maps to 0, motion to 4, AlarmInput to 5 and manual to 1.
        QCOMPARE(types, (QList<int>{0, 4, 5, 1}));
        const YVN::EventTimeSpan* first = o.lists.at(0).at(0);
        QCOMPARE(first->start, QDateTime(QDate(2019, 6, 1), QTime(0, 0)));
        // The start is read as local time with the same wall-clock value the device sent with Z.
        QCOMPARE(first->start.timeSpec(), Qt::LocalTime);
        // The file name is the device's playback URI for track 301, beginning with its starttime
        // parameter.
        QVERIFY(first->fileName.startsWith("rtsp://127.0.0.1:8554/Streaming/tracks/301/?starttime=20190601T000000Z"));
        QVERIFY(first->text.isEmpty());

        const QList<QJsonObject> seen = secured.requests();
        // The first page meets the challenge; the login known, each next page
        // goes out once.
        QCOMPARE(seen.size(), 4);
        const QList<QJsonObject> pages = authenticated(seen);
        QCOMPARE(pages.size(), 3);
        QStringList searchIds;
        const QStringList positions{"0", "100", "200"};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject& r = pages.at(i);
            QCOMPARE(r.value("auth").toString(), QStringLiteral("accepted"));
            QCOMPARE(r.value("method").toString(), QStringLiteral("POST"));
            QCOMPARE(r.value("target").toString(), QStringLiteral("/ISAPI/ContentMgmt/search/"));
            // Each page is checked header by header: the Content-Length must equal the body's byte
            // count, and the body has no declaration and no line breaks.
            QCOMPARE(FakeDevice::header(r, "Content-Type"), QStringLiteral("application/xml"));
            QCOMPARE(FakeDevice::header(r, "User-Agent"), QStringLiteral("Agent name goes here"));
            const QByteArray body = FakeDevice::body(r);
            QCOMPARE(FakeDevice::header(r, "Content-Length").toInt(), body.size());
            QVERIFY(!body.startsWith("<?xml"));
            QVERIFY(!body.contains('\n'));

            QDomDocument doc;
            QVERIFY(doc.setContent(body));
            const QDomElement root = doc.documentElement();
            QCOMPARE(root.tagName(), QStringLiteral("CMSearchDescription"));
            QCOMPARE(root.attribute("version"), QStringLiteral("2.0"));
            QCOMPARE(root.attribute("xmlns"), QStringLiteral("http://www.isapi.org/ver20/XMLSchema"));
            QStringList children;
            for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
                children.append(e.tagName());
            // Element order is fixed, including searchResultPostion spelled as the code sends it.
            QCOMPARE(children, (QStringList{"searchID", "trackIDList", "timeSpanList", "contentTypeList", "maxResults",
                                            "searchResultPostion", "metadataList"}));
            const QString searchId = root.firstChildElement("searchID").text();
            // Each searchID has the lower-case 8-4-4-4-12 hex form, and the set size below shows
            // each page has a new one.
            QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(searchId).hasMatch());
            searchIds.append(searchId);
            QCOMPARE(root.firstChildElement("trackIDList").firstChildElement("trackID").text(), QStringLiteral("301"));
            const QDomElement span = root.firstChildElement("timeSpanList").firstChildElement("timeSpan");
            QCOMPARE(span.firstChildElement("startTime").text(), QStringLiteral("2019-06-01T00:00:00Z"));
            QCOMPARE(span.firstChildElement("endTime").text(), QStringLiteral("2019-06-01T23:59:59Z"));
            QCOMPARE(root.firstChildElement("contentTypeList").firstChildElement("contentType").text(), QStringLiteral("video"));
            QCOMPARE(root.firstChildElement("maxResults").text(), QStringLiteral("100"));
            // The position grows by the page size: 0, 100, 200.
            QCOMPARE(root.firstChildElement("searchResultPostion").text(), positions.at(i));
            QCOMPARE(root.firstChildElement("metadataList").firstChildElement("metadataDescriptor").text(),
                     QStringLiteral("//metadata.psia.org/VideoMotion"));
        }
        QCOMPARE(QSet<QString>(searchIds.begin(), searchIds.end()).size(), 3);

        // nothing of the login travels in the URL
        QCOMPARE(search->url, secured.baseUrl() + "/ISAPI/ContentMgmt/search/");
        for (const QJsonObject& r : seen)
            QVERIFY(!r.value("target").toString().contains(password));

        // a second run starts at position 0 again
        secured.clearRequests();
        // o keeps counting, so the total is 6 signals and 500 spans, which is 250 found twice.
        QVERIFY(runSearch(search.get(), o, 6));
        QCOMPARE(o.spanCount(), 500);
        const QDomElement again = [&]() {
            QDomDocument d;
            d.setContent(FakeDevice::body(authenticated(secured.requests()).first()));
            return d.documentElement();
        }();
        QCOMPARE(again.firstChildElement("searchResultPostion").text(), QStringLiteral("0"));
    }

    void trackIds_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("track");
        // The track is the channel number times 100 plus 1: 3 gives 301, and 12 gives 1201.
        QTest::newRow("3") << "3" << "301";
        QTest::newRow("12") << "12" << "1201";
    }

    void trackIds()
    {
        QFETCH(QString, channel);
        QFETCH(QString, track);
        auto search = makeSearch(plain, channel, "admin");
        Outcome o;
        watch(search.get(), o);
        // plain has three channels, so channel 3 pages three times while channel 12 is expected to
        // end after one signal.
        QVERIFY(runSearch(search.get(), o, channel == QLatin1String("3") ? 3 : 1));
        QDomDocument doc;
        // plain asks no login, so its first request is already the first page.
        QVERIFY(doc.setContent(FakeDevice::body(plain.requests().first())));
        QCOMPARE(doc.documentElement().firstChildElement("trackIDList").firstChildElement("trackID").text(), track);
    }

    void descriptorTypes()
    {
        // One match item per descriptor. The empty string and unknown names both come out as type
        // 0.
        const QStringList descriptors{"VideoMotion", "timing", "AlarmInput", "manual", "SMART", "CMR", "smartMotion", ""};
        QString items;
        for (const QString& d : descriptors)
            items += match("2019-06-01T10:15:00Z", {d});
        // Both elements of this item become spans: "motion" is 4 and "Timing" is 0.
        items += match("2019-06-01T11:00:00Z", {"motion", "Timing"}); // two metadata elements: two spans
        items += match("2019-06-01T12:00:00Z", {"<none>"});           // element without descriptor: type 0
        items += match("2019-06-01T13:00:00Z", {}, false);            // no metadata: no span
        inject("/ISAPI/ContentMgmt/search/", searchResult("OK", 11, items));

        auto search = makeSearch(plain, "1", "admin");
        Outcome o;
        watch(search.get(), o);
        // Status OK ends the search after this one list.
        QVERIFY(runSearch(search.get(), o, 1));
        QCOMPARE(o.lists.size(), 1);
        QList<int> types;
        for (YVN::EventTimeSpan* span : o.lists.at(0))
            types.append(span->type);
        QCOMPARE(types, (QList<int>{4, 0, 5, 1, 5, 0, 4, 0, 4, 0, 0}));
        const YVN::EventTimeSpan* first = o.lists.at(0).at(0);
        QCOMPARE(first->start, QDateTime(QDate(2019, 6, 1), QTime(10, 15)));
        QCOMPARE(first->end, QDateTime(QDate(2019, 6, 1), QTime(23, 0)));
        QCOMPARE(first->fileName, QStringLiteral("rtsp://h/Streaming/tracks/101/?starttime=x"));
        // Spans 8 and 9 come from the same item, so they share its start.
        QCOMPARE(o.lists.at(0).at(8)->start, o.lists.at(0).at(9)->start);
    }

    void moreWithoutMatchesEndsTheSearch()
    {
        // MORE with zero matches must not lead to a second request.
        inject("/ISAPI/ContentMgmt/search/", searchResult("MORE", 0, QString()));
        auto search = makeSearch(plain, "1", "admin");
        Outcome o;
        watch(search.get(), o);
        // Two signals: the empty list, then the QueryErrorSearchEnded error.
        QVERIFY(runSearch(search.get(), o, 2));
        QCOMPARE(plain.requests().size(), 1);
        QCOMPARE(o.lists.size(), 1);
        QVERIFY(o.lists.at(0).isEmpty());
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.errorCode, YVN::QueryErrorSearchEnded);
        // The position stays at 0 because no match moved it.
        QCOMPARE(search->searchResultPosition, 0);
    }

    // A device that keeps answering "MORE" does not keep the search going:
    // it ends, after the pages' lists, with QueryErrorSearchEnded, and the
    // position never wraps; a page sent again adds no span twice.
    void runawaySearchesEnd_data()
    {
        // Each row's pages, the requests expected, the position of the last page asked and the
        // total spans.
        QTest::addColumn<QStringList>("pages"); // answered in turn; the last one for ever
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("position");      // of the last page asked for
        QTest::addColumn<int>("spans");
        const QString a = match("2019-06-01T00:00:00Z", {"timing"});
        const QString b = match("2019-06-01T01:00:00Z", {"timing"});
        const QString c = match("2019-06-01T02:00:00Z", {"timing"});
        // The second page, asked at position 2, is identical to the first. It adds no span and
        // ends the search: 2 requests and 2 spans.
        QTest::newRow("the same page for ever") << QStringList{searchResult("MORE", 2, a + b)} << 2 << 2 << 2;
        // The first page moves the position from 0 to 2147483647. Adding that count again would
        // overflow, so the search ends after the second page.
        QTest::newRow("position would overflow")
            << QStringList{searchResult("MORE", 2147483647, a), searchResult("MORE", 2147483647, b)} << 2
            << 2147483647 << 2;
        // totalMatches 3 is added to both pages. After the second page, asked at 2, the next
        // position would be 4, past the total. Both pages differ, so all 4 spans count.
        QString total = searchResult("MORE", 2, a + b);
        total.replace("<numOfMatches>", "<totalMatches>3</totalMatches><numOfMatches>");
        QString totalNext = searchResult("MORE", 2, c + a);
        totalNext.replace("<numOfMatches>", "<totalMatches>3</totalMatches><numOfMatches>");
        QTest::newRow("the announced total reached") << QStringList{total, totalNext} << 2 << 2 << 4;
        // A count of INT_MIN leaves the position at 0 and ends the search after one request and
        // one span.
        QTest::newRow("negative match count") << QStringList{searchResult("MORE", -2147483647 - 1, a)} << 1 << 0 << 1;
    }

    void runawaySearchesEnd()
    {
        QFETCH(QStringList, pages);
        QFETCH(int, requests);
        QFETCH(int, position);
        QFETCH(int, spans);
        QJsonArray faults;
        for (int i = 0; i < pages.size(); ++i) {
            QJsonObject fault{{"path", "/ISAPI/ContentMgmt/search/"}, {"body", pages.at(i)}};
            // Every page but the last is served once. The last carries no times, so it keeps
            // answering.
            if (i + 1 < pages.size())
                fault.insert("times", 1);
            faults.append(fault);
        }
        QVERIFY(plain.setFaults(faults));
        auto search = makeSearch(plain, "1", "admin");
        Outcome o;
        watch(search.get(), o);
        // One list per request plus the final error.
        QVERIFY(runSearch(search.get(), o, requests + 1));
        QCOMPARE(plain.requests().size(), requests);
        QCOMPARE(o.lists.size(), requests);
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.errorCode, YVN::QueryErrorSearchEnded);
        QCOMPARE(search->searchResultPosition, position);
        QCOMPARE(o.spanCount(), spans);
    }

    // "more" in lower case continues; the position advances by the reported count.
    void lowerCaseMoreContinues()
    {
        // The lower-case page is served once; after it, the device answers from its own
        // recordings.
        inject("/ISAPI/ContentMgmt/search/",
               searchResult("more", 2, match("2019-06-01T00:00:00Z", {"timing"}) + match("2019-06-01T01:00:00Z", {"timing"})), 1);
        auto search = makeSearch(plain, "1", "admin");
        Outcome o;
        watch(search.get(), o);
        QVERIFY(runSearch(search.get(), o, 4)); // the injected page, then the device's 248 from position 2
        QCOMPARE(o.spanCount(), 2 + 248);
        QDomDocument doc;
        // The second request asks from position 2, the count reported by the first page.
        QVERIFY(doc.setContent(FakeDevice::body(plain.requests().at(1))));
        QCOMPARE(doc.documentElement().firstChildElement("searchResultPostion").text(), QStringLiteral("2"));
    }

    // A new run() while a search is paging drops the older search's pages.
    void newRunDropsTheOlderSearch()
    {
        // The older search's first page is held back for a minute, so it is
        // still on its way at the new run() however slow the machine; the
        // new search's pages come at once.
        QVERIFY(plain.setFault(
            {{"path", "/ISAPI/ContentMgmt/search/"}, {"mode", "delay"}, {"delayMs", 60000}, {"times", 1}}));
        auto search = makeSearch(plain, "1", "admin");
        Outcome o;
        watch(search.get(), o);
        // Starts the older search; its first page is held back by the delay fault.
        search->run();
        // Waits until the device has logged the first page, so the second run() comes while it is
        // pending.
        QTRY_VERIFY_WITH_TIMEOUT(!plain.requests().isEmpty(), 10000); // first page asked, answer pending
        // The new run covers only 12:00 to 23:59:59 of the same day.
        search->startTime = QDateTime(QDate(2019, 6, 1), QTime(12, 0));
        QVERIFY(runSearch(search.get(), o, 2)); // the older search's page is cut off with its worker
        QCOMPARE(o.errors, 0);
        // only the second search's pages: the afternoon's 125 recordings in two lists
        QCOMPARE(o.lists.size(), 2);
        // The 125 afternoon recordings arrive as one full page of 100 and one of 25.
        QCOMPARE(o.spanCount(), 125);
        for (const auto& list : o.lists) {
            for (const YVN::EventTimeSpan* span : list)
                QVERIFY(span->end >= QDateTime(QDate(2019, 6, 1), QTime(12, 0)));
        }
    }

};

// QTEST_GUILESS_MAIN runs the cases under a QCoreApplication, so sockets and timers work without a
// GUI.
QTEST_GUILESS_MAIN(TestIsapiQueries)
#include "tst_isapiqueries.moc"
