// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// VELMORA_TEST_PARTS: 4 (its rows in four CTest entries side by side, see testparts.h)
// The device queries of the main window through a link that behaves like a
// real network and a real embedded web server: answers in pieces of one
// segment after a latency, a device that closes the connection after every
// answer without saying so, a device that drops a kept connection as a
// request arrives. On plain loopback an answer comes whole in one read and a
// kept connection never closes; these roads meet what devices in the field do.

#include "app/startup.h"
#include "core/utilities.h"
#include "ui/common/drawwidget.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/mainwindow.h"
#include "net/httplogin.h"
#include "net/httprequestworker.h"

#include "fakedevice.h"
#include "programhome.h"
#include "scripteduser.h"
#include "testparts.h"

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString Password = "Net-4k!secret";
const QString Token = "{0e70ad00-0000-0000-0000-000000000016}";
constexpr int Channels = 16;
const QJsonObject Counted{{"ncCheck", true}, {"nonceWindowMs", 60000}, {"nonceLifetimeMs", 600000}};
// As Apache's httpd counts: a newer nonce for every challenge, a refused
// count answered with a challenge marked stale.
const QJsonObject CountedAsHttpd{{"ncCheck", true}, {"nonceWindowMs", 0}, {"nonceLifetimeMs", 600000},
                                 {"ncRefusedStale", true}};
// Counts exactly the last one + 1 under a nonce, refusals stale; every nonce
// taken once.
const QJsonObject ExactCounts{{"counts", "exact"}, {"refusedStale", true}};
const QJsonObject OneTimeNonces{{"counts", "once"}};

} // namespace

