// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include "fakedevice.h"
#include "net/httprequestworker.h"
#include "net/queryerrors.h"
#include "net/jsonanswer.h"
#include "net/restapi_uniview.h"
#include "queryoutcome.h"

namespace {

// Wraps data in the LAPI envelope {"Response":{"ResponseCode":code,"Data":data}} and returns it as
// compact text. QJsonObject sorts its keys, so "Data" is written before "ResponseCode". The
// default code 0 is the one the envelope rows expect to succeed. For example, lapiBody({{"Nums",
// 0}}) gives {"Response":{"Data":{"Nums":0},"ResponseCode":0}}.
QString lapiBody(const QJsonObject& data, int responseCode = 0)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"Response", QJsonObject{{"ResponseCode", responseCode}, {"Data", data}}}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

// Runs LAPI queries against a fake device on the loopback address and checks what the queries
// parse from its answers. Most cases replace one path's answer with a hand-made body. The reading
// of recording types, times and status codes is worked out in the data tables.
class TestLapiQueries : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every test. init clears its recorded requests and
    // cleanup clears its faults, so an injected answer reaches only the test that set it.
    FakeDevice plain; // no login

    template <class Query>
    std::unique_ptr<Query> make(FakeDevice& device, const QString& token = QStringLiteral("dev-1"))
    {
        // nullptr as parent: ownership stays with the returned unique_ptr alone.
        auto query = std::make_unique<Query>(nullptr);
        query->SetParameters("admin", "admin", "127.0.0.1", device.port(), token);
        return query;
    }

    // Makes the shared device answer path with body in place of its own answer. QVERIFY inside a
    // void helper returns only from the helper, so the calling test runs on after a failed
    // setFault and fails later on the wrong answer.
    void inject(const QString& path, const QString& body)
    {
        QVERIFY(plain.setFault({{"path", path}, {"body", body}}));
    }

    // Searches channel 1 (grid index -1); true when exactly one result came.
    bool searchChannel1(Outcome& o)
    {
        // Always targets channel "1" and grid index -1. The injected recordings use the path under
        // Channels/1/Media/Video/Streams/1/Records.
        GetSearchVideoEvents_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1", "1", -1, 100);
        query.beginTime = QDateTime::fromSecsSinceEpoch(0);
        query.endTime = QDateTime::fromSecsSinceEpoch(600);
        // watch must be connected before runOnce so that the query's signals land in o.
        watch(&query, o);
        // True only when the query ran, gave exactly one result and handed back the grid index -1
        // unchanged. Callers then read o.spans.
        return runOnce(&query, o) && o.results == 1 && o.gridIndex == -1;
    }

