// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QDomDocument>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include "fakedevice.h"
#include "querytestsupport.h"
#include "sanitizers.h"
#include "net/httprequestworker.h"
#include "net/isapiparsers.h"
#include "query/hikisapilib.h"

namespace {

// Drives HikISAPILib against a FakeDevice, a local HTTP server that acts as an ISAPI recorder set
// up from a JSON object built by recorder(). Each slot points a fresh library at the device
// through login(), calls queries or commands, and checks the parsed fields as well as the
// documents the library sent, read from the device's request log with parsed(). All slots share
// the one device: initTestCase starts it, init clears faults and the request log before each slot,
// and slots that need another setup call restart(). Fault modes set on the device make it answer
// with errors, wrong documents, hangs or oversized streams, to check failure paths, timeouts and
// bounds. deadlinesAcrossMidnight runs this binary again as a child under a faked wall clock, and
// the child reaches the parent's device through an environment variable.
const QString User = QStringLiteral("admin");
// Each of these characters has a meaning inside a URL. The device is configured with this same
// password, so a query that succeeds shows the library authenticated with these characters exactly
// as given.
const QString Password = QStringLiteral("@:/#");

// Builds the device setup: two channels with PTZ on channel 2 only, answers in namespace ns, 30
// recordings on one day, and digest credentials matching User and Password. Keys in extra are
// merged into the isapi object, which is how clock() passes its clock settings.
QJsonObject recorder(const QString& ns = QStringLiteral("http://www.hikvision.com/ver20/XMLSchema"),
                     const QJsonObject& extra = QJsonObject())
{
    QJsonObject isapi{{"namespace", ns}};
    // QJsonObject::insert replaces an existing key, so an extra "namespace" entry would override
    // ns.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        isapi.insert(it.key(), it.value());
    return QJsonObject{{"protocol", "isapi"},
                       {"channels", 2},
                       {"ptzChannels", QJsonArray{2}},
                       {"isapi", isapi},
                       {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 30}}},
                       {"auth", QJsonObject{{"scheme", "digest"}, {"user", User}, {"password", Password}}}};
}

// Sets only the connection fields the library reads. The port is read from the device at call time
// because restart() starts the device again.
void login(HikISAPILib& lib, const FakeDevice& device, const QString& password = Password)
{
    lib.address = QStringLiteral("127.0.0.1");
    lib.port = device.port();
    lib.username = User;
    lib.password = password;
}

// Returns the root of a recorded request's body, or a null element when the body is not XML. The
// caller then sees an empty tagName and a failed comparison, not a crash.
QDomElement parsed(const QJsonObject& request)
{
    QDomDocument document;
    if (!document.setContent(FakeDevice::body(request)))
        return QDomElement();
    return document.documentElement();
}

} // namespace

// QtTest runs the private slots in declaration order and calls init() before each one, so state
// left on the shared device carries from one slot to the next.
class TestHikIsapiLib : public QObject
{
    Q_OBJECT

private:
    FakeDevice device;

    // The old device is stopped before the new setup is started. If start fails, the failure
    // message carries the device's own error text.
    void restart(const QJsonObject& config)
    {
        device.stop();
        QVERIFY2(device.start(config), qPrintable(device.errorString()));
    }

private slots:
    void initTestCase()
    {
        // The child of deadlinesAcrossMidnight uses its parent's device.
        if (!qEnvironmentVariableIsSet("VELMORA_MIDNIGHT_PORT"))
            restart(recorder());
    }

    void init()
    {
        // In the child process the member device was never started, so there is nothing to clear;
        // the parent owns the device the child talks to.
        if (qEnvironmentVariableIsSet("VELMORA_MIDNIGHT_PORT"))
            return;
        // A fault left by an earlier slot would make every later request fail. The request log is
        // cleared as well, so slots that inspect sent requests see only their own.
        QVERIFY(device.clearFaults());
        device.clearRequests();
    }

    // The queries read a Digest-protected recorder whatever namespace its
    // firmware writes.
    void queries_data()
    {
        QTest::addColumn<QString>("ns");
        QTest::newRow("isapi.org") << "http://www.isapi.org/ver20/XMLSchema";
        QTest::newRow("maker") << "http://www.hikvision.com/ver20/XMLSchema";
        // This row gives documents with no namespace at all, so each query must also read plain
        // element names.
        QTest::newRow("none") << "";
    }