class TestNetworkRoads : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;
    std::unique_ptr<MainWindow> window;

    QString lampText()
    {
        DeviceWidget* row = window->deviceTree()->GetDeviceWidget(Token);
        return row ? row->statusLamp()->toolTip() : QString("<no row>");
    }

    // Where the device's road stands: its lamp, its sources and how many of
    // them hold both stream profiles.
    QString roadState()
    {
        const DeviceConfiguration* device = window->getDeviceConfiguration(Token);
        if (!device)
            return "<no device>";
        int complete = 0;
        for (const YVN::LiveStreamingSource& source : device->liveSources)
            complete += source.profiles.size() == 2 ? 1 : 0;
        return QString("%1, %2 sources, %3 with both profiles").arg(lampText()).arg(device->liveSources.size()).arg(complete);
    }

    // Source rows under the device, as tokens in tree order.
    QStringList sourceRows()
    {
        QStringList tokens;
        QTreeWidget* view = window->deviceTree()->treeWidget();
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toString() != Token)
                continue;
            for (int c = 0; c < item->childCount(); ++c)
                tokens << item->child(c)->data(0, Qt::UserRole + 1).toString();
        }
        return tokens;
    }

    // The links a device may sit behind, as the fake device's "network"
    // options.
    static void networks()
    {
        QTest::addColumn<QJsonObject>("network");
        QTest::newRow("loopback") << QJsonObject();
        QTest::newRow("pieces and latency") << QJsonObject{{"pieces", true}};
        QTest::newRow("closed after every answer") << QJsonObject{{"closeAfterAnswer", true}};
        QTest::newRow("kept connection dropped at every 3rd request") << QJsonObject{{"dropEvery", 3}};
        QTest::newRow("pieces, latency, closed after every answer")
            << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}};
        QTest::newRow("pieces, latency, dropped at every 3rd request") << QJsonObject{{"pieces", true}, {"dropEvery", 3}};
    }

    // A 16-channel recorder (or a stand-alone camera) with a digest login,
    // added with a protocol or without one: whatever the link, the device
    // goes online with every channel and both stream profiles of each, every
    // query answered once, and one request per answer but the first.
    //
    // With more login settings of the device (`login`): counted (a device
    // that takes a Digest count only above every count it took before) or
    // nonces stale after a few uses, still every query answered.
    void road(const QString& protocol, const QString& added, const QString& kind = "recorder",
              const QJsonObject& login = QJsonObject())
    {
        QFETCH(QJsonObject, network);
        const bool camera = kind == "camera";
        const int channelCount = camera ? 1 : Channels;
        const bool counted = login.value("ncCheck").toBool() || login.contains("counts");
        const bool stale = login.value("nonceUses").toInt() > 0;

        FakeDevice fake;
        QJsonObject auth{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}};
        for (auto it = login.begin(); it != login.end(); ++it)
            auth.insert(it.key(), it.value());
        QJsonObject config{{"protocol", protocol}, {"kind", kind}, {"channels", channelCount}, {"auth", auth}};
        if (!network.isEmpty())
            config.insert("network", network);
        const quint16 port = fake.start(config);
        QVERIFY2(port, qPrintable(fake.errorString()));

        window = std::make_unique<MainWindow>(nullptr);
        window->AddDeviceConfiguration(Token, "127.0.0.1", "127.0.0.1", port, "Recorder", "", "admin", Password, added);
        const QString done = QString("Online, %1 sources, %1 with both profiles").arg(channelCount);
        // A road that stops short is reported at the deadline as it stands.
        if (!QTest::qWaitFor([&] { return roadState() == done; }, 30000))
            QCOMPARE(roadState(), done);

        QStringList channels;
        QStringList expectedUris;
        for (int c = 1; c <= channelCount; ++c) {
            channels << QString::number(c);
            for (int s = 0; s < 2; ++s) {
                expectedUris << (protocol == "lapi" ? QString("rtsp://127.0.0.1/unicast/c%1/s%2/").arg(c).arg(s)
                                                    : QString("rtsp://127.0.0.1/Streaming/channels/%1%2").arg(c).arg(s + 1, 2, 10, QChar('0')));
            }
        }
        const DeviceConfiguration* device = window->getDeviceConfiguration(Token);
        QCOMPARE(device->protocol, protocol);
        QStringList uris;
        for (const YVN::LiveStreamingSource& source : device->liveSources) {
            for (const YVN::MediaProfile& profile : source.profiles)
                uris << profile.uri;
        }
        QCOMPARE(uris, expectedUris);
        QTRY_COMPARE(sourceRows(), channels);

        // Every query was answered once: a request the device dropped
        // unanswered was sent again, none that it had answered. After the
        // first met the Digest challenge, the later ones carried their answer
        // (a request dropped unanswered goes out again with the same answer,
        // which the device never saw), but for those of the first burst that
        // found the device's one state in use and its connections not all
        // taken: each met a challenge of its own.
        QStringList asked;
        QStringList challenged;
        for (const QJsonObject& request : fake.requests()) {
            if (request.value("status").toInt() != 401)
                asked << request.value("path").toString();
            else
                challenged << request.value("path").toString() + " " + request.value("auth").toString();
        }
        QCOMPARE(fake.requests().first().value("auth").toString(), QString("missing"));
        // Where the device counts strictly, the sixteen stream queries of a
        // LAPI recorder, its first burst, cost at most as many requests as
        // answering each query's own challenge. A nonce that went stale costs
        // its request one more.
        if (stale) {
            // (or, refused beside another, the request met a challenge of its own)
            for (int i = 1; i < challenged.size(); ++i) {
                QVERIFY2(challenged.at(i).endsWith("refused: stale nonce") || challenged.at(i).endsWith("missing"),
                         qPrintable(challenged.join(", ")));
            }
            QVERIFY2(fake.requests().size() <= 2 * asked.size(), qPrintable(challenged.join(", ")));
        } else if (counted) {
            QVERIFY2(fake.requests().size() <= 2 * asked.size(), qPrintable(challenged.join(", ")));
        } else {
            QVERIFY2(challenged.size() <= HttpLoginStore::MaxStates, qPrintable(challenged.join(", ")));
            for (const QString& challenge : qAsConst(challenged))
                QVERIFY2(challenge.endsWith("missing"), qPrintable(challenged.join(", ")));
        }
        QStringList expected;
        if (protocol == "lapi") {
            expected << "/LAPI/V1.0/System/DeviceInfo" << "/LAPI/V1.0/Channels/System/ChannelDetailInfos";
            for (const QString& c : channels)
                expected << QString("/LAPI/V1.0/Channels/%1/Media/Video/Streams/DetailInfos").arg(c);
        } else {
            if (added.isEmpty())
                expected << "/LAPI/V1.0/System/DeviceInfo";
            expected << "/ISAPI/System/deviceInfo" << "/ISAPI/ContentMgmt/InputProxy/channels"
                     << "/ISAPI/ContentMgmt/StreamingProxy/channels";
            // A camera refuses the proxy addresses and is asked at its own.
            if (camera)
                expected << "/ISAPI/System/Video/inputs/channels" << "/ISAPI/Streaming/channels";
        }
        asked.sort();
        expected.sort();
        QCOMPARE(asked, expected);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
        QVERIFY2(!FakeDevice::executable().isEmpty(), "fake-device is not built");
    }

    void init()
    {
        user = ScriptedUser();
        UserInteraction::setDefaults(user.interaction());
        // The device may take the port of an earlier one.
        HttpRequestWorker::ForgetLogins();
    }

    void cleanup()
    {
        window.reset();
        QFile::remove(YVN::GetLocalConfigPath() + "/device_configuration.xml");
    }

    // A LAPI recorder added without a protocol: identity, channel list, then
    // one stream query per channel.
    void lapiRecorder_data() { networks(); }
    void lapiRecorder() { road("lapi", ""); }

    // An ISAPI recorder added as such: identity, channel list, one stream
    // list for every channel.
    void isapiRecorder_data() { networks(); }
    void isapiRecorder() { road("isapi", "isapi"); }

    // An ISAPI recorder added without a protocol: the LAPI identity fails
    // (404), the ISAPI road follows.
    void lapiThenIsapi_data() { networks(); }
    void lapiThenIsapi() { road("isapi", ""); }

    // A stand-alone ISAPI camera: its proxy channel list refused (403), then
    // its own input and its own streams, each a request of its own.
    void isapiCamera_data() { networks(); }
    void isapiCamera() { road("isapi", "isapi", "camera"); }

    // Recorders behind web servers that count strictly (one nonce a window;
    // as httpd, a newer nonce for every challenge and refusals marked stale),
    // and behind one whose nonces turn stale after four answers.
    void countedLapiRecorder_data() { networks(); }
    void countedLapiRecorder() { road("lapi", "", "recorder", Counted); }
    void countedAsHttpdLapiRecorder_data() { networks(); }
    void countedAsHttpdLapiRecorder() { road("lapi", "", "recorder", CountedAsHttpd); }
    void countedIsapiRecorder_data() { networks(); }
    void countedIsapiRecorder() { road("isapi", "isapi", "recorder", Counted); }
    // Behind servers that take a nonce's counts only as the last one + 1,
    // or each nonce once.
    void exactCountsLapiRecorder_data() { networks(); }
    void exactCountsLapiRecorder() { road("lapi", "", "recorder", ExactCounts); }
    void oneTimeNoncesLapiRecorder_data() { networks(); }
    void oneTimeNoncesLapiRecorder() { road("lapi", "", "recorder", OneTimeNonces); }
    void oneTimeNoncesIsapiRecorder_data() { networks(); }
    void oneTimeNoncesIsapiRecorder() { road("isapi", "isapi", "recorder", OneTimeNonces); }
    void staleNoncesLapiRecorder_data() { networks(); }
    void staleNoncesLapiRecorder() { road("lapi", "", "recorder", QJsonObject{{"nonceUses", 4}}); }

    void wrongPassword_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::newRow("counted") << QJsonObject{{"scheme", "digest"}, {"ncCheck", true}};
        QJsonObject httpd = CountedAsHttpd;
        httpd.insert("scheme", "digest");
        QTest::newRow("counted as httpd") << httpd;
        QTest::newRow("each count once per nonce") << QJsonObject{{"scheme", "digest"}};
        QTest::newRow("counts exactly") << QJsonObject{{"scheme", "digest"}, {"counts", "exact"}};
        QTest::newRow("one-time nonces") << QJsonObject{{"scheme", "digest"}, {"counts", "once"}};
        QTest::newRow("only the newest nonce") << QJsonObject{{"scheme", "digest"}, {"counts", "newest"}};
        QTest::newRow("refusals held back") << QJsonObject{{"scheme", "digest"}, {"refusalDelayMs", 1000}};
        QTest::newRow("basic") << QJsonObject{{"scheme", "basic"}};
    }

    // A wrong password: the identity is asked over LAPI and then ISAPI, each
    // refused after its answer to the challenge, and the row says so.
    void wrongPassword()
    {
        QFETCH(QJsonObject, auth);
        FakeDevice fake;
        auth.insert("user", "admin");
        auth.insert("password", Password);
        const quint16 port = fake.start({{"protocol", "lapi"}, {"kind", "recorder"}, {"channels", Channels}, {"auth", auth}});
        QVERIFY2(port, qPrintable(fake.errorString()));
        window = std::make_unique<MainWindow>(nullptr);
        window->AddDeviceConfiguration(Token, "127.0.0.1", "127.0.0.1", port, "Recorder", "", "admin", "wrong", "");
        QTRY_COMPARE_WITH_TIMEOUT(lampText(), QString("Login Failed"), 30000);
        QStringList seen;
        for (const QJsonObject& request : fake.requests())
            seen << request.value("path").toString() + " " + request.value("auth").toString().section(':', 0, 0);
        QCOMPARE(seen, (QStringList{"/LAPI/V1.0/System/DeviceInfo missing", "/LAPI/V1.0/System/DeviceInfo refused",
                                    "/ISAPI/System/deviceInfo missing", "/ISAPI/System/deviceInfo refused"}));
    }
};

VELMORA_TEST_MAIN(TestNetworkRoads)
#include "tst_networkroads.moc"