private slots:
    // QStandardPaths test mode sends file writes to test locations instead of the user's real
    // folders. The request timeout is set before any query is built.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        HttpRequestWorker::SetDefaultTimeout(2000);
        // Two channels of which only channel 2 is PTZ, and six recordings on 2019-06-01 with LAPI
        // types 1, 4, 8, 5, 2 and 1024. The channels and search cases below rely on exactly these
        // values.
        const QJsonObject common{{"protocol", "lapi"},
                                 {"channels", 2},
                                 {"ptzChannels", QJsonArray{2}},
                                 {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 6}, {"lapiTypes", QJsonArray{1, 4, 8, 5, 2, 1024}}}}};
        // A device that fails to start stops the whole run here, with its error text as the
        // message.
        QVERIFY2(plain.start(common), qPrintable(plain.errorString()));
    }

    // Keeps one test's requests from showing up in the next.
    void init() { plain.clearRequests(); }

    // Runs after each test, so faults injected through inject never carry over.
    void cleanup() { QVERIFY(plain.clearFaults()); }

    // Reads the fake device's own DeviceInfo answer, then an injected one, through the same query
    // object.
    void deviceInformation()
    {
        auto query = make<GetDeviceInfo_Uniview>(plain);
        Outcome o;
        watch(query.get(), o);
        QVERIFY(query->macAddress.isNull());
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.successes, 1);
        QCOMPARE(query->deviceName, QStringLiteral("Fake Device"));
        QCOMPARE(query->model, QStringLiteral("FD-1000"));
        QCOMPARE(query->serialNumber, QStringLiteral("FD0000000001"));
        QCOMPARE(query->firmwareVersion, QStringLiteral("V1.0.0"));
        QCOMPARE(query->hardwareId, QStringLiteral("HW-A"));
        QCOMPARE(query->bootVersion, QStringLiteral("U1.0"));
        QCOMPARE(query->deviceCode, 1001);
        QCOMPARE(query->id, 1);
        QCOMPARE(query->buildDate, QDate(2019, 7, 15));
        QVERIFY(!query->macAddress.isNull() && query->macAddress.isEmpty());
        QVERIFY(!query->manufacturer.isNull() && query->manufacturer.isEmpty());

        // A later answer without "BuildDate" keeps the date; a code sent as text reads 0.
        inject("/LAPI/V1.0/System/DeviceInfo", lapiBody({{"DeviceName", "Other"}, {"DeviceCode", "77"}}));
        // The same query runs again. o keeps counting across runs, which is why successes reaches
        // 2.
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.successes, 2);
        QCOMPARE(query->deviceName, QStringLiteral("Other"));
        QCOMPARE(query->deviceCode, 0);
        QCOMPARE(query->buildDate, QDate(2019, 7, 15));
        // Fields missing from the second answer are cleared, unlike buildDate above.
        QVERIFY(query->model.isEmpty());
    }

    // The envelope rules as cases. Only a positive numeric ResponseCode (5) is an envelope error;
    // a missing, null, text or negative code still counts as success. A Response without an object
    // "Data", or no Response at all, is missing content. A body that is no JSON object is
    // unreadable.
    void envelope_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("errorCode"); // 0: success expected
        QTest::newRow("code 0 with Data") << lapiBody({{"DeviceName", "A"}}) << 0;
        QTest::newRow("code 5") << lapiBody({{"DeviceName", "A"}}, 5) << YVN::QueryErrorEnvelope;
        QTest::newRow("no ResponseCode") << R"({"Response":{"Data":{"DeviceName":"A"}}})" << 0;
        QTest::newRow("null ResponseCode") << R"({"Response":{"ResponseCode":null,"Data":{"DeviceName":"A"}}})" << 0;
        QTest::newRow("ResponseCode as text") << R"({"Response":{"ResponseCode":"7","Data":{"DeviceName":"A"}}})" << 0;
        QTest::newRow("negative ResponseCode") << lapiBody({{"DeviceName", "A"}}, -3) << 0;
        QTest::newRow("empty object") << "{}" << YVN::QueryErrorMissingContent;
        QTest::newRow("envelope without Data") << R"({"Response":{"ResponseCode":0}})" << YVN::QueryErrorMissingContent;
        QTest::newRow("Data not an object") << R"({"Response":{"ResponseCode":0,"Data":[1]}})" << YVN::QueryErrorMissingContent;
        QTest::newRow("no envelope") << R"({"Other":{"Data":{"DeviceName":"A"}}})" << YVN::QueryErrorMissingContent;
        QTest::newRow("JSON array") << "[1,2,3]" << YVN::QueryErrorUnreadableAnswer;
        QTest::newRow("HTML") << "<html><body>Error</body></html>" << YVN::QueryErrorUnreadableAnswer;
    }

    // Each row gets a fresh query and the DeviceInfo path injected with its body. Error rows also
    // need a non-empty error text.
    void envelope()
    {
        QFETCH(QString, body);
        QFETCH(int, errorCode);
        inject("/LAPI/V1.0/System/DeviceInfo", body);
        auto query = make<GetDeviceInfo_Uniview>(plain);
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o));
        if (errorCode == 0) {
            QCOMPARE(o.successes, 1);
            QCOMPARE(query->deviceName, QStringLiteral("A"));
        } else {
            QCOMPARE(o.errors, 1);
            QCOMPARE(o.errorCode, errorCode);
            QVERIFY(!o.errorText.isEmpty());
            // An envelope error does not surface the device's code; its text is the fixed
            // "Connection failed.".
            if (errorCode == YVN::QueryErrorEnvelope)
                QCOMPARE(o.errorText, QStringLiteral("Connection failed."));
        }
    }

    // Tokens come from channel IDs, and PTZ follows the device's ptzChannels list [2].
    void channels()
    {
        auto query = make<GetVideoSourceInfo_Uniview>(plain);
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.results, 1);
        QCOMPARE(o.sources.size(), 2);
        QCOMPARE(o.sources.at(0).token, QStringLiteral("1"));
        QCOMPARE(o.sources.at(1).token, QStringLiteral("2"));
        QCOMPARE(o.sources.at(0).name, QStringLiteral("Camera 01"));
        QCOMPARE(o.sources.at(0).model, QStringLiteral("FC-101"));
        QCOMPARE(o.sources.at(0).status, 1);
        QCOMPARE(o.sources.at(0).statusText, QStringLiteral("Online"));
        QVERIFY(!o.sources.at(0).isPTZ);
        QVERIFY(o.sources.at(1).isPTZ);

        // A second answer replaces the first one's channels.
        inject("/LAPI/V1.0/Channels/System/ChannelDetailInfos", lapiBody({{"DetailInfos", QJsonArray{QJsonObject{{"ID", 7}}}}}));
        // A second run with one DetailInfo leaves exactly one source in both the outcome and
        // query->sources, so channels are replaced, not appended.
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.sources.size(), 1);
        QCOMPARE(query->sources.size(), 1);
    }

    // OffReason picks the status text: 0 "Offline, connecting", 1 "Online", and 2, 9 and 12 their
    // own texts, while 13 and -1 give empty text. A missing OffReason reads as 0. A text ID "5" is
    // kept as the token, but a missing ID gives "0". DeviceType 1 marks PTZ and 2 does not. A
    // non-object entry still yields one source with these defaults.
    void channelFields_data()
    {
        QTest::addColumn<QJsonValue>("channel");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("ptz");
        QTest::newRow("OffReason 0") << QJsonValue(QJsonObject{{"ID", 1}, {"OffReason", 0}}) << "1" << "Offline, connecting" << false;
        QTest::newRow("OffReason 2") << QJsonValue(QJsonObject{{"ID", 1}, {"OffReason", 2}}) << "1" << "Offline, incorrect username or password" << false;
        QTest::newRow("OffReason 9") << QJsonValue(QJsonObject{{"ID", 1}, {"OffReason", 9}}) << "1" << "IPCOffline, Stream transmission protocol modified for GB IPC" << false;
        QTest::newRow("OffReason 12") << QJsonValue(QJsonObject{{"ID", 1}, {"OffReason", 12}}) << "1" << "Offline, access denied for weak password" << false;
        QTest::newRow("OffReason 13") << QJsonValue(QJsonObject{{"ID", 1}, {"OffReason", 13}}) << "1" << "" << false;
        QTest::newRow("OffReason -1") << QJsonValue(QJsonObject{{"ID", 1}, {"OffReason", -1}}) << "1" << "" << false;
        QTest::newRow("ID as text") << QJsonValue(QJsonObject{{"ID", "5"}, {"DeviceType", 1}}) << "5" << "Offline, connecting" << true;
        QTest::newRow("no ID, DeviceType 2") << QJsonValue(QJsonObject{{"DeviceType", 2}, {"OffReason", 1}}) << "0" << "Online" << false;
        QTest::newRow("not an object") << QJsonValue(42) << "0" << "Offline, connecting" << false;
    }

    // DetailInfos holds only the row's entry, so the one source comes from it alone.
    void channelFields()
    {
        QFETCH(QJsonValue, channel);
        QFETCH(QString, token);
        QFETCH(QString, statusText);
        QFETCH(bool, ptz);
        inject("/LAPI/V1.0/Channels/System/ChannelDetailInfos", lapiBody({{"DetailInfos", QJsonArray{channel}}}));
        auto query = make<GetVideoSourceInfo_Uniview>(plain);
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.sources.size(), 1);
        QCOMPARE(o.sources.at(0).token, token);
        QCOMPARE(o.sources.at(0).statusText, statusText);
        QCOMPARE(o.sources.at(0).isPTZ, ptz);
    }

    // "Nums" 0 with no "DetailInfos" succeeds with no sources. An empty stream list, by contrast,
    // is an error (noStreamIsAnError).
    void emptyChannelList()
    {
        inject("/LAPI/V1.0/Channels/System/ChannelDetailInfos", lapiBody({{"Nums", 0}}));
        auto query = make<GetVideoSourceInfo_Uniview>(plain);
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.results, 1);
        QVERIFY(o.sources.isEmpty());
    }

    // The RTSP address is made from the address as typed, never with the HTTP port.
    void streamProfiles()
    {
        // The address is given as "localhost", so the stream URIs must carry that name, not a
        // resolved address.
        GetMediaProfiles_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "localhost", plain.port(), "dev-1", "1");
        // The channel given to SetParameters is readable back as the video source token before the
        // query runs.
        QCOMPARE(query.GetVideoSourceToken(), QStringLiteral("1"));
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.results, 1);
        QCOMPARE(o.profiles.size(), 2);
        const YVN::MediaProfile& main = o.profiles.at(0);
        const YVN::MediaProfile& sub = o.profiles.at(1);
        QCOMPARE(main.token, QStringLiteral("0"));
        QCOMPARE(main.name, QStringLiteral("mainstream"));
        QCOMPARE(main.uri, QStringLiteral("rtsp://localhost/unicast/c1/s0/"));
        QCOMPARE(main.videoSourceToken, QStringLiteral("1"));
        QCOMPARE(main.encoding, QStringLiteral("H.264"));
        QCOMPARE(main.width, 1920);
        QCOMPARE(main.height, 1080);
        QCOMPARE(main.bitRate, 4096);
        QCOMPARE(main.frameRate, 25);
        QCOMPARE(main.encodingInterval, 50);
        // QCOMPARE on float compares with a fuzzy tolerance, so 3.0f matches a parsed quality of
        // 3.
        QCOMPARE(main.quality, 3.0f);
        QCOMPARE(main.smoothLevel, 5);
        QCOMPARE(sub.token, QStringLiteral("1"));
        // Only the main stream is named "mainstream"; the sub stream's name stays empty.
        QVERIFY(sub.name.isEmpty());
        QCOMPARE(sub.uri, QStringLiteral("rtsp://localhost/unicast/c1/s1/"));
        QCOMPARE(sub.width, 640);
        QVERIFY(!main.uri.contains(QString::number(plain.port())));
    }

    // StreamType 0, or no StreamType on the only stream, gives the name "mainstream", and any
    // other type gives none. EncodeFormat 0 is MJPEG, 2 is H.265 and 5 gives empty text. Without
    // "VideoEncodeInfo" the encoding is empty, whereas settings with no "EncodeFormat" give MJPEG.
    void streamFields_data()
    {
        QTest::addColumn<QJsonObject>("stream");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::newRow("MJPEG") << QJsonObject{{"ID", 3}, {"StreamType", 0}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 0}}}} << "MJPEG" << "mainstream" << 0;
        QTest::newRow("H.265") << QJsonObject{{"ID", 3}, {"StreamType", 2}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 2}, {"Resolution", QJsonObject{{"Width", 704}}}}}} << "H.265" << "" << 704;
        QTest::newRow("unknown codec") << QJsonObject{{"ID", 3}, {"StreamType", 1}, {"VideoEncodeInfo", QJsonObject{{"EncodeFormat", 5}}}} << "" << "" << 0;
        QTest::newRow("no encoder settings") << QJsonObject{{"ID", 3}} << "" << "mainstream" << 0;
        // Picture sides out of range are taken as 0: nothing is computed from them
        // (no "EncodeFormat" reads as 0, MJPEG).
        const auto sized = [](double width) {
            // StreamType 1 and nothing but a width, so only the width reading differs between the
            // rows below.
            return QJsonObject{{"ID", 3}, {"StreamType", 1}, {"VideoEncodeInfo", QJsonObject{{"Resolution", QJsonObject{{"Width", width}}}}}};
        };
        QTest::newRow("smallest int width") << sized(-2147483648.0) << "MJPEG" << "" << 0;
        QTest::newRow("width beyond int") << sized(4294967296.0) << "MJPEG" << "" << 0;
        QTest::newRow("negative width") << sized(-1) << "MJPEG" << "" << 0;
        // 65535 is kept, so the accepted range reaches at least that far. The three rows above are
        // taken as 0.
        QTest::newRow("largest width") << sized(65535) << "MJPEG" << "" << 65535;
    }

    // Every row's stream has ID 3, so its token is "3" and its URI ends in s3.
    void streamFields()
    {
        QFETCH(QJsonObject, stream);
        QFETCH(QString, encoding);
        QFETCH(QString, name);
        QFETCH(int, width);
        inject("/LAPI/V1.0/Channels/1/Media/Video/Streams/DetailInfos", lapiBody({{"VideoStreamInfos", QJsonArray{stream}}}));
        GetMediaProfiles_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "10.0.0.5", plain.port(), "dev-1", "1");
        // The host given to SetParameters is overwritten before the run. The URI check shows it is
        // built from the address field as it stands when the query runs.
        query.address = "127.0.0.1";
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.profiles.size(), 1);
        QCOMPARE(o.profiles.at(0).token, QStringLiteral("3"));
        QCOMPARE(o.profiles.at(0).encoding, encoding);
        QCOMPARE(o.profiles.at(0).name, name);
        QCOMPARE(o.profiles.at(0).width, width);
        QCOMPARE(o.profiles.at(0).uri, QStringLiteral("rtsp://127.0.0.1/unicast/c1/s3/"));
    }

    // Firmware that sends no "StreamType" lists its streams main stream
    // first: only the first one is the main stream.
    void streamsWithoutType()
    {
        // A device of its own whose answers leave out "StreamType". It is a local, so it stops
        // when this test ends.
        FakeDevice shaped;
        QVERIFY2(shaped.start({{"protocol", "lapi"}, {"channels", 1}, {"lapi", QJsonObject{{"streamType", false}}}}),
                 qPrintable(shaped.errorString()));
        // Points at shaped's port, not the shared device's.
        GetMediaProfiles_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", shaped.port(), "dev-1", "1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.profiles.size(), 2);
        QCOMPARE(o.profiles.at(0).name, QStringLiteral("mainstream"));
        QVERIFY(o.profiles.at(1).name.isEmpty());
        QCOMPARE(o.profiles.at(1).width, 640);
    }

    // Qt's JSON reader leaks the values of repeated keys: such answers are
    // refused before it reads them, whatever the query.
    void repeatedKeysAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        const QString channel = QStringLiteral("{\"ID\": 1, \"Name\": \"A\"}");
        QTest::newRow("channel list") << "/LAPI/V1.0/Channels/System/ChannelDetailInfos"
                                      << "{\"Response\": {\"ResponseCode\": 0, \"Data\": {\"DetailInfos\": [" + channel
                                             + "], \"DetailInfos\": [" + channel + "]}}}";
        QTest::newRow("escaped spelling of the same key")
            << "/LAPI/V1.0/System/DeviceInfo"
            << "{\"Response\": {\"ResponseCode\": 0, \"Data\": {\"DeviceName\": {}, \"Device\\u004eame\": {}}}}";
        QTest::newRow("envelope") << "/LAPI/V1.0/System/DeviceInfo"
                                  << "{\"Response\": {\"Data\": {}}, \"Response\": {\"Data\": {}}}";
    }

    // The query type follows the path, and both types must refuse with the unreadable-answer code
    // and a text naming the repeat. So the check sits ahead of each query's own parsing.
    void repeatedKeysAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        inject(path, body);
        // Held through the common base so either query type fits one code path.
        std::unique_ptr<RESTApi_Uniview_Base> query;
        if (path.contains("Channels"))
            query = make<GetVideoSourceInfo_Uniview>(plain);
        else
            query = make<GetDeviceInfo_Uniview>(plain);
        Outcome o;
        watch(query.get(), o);
        QVERIFY(runOnce(query.get(), o));
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.errorCode, YVN::QueryErrorUnreadableAnswer);
        QVERIFY2(o.errorText.contains("repeats the key"), qPrintable(o.errorText));
    }

    // FindRepeatedJsonKey compares keys only within one object, after decoding escapes. Values,
    // nested objects and sibling objects in an array never count as repeats. An empty key can
    // repeat. Cut-off text and nesting 2000 levels deep both give false rather than a key.
    void repeatedKeyScan_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("repeated"); // null: none
        QTest::newRow("none") << QByteArray("{\"a\": 1, \"b\": {\"a\": 2}, \"c\": [{\"a\": 3}, {\"a\": 4}]}")
                              << QString();
        QTest::newRow("top level") << QByteArray("{\"a\": 1, \"a\": 2}") << "a";
        QTest::newRow("nested") << QByteArray("{\"x\": [{\"k\": 1, \"k\": {}}]}") << "k";
        QTest::newRow("escaped") << QByteArray("{\"\\u00e9\": 1, \"\xc3\xa9\": 2}") << QString::fromUtf8("\xc3\xa9");
        QTest::newRow("empty key") << QByteArray("{\"\": 1, \"\": 2}") << "";
        QTest::newRow("values are no keys") << QByteArray("{\"a\": \"a\", \"b\": \"a\"}") << QString();
        QTest::newRow("quotes and braces in strings") << QByteArray("{\"a\\\"}{\": 1, \"b\": \"{\\\"a\\\": 1\"}")
                                                      << QString();
        QTest::newRow("keys of arrays' objects apart") << QByteArray("[{\"a\": 1}, {\"a\": 1}]") << QString();
        // One object with the keys k0 to k39 before the row's last key, so the same rules are
        // checked with 41 keys in one object.
        QByteArray many("{");
        for (int k = 0; k < 40; ++k)
            many += "\"k" + QByteArray::number(k) + "\": " + QByteArray::number(k) + ", ";
        // "k1" appears again only inside k40's own object, so it is no repeat.
        QTest::newRow("many keys, none twice") << many + "\"k40\": {\"k1\": 1}}" << QString();
        QTest::newRow("many keys, an early one again") << many + "\"k3\": 0}" << "k3";
        // The last key is "k7" with its first character escaped, so it repeats k7 from the list.
        QTest::newRow("many keys, one again escaped") << many + "\"\\u006b7\": 0}" << "k7";
        QTest::newRow("escaped first, plain again") << QByteArray("{\"\\u0061b\": 1, \"c\": 2, \"ab\": 3}") << "ab";
        // The reader takes an escape it does not know for the character itself.
        QTest::newRow("unknown escape, then the character")
            << QByteArray("{\"\\R\":{\"\":0},\"R\":3}") << "R";
        QTest::newRow("unknown escapes both times") << QByteArray("{\"\\'\": 1, \"\\'\": 2}") << "'";
        // Escapes decode case-sensitively: "\R" becomes "R", which differs from "r".
        QTest::newRow("unknown escape, no repeat") << QByteArray("{\"\\R\": 1, \"r\": 2}") << QString();
        QTest::newRow("not JSON") << QByteArray("{\"a\": 1, \"a") << QString();
        // 2000 opening brackets and no key at all; the scan must give false for it.
        QTest::newRow("too deep") << QByteArray(2000, '[') << QString();
    }

    void repeatedKeyScan()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, repeated);
        QString key;
        // The return value must match whether a repeat is expected. Null and empty QStrings differ
        // here, so the "empty key" row can expect a repeat of the key "".
        QCOMPARE(FindRepeatedJsonKey(json, &key), !repeated.isNull());
        if (!repeated.isNull())
            QCOMPARE(key, repeated);
    }

    // Every escape, the ones JSON does not have included, makes the key Qt's
    // reader makes of it: a key repeated in another spelling is found
    // whenever the reader, which keeps one of the two, sees it repeated.
    void repeatedKeyScanDecodesEscapesAsTheReader()
    {
        // Each byte after a backslash is tried in turn, including bytes that JSON defines no
        // escape for.
        for (int byte = 0; byte < 256; ++byte) {
            const QByteArray escaped = QByteArray("\"x\\") + char(byte) + "y\"";
            QJsonParseError error;
            // Qt's reader parses the key alone first, so whatever key it makes is the reference.
            const QJsonDocument alone = QJsonDocument::fromJson("{" + escaped + ": 1}", &error);
            if (error.error != QJsonParseError::NoError) {
                // Of all 256 bytes only 'u' is refused, because the four characters after it are
                // not hex digits.
                QCOMPARE(char(byte), 'u'); // "\u" wants four hex digits
                continue;
            }
            const QString key = alone.object().keys().value(0);
            // The same key again, each UTF-16 unit spelled as "\uXXXX".
            QByteArray spelled = "\"";
            for (const QChar unit : key)
                spelled += "\\u" + QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
            spelled += '"';
            const QByteArray json = "{" + escaped + ": {\"\": 0}, " + spelled + ": 2}";
            // The reader merging the two spellings into one entry proves they are the same key to
            // it.
            QCOMPARE(QJsonDocument::fromJson(json).object().size(), 1); // the reader keeps one
            QString repeated;
            // The scanner must see the same repeat and report the key exactly as the reader
            // decoded it.
            QVERIFY2(FindRepeatedJsonKey(json, &repeated), qPrintable(QString("escape of byte %1").arg(byte)));
            QCOMPARE(repeated, key);
        }
    }

    // An empty "VideoStreamInfos" is missing content, whereas empty channel and recording lists
    // succeed.
    void noStreamIsAnError()
    {
        inject("/LAPI/V1.0/Channels/1/Media/Video/Streams/DetailInfos", lapiBody({{"ID", 1}, {"VideoStreamInfos", QJsonArray()}}));
        GetMediaProfiles_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1", "1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.errors, 1);
        QCOMPARE(o.errorCode, YVN::QueryErrorMissingContent);
    }

    // Searches channel "2" with grid index 7 over the whole day the device's recordings fall on.
    void search()
    {
        GetSearchVideoEvents_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", plain.port(), "dev-1", "2", 7, 100);
        QCOMPARE(query.GetVideoSourceToken(), QStringLiteral("2"));
        query.beginTime = QDateTime(QDate(2019, 6, 1), QTime(0, 0));
        query.endTime = QDateTime(QDate(2019, 6, 1), QTime(23, 59, 59));
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.results, 1);
        // The channel and grid index go back with the result, so the caller can tell which search
        // answered.
        QCOMPARE(o.sourceToken, QStringLiteral("2"));
        QCOMPARE(o.gridIndex, 7);
        // six recordings, RecordType 1, 4, 8, 5, 2, 1024
        QList<int> types;
        for (YVN::EventTimeSpan* span : qAsConst(o.spans))
            types.append(span->type);
        // Each set bit of a RecordType becomes one span, in rising bit order. Bit 0 gives 1, bit 2
        // gives 4, bit 3 gives 5 and bit 10 gives 8, while bit 1 gives none. So the types 1, 4, 8,
        // 5, 2 and 1024 give 1, 4, 5, then 1 and 4 for the 5, nothing for the 2, and 8.
        QCOMPARE(types, (QList<int>{1, 4, 5, 1, 4, 8}));

        const YVN::EventTimeSpan* first = o.spans.at(0);
        QCOMPARE(first->start, QDateTime(QDate(2019, 6, 1), QTime(0, 0)));
        // Starts come out in local time, even though the device counts seconds since 1970 in UTC.
        QCOMPARE(first->start.timeSpec(), Qt::LocalTime);
        QCOMPARE(first->end, first->start.addSecs(11520));
        // The span text is start and end in Qt::TextDate joined by " - ".
        QCOMPARE(first->text, first->start.toString(Qt::TextDate) + " - " + first->end.toString(Qt::TextDate));
        QCOMPARE(first->fileName, QStringLiteral("ch2_20190601000000.mp4"));
        // Recordings carry no area, so rect stays all zero.
        QCOMPARE(first->rect, QRectF(0, 0, 0, 0));
        // the two spans of RecordType 5 share everything but the type
        QCOMPARE(o.spans.at(3)->start, o.spans.at(4)->start);
        QCOMPARE(o.spans.at(3)->fileName, o.spans.at(4)->fileName);
    }

    // The full bit mapping. 2047 sets bits 0 to 10 and gives 1, 4, 5, 7, 2, 0, 3, 6 and 8, so bits
    // 1 and 6 give no span and bit 7 gives 0. Bit 11 (2048) and 0 give none.
    void recordTypes_data()
    {
        QTest::addColumn<int>("recordType");
        QTest::addColumn<QList<int>>("types");
        QTest::newRow("5: bits 0 and 2") << 5 << QList<int>{1, 4};
        QTest::newRow("2: bit 1") << 2 << QList<int>{};
        QTest::newRow("64: bit 6") << 64 << QList<int>{};
        QTest::newRow("1024: bit 10") << 1024 << QList<int>{8};
        QTest::newRow("128: bit 7") << 128 << QList<int>{0};
        QTest::newRow("2047: every bit") << 2047 << QList<int>{1, 4, 5, 7, 2, 0, 3, 6, 8};
        QTest::newRow("2048: bit 11") << 2048 << QList<int>{};
        QTest::newRow("0") << 0 << QList<int>{};
    }

    // One recording, from 0 to 600 seconds, with the row's RecordType.
    void recordTypes()
    {
        QFETCH(int, recordType);
        QFETCH(QList<int>, types);
        inject("/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records",
               lapiBody({{"RecordInfos", QJsonArray{QJsonObject{{"FileName", "f"}, {"Begin", 0}, {"End", 600}, {"RecordType", recordType}}}}}));
        Outcome o;
        QVERIFY(searchChannel1(o));
        QList<int> got;
        for (YVN::EventTimeSpan* span : qAsConst(o.spans)) {
            got.append(span->type);
            // Begin 0 is the epoch turned into local time, and End 600 is ten minutes after it in
            // UTC. Every span of one recording shares these times.
            QCOMPARE(span->start, QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime());
            QCOMPARE(span->end.toUTC(), QDateTime(QDate(1970, 1, 1), QTime(0, 10), Qt::UTC));
        }
        QCOMPARE(got, types);
    }

    // Recording times are whole seconds since 1970 (UTC), as a number or as
    // text, past January 2038 too; a recording whose times are no such
    // number is left out with one log line per answer, the others stay.
    void recordingTimes_data()
    {
        // Begin and End as raw JSON values, so numbers, text and fractions can each be tried.
        QTest::addColumn<QJsonValue>("begin");
        QTest::addColumn<QJsonValue>("end");
        QTest::addColumn<QDateTime>("start"); // invalid: left out

        const QDateTime after2038(QDate(2038, 1, 19), QTime(3, 14, 8), Qt::UTC);
        // 2147483648 is 2^31, one second past the largest signed 32-bit count, so the times must
        // not pass through 32-bit arithmetic.
        QTest::newRow("after January 2038") << QJsonValue(2147483648.0) << QJsonValue(2147484248.0) << after2038;
        QTest::newRow("year 2100 as text") << QJsonValue("4102444800") << QJsonValue("4102445400")
                                           << QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("2019") << QJsonValue(1559347200) << QJsonValue(1559347800)
                              << QDateTime(QDate(2019, 6, 1), QTime(0, 0), Qt::UTC);
        // A word, a fraction, a missing End and empty text all mark the recording as unreadable.
        QTest::newRow("begin is a word") << QJsonValue("soon") << QJsonValue(600) << QDateTime();
        QTest::newRow("end has a fraction") << QJsonValue(0) << QJsonValue(600.5) << QDateTime();
        QTest::newRow("end is missing") << QJsonValue(0) << QJsonValue(QJsonValue::Undefined) << QDateTime();
        QTest::newRow("begin is empty text") << QJsonValue("") << QJsonValue(600) << QDateTime();
    }

    // An "odd" recording carrying the row's times goes first, then a well-formed "good" one. An
    // unreadable first recording must not cost the second.
    void recordingTimes()
    {
        QFETCH(QJsonValue, begin);
        QFETCH(QJsonValue, end);
        QFETCH(QDateTime, start);

        // "End" is left out of the object altogether when the row's value is Undefined, which
        // gives the "end is missing" case.
        QJsonObject record{{"FileName", "odd"}, {"Begin", begin}, {"RecordType", 1}};
        if (!end.isUndefined())
            record["End"] = end;
        const QJsonObject good{{"FileName", "good"}, {"Begin", 1559347200}, {"End", 1559347800}, {"RecordType", 1}};
        inject("/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records",
               lapiBody({{"RecordInfos", QJsonArray{record, good}}}));
        // The warning is expected only when the odd recording is dropped. QTest fails a case whose
        // ignored message never arrives, so the log line is required, not just allowed.
        if (!start.isValid())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 recording.* left out"));
        // searchChannel1 still needs exactly one result, so a dropped recording does not turn the
        // answer into an error.
        Outcome o;
        QVERIFY(searchChannel1(o));

        QStringList names;
        for (const YVN::EventTimeSpan* span : qAsConst(o.spans))
            names << span->fileName;
        // The kept recordings stay in answer order.
        QCOMPARE(names, start.isValid() ? (QStringList{"odd", "good"}) : QStringList{"good"});
        if (start.isValid()) {
            const YVN::EventTimeSpan* span = o.spans.at(0);
            QCOMPARE(span->start.toUTC(), start);
            QCOMPARE(span->start.timeSpec(), Qt::LocalTime);
            QCOMPARE(span->end.toUTC(), start.addSecs(600));
            QCOMPARE(span->text, span->start.toString(Qt::TextDate) + " - " + span->end.toString(Qt::TextDate));
        }
    }

    // "Nums" 0 with no "RecordInfos" is a successful search with no spans.
    void emptyRecordList()
    {
        inject("/LAPI/V1.0/Channels/1/Media/Video/Streams/1/Records", lapiBody({{"Nums", 0}}));
        Outcome o;
        QVERIFY(searchChannel1(o));
        QVERIFY(o.spans.isEmpty());
    }

    // A LAPI query to an ISAPI device fails, which lets the caller try ISAPI.
    void isapiDeviceAnswersWithError()
    {
        // A fake device speaking ISAPI, local to this test, so the LAPI path is unknown to it.
        FakeDevice isapi;
        QVERIFY2(isapi.start({{"protocol", "isapi"}}), qPrintable(isapi.errorString()));
        GetDeviceInfo_Uniview query(nullptr);
        query.SetParameters("admin", "admin", "127.0.0.1", isapi.port(), "dev-1");
        Outcome o;
        watch(&query, o);
        QVERIFY(runOnce(&query, o));
        QCOMPARE(o.errors, 1);
        // The HTTP not-found answer comes through as Qt's network error code, not as one of the
        // query's own codes.
        QCOMPARE(o.errorCode, int(QNetworkReply::ContentNotFoundError));
    }

};

// Builds main on a QCoreApplication, since no case needs a GUI.
QTEST_GUILESS_MAIN(TestLapiQueries)
#include "tst_lapiqueries.moc"