    void queries()
    {
        QFETCH(QString, ns);
        // The last row leaves a device with no namespace running until realShapes restarts it.
        restart(recorder(ns));
        HikISAPILib lib;
        login(lib, device);

        // Each Get call returns true and fills a member of lib; the expected values are the ones
        // the fake device serves.
        QVERIFY(lib.GetDeviceInfo());
        QCOMPARE(lib.deviceInfo.deviceName, QStringLiteral("Fake Device"));
        QCOMPARE(lib.deviceInfo.model, QStringLiteral("FD-1000"));
        QCOMPARE(lib.deviceInfo.macAddress, QStringLiteral("02:00:00:00:00:01"));

        QVERIFY(lib.GetSystemCapabilities());
        QVERIFY(lib.systemCapabilities.isSupportDst);
        QVERIFY(lib.systemCapabilities.isSupportExternalDevice);

        QVERIFY(lib.GetNetworkCapabilities());
        QVERIFY(lib.networkCapabilities.isSupportPPPoE);
        QVERIFY(!lib.networkCapabilities.isSupportWireless);
        QVERIFY(lib.networkCapabilities.snmpCap.isSupport);
        QCOMPARE(lib.networkCapabilities.verificationCode, QStringLiteral("ABCDEF"));

        QVERIFY(lib.GetPTZChannels());
        // Only channel 2 is listed, which matches ptzChannels in recorder().
        QCOMPARE(lib.ptzChannels.size(), 1);
        QCOMPARE(lib.ptzChannels.at(0).id, QStringLiteral("2"));

        QVERIFY(lib.GetRacmCapabilities());
        QCOMPARE(lib.racmCapabilities.inputProxyNums, 2);
        QVERIFY(lib.racmCapabilities.recordSearchType.contains(QStringLiteral("MOTION")));
        QVERIFY(lib.racmCapabilities.isSupportCheckPassword);

        QList<Isapi_RecordTrack> tracks;
        QVERIFY(lib.GetRecordTracks(tracks));
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks.at(1).id, QStringLiteral("201"));
        QCOMPARE(tracks.at(1).channel, QStringLiteral("2"));
        QVERIFY(tracks.at(1).enable);
        QCOMPARE(tracks.at(1).width, 1920);
        QCOMPARE(tracks.at(1).bitrate, 4096);
        QVERIFY(tracks.at(1).srcUrl.endsWith(QStringLiteral("/Streaming/channels/201")));

        QList<Isapi_InputProxyChannel> inputs;
        QVERIFY(lib.GetInputProxyChannels(inputs));
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs.at(0).name, QStringLiteral("Camera 01"));
        QVERIFY(lib.GetStreamingChannels());
        QVERIFY(lib.GetStreamingProxyChannels());
        // With two channels configured there are four entries, and the fourth proxy entry has id
        // 202.
        QCOMPARE(lib.streamingChannels.size(), 4);
        QCOMPARE(lib.streamingProxyChannels.at(3).id, QStringLiteral("202"));

        QString xml;
        // These two getters return raw XML text instead of filling fields, so the check is only
        // that an expected element name appears in it.
        QVERIFY(lib.GetSystemVideoInputs(xml));
        QVERIFY(xml.contains(QStringLiteral("VideoInputChannelList")));
        QVERIFY(lib.GetRacmSources(xml));
        QVERIFY(xml.contains(QStringLiteral("SourceSupport")));
        QVERIFY(lib.GetDateAndTime());
        QCOMPARE(lib.timeMode, QStringLiteral("NTP"));
    }

    // Answers in the shapes firmware in the field sends: a decimal frame rate
    // with its unit in the track description.
    void realShapes()
    {
        QJsonObject config = recorder();
        // The frame rate is written as a decimal with a unit. The value 1.96 must be read as a
        // number and turned into the whole number 2, not rejected.
        config.insert("streams", QJsonArray{QJsonObject{{"trackFrameRate", "1.960000 fps"}}});
        restart(config);
        HikISAPILib lib;
        login(lib, device);
        QList<Isapi_RecordTrack> tracks;
        QVERIFY(lib.GetRecordTracks(tracks));
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks.at(0).framerate, 2);
        QVERIFY(lib.GetSystemCapabilities());
        QVERIFY(lib.systemCapabilities.isSupportDst);
        // Puts the default device back for the slots that follow.
        restart(recorder());
    }

    // Failure is reported as failure, and the targets keep what they held.
    void failures_data()
    {
        // fault is a device fault applied to every path ("*"). An empty fault sets nothing, and
        // that row fails through the wrong password instead.
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("password");
        QTest::newRow("500") << QJsonObject{{"path", "*"}, {"mode", "status"}, {"status", 500}} << Password;
        QTest::newRow("wrong login") << QJsonObject() << QStringLiteral("wrong");
        QTest::newRow("another document") << QJsonObject{{"path", "*"}, {"mode", "wrongtypes"}} << Password;
        QTest::newRow("html") << QJsonObject{{"path", "*"}, {"mode", "html"}} << Password;
        QTest::newRow("empty 200") << QJsonObject{{"path", "*"}, {"mode", "empty"}} << Password;
    }

    void failures()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, password);
        if (!fault.isEmpty())
            QVERIFY(device.setFault(fault));
        HikISAPILib lib;
        login(lib, device, password);
        // Sets a marker value so the test can see that a failed call neither overwrites nor clears
        // it.
        lib.deviceInfo.model = QStringLiteral("kept");

        QVERIFY(!lib.GetDeviceInfo());
        QCOMPARE(lib.deviceInfo.model, QStringLiteral("kept"));
        QVERIFY(!lib.GetSystemCapabilities());
        QVERIFY(!lib.GetNetworkCapabilities());
        QVERIFY(!lib.GetPTZChannels());
        QVERIFY(!lib.GetRacmCapabilities());
        QVERIFY(!lib.GetStreamingChannels());
        QList<Isapi_RecordTrack> tracks;
        QVERIFY(!lib.GetRecordTracks(tracks));
        QVERIFY(tracks.isEmpty());
        QVERIFY(!lib.GetDateAndTime());
        // The failed call sets no clock fields, so deviceTime stays invalid.
        QVERIFY(!lib.deviceTime.isValid());

        // Only the "wrongtypes" row answers with well-formed XML of another kind. The raw-XML
        // getters accept it, so they succeed for that row alone; on every other row they must
        // empty their string.
        const bool wellFormed = QTest::currentDataTag() == QByteArray("another document");
        QString xml = QStringLiteral("old");
        QCOMPARE(lib.GetSystemVideoInputs(xml), wellFormed);
        if (!wellFormed)
            QVERIFY(xml.isEmpty());
        QCOMPARE(lib.GetRacmSources(xml), wellFormed);

        // A string that already holds text does not make a failure a success.
        const bool bytes = wellFormed || QTest::currentDataTag() == QByteArray("html");
        // Worked through the rows: "500" and "wrong login" fail everything. "another document"
        // passes all four calls below. "html" passes the custom calls but not the commands. "empty
        // 200" fails GetFromCustomPath, since there are no bytes, but passes the commands and
        // Post/Put.
        const bool status200 = bytes || QTest::currentDataTag() == QByteArray("empty 200");
        QString text = QStringLiteral("held");
        // GetFromCustomPath returns true for any non-empty 200 body, XML or HTML. On failure text
        // keeps "held".
        QCOMPARE(lib.GetFromCustomPath(QStringLiteral("/ISAPI/System/deviceInfo"), text), bytes);
        if (!bytes)
            QCOMPARE(text, QStringLiteral("held"));
        // A command needs a 200 answer that is empty or a document saying OK
        // (an HTML page is neither).
        const bool accepted = wellFormed || QTest::currentDataTag() == QByteArray("empty 200");
        QCOMPARE(lib.PTZCommand_MoveRelative(QStringLiteral("2"), 1, 2, 3), accepted);
        QString reboot = QStringLiteral("held");
        QCOMPARE(lib.Command_Reboot(reboot), accepted);
        // The custom Post and Put calls count any 200 answer as success, even an empty body or an
        // HTML page.
        QCOMPARE(lib.PostFromCustomPath(QStringLiteral("/ISAPI/ContentMgmt/search"), QStringLiteral("<x/>"), text), status200);
        QCOMPARE(lib.PutFromCustomPath(QStringLiteral("/ISAPI/System/reboot"), QString(), text), status200);
    }

    // The device clock, with the zone designators real firmware writes.
    void clock_data()
    {
        // offsetSec is how far the device clock runs ahead of the host. suffix is the zone
        // designator the device writes after its localTime.
        QTest::addColumn<int>("offsetSec");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("5 s ahead, Z") << 5 << "Z";
        QTest::newRow("5 s ahead, +08:00") << 5 << "+08:00";
        QTest::newRow("5 s ahead, none") << 5 << "";
        // The device runs an hour behind, so timeOffset comes out near +3600000 ms.
        QTest::newRow("1 h behind, -05:00") << -3600 << "-05:00";
    }

    void clock()
    {
        QFETCH(int, offsetSec);
        QFETCH(QString, suffix);
        restart(recorder(QStringLiteral("http://www.isapi.org/ver20/XMLSchema"),
                         QJsonObject{{"clockOffsetSec", offsetSec}, {"clockSuffix", suffix}, {"timeZone", "CST-8:00:00"}}));
        HikISAPILib lib;
        login(lib, device);
        QElapsedTimer call;
        call.start();
        QVERIFY(lib.GetDateAndTime());
        // took bounds how long after the device's answer the host time can have been read.
        const qint64 took = call.elapsed();
        QCOMPARE(lib.timeZone, QStringLiteral("CST-8:00:00"));
        // timeOffset is hostTime minus deviceTime in milliseconds, so a device 5 s ahead gives
        // about -5000. Every row with the same offsetSec expects the same range, so Z, +08:00 or
        // no designator must not shift the parsed digits. For a 40 ms call the 5 s rows accept
        // -5000 to -3960.
        QCOMPARE(lib.timeOffset, lib.deviceTime.msecsTo(lib.hostTime));
        // The device's digits are whole seconds read during the call.
        QVERIFY2(lib.timeOffset >= -offsetSec * 1000 && lib.timeOffset <= -offsetSec * 1000 + 1000 + took,
                 qPrintable(QString::number(lib.timeOffset)));
        // The milliseconds are 0, so the parsed time keeps only the device's whole seconds.
        QCOMPARE(lib.deviceTime.time().msec(), 0);
    }

    void clockRefusesOtherDocuments_data()
    {
        // Each body is served as a 200 answer on the time path only. GetDateAndTime must refuse it
        // and leave earlier values as they were.
        QTest::addColumn<QString>("body");
        QTest::newRow("wrong root") << "<Status><localTime>2019-06-01T10:00:00Z</localTime></Status>";
        QTest::newRow("no localTime") << "<Time version=\"2.0\"><timeMode>NTP</timeMode></Time>";
        QTest::newRow("unreadable localTime") << "<Time><localTime>yesterday</localTime></Time>";
        QTest::newRow("not XML") << "time is 10:00";
    }

    void clockRefusesOtherDocuments()
    {
        QFETCH(QString, body);
        QVERIFY(device.setFault({{"path", "/ISAPI/System/time"}, {"mode", "body"}, {"body", body}}));
        HikISAPILib lib;
        login(lib, device);
        // Marker values; the failed parse must leave both unchanged.
        lib.timeMode = QStringLiteral("earlier");
        lib.timeOffset = 42;
        QVERIFY(!lib.GetDateAndTime());
        QCOMPARE(lib.timeMode, QStringLiteral("earlier"));
        QCOMPARE(lib.timeOffset, qint64(42));
        // hostTime is set only when a time was read, so it stays invalid.
        QVERIFY(!lib.hostTime.isValid());
    }

    void commands()
    {
        // Uses the default device that realShapes restored, with PTZ on channel 2 only.
        HikISAPILib lib;
        login(lib, device);

        QVERIFY(lib.PTZCommand_MoveRelative(QStringLiteral("2"), 10, -20, 3));
        // ptzCommands holds the parsed body of each accepted PTZ command, so the three integers
        // are checked as the device received them.
        const QJsonArray moves = device.ptzCommands();
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.at(0).toObject().value("command").toObject(),
                 (QJsonObject{{"positionX", 10}, {"positionY", -20}, {"relativeZoom", 3}}));
        // A channel without PTZ refuses the move (403): that is a failure.
        QVERIFY(!lib.PTZCommand_MoveRelative(QStringLiteral("1"), 1, 1, 0));

        QString reply;
        QVERIFY(lib.Command_Reboot(reply));
        QVERIFY(reply.contains(QStringLiteral("<statusString>OK</statusString>")));
        QCOMPARE(device.info().value("reboots").toInt(), 1);

        QByteArray image;
        QVERIFY(lib.GetSnapshot(QStringLiteral("101"), image));
        // Fetches the expected picture with a raw HTTP/1.1 request to a path only the fake device
        // serves, without going through the library. The body is everything after the first blank
        // line. Connection: close lets the device end the stream, so the loop stops once no more
        // data arrives.
        const QByteArray expected = [&]() {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), device.port());
            socket.waitForConnected(5000);
            socket.write("GET /__fake/picture/101 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            QByteArray all;
            while (socket.waitForReadyRead(3000))
                all += socket.readAll();
            return all.mid(all.indexOf("\r\n\r\n") + 4);
        }();
        // The picture is larger than 4096 bytes, so a reader that stopped after one 4096-byte
        // block would fail the comparison.
        QVERIFY(expected.size() > 4096);
        QCOMPARE(image, expected);
        // The device has no track 901. The failure empties image instead of leaving the previous
        // picture in it.
        QVERIFY(!lib.GetSnapshot(QStringLiteral("901"), image));
        QVERIFY(image.isEmpty());

        // The subscription holds the connection until the timeout. With 1500 ms the call must last
        // at least 1400 ms, which leaves room for a coarse timer, and it must still report
        // success.
        lib.timeout = 1500;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(lib.Events_SubscribeAll());
        QVERIFY(clock.elapsed() >= 1400);
    }

    // Channels go into paths: only digits are accepted, and nothing is sent otherwise.
    void channelsAreDigitsOnly_data()
    {
        // Each value either changes the request path or is not a plain number. The empty and
        // signed rows show that a bare digit check must reject those cases too.
        QTest::addColumn<QString>("channel");
        QTest::newRow("path") << "1/../../System/reboot";
        QTest::newRow("query") << "1?x=1";
        QTest::newRow("empty") << "";
        QTest::newRow("sign") << "-1";
    }

    void channelsAreDigitsOnly()
    {
        QFETCH(QString, channel);
        HikISAPILib lib;
        login(lib, device);
        QByteArray image("old");
        QVERIFY(!lib.PTZCommand_MoveRelative(channel, 1, 1, 1));
        QVERIFY(!lib.GetSnapshot(channel, image));
        QVERIFY(image.isEmpty());
        // No request reached the device, so the channel is checked before any connection is made.
        QVERIFY(device.requests().isEmpty());
    }

    // The search documents as the device receives them: every track id in
    // order, escaped text, the window's own wall clock with a literal "Z".
    void searchBodies_data()
    {
        QTest::addColumn<QStringList>("tracks");
        // Even with no track a request is sent: seen still holds one request, with an empty
        // trackIDList, but the call reports false.
        QTest::newRow("no track") << QStringList();
        QTest::newRow("one track") << QStringList{"101"};
        QTest::newRow("two tracks") << QStringList{"101", "201"};
        // These ids contain XML-special characters. They must be escaped in the body and read back
        // as the same text.
        QTest::newRow("ampersand") << QStringList{"1&2", "<3>"};
    }

    void searchBodies()
    {
        QFETCH(QStringList, tracks);
        HikISAPILib lib;
        login(lib, device);
        const QDateTime start(QDate(2019, 6, 1), QTime(0, 0, 0));
        const QDateTime end(QDate(2019, 6, 1), QTime(23, 59, 59));
        Isapi_CMSearchResult result;
        // maxResults 7 and position 3. The device answers with seven matches and status MORE.
        const bool found = lib.SearchVideoMotion(tracks, start, end, 7, 3, result);
        QCOMPARE(found, !tracks.isEmpty());
        if (found) {
            QCOMPARE(result.matchList.size(), 7);
            QCOMPARE(result.responseStatusStrg, QStringLiteral("MORE"));
        }

        const QList<QJsonObject> seen = QueryTest::Accepted(device);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.at(0).value("path").toString(), QStringLiteral("/ISAPI/ContentMgmt/search/"));
        const QDomElement root = parsed(seen.at(0));
        QCOMPARE(root.tagName(), QStringLiteral("CMSearchDescription"));
        QCOMPARE(root.attribute("version"), QStringLiteral("2.0"));
        // When the body is parsed without namespace processing, xmlns appears as a plain attribute
        // and namespaceURI is empty, so the check accepts either form.
        QCOMPARE(root.namespaceURI().isEmpty() ? root.attribute("xmlns") : root.namespaceURI(),
                 QStringLiteral("http://www.isapi.org/ver20/XMLSchema"));
        QStringList sent;
        for (QDomElement id = root.firstChildElement("trackIDList").firstChildElement("trackID"); !id.isNull();
             id = id.nextSiblingElement("trackID"))
            sent.append(id.text());
        QCOMPARE(sent, tracks);
        // searchID must be a lowercase UUID in 8-4-4-4-12 form, without braces.
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(root.firstChildElement("searchID").text())
                    .hasMatch());
        const QDomElement span = root.firstChildElement("timeSpanList").firstChildElement("timeSpan");
        // The local times are written with their own clock digits followed by a literal Z and are
        // not converted to UTC, so 00:00:00 is sent as 00:00:00Z.
        QCOMPARE(span.firstChildElement("startTime").text(), QStringLiteral("2019-06-01T00:00:00Z"));
        QCOMPARE(span.firstChildElement("endTime").text(), QStringLiteral("2019-06-01T23:59:59Z"));
        QCOMPARE(root.firstChildElement("maxResults").text(), QStringLiteral("7"));
        QCOMPARE(root.firstChildElement("searchResultPostion").text(), QStringLiteral("3"));
        QCOMPARE(root.firstChildElement("metadataList").firstChildElement("metadataDescriptor").text(),
                 QStringLiteral("//metadata.psia.org/VideoMotion"));
    }

    // Every playback address holds "&": the download request stays well-formed.
    void download()
    {
        HikISAPILib lib;
        login(lib, device);
        // The URI contains "&", which must be escaped when it is placed into the XML body.
        const QString uri = QStringLiteral("rtsp://127.0.0.1:8554/Streaming/tracks/101/?starttime=20190601T000000Z&endtime=20190601T001000Z&name=ch1_0&size=1048576");
        QVERIFY(lib.DownloadByPlaybackUri(uri));
        const QList<QJsonObject> seen = QueryTest::Accepted(device);
        QCOMPARE(seen.size(), 1);
        const QDomElement root = parsed(seen.at(0));
        QCOMPARE(root.tagName(), QStringLiteral("downloadRequest"));
        QCOMPARE(root.attribute("version"), QStringLiteral("1.0"));
        // The text read back equals the raw URI, so "&" was escaped on writing. An unescaped "&"
        // would make setContent fail and leave root null.
        QCOMPARE(root.firstChildElement("playbackURI").text(), uri);
    }

    // A download is bounded in size and time.
    void downloadBounds_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // "hugestream" sends more than the download cap, and "hang" never finishes its answer.
        QTest::newRow("larger than the cap") << QJsonObject{{"path", "/ISAPI/ContentMgmt/download"}, {"mode", "hugestream"}};
        QTest::newRow("never ends") << QJsonObject{{"path", "/ISAPI/ContentMgmt/download"}, {"mode", "hang"}};
    }

    void downloadBounds()
    {
        QFETCH(QJsonObject, fault);
        QVERIFY(device.setFault(fault));
        HikISAPILib lib;
        login(lib, device);
        lib.timeout = 3000;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!lib.DownloadByPlaybackUri(QStringLiteral("rtsp://127.0.0.1/Streaming/tracks/101/?a=1&b=2")));
        // With a 3000 ms timeout, both rows must fail within 8000 ms instead of reading until the
        // stream ends.
        QVERIFY(clock.elapsed() < 3000 + 5000);
    }

    // A call leaves no thread behind.
    void noThreadOutlivesACall()
    {
        HikISAPILib lib;
        login(lib, device);
        // One successful call runs before the count is taken, so any thread that stays once a call
        // has returned is already included in before.
        QVERIFY(lib.GetDeviceInfo());
        QVERIFY(device.setFault({{"path", "/ISAPI/System/time"}, {"mode", "hang"}}));
        const int before = QueryTest::SettledThreadCount();
        const QString names = QueryTest::ThreadNames();
        // A 300 ms timeout against a hanging path forces the timed-out route. A normal call with a
        // long timeout then runs before the count is compared.
        lib.timeout = 300;
        QVERIFY(!lib.GetDateAndTime());
        lib.timeout = 20000;
        QVERIFY(lib.GetDeviceInfo());
        // A finished thread's last instructions may still be on their way out.
        QTRY_VERIFY2_WITH_TIMEOUT(QueryTest::ThreadCount() == before,
                                  qPrintable(names + QStringLiteral(" -> ") + QueryTest::ThreadNames()), 30000);
    }

    // Waits count their deadlines on a monotonic clock: a call that starts a
    // second before midnight still waits its time. The check runs in a child
    // process whose wall clock libfaketime sets to 23:59:59.
    void deadlinesAcrossMidnight()
    {
        const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
        // Only this one library path is checked; anywhere else the slot is skipped.
        if (!QFile::exists(faketime))
            QSKIP("libfaketime is not installed");
        // libfaketime sets itself up on the first clock call, allocating,
        // which AddressSanitizer's allocator may make while it sets itself up:
        // the child then waits for itself at start.
        if (UnderAddressSanitizer)
            QSKIP("libfaketime and AddressSanitizer's allocator can dead-lock at start; the main build runs this");
        // The child's GetDateAndTime hits a path that never answers, so it waits out its whole
        // timeout across midnight.
        QVERIFY(device.setFault({{"path", "/ISAPI/System/time"}, {"mode", "hang"}}));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), faketime);
        // The child starts a few seconds before midnight and waits for the
        // last second, however long it took to start.
        environment.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2019-06-01 23:59:55"));
        // Only the wall clock is faked. The monotonic clock stays real, so a deadline counted on
        // it keeps measuring real time while the wall clock passes midnight.
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // Tells the child which port to use; it also makes the child's initTestCase and init skip
        // their device setup.
        environment.insert(QStringLiteral("VELMORA_MIDNIGHT_PORT"), QString::number(device.port()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child runs only the named slot.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("deadlinesAcrossMidnightChild")});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        // The verdict is the child's report; its exit status is not looked at,
        // because the preloaded clock library now and then faults while the
        // process exits.
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestHikIsapiLib::deadlinesAcrossMidnightChild()"))
                     && output.contains(QStringLiteral(", 0 failed,")),
                 qPrintable(QStringLiteral("exit %1: ").arg(child.exitCode())
                            + output.split('\n').filter(QRegularExpression("FAIL|Loc:|Actual|Expected|Totals")).join(" | ")));
    }

    void deadlinesAcrossMidnightChild()
    {
        const int port = qEnvironmentVariableIntValue("VELMORA_MIDNIGHT_PORT");
        // Without the variable this is an ordinary run, and the slot skips.
        if (port == 0)
            QSKIP("runs as the child of deadlinesAcrossMidnight");
        // Polls until the faked wall clock reaches 23:59:59, one second before midnight.
        while (QDateTime::currentDateTime() < QDateTime(QDate(2019, 6, 1), QTime(23, 59, 59)))
            QThread::msleep(10);
        QVERIFY2(QDate::currentDate() == QDate(2019, 6, 1), "the child started after midnight");
        QElapsedTimer clock;
        clock.start();
        // A 1500 ms delay that starts at 23:59:59 ends about half a second after midnight. It must
        // still last at least 1450 ms on the real elapsed clock.
        HikProtocolUtility::delay(1500);
        QVERIFY(clock.elapsed() >= 1450);

        HikISAPILib lib;
        lib.address = QStringLiteral("127.0.0.1");
        lib.port = port;
        lib.username = User;
        lib.password = Password;
        lib.timeout = 2000;
        clock.restart();
        QVERIFY(!lib.GetDateAndTime());
        // The deadline timer is a coarse one (5 %).
        QVERIFY2(clock.elapsed() >= 1850, qPrintable(QString::number(clock.elapsed())));
        // The date has moved on to the next day, so the waits really crossed midnight.
        QVERIFY(QDate::currentDate() == QDate(2019, 6, 2));
    }

    void portZeroIsLeftOut()
    {
        HikISAPILib lib;
        lib.address = QStringLiteral("127.0.0.1");
        // Port 0 means no port: the logged URL must contain none, not ":0".
        lib.port = 0;
        // Collects the library's log lines while it is alive, so the URL of the failed request can
        // be checked.
        QueryTest::LogCapture capture;
        QVERIFY(!lib.GetDeviceInfo());
        const QString all = capture.lines().join('\n');
        QVERIFY(all.contains(QStringLiteral("url=http://127.0.0.1/ISAPI/System/deviceInfo")));
        QVERIFY(!all.contains(QStringLiteral(":0/")));
    }
};

QTEST_GUILESS_MAIN(TestHikIsapiLib)
#include "tst_hikisapilib.moc"
