// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// VELMORA_TEST_PARTS: 2 (its rows in two CTest entries side by side, see testparts.h)
// The device queries of the main window against fake devices on loopback:
// which protocol is tried and kept, the identity, the channels and their
// stream profiles in the device record and the tree, edits and removals while
// queries run, the worker status slots and the live-view drops.

#include "app/startup.h"
#include "core/devicetablefile.h"
#include "core/networkutilities.h"
#include "core/utilities.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/common/drawwidget.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/mainwindow.h"
#include "ui/main/videosourcewidget.h"
#include "ui/playback/playbackwhenpage.h"

#include "fakedevice.h"
#include "fakemediaplayer.h"
#include "programhome.h"
#include "scripteduser.h"
#include "testparts.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Paths as the fake device logs them; the test rows list them in the order the window is expected
// to send them, so L1 and I1 are the first query of a LAPI and an ISAPI attempt, and L2, I2 and I3
// follow only once that first query was answered.
const QString L1 = "/LAPI/V1.0/System/DeviceInfo";
const QString L2 = "/LAPI/V1.0/Channels/System/ChannelDetailInfos";
const QString I1 = "/ISAPI/System/deviceInfo";
const QString I2 = "/ISAPI/ContentMgmt/InputProxy/channels";
const QString I3 = "/ISAPI/ContentMgmt/StreamingProxy/channels";
// The login every fake device accepts unless a row or an extra key overrides it; cleanup scans
// every log line of the test for this value and for the "new-" variant used by the edit test.
const QString Password = "Pw-7Qz!secret";

// Per-channel profile query of LAPI, e.g. lapiStreams(3) gives
// "/LAPI/V1.0/Channels/3/Media/Video/Streams/DetailInfos"; channel 0 is the one asked of a LAPI
// camera that has no channel list.
QString lapiStreams(int channel)
{
    return QString("/LAPI/V1.0/Channels/%1/Media/Video/Streams/DetailInfos").arg(channel);
}

// The table that writeDevices saves, the window reads at construction and fieldInFile inspects;
// init and cleanup delete it so each test starts without stored devices.
QString deviceFilePath()
{
    return YVN::GetLocalConfigPath() + "/device_configuration.xml";
}

// A field stored in the device file for each token.
QMap<QString, QString> fieldInFile(const QString& field)
{
    // An empty map when the file is missing or is not well-formed XML, so a QTRY on this result
    // simply retries until the window has written the table. A camera without the element maps its
    // token to an empty string, and a token that appears twice keeps the value of its last camera.
    QMap<QString, QString> result;
    QFile file(deviceFilePath());
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return result;
    // Only direct "camera" children of the root element are read; nested elements of the same name
    // are not visited.
    for (QDomElement camera = document.documentElement().firstChildElement("camera"); !camera.isNull();
         camera = camera.nextSiblingElement("camera"))
        result[camera.firstChildElement("token").text()] = camera.firstChildElement(field).text();
    return result;
}

QMap<QString, QString> protocolsInFile()
{
    // Token to stored protocol; rows compare it after a query to see what was written back, e.g.
    // "lapi" once a device stored as "LAPI" has answered.
    return fieldInFile("protocol");
}

// A fake device with a login; extra keys are merged in.
QJsonObject deviceConfig(const QString& protocol, const QString& kind, int channels, QJsonObject extra = {})
{
    // Every fake device expects a digest login as "admin" with Password, and is started with the
    // protocol, device kind and channel count given here.
    QJsonObject config{{"protocol", protocol},
                       {"kind", kind},
                       {"channels", channels},
                       {"auth", QJsonObject{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}}}};
    // A key in extra replaces the key of the same name, so passing "auth" swaps the whole login
    // object, as the edit test does for its second device.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        config[it.key()] = it.value();
    return config;
}

// The paths the device answered after the login, in order.
QStringList answeredPaths(const FakeDevice& device)
{
    // The 401 challenge entries are dropped so each digest exchange counts once; a request that
    // stays refused with 401 after the challenge disappears too, which is why the refused-login
    // test collects all paths itself instead of calling this.
    QStringList paths;
    for (const QJsonObject& request : device.requests()) {
        if (request.value("status").toInt() != 401)
            paths << request.value("path").toString();
    }
    return paths;
}

DeviceConfiguration storedDevice(const QString& token, quint16 port, const QString& protocol)
{
    // The description is built from characters 1 to 4 of the token, e.g. "{0b1ec700-…}" gives
    // "Device 0b1e". The device type "camera_dome" is what the protocol-change test expects to
    // survive an edit.
    DeviceConfiguration device;
    device.token = token;
    device.description = "Device " + token.mid(1, 4);
    // Typed with a scheme: requests must go to the host without it.
    device.ddns_url = "http://127.0.0.1";
    device.ip = "127.0.0.1";
    device.managementport = port;
    device.username = "admin";
    device.password = Password;
    device.device_ui_type = "camera_dome";
    device.protocol = protocol;
    return device;
}

QImage picture(DrawWidget* widget)
{
    // Rendered at the same 64×64 size as the images under the "sized/64" resource folder, and both
    // sides converted to ARGB32, so a QImage comparison depends only on the pixels and not on the
    // format each one was produced in.
    return widget->GetDrawPixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage sizedImage(const QString& name)
{
    // An image path that does not exist gives a null image, which then compares unequal to any
    // rendered picture and fails the test visibly.
    return QImage(":/images/sized/64/" + name).convertToFormat(QImage::Format_ARGB32);
}

// Every message of the process, to prove that a secret never appears.
class LogLines
{
public:
    // The previous handler is kept and called on each message, so output still reaches the console
    // while being recorded.
    static void install() { previous = qInstallMessageHandler(handler); }
    static QStringList take()
    {
        // Swapping under the lock empties the buffer in one step; tests call this just to discard
        // what was logged before the part they check.
        QMutexLocker lock(&mutex);
        QStringList result;
        result.swap(lines);
        return result;
    }

private:
    // Messages may come from any thread, hence the mutex; the lock covers only the append, so the
    // chained handler runs unlocked.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&mutex);
            lines << message;
        }
        if (previous)
            previous(type, context, message);
    }
    // Static inline members give one handler, lock and buffer for the whole process, shared by
    // every test of the class.
    static inline QtMessageHandler previous = nullptr;
    static inline QMutex mutex;
    static inline QStringList lines;
};

} // namespace

// Stands in for the device query worker, whose objects report failures and go.
class StatusReporter : public QObject
{
    Q_OBJECT

signals:
    // Same name and argument as the worker's signal, so it can be connected to
    // MainWindow::slot_connection_failed; the test expects that slot to delete the sending object,
    // which a QPointer to it then shows as null.
    void signal_connection_failed(QString deviceTokenArg);
};

// Each test builds its own window against fake devices run as separate processes; cleanup destroys
// the window, clears the device table and the player factory, and checks the log for the password.
class TestDeviceQueries : public QObject
{
    Q_OBJECT

private:
    // Temporary program home prepared once in initTestCase; it lives as long as the test object,
    // so every test shares the same configuration folder.
    QTemporaryDir home;
    // Scripted answers for dialogs and message boxes; tests push dialogSteps or set answer before
    // calling a slot that opens a dialog.
    ScriptedUser user;
    // Owned through unique_ptr so a test or cleanup can destroy the window at a chosen moment,
    // e.g. to restart it against the same table.
    std::unique_ptr<MainWindow> window;

    DeviceContainerWidget* tree() { return window->deviceTree(); }

    // The window reads the stored devices when it is built, so writeDevices must run before this
    // for a stored device to be queried.
    void startWindow() { window = std::make_unique<MainWindow>(nullptr); }

    void writeDevices(QVector<DeviceConfiguration> devices)
    {
        // The configuration folder may not exist yet in a fresh home. A failed QVERIFY here
        // returns only from this helper; the calling test goes on.
        QDir().mkpath(YVN::GetLocalConfigPath());
        QVERIFY(DeviceConfigurationLoader::SaveConfiguration("device_configuration.xml", devices));
    }

    QString lampText(const QString& token)
    {
        DeviceWidget* row = tree()->GetDeviceWidget(token);
        // "<no row>" instead of dereferencing null, so a missing row makes the comparison fail
        // with a readable value.
        return row ? row->statusLamp()->toolTip() : QString("<no row>");
    }

    QString lampImage(const QString& token)
    {
        DeviceWidget* row = tree()->GetDeviceWidget(token);
        return row ? row->statusImageName() : QString("<no row>");
    }

    // Source rows under the device, as tokens in tree order.
    QStringList sourceRows(const QString& token)
    {
        // Top-level items carry the device token in UserRole and their children the source token
        // in UserRole + 1; a device without a row gives an empty list, the same as a row without
        // sources.
        QStringList tokens;
        QTreeWidget* view = tree()->treeWidget();
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = view->topLevelItem(i);
            if (item->data(0, Qt::UserRole).toString() != token)
                continue;
            for (int c = 0; c < item->childCount(); ++c)
                tokens << item->child(c)->data(0, Qt::UserRole + 1).toString();
        }
        return tokens;
    }

    // Number of stored sources of the device that have this many profiles.
    int sourcesWithProfiles(const QString& token, int profiles)
    {
        // -1 for an unknown device so it never matches a wanted count; tests wait on this until
        // profiles have arrived, e.g. 4 for a four-channel recorder whose sources each got two
        // profiles.
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        if (!device)
            return -1;
        int count = 0;
        for (const YVN::LiveStreamingSource& source : device->liveSources)
            count += source.profiles.size() == profiles ? 1 : 0;
        return count;
    }

    // The stream addresses of the device's sources, one "source: uri uri"
    // line per source in the record's order.
    QStringList streamAddresses(const QString& token)
    {
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        if (!device)
            return {"<no device>"};
        QStringList lines;
        for (const YVN::LiveStreamingSource& source : device->liveSources) {
            QStringList uris;
            for (const YVN::MediaProfile& profile : source.profiles)
                uris << profile.uri;
            lines << source.token + ": " + uris.join(' ');
        }
        return lines;
    }

    // Query objects of the window that send to this port.
    int queriesTo(quint16 port)
    {
        // findChildren searches recursively, so only query objects that are children of the
        // window, at any depth, are counted; a query object with another parent is not seen.
        int count = 0;
        for (RESTApi_Base* query : window->findChildren<RESTApi_Base*>())
            count += query->port == port ? 1 : 0;
        return count;
    }

    // Query objects of the window that still serve the device.
    int queryObjects(const QString& token)
    {
        // Both query families are counted by device token, so the removal test can wait until
        // neither a LAPI nor an ISAPI object is left for the device.
        int count = 0;
        for (RESTApi_Uniview_Base* query : window->findChildren<RESTApi_Uniview_Base*>())
            count += query->GetDeviceToken() == token ? 1 : 0;
        for (RESTApi_Hik_Base* query : window->findChildren<RESTApi_Hik_Base*>())
            count += query->GetDeviceToken() == token ? 1 : 0;
        return count;
    }

    // A device whose every request hangs: it stays "Connecting".
    QString addSilentDevice(FakeDevice& fake)
    {
        // Every path hangs, so the device's lamp stays "Connecting" and no real answer interferes
        // while a test invokes the window's slots itself. An empty token means the fake device did
        // not start; callers check that with QVERIFY2.
        const quint16 port = fake.start(deviceConfig("lapi", "recorder", 1,
                                                     {{"faults", QJsonArray{QJsonObject{{"path", "*"}, {"mode", "hang"}}}}}));
        if (!port)
            return QString();
        // A fixed token, so every test that uses this helper refers to the same record.
        const QString token = "{5a1e0000-0000-0000-0000-000000000001}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, "Quiet", "", "admin", Password, "lapi");
        return token;
    }

private slots:
    void initTestCase()
    {
        // The program home must be prepared before any window is built, and the log hook installed
        // before any test runs, so no message escapes the password check.
        QVERIFY(PrepareProgramAt(home));
        LogLines::install();
        // Without the fake-device executable no test can talk to a device, so the whole case stops
        // here.
        QVERIFY2(!FakeDevice::executable().isEmpty(), "fake-device is not built");
    }

    void init()
    {
        // A table left behind by a failed test would be read by the next window, so it is removed
        // first.
        QFile::remove(deviceFilePath());
        user = ScriptedUser();
        // The new ScriptedUser's interaction becomes the default answer provider, so dialogs
        // opened during the test get this test's scripted steps.
        UserInteraction::setDefaults(user.interaction());
        // Lines logged before the test are discarded, so cleanup checks only this test's output.
        LogLines::take();
    }

    void cleanup()
    {
        // The window goes first, so any write or log line it makes on destruction happens before
        // the table is removed and before the log is checked.
        window.reset();
        QFile::remove(deviceFilePath());
        // Clearing the factory means a test that did not set its own gets whatever default players
        // the program uses.
        MediaPlayer::setFactory({});
        // Nothing logged during the test shows a device password.
        for (const QString& line : LogLines::take())
            QVERIFY2(!line.contains(Password) && !line.contains("new-" + Password), qPrintable(line));
    }

    // The stored protocol decides what is asked; an empty one tries LAPI, then
    // ISAPI, and keeps the one that answered, also in the file.
    void protocolIsFoundAndKept_data()
    {
        // Columns: the protocol stored in the table, which fake device answers ("none" makes every
        // path answer 500), the paths answered in order, whether the device goes online, and the
        // protocol stored afterwards.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("protocol");

        // With one channel a LAPI query is identity, channel list and the profiles of channel 1;
        // an ISAPI query is identity and the two proxy channel lists.
        const QStringList lapi{L1, L2, lapiStreams(1)};
        const QStringList isapi{I1, I2, I3};
        QTest::newRow("empty, LAPI works") << "" << "lapi" << lapi << true << "lapi";
        // LAPI is tried first; the ISAPI fake logs L1 as answered but not with success, after
        // which the three ISAPI paths follow.
        QTest::newRow("empty, ISAPI works") << "" << "isapi" << (QStringList{L1} + isapi) << true << "isapi";
        QTest::newRow("empty, both fail") << "" << "none" << QStringList{L1, I1} << false << "";
        // A stored "onvif" is asked only over LAPI: when that fails, ISAPI is not tried and
        // "onvif" stays stored.
        QTest::newRow("onvif, LAPI works") << "onvif" << "lapi" << lapi << true << "lapi";
        QTest::newRow("onvif, ISAPI works") << "onvif" << "isapi" << QStringList{L1} << false << "onvif";
        QTest::newRow("onvif, both fail") << "onvif" << "none" << QStringList{L1} << false << "onvif";
        // The stored value is matched regardless of case, and once the device answers it is
        // written back in lower case; a failing device keeps the value exactly as it was, e.g.
        // "LAPI".
        QTest::newRow("LAPI, LAPI works") << "LAPI" << "lapi" << lapi << true << "lapi";
        QTest::newRow("LAPI, ISAPI works") << "LAPI" << "isapi" << QStringList{L1} << false << "LAPI";
        QTest::newRow("LAPI, both fail") << "LAPI" << "none" << QStringList{L1} << false << "LAPI";
        QTest::newRow("Isapi, LAPI works") << "Isapi" << "lapi" << QStringList{I1} << false << "Isapi";
        QTest::newRow("Isapi, ISAPI works") << "Isapi" << "isapi" << isapi << true << "isapi";
        QTest::newRow("Isapi, both fail") << "Isapi" << "none" << QStringList{I1} << false << "Isapi";
    }

    // Each row stores one device, starts the window and checks the lamp, the tree, the asked paths
    // and the stored protocol, then, for online rows, restarts against the same table.
    void protocolIsFoundAndKept()
    {
        QFETCH(QString, stored);
        QFETCH(QString, device);
        QFETCH(QStringList, paths);
        QFETCH(bool, online);
        QFETCH(QString, protocol);

        FakeDevice fake;
        // A "none" device is a LAPI fake whose every path answers 500, so neither protocol can
        // succeed.
        QJsonObject config = deviceConfig(device == "isapi" ? "isapi" : "lapi", "recorder", 1);
        if (device == "none")
            config["faults"] = QJsonArray{QJsonObject{{"path", "*"}, {"mode", "status"}, {"status", 500}}};
        const quint16 port = fake.start(config);
        QVERIFY2(port, qPrintable(fake.errorString()));

        // The token is fixed so the file check and the restart can look the record up.
        const QString token = "{0b1ec700-0000-0000-0000-000000000001}";
        writeDevices({storedDevice(token, port, stored)});
        startWindow();
        // Right after construction, before any answer, the stored device shows "Connecting".
        QCOMPARE(lampText(token), QString("Connecting"));

        if (online) {
            // One channel gives one source with two profiles; the 20-second limit covers LAPI
            // failing before ISAPI is tried.
            QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), 1, 20000);
            QCOMPARE(lampText(token), QString("Online"));
            QCOMPARE(lampImage(token), QString("status_green"));
            QTRY_COMPARE(sourceRows(token), QStringList{"1"});
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(lampText(token), QString("Connection Failed"), 20000);
            QCOMPARE(lampImage(token), QString("status_red"));
            QVERIFY(sourceRows(token).isEmpty());
        }
        // The exact answered order shows no extra protocol was attempted and nothing was asked
        // twice.
        QCOMPARE(answeredPaths(fake), paths);
        QCOMPARE(window->getDeviceConfiguration(token)->protocol, protocol);
        // The table is written some time after the answer, hence the retrying comparison.
        QTRY_COMPARE(protocolsInFile().value(token), protocol);

        // After a restart only the protocol found is asked.
        if (online) {
            // Destroying and rebuilding the window makes it read the protocol just written; the
            // cleared log then holds only the second start's requests.
            window.reset();
            fake.clearRequests();
            startWindow();
            QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), 1, 20000);
            // The stored protocol is lower case after the first run, so "isapi" selects the ISAPI
            // paths and every other value the LAPI ones.
            QCOMPARE(answeredPaths(fake),
                     protocol == "isapi" ? (QStringList{I1, I2, I3}) : (QStringList{L1, L2, lapiStreams(1)}));
        }
    }

    // A device that refuses the login (a 401 to the answered challenge)
    // shows the yellow lamp and "Login Failed", stored or added, over LAPI or
    // ISAPI, on loopback or behind a real link. A device without a protocol
    // whose LAPI login is refused is still asked over ISAPI; it shows "Login
    // Failed" when neither answered and one of them refused the login. With
    // the right password it goes online.
    void refusedLoginShowsLoginFailed_data()
    {
        // Rows vary the device's protocol, the stored protocol, how the record arrives, its
        // password, faults forced on paths and network behaviour; "asked" counts every request,
        // challenge included.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("added");      // through AddDeviceConfiguration, not read from the file
        QTest::addColumn<QString>("password"); // the one the record holds
        QTest::addColumn<QJsonArray>("faults");
        QTest::addColumn<QJsonObject>("network");
        QTest::addColumn<QStringList>("asked"); // every path asked, once each, in order
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("protocol"); // stored afterwards

        // A wrong password makes the fake refuse the answered challenge on every path.
        const QString wrong = "wrong-" + Password;
        const QJsonArray none;
        const QJsonObject loopback;
        // With the right password, a 401 forced on one path refuses the login on that path only.
        const QJsonObject refusal{{"mode", "status"}, {"status", 401}};
        // Builds the one-fault array that refuses the given path, e.g. refused(L1) refuses only
        // the LAPI identity query.
        auto refused = [&](const QString& path) {
            QJsonObject fault = refusal;
            fault.insert("path", path);
            return QJsonArray{fault};
        };
        // A device without a protocol asks L1 and then I1; with neither answering, no later path
        // appears.
        const QStringList both{L1, I1};
        QTest::newRow("LAPI recorder stored as lapi")
            << "lapi" << "lapi" << false << wrong << none << loopback << QStringList{L1} << "Login Failed" << "lapi";
        QTest::newRow("ISAPI recorder stored as isapi")
            << "isapi" << "isapi" << false << wrong << none << loopback << QStringList{I1} << "Login Failed"
            << "isapi";
        QTest::newRow("LAPI recorder stored as onvif")
            << "lapi" << "onvif" << false << wrong << none << loopback << QStringList{L1} << "Login Failed"
            << "onvif";
        // Login Failed with an empty stored protocol shows that a refusal does not fix a protocol;
        // the row keeps "".
        QTest::newRow("LAPI recorder stored without protocol")
            << "lapi" << "" << false << wrong << none << loopback << both << "Login Failed" << "";
        QTest::newRow("LAPI recorder added without protocol")
            << "lapi" << "" << true << wrong << none << loopback << both << "Login Failed" << "";
        QTest::newRow("ISAPI recorder added without protocol")
            << "isapi" << "" << true << wrong << none << loopback << both << "Login Failed" << "";
        // LAPI refused and ISAPI not found still ends in "Login Failed", since one of the two
        // refused the login.
        QTest::newRow("LAPI refused, ISAPI not found")
            << "lapi" << "" << true << Password << refused(L1) << loopback << both << "Login Failed" << "";
        QTest::newRow("LAPI not found, ISAPI refused")
            << "isapi" << "" << true << Password << refused(I1) << loopback << both << "Login Failed" << "";
        // A refused LAPI login does not stop the ISAPI attempt; the ISAPI answer wins and "isapi"
        // is stored.
        QTest::newRow("LAPI refused, ISAPI answers")
            << "isapi" << "" << true << Password << refused(L1) << loopback << QStringList{L1, I1, I2, I3}
            << "Online" << "isapi";
        // Rows with a network object repeat loopback expectations over a link the fake device
        // alters as configured; the asked paths and lamp text must come out the same.
        QTest::newRow("LAPI recorder stored as lapi, real link closed after every answer")
            << "lapi" << "lapi" << false << wrong << none << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}}
            << QStringList{L1} << "Login Failed" << "lapi";
        QTest::newRow("ISAPI recorder added without protocol, real link dropping every 3rd request")
            << "isapi" << "" << true << wrong << none << QJsonObject{{"pieces", true}, {"dropEvery", 3}} << both
            << "Login Failed" << "";
    }

    void refusedLoginShowsLoginFailed()
    {
        QFETCH(QString, device);
        QFETCH(QString, stored);
        QFETCH(bool, added);
        QFETCH(QString, password);
        QFETCH(QJsonArray, faults);
        QFETCH(QJsonObject, network);
        QFETCH(QStringList, asked);
        QFETCH(QString, text);
        QFETCH(QString, protocol);

        FakeDevice fake;
        // Faults and network keys are inserted only when a row has them, so loopback rows start a
        // plain fake device.
        QJsonObject config = deviceConfig(device, "recorder", 1);
        if (!faults.isEmpty())
            config.insert("faults", faults);
        if (!network.isEmpty())
            config.insert("network", network);
        const quint16 port = fake.start(config);
        QVERIFY2(port, qPrintable(fake.errorString()));

        const QString token = "{10a1f000-0000-0000-0000-000000000401}";
        // The record carries the row's password, right or wrong; the other fields come from
        // storedDevice.
        DeviceConfiguration record = storedDevice(token, port, stored);
        record.password = password;
        // An added device is given to a running window; a stored one is written to the table
        // before the window starts.
        if (added) {
            startWindow();
            window->AddDeviceConfiguration(token, record.ddns_url, record.ip, port, record.description, "",
                                           record.username, password, stored);
        } else {
            writeDevices({record});
            startWindow();
        }
        QTRY_COMPARE_WITH_TIMEOUT(lampText(token), text, 20000);
        // A refused login shows the yellow lamp, while "Online" shows green.
        QCOMPARE(lampImage(token), QString(text == "Online" ? "status_green" : "status_yellow"));
        if (text == "Online")
            QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), 1, 20000);
        // Each path once, however often it was sent (the challenge, its answer).
        QStringList paths;
        for (const QJsonObject& request : fake.requests())
            paths << request.value("path").toString();
        paths.removeDuplicates();
        QCOMPARE(paths, asked);
        // The protocol is what the row expects to be stored, e.g. "" still "" after a refused
        // login on both protocols.
        QCOMPARE(window->getDeviceConfiguration(token)->protocol, protocol);
        if (text != "Online")
            QVERIFY(sourceRows(token).isEmpty());

        // The user types the right password: the device is asked again and
        // goes online, nothing of the refusal left.
        if (password != Password) {
            // Adding again with the same token replaces the record's login; only rows with a wrong
            // password get here, since the others already used the right one.
            window->AddDeviceConfiguration(token, record.ddns_url, record.ip, port, record.description, "",
                                           record.username, Password, stored);
            QTRY_COMPARE_WITH_TIMEOUT(lampText(token), QString("Online"), 20000);
            QCOMPARE(lampImage(token), QString("status_green"));
        }
    }

    // A four-channel recorder: four source rows, the profile queries of its
    // protocol, and every profile with its exact address on its own source.
    void channelsAndProfiles_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("profileQueries");
        QTest::addColumn<QString>("uriPattern"); // %1 channel, %2 stream of the channel

        // LAPI asks profiles per channel, so four queries; ISAPI gets every channel's streams from
        // the single I3 query.
        QTest::newRow("LAPI") << "lapi" << "NVR-204-P4"
                              << QStringList{lapiStreams(1), lapiStreams(2), lapiStreams(3), lapiStreams(4)}
                              << "rtsp://127.0.0.1/unicast/c%1/s%2/";
        QTest::newRow("ISAPI") << "isapi" << "NVR-416-P16" << QStringList{I3}
                               << "rtsp://127.0.0.1/Streaming/channels/%1%2";
    }

    // One added four-channel recorder of the row's protocol: checks the profile queries asked, the
    // device record, the tree row and every profile's address.
    void channelsAndProfiles()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, model);
        QFETCH(QStringList, profileQueries);
        QFETCH(QString, uriPattern);

        FakeDevice fake;
        // Channel 2 is made a PTZ channel, and the identity gives a model the product catalogue
        // knows and a serial number to check in the record.
        const quint16 port = fake.start(deviceConfig(protocol, "recorder", 4,
                                                     {{"ptzChannels", QJsonArray{2}},
                                                      {"identity", QJsonObject{{"model", model},
                                                                               {"serialNumber", "SN-42"}}}}));
        QVERIFY2(port, qPrintable(fake.errorString()));
        startWindow();
        const QString token = "{c4a00000-0000-0000-0000-000000000004}";
        // The empty protocol makes the window find it, LAPI first.
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, "Recorder", "", "admin", Password, "");
        // Waits until all four sources hold two profiles each, not just until they exist.
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), 4, 20000);

        QStringList askedProfiles;
        // Only profile queries are kept; sorting is needed because the four LAPI queries may be
        // sent in any order, and with single-digit channels the text order equals the channel
        // order.
        for (const QString& path : answeredPaths(fake)) {
            if (path.contains("/Streams/DetailInfos") || path == I3)
                askedProfiles << path;
        }
        askedProfiles.sort();
        QCOMPARE(askedProfiles, profileQueries);

        const QStringList channels{"1", "2", "3", "4"};
        QTRY_COMPARE(sourceRows(token), channels);
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QCOMPARE(device->protocol, protocol);
        QCOMPARE(device->model, model);
        QCOMPARE(device->serialnumber, QString("SN-42"));
        QCOMPARE(device->liveSources.size(), 4);

        YVNProduct product;
        // The catalogue lookup must succeed for this model, since the row's type label and picture
        // are compared with what it returns.
        QVERIFY(window->slot_getProductInfoFromModel(model, product));
        DeviceWidget* row = tree()->GetDeviceWidget(token);
        QCOMPARE(row->nameLabel()->text(), QString("Recorder"));
        QCOMPARE(row->typeLabel()->text(), product.name);
        QCOMPARE(picture(row->picture()), sizedImage(product.imageBaseName));

        for (int i = 0; i < 4; ++i) {
            const YVN::LiveStreamingSource& source = device->liveSources.at(i);
            QCOMPARE(source.token, channels.at(i));
            // Source names are numbered with two digits, e.g. channel 3 gives "Camera 03".
            QCOMPARE(source.name, QString("Camera 0%1").arg(i + 1));
            QCOMPARE(tree()->GetVideoSourceWidget(token, source.token)->nameLabel()->text(), source.name);
            QCOMPARE(source.profiles.size(), 2);
            for (int s = 0; s < 2; ++s) {
                const YVN::MediaProfile& profile = source.profiles.at(s);
                QCOMPARE(profile.videoSourceToken, source.token);
                // LAPI streams are 0 and 1, ISAPI streams "01" and "02".
                const QString stream = protocol == "lapi" ? QString::number(s) : QString("0%1").arg(s + 1);
                QCOMPARE(profile.uri, uriPattern.arg(source.token, stream));
            }
            // What a video cell gets for the source.
            YVN::LiveStreamingSource handed;
            // The window fills handed through the reference argument; its second profile must
            // carry the same address as the record's sub stream.
            window->slot_get_video_source(token, source.token, handed);
            QCOMPARE(handed.profiles.size(), 2);
            QCOMPARE(handed.profiles.at(1).uri, source.profiles.at(1).uri);
        }
        if (protocol == "lapi") {
            // Index 1 is channel "2", the one configured with PTZ; its one PTZ entry carries that
            // channel's token, and channel 1 has none.
            QVERIFY(device->liveSources.at(1).isPTZ);
            QCOMPARE(device->liveSources.at(1).ptzInfo.size(), 1);
            QCOMPARE(device->liveSources.at(1).ptzInfo.at(0).token, QString("2"));
            QVERIFY(device->liveSources.at(0).ptzInfo.isEmpty());
        }
    }

    // The sources without a catalogue entry show no product, whatever the
    // source before them showed.
    void productIsFoundPerSource()
    {
        // Models alternate between catalogued and uncatalogued, so a source that follows a found
        // product shows whether its leftover product is cleared.
        QJsonArray channels;
        const QStringList models{"IPC-B2120-IR", "ZZ-UNLISTED-1", "IPC-D3120-S", "ZZ-UNLISTED-2"};
        for (int i = 0; i < models.size(); ++i)
            channels.append(QJsonObject{{"ID", i + 1}, {"Name", QString("Cam %1").arg(i + 1)},
                                        {"DeviceModel", models.at(i)}, {"Status", 1}, {"OffReason", 1}});
        // A complete channel-list answer in the device's JSON envelope, served in place of the
        // fake's own L2 answer by a "body" fault.
        const QJsonObject answer{
            {"Response", QJsonObject{{"ResponseURL", L2}, {"ResponseCode", 0}, {"StatusCode", 0},
                                     {"Data", QJsonObject{{"Num", 4}, {"DetailInfos", channels}}}}}};
        FakeDevice fake;
        const quint16 port = fake.start(deviceConfig(
            "lapi", "recorder", 4,
            {{"faults", QJsonArray{QJsonObject{{"path", L2},
                                               {"mode", "body"},
                                               {"contentType", "application/json"},
                                               {"body", QString::fromUtf8(QJsonDocument(answer).toJson())}}}}}));
        QVERIFY2(port, qPrintable(fake.errorString()));
        startWindow();
        const QString token = "{9d000000-0000-0000-0000-000000000009}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, "NVR", "", "admin", Password, "lapi");
        // Waits for rows only; profiles do not matter to the product shown.
        QTRY_COMPARE_WITH_TIMEOUT(sourceRows(token).size(), 4, 20000);

        for (int i = 0; i < models.size(); ++i) {
            YVNProduct product;
            const bool listed = window->slot_getProductInfoFromModel(models.at(i), product);
            // Only even indices, models 0 and 2, are in the catalogue.
            QCOMPARE(listed, i % 2 == 0);
            VideoSourceWidget* row = tree()->GetVideoSourceWidget(token, QString::number(i + 1));
            QVERIFY(row);
            // For an uncatalogued model the label must equal whatever the failed lookup leaves in
            // product, and the picture must be the unknown-device image, not the previous
            // source's.
            QCOMPARE(row->typeLabel()->text(), product.name);
            QCOMPARE(picture(row->picture()), sizedImage(listed ? product.imageBaseName : "unknowndevice"));
        }
    }

    // Devices without a channel list: the LAPI camera is asked for source
    // "0", the ISAPI recorder whose list fails for all its streams; the
    // streams make "Live Stream" sources that have no row of their own.
    void sourcesWithoutAChannelList_data()
    {
        // Columns: protocol, device kind, a path answering 500 (or none), the answered paths, the
        // source tokens expected and the address of the first stream.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("firstUri");

        QTest::newRow("LAPI camera") << "lapi" << "camera" << "" << QStringList{L1, L2, lapiStreams(0)}
                                     << QStringList{"0"} << "rtsp://127.0.0.1/unicast/c0/s0/";
        // With I2 failing, the ISAPI recorder's two channels are built from the I3 stream list
        // alone, giving sources "1" and "2".
        QTest::newRow("ISAPI channel list fails") << "isapi" << "recorder" << I2 << QStringList{I1, I2, I3}
                                                  << QStringList{"1", "2"} << "rtsp://127.0.0.1/Streaming/channels/101";
    }

    void sourcesWithoutAChannelList()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, sources);
        QFETCH(QString, firstUri);

        FakeDevice fake;
        QJsonObject extra;
        if (!fault.isEmpty())
            extra["faults"] = QJsonArray{QJsonObject{{"path", fault}, {"mode", "status"}, {"status", 500}}};
        // Two channels in every row, though the LAPI camera row expects a single source "0".
        const quint16 port = fake.start(deviceConfig(protocol, kind, 2, extra));
        QVERIFY2(port, qPrintable(fake.errorString()));
        startWindow();
        const QString token = "{f0000000-0000-0000-0000-00000000000f}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, "Cam", "", "admin", Password, protocol);
        // The expected number of sources, each with two profiles, marks the end of the query.
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), sources.size(), 20000);

        QCOMPARE(answeredPaths(fake), paths);
        QCOMPARE(lampText(token), QString("Online"));
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QStringList stored;
        for (const YVN::LiveStreamingSource& source : device->liveSources) {
            stored << source.token;
            // Sources made from streams get the generic name "Live Stream" and no model.
            QCOMPARE(source.name, QString("Live Stream"));
            QCOMPARE(source.model, QString(""));
        }
        QCOMPARE(stored, sources);
        QCOMPARE(device->liveSources.at(0).profiles.at(0).uri, firstUri);
        // These sources exist in the record but have no tree rows.
        QVERIFY(sourceRows(token).isEmpty());
    }

    // A stand-alone ISAPI camera, whatever its firmware answers at a
    // recorder's proxy addresses, shows its one video input as a channel row
    // holding its main and sub stream; a cell dropped with it plays them, and
    // a picked day searches its recordings on track 101. A recorder of one
    // channel looks the same, with one request per step as ever.
    void isapiCameraShowsItsChannel_data()
    {
        // cameraProxy sets how the fake camera's firmware answers the recorder proxy paths: 403,
        // 404 or an empty list.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cameraProxy");
        QTest::addColumn<QStringList>("paths");

        // V and S are the camera's own input list and stream list, asked only after the proxy
        // paths gave nothing usable.
        const QString V = "/ISAPI/System/Video/inputs/channels";
        const QString S = "/ISAPI/Streaming/channels";
        QTest::newRow("camera refusing with 403") << "camera" << "403" << QStringList{I1, I2, V, I3, S};
        QTest::newRow("camera refusing with 404") << "camera" << "404" << QStringList{I1, I2, V, I3, S};
        QTest::newRow("camera listing nothing") << "camera" << "empty" << QStringList{I1, I2, V, I3, S};
        // A one-channel recorder answers the proxy paths, so V and S are not asked.
        QTest::newRow("recorder") << "recorder" << "403" << QStringList{I1, I2, I3};
    }

    void isapiCameraShowsItsChannel()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cameraProxy);
        QFETCH(QStringList, paths);

        // Fake players record the address they were given instead of opening a stream; cleanup
        // clears the factory.
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        FakeDevice fake;
        const quint16 port = fake.start(
            deviceConfig("isapi", kind, 1,
                         {{"isapi", QJsonObject{{"cameraProxy", cameraProxy}}},
                          {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 3}}}}));
        QVERIFY2(port, qPrintable(fake.errorString()));
        startWindow();
        const QString token = "{ca3e0000-0000-0000-0000-000000000001}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, "Gate", "", "admin", Password, "isapi");

        const QString stream = "rtsp://127.0.0.1/Streaming/channels/%1";
        // One source "1" with main stream 101 and sub stream 102, whichever way the proxies
        // answered.
        QTRY_COMPARE_WITH_TIMEOUT(streamAddresses(token),
                                  QStringList{"1: " + stream.arg(101) + " " + stream.arg(102)}, 20000);
        QTRY_COMPARE(sourceRows(token), QStringList{"1"});
        QCOMPARE(tree()->GetVideoSourceWidget(token, "1")->nameLabel()->text(), QString("Camera 01"));
        QCOMPARE(lampText(token), QString("Online"));
        QCOMPARE(answeredPaths(fake), paths);

        // Dropped on a cell: the sub stream, then the main stream when chosen.
        window->slot_dragNDrop_Live_Source(token, "1", 1, 0);
        VideoWidget* cell = window->livePage()->getLiveViewContainer()->getVideoWidget(0);
        auto* player = static_cast<FakeMediaPlayer*>(cell->GetPlayer());
        QVERIFY(player->isPlaying());
        // The player gets the address with the login put into it by MakeUriWithLogin.
        QCOMPARE(player->currentUrl, YVN::LiveStreamingSource::MakeUriWithLogin(stream.arg(102), "admin", Password));
        cell->slot_stream_selected(0);
        QVERIFY(player->isPlaying());
        QCOMPARE(player->currentUrl, YVN::LiveStreamingSource::MakeUriWithLogin(stream.arg(101), "admin", Password));

        // The day's recordings are searched on the input's track.
        fake.clearRequests();
        window->slot_playback_date_selected(QDate(2019, 6, 1));
        // Each successful request whose body parses as XML contributes the first trackID of its
        // track list; requests without an XML body are skipped.
        auto searchedTracks = [&] {
            QStringList tracks;
            for (const QJsonObject& request : fake.requests()) {
                QDomDocument search;
                if (request.value("status").toInt() == 200 && search.setContent(FakeDevice::body(request)))
                    tracks << search.documentElement().firstChildElement("trackIDList").firstChildElement("trackID").text();
            }
            return tracks;
        };
        // Exactly one search, on track 101, the main stream of the camera's input.
        QTRY_COMPARE_WITH_TIMEOUT(searchedTracks(), QStringList{"101"}, 20000);
    }

    // After an edit of address and login every request, channels and
    // profiles included, goes to the new address with the new login, and the
    // sources are those of the new answers, not added to the old ones.
    void editThenQueryAgain()
    {
        // Two devices on different ports: the first with the default login, the second with
        // another user, password and stream sizes.
        FakeDevice oldDevice;
        const quint16 oldPort = oldDevice.start(deviceConfig("lapi", "recorder", 2));
        QVERIFY2(oldPort, qPrintable(oldDevice.errorString()));
        FakeDevice newDevice;
        QJsonObject newConfig = deviceConfig(
            "lapi", "recorder", 2,
            {{"auth", QJsonObject{{"scheme", "digest"}, {"user", "operator"}, {"password", "new-" + Password}}},
             {"streams", QJsonArray{QJsonObject{{"width", 2560}, {"height", 1440}},
                                    QJsonObject{{"width", 800}, {"height", 450}}}}});
        const quint16 newPort = newDevice.start(newConfig);
        QVERIFY2(newPort, qPrintable(newDevice.errorString()));

        startWindow();
        // The scripted dialog fields are name, port, user, password and address, in that order.
        user.dialogSteps << ScriptedUser::accept({"Yard", QString::number(oldPort), "admin", Password, "127.0.0.1"});
        window->slot_button_clicked_addnew_device();
        QCOMPARE(window->getDeviceConfigurations().size(), 1);
        // The add dialog creates the token, so it is read back from the only configuration.
        const QString token = window->getDeviceConfigurations().at(0).token;
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), 2, 20000);
        // The old device's first stream is 1920 wide, unlike the new one's 2560, so a later 2560
        // proves the profiles were replaced.
        QCOMPARE(window->getDeviceConfiguration(token)->liveSources.at(0).profiles.at(0).width, 1920);

        // Cleared so any request that still reaches the old device after the edit shows up.
        oldDevice.clearRequests();
        user.dialogSteps << ScriptedUser::accept({"Yard", QString::number(newPort), "operator", "new-" + Password,
                                                  "127.0.0.1"});
        window->slot_button_clicked_edit_device(token);
        // The new port is in the record as soon as the edit slot returns, before any answer.
        QCOMPARE(window->getDeviceConfiguration(token)->managementport, int(newPort));

        // The new streams reached both sources.
        auto streamsUpdated = [&] {
            const DeviceConfiguration* device = window->getDeviceConfiguration(token);
            if (device->liveSources.size() != 2)
                return false;
            for (const YVN::LiveStreamingSource& source : device->liveSources) {
                if (source.profiles.isEmpty() || source.profiles.at(0).width != 2560)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(streamsUpdated(), 20000);

        // Identity, channels, then the two profile queries in either order.
        QStringList paths = answeredPaths(newDevice);
        // Identity and channel list come first in order; the two profile queries may come in
        // either order, so only that tail is sorted.
        QCOMPARE(paths.size(), 4);
        std::sort(paths.begin() + 2, paths.end());
        QCOMPARE(paths, (QStringList{L1, L2, lapiStreams(1), lapiStreams(2)}));
        // Every answered request was accepted under the new user's digest login.
        for (const QJsonObject& request : newDevice.requests()) {
            if (request.value("status").toInt() == 401)
                continue;
            QCOMPARE(request.value("auth").toString(), QString("accepted"));
            QVERIFY(FakeDevice::header(request, "Authorization").contains("username=\"operator\""));
        }
        // Not one request went to the old device after the edit.
        QVERIFY(oldDevice.requests().isEmpty());

        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QCOMPARE(device->liveSources.size(), 2);
        QCOMPARE(sourcesWithProfiles(token, 2), 2);
        QTRY_COMPARE(sourceRows(token), (QStringList{"1", "2"}));
        // The only device is top-level item 0, and it holds exactly two source rows, not four.
        QCOMPARE(tree()->treeWidget()->topLevelItem(0)->childCount(), 2);
        QCOMPARE(lampText(token), QString("Online"));
    }

    // An edit that changes how the device is reached (address, port or
    // login) may lead to a device of the other protocol: the protocol is
    // found again, the device type stays, and nothing the old device
    // reported (its streams, its MAC address) stays with the new one.
    void editedDeviceFindsItsProtocolAgain_data()
    {
        // macAddress is the value expected after the edit: the ISAPI fake reports one, LAPI none.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("macAddress"); // LAPI reports none
        QTest::newRow("ISAPI to LAPI") << "isapi" << "lapi" << "";
        QTest::newRow("LAPI to ISAPI") << "lapi" << "isapi" << "02:00:00:00:00:01";
    }

    void editedDeviceFindsItsProtocolAgain()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, macAddress);
        // The single channel's streams as each protocol's fake serves them; seeing the second
        // device's set proves it answered in its own protocol.
        const auto streamsOf = [](const QString& protocol) {
            return protocol == "lapi"
                       ? QStringList{"1: rtsp://127.0.0.1/unicast/c1/s0/ rtsp://127.0.0.1/unicast/c1/s1/"}
                       : QStringList{"1: rtsp://127.0.0.1/Streaming/channels/101 "
                                     "rtsp://127.0.0.1/Streaming/channels/102"};
        };
        FakeDevice first;
        const quint16 firstPort = first.start(deviceConfig(from, "recorder", 1));
        QVERIFY2(firstPort, qPrintable(first.errorString()));
        FakeDevice second;
        const quint16 secondPort = second.start(deviceConfig(to, "recorder", 1));
        QVERIFY2(secondPort, qPrintable(second.errorString()));

        const QString token = "{ed170000-0000-0000-0000-000000000001}";
        // The first device is stored with its protocol, so the first start asks only that.
        writeDevices({storedDevice(token, firstPort, from)});
        startWindow();
        QTRY_COMPARE_WITH_TIMEOUT(streamAddresses(token), streamsOf(from), 20000);
        QCOMPARE(window->getDeviceConfiguration(token)->protocol, from);

        // The address stays and the port moves to the second device, which speaks the other
        // protocol.
        user.dialogSteps << ScriptedUser::accept({"Moved", QString::number(secondPort), "admin", Password,
                                                  "127.0.0.1"});
        window->slot_button_clicked_edit_device(token);
        // The new device's streams, and only those, prove that it answered
        // in its protocol.
        QTRY_COMPARE_WITH_TIMEOUT(streamAddresses(token), streamsOf(to), 20000);
        QCOMPARE(lampText(token), QString("Online"));
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QCOMPARE(device->protocol, to);
        // Going from ISAPI to LAPI the old device's MAC address is dropped, not kept.
        QCOMPARE(device->macAddress, macAddress);
        // The device type is not derived from the answers; it stays what the record had.
        QCOMPARE(device->device_ui_type, QString("camera_dome"));
        QTRY_COMPARE(protocolsInFile().value(token), to);
    }

    // A four-channel LAPI recorder edited into a one-channel ISAPI camera
    // elsewhere: its queries still on their way to the recorder are
    // cancelled, its sources, streams and source rows go, every cell playing
    // them (live, popped out, playback) stops, and the camera is asked as a
    // new device. An edit of the name alone then keeps all of it.
    void editedIntoAnotherDevice()
    {
        // Cells play through fake players, so their addresses and playing state can be checked
        // after the edit.
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        // The streams of channels 3 and 4 are held back past the window's own
        // deadline: still on their way at the edit however slow the machine,
        // so nothing but their cancelling ends those queries.
        FakeDevice recorder;
        // A 60-second delay on channels 3 and 4 keeps those two profile queries unanswered for the
        // whole test.
        const quint16 recorderPort = recorder.start(deviceConfig(
            "lapi", "recorder", 4,
            {{"identity", QJsonObject{{"model", "NVR-204-P4"}}},
             {"faults", QJsonArray{QJsonObject{{"path", lapiStreams(3)}, {"mode", "delay"}, {"delayMs", 60000}},
                                   QJsonObject{{"path", lapiStreams(4)}, {"mode", "delay"}, {"delayMs", 60000}}}}}));
        QVERIFY2(recorderPort, qPrintable(recorder.errorString()));
        FakeDevice camera;
        const quint16 cameraPort = camera.start(deviceConfig(
            "isapi", "camera", 1, {{"host", "127.0.0.2"}, {"identity", QJsonObject{{"model", "FD-CAM-1"}}}}));
        QVERIFY2(cameraPort, qPrintable(camera.errorString()));

        startWindow();
        const QString token = "{ed170000-0000-0000-0000-000000000004}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", recorderPort, "Recorder", "", "admin",
                                       Password, "");
        // Four rows come from the channel list, but only two sources get profiles, since channels
        // 3 and 4 are held back.
        QTRY_COMPARE_WITH_TIMEOUT(sourceRows(token), (QStringList{"1", "2", "3", "4"}), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(token, 2), 2, 20000);
        auto askedLate = [&] {
            const QStringList paths = answeredPaths(recorder);
            return paths.contains(lapiStreams(3)) && paths.contains(lapiStreams(4));
        };
        // Waits until the held requests have reached the recorder, so they are in flight at the
        // edit.
        QTRY_VERIFY_WITH_TIMEOUT(askedLate(), 20000);

        // Cells on the recorder's sources: two live ones, their popped-out
        // copies and a playback cell.
        VideoDisplayWidgetContainer* grid = window->livePage()->getLiveViewContainer();
        // Sources 1 and 2 go to cells 0 and 1 with stream 1, the sub stream; cell 0 then plays
        // channel 1's s1 address.
        window->slot_dragNDrop_Live_Source(token, "1", 1, 0);
        window->slot_dragNDrop_Live_Source(token, "2", 1, 1);
        auto player = [](VideoWidget* cell) { return static_cast<FakeMediaPlayer*>(cell->GetPlayer()); };
        QCOMPARE(player(grid->getVideoWidget(0))->currentUrl,
                 YVN::LiveStreamingSource::MakeUriWithLogin("rtsp://127.0.0.1/unicast/c1/s1/", "admin", Password));
        window->livePage()->slot_popout_live_container();
        std::unique_ptr<QWidget> popOut;
        // The popped-out copy is the first top-level widget other than the window that holds a
        // grid; unique_ptr deletes it when the test ends.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!popOut && widget != window.get() && widget->findChild<VideoDisplayWidgetContainer*>())
                popOut.reset(widget);
        }
        QVERIFY(popOut);
        VideoDisplayWidgetContainer* popOutGrid = popOut->findChild<VideoDisplayWidgetContainer*>();
        QVERIFY(player(popOutGrid->getVideoWidget(1))->isPlaying());
        VideoWidget* playbackCell = window->playbackWhenPage()->getVideoWidgetContainer()->getVideoWidget(0);
        // A playback cell bound to source 1 and started at a given time must have a stream address
        // before the edit.
        playbackCell->SetPlaybackVideoSource(token, "1", YVN::EventTimeSpan());
        playbackCell->slot_startPlayback(QDateTime(QDate(2019, 6, 1), QTime(10, 0)));
        QVERIFY(!playbackCell->GetStreamUrl().isEmpty());

        // The recorder's request count before the edit; it must not grow after it.
        const int recorderRequests = recorder.requests().size();
        user.dialogSteps << ScriptedUser::accept({"Camera", QString::number(cameraPort), "admin", Password,
                                                  "127.0.0.2"});
        window->slot_button_clicked_edit_device(token);

        // At once: nothing of the recorder is left to play or to pick.
        QVERIFY(streamAddresses(token).isEmpty());
        QVERIFY(sourceRows(token).isEmpty());
        for (VideoDisplayWidgetContainer* cells : {grid, popOutGrid}) {
            for (int i : {0, 1}) {
                QVERIFY(cells->getVideoWidget(i)->GetDeviceToken().isEmpty());
                QVERIFY(!player(cells->getVideoWidget(i))->isPlaying());
            }
        }
        QVERIFY(playbackCell->GetDeviceToken().isEmpty());
        QVERIFY(playbackCell->GetStreamUrl().isEmpty());
        // The edited device shows "Connecting" again while the camera is asked.
        QCOMPARE(lampText(token), QString("Connecting"));
        // The recorder's queries go, with the answers still on their way
        // (held back for a minute, they cannot have ended them).
        QTRY_COMPARE(queriesTo(recorderPort), 0);

        const QStringList cameraStreams{"1: rtsp://127.0.0.2/Streaming/channels/101 "
                                        "rtsp://127.0.0.2/Streaming/channels/102"};
        QTRY_COMPARE_WITH_TIMEOUT(streamAddresses(token), cameraStreams, 20000);
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QCOMPARE(device->protocol, QString("isapi"));
        QCOMPARE(device->model, QString("FD-CAM-1"));
        QCOMPARE(lampText(token), QString("Online"));
        QTRY_COMPARE(sourceRows(token), QStringList{"1"}); // the camera's one input
        QCOMPARE(recorder.requests().size(), recorderRequests);
        // After the edit the protocol is found again: L1 first, then the ISAPI camera chain
        // including its own input and stream lists.
        QCOMPARE(answeredPaths(camera), (QStringList{L1, I1, I2, "/ISAPI/System/Video/inputs/channels", I3,
                                                     "/ISAPI/Streaming/channels"}));

        // A cell started now plays the camera.
        const QString cameraSubStream =
            YVN::LiveStreamingSource::MakeUriWithLogin("rtsp://127.0.0.2/Streaming/channels/102", "admin", Password);
        // A new drop after the edit plays the camera's sub stream.
        window->slot_dragNDrop_Live_Source(token, "1", 1, 0);
        QCOMPARE(player(grid->getVideoWidget(0))->currentUrl, cameraSubStream);

        // A new name alone: no query (the row would show "Connecting" at
        // once), the streams stay and the cell plays on.
        user.dialogSteps << ScriptedUser::accept({"Gate camera", QString(), QString(), QString(), QString()});
        window->slot_button_clicked_edit_device(token);
        QCOMPARE(tree()->GetDeviceWidget(token)->nameLabel()->text(), QString("Gate camera"));
        // Checked at once: a query would have set the lamp to "Connecting" before this line.
        QCOMPARE(lampText(token), QString("Online"));
        QCOMPARE(streamAddresses(token), cameraStreams);
        QCOMPARE(window->getDeviceConfiguration(token)->model, QString("FD-CAM-1"));
        QVERIFY(player(grid->getVideoWidget(0))->isPlaying());
        QCOMPARE(player(grid->getVideoWidget(0))->currentUrl, cameraSubStream);
    }

    // The identity a device reports replaces the stored one where it reports
    // a value; a field it leaves out (LAPI has no MAC address) keeps the
    // stored value. Characters that XML does not allow are left out, so that
    // the table can still be written.
    void reportedIdentityIsStored()
    {
        FakeDevice fake;
        // U+0001 and U+FFFE are not allowed in XML, so the stored name must come out as
        // "Gatecamera".
        const QString reportedName = QString("Gate") + QChar(0x1) + "camera" + QChar(0xFFFE);
        const quint16 port = fake.start(deviceConfig(
            "lapi", "recorder", 1,
            {{"identity", QJsonObject{{"deviceName", reportedName}, {"model", "FD-2000"}, {"serialNumber", "SN-9"}}}}));
        QVERIFY2(port, qPrintable(fake.errorString()));

        const QString token = "{1de00000-0000-0000-0000-000000000001}";
        DeviceConfiguration stored = storedDevice(token, port, "lapi");
        // The stored MAC address must survive, since the LAPI fake reports none.
        stored.macAddress = "02:00:00:00:00:99";
        stored.deviceName = "Old name";
        stored.model = "FD-1000";
        writeDevices({stored});
        startWindow();
        // "Online" marks the end of the identity query.
        QTRY_COMPARE_WITH_TIMEOUT(lampText(token), QString("Online"), 20000);

        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QCOMPARE(device->deviceName, QString("Gatecamera"));
        QCOMPARE(device->model, QString("FD-2000"));
        QCOMPARE(device->serialnumber, QString("SN-9"));
        QCOMPARE(device->macAddress, QString("02:00:00:00:00:99"));
        // The table is written after the answer, so the filtered name is waited for in the file.
        QTRY_COMPARE(fieldInFile("deviceName").value(token), QString("Gatecamera"));
        QCOMPARE(fieldInFile("macAddress").value(token), QString("02:00:00:00:00:99"));

        // Later changes reach the file as well.
        window->AddDeviceConfiguration("", "10.0.0.99", "10.0.0.99", 80, "Second", "", "admin", "x", "lapi");
        QVERIFY(user.informations.isEmpty());
        QCOMPARE(fieldInFile("description").size(), 2);
    }

    // A device that answers with the protocol and identity already stored
    // leaves the table file alone (on most starts every device does); what
    // is new reaches the file (above).
    void unchangedIdentityIsNotWrittenAgain()
    {
        FakeDevice fake;
        const quint16 port = fake.start(deviceConfig(
            "lapi", "recorder", 1,
            {{"identity", QJsonObject{{"deviceName", "Gate"}, {"model", "FD-2000"}, {"serialNumber", "SN-7"}}}}));
        QVERIFY2(port, qPrintable(fake.errorString()));
        const QString token = "{1de00000-0000-0000-0000-000000000002}";
        DeviceConfiguration stored = storedDevice(token, port, "lapi");
        stored.deviceName = "Gate";
        stored.model = "FD-2000";
        stored.serialnumber = "SN-7";
        writeDevices({stored});
        startWindow();
        // From here on every write of the table fails (a folder in its place)
        // and says so; a write still waiting is made when the window goes.
        QVERIFY(QFile::remove(deviceFilePath()));
        QVERIFY(QDir().mkpath(deviceFilePath()));
        // Lines from the window's start are dropped, so only what follows the answers is checked.
        LogLines::take();
        QTRY_COMPARE_WITH_TIMEOUT(lampText(token), QString("Online"), 20000);
        // Destroying the window forces a pending write, so a write queued by the answers would
        // also show in the log.
        window.reset();
        const QStringList lines = LogLines::take();
        // The folder is removed before the check, so a failure does not leave it for the next
        // test, whose QFile::remove would not delete a folder.
        QVERIFY(QDir(deviceFilePath()).removeRecursively());
        QVERIFY2(!lines.join('\n').contains("Failed to save configuration"), qPrintable(lines.join('\n')));
    }

    // Removing a device while its requests are on their way releases every
    // query object it had, LAPI and ISAPI alike; nothing answers later.
    void removeWhileQueriesRun_data()
    {
        // hangingRequests is the number of held requests to wait for before the removal, so it
        // decides at which step the device is removed.
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("hangingPath");
        QTest::addColumn<int>("hangingRequests");

        // With 0 the wait ends at once, so the device is removed before its first request is sent.
        QTest::newRow("before the first request") << "lapi" << L1 << 0;
        QTest::newRow("LAPI identity") << "lapi" << L1 << 1;
        QTest::newRow("LAPI profiles") << "lapi" << "/LAPI/V1.0/Channels/*/Media/Video/Streams/DetailInfos" << 4;
        // The ISAPI fake lets LAPI fail first, then holds I3, so the removal happens during the
        // ISAPI profile step.
        QTest::newRow("ISAPI after LAPI, profiles") << "isapi" << I3 << 1;
    }

    void removeWhileQueriesRun()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, hangingPath);
        QFETCH(int, hangingRequests);

        FakeDevice fake;
        QJsonArray faults;
        if (hangingPath.contains("/*/")) {
            for (int c = 1; c <= 4; ++c)
                faults.append(QJsonObject{{"path", lapiStreams(c)}, {"mode", "hang"}});
        } else {
            faults.append(QJsonObject{{"path", hangingPath}, {"mode", "hang"}});
        }
        const quint16 port = fake.start(deviceConfig(protocol, "recorder", 4, {{"faults", faults}}));
        QVERIFY2(port, qPrintable(fake.errorString()));

        startWindow();
        const QString token = "{dead0000-0000-0000-0000-000000000001}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", port, "Gone", "", "admin", Password, "");
        // Counts requests the fake device reports as held by a hang fault, e.g. 4 once all LAPI
        // profile queries are held.
        auto hanging = [&] {
            int count = 0;
            for (const QJsonObject& request : fake.requests())
                count += request.value("fault").toString() == "hang" ? 1 : 0;
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(hanging(), hangingRequests, 20000);
        // At least one query object exists for the device at the moment of removal.
        QVERIFY(queryObjects(token) > 0);
        QCOMPARE(window->getDeviceConfigurations().size(), 1);

        // The scripted confirmation answers Yes, so the removal goes ahead.
        user.answer = QMessageBox::Yes;
        window->slot_button_clicked_remove_device(token);
        // The record is gone as soon as the slot returns; the query objects may need longer.
        QVERIFY(!window->getDeviceConfiguration(token));
        QTRY_COMPARE_WITH_TIMEOUT(queryObjects(token), 0, 10000);

        // A device added afterwards is queried as usual.
        FakeDevice other;
        const quint16 otherPort = other.start(deviceConfig("lapi", "recorder", 1));
        QVERIFY2(otherPort, qPrintable(other.errorString()));
        const QString next = "{0e470000-0000-0000-0000-000000000002}";
        // The new device's answers must not be mixed with the removed one's: it reaches one source
        // with two profiles and is the only configuration.
        window->AddDeviceConfiguration(next, "127.0.0.1", "127.0.0.1", otherPort, "Next", "", "admin", Password, "");
        QTRY_COMPARE_WITH_TIMEOUT(sourcesWithProfiles(next, 2), 1, 20000);
        QCOMPARE(window->getDeviceConfigurations().size(), 1);
        // A request that had not been sent when the device went never is.
        if (hangingRequests == 0)
            QVERIFY(fake.requests().isEmpty());
        QCOMPARE(tree()->GetDeviceCount(), 1);
        QVERIFY(sourceRows(token).isEmpty());
    }

    // Answers for a device that is no longer stored change nothing.
    void answersForAnUnknownDevice()
    {
        startWindow();
        FakeDevice fake;
        const QString token = addSilentDevice(fake);
        QVERIFY2(!token.isEmpty(), qPrintable(fake.errorString()));
        // A token that was never stored; every slot below gets it as if an answer for a removed
        // device arrived.
        const QString gone = "{00000000-0000-0000-0000-00000000dead}";

        YVN::LiveStreamingSource source;
        source.token = "1";
        YVN::MediaProfile profile;
        profile.token = "0";
        profile.videoSourceToken = "1";
        profile.uri = "rtsp://127.0.0.1/x";
        // Each success and error slot of every query step, in both protocols, plus the removal and
        // connect calls, must ignore the unknown token.
        window->slot_deviceinfo_unv_success(gone);
        window->slot_deviceinfo_unv_error(gone, 1, "x");
        window->slot_deviceinfo_hik_success(gone);
        window->slot_deviceinfo_hik_error(gone, 1, "x");
        window->slot_setDeviceProtocol(gone, "lapi");
        window->slot_videoSources_unv_success(gone, {source});
        window->slot_videoSources_unv_error(gone, 1, "x");
        window->slot_videoSources_hik_success(gone, {source});
        window->slot_videoSources_hik_error(gone, 1, "x");
        window->slot_mediaprofiles_unv_success(gone, {profile});
        window->slot_mediaprofiles_unv_error(gone, 1, "x");
        window->slot_mediaprofiles_hik_success(gone, {profile});
        window->slot_mediaprofiles_hik_error(gone, 1, "x");
        window->RemoveDeviceFromNetworkThreads(gone);
        // Even connecting with empty fields for the unknown token creates nothing.
        window->ConnectAndGetDeviceInfo(gone, "", "", "", 0, "lapi");

        // The query-object getters return null for an unknown device instead of creating one.
        QVERIFY(!window->getDeviceInfoThread(gone));
        QVERIFY(!window->getDeviceInfoThread_Hik(gone));
        QVERIFY(!window->getVideoSourceInfoThread(gone));
        QVERIFY(!window->getVideoSourceInfoThread_Hik(gone));
        QVERIFY(!window->getMediaProfilesThread(gone, "1"));
        QVERIFY(!window->getMediaProfilesThread_Hik(gone));
        QCOMPARE(window->getDeviceConfigurations().size(), 1);
        // The stored device is untouched: no sources, still one row, lamp still "Connecting".
        QVERIFY(window->getDeviceConfiguration(token)->liveSources.isEmpty());
        QCOMPARE(tree()->GetDeviceCount(), 1);
        QCOMPARE(queryObjects(gone), 0);
        QCOMPARE(lampText(token), QString("Connecting"));

        // The same query object serves a device on every call.
        QCOMPARE(window->getDeviceInfoThread(token), window->getDeviceInfoThread(token));
        QCOMPARE(window->getMediaProfilesThread(token, "1"), window->getMediaProfilesThread(token, "1"));
        QVERIFY(window->getMediaProfilesThread(token, "1") != window->getMediaProfilesThread(token, "2"));
    }

    // The status slots of the query worker, invoked by name as the worker's
    // connections would.
    void timeReports_data()
    {
        // Columns: the network error, HTTP status and device response code of the report, the
        // expected lamp image and text, and whether the device time is stored.
        QTest::addColumn<int>("networkError");
        QTest::addColumn<int>("statusCode");
        QTest::addColumn<int>("responseCode");
        QTest::addColumn<QString>("lamp");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("timeStored");

        using E = QNetworkReply::NetworkError;
        // A host that cannot be found shows red, with the text TranslateNetworkResultCode gives
        // for it.
        QTest::newRow("host not found") << int(E::HostNotFoundError) << 0 << 0 << "status_red"
                                        << YVN::TranslateNetworkResultCode(E::HostNotFoundError) << false;
        // A refused connection shows yellow with its translated text.
        QTest::newRow("refused") << int(E::ConnectionRefusedError) << 0 << 0 << "status_yellow"
                                 << YVN::TranslateNetworkResultCode(E::ConnectionRefusedError) << false;
        QTest::newRow("authentication") << int(E::AuthenticationRequiredError) << 0 << 0 << "status_yellow"
                                        << QString("Authentication Required") << false;
        // A 401 status shows "Login Failed".
        QTest::newRow("login failed") << 0 << 401 << 0 << "status_yellow" << "Login Failed" << false;
        // Only a 200 with response code 0 stores the time; the lamp stays yellow and "Connecting",
        // since the time alone does not bring the device online.
        QTest::newRow("time") << 0 << 200 << 0 << "status_yellow" << "Connecting" << true;
        // A device response code other than 0 leaves the time unstored even under HTTP 200.
        QTest::newRow("device refused the request") << 0 << 200 << 5 << "status_yellow" << "Connecting" << false;
    }

    void timeReports()
    {
        QFETCH(int, networkError);
        QFETCH(int, statusCode);
        QFETCH(int, responseCode);
        QFETCH(QString, lamp);
        QFETCH(QString, text);
        QFETCH(bool, timeStored);

        startWindow();
        FakeDevice fake;
        const QString token = addSilentDevice(fake);
        QVERIFY2(!token.isEmpty(), qPrintable(fake.errorString()));

        YVN::DeviceCommStatus status;
        status.networkError = networkError;
        status.statusCode = statusCode;
        status.responseCode = responseCode;
        const QDateTime deviceTime(QDate(2019, 6, 1), QTime(12, 30));
        // Invoked by name with DirectConnection, so the slot has run when the call returns;
        // invokeMethod returns false if no slot matches the name and argument types.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "slot_device_comm_timeInfo", Qt::DirectConnection,
                                          Q_ARG(QString, token), Q_ARG(YVN::DeviceCommStatus, status),
                                          Q_ARG(QDateTime, deviceTime)));
        QCOMPARE(lampImage(token), lamp);
        QCOMPARE(lampText(token), text);
        // The record's time matches the reported one exactly when the row expects it stored.
        QCOMPARE(window->getDeviceConfiguration(token)->deviceTime == deviceTime, timeStored);
    }

    void identityProfileAndFailureReports()
    {
        startWindow();
        FakeDevice fake;
        const QString token = addSilentDevice(fake);
        QVERIFY2(!token.isEmpty(), qPrintable(fake.errorString()));

        YVN::DeviceCommStatus status;
        // The response string becomes the row's text, as the first report shows.
        status.statusCode = 364;
        status.responseString = "Locked out";
        // Sends one identity report with fixed MAC, name, serial, id, version and maker; only the
        // model and the shared status change between calls.
        auto report = [&](const QString& model) {
            return QMetaObject::invokeMethod(
                window.get(), "slot_device_comm_deviceInfo", Qt::DirectConnection, Q_ARG(QString, token),
                Q_ARG(YVN::DeviceCommStatus, status), Q_ARG(QString, "02:00:00:00:00:09"), Q_ARG(QString, "cam-9"),
                Q_ARG(QString, "SN-9"), Q_ARG(QString, "id-9"), Q_ARG(QString, model), Q_ARG(QString, "V9"),
                Q_ARG(QString, "Maker"), Q_ARG(int, 3));
        };
        QVERIFY(report("IPC-B2120-IR"));
        // A report under status code 364 shows yellow with the device's own text, yet the identity
        // fields are still stored.
        QCOMPARE(lampImage(token), QString("status_yellow"));
        QCOMPARE(lampText(token), QString("Locked out"));
        const DeviceConfiguration* device = window->getDeviceConfiguration(token);
        QCOMPARE(device->macAddress, QString("02:00:00:00:00:09"));
        QCOMPARE(device->deviceName, QString("cam-9"));
        QCOMPARE(device->serialnumber, QString("SN-9"));
        QCOMPARE(device->model, QString("IPC-B2120-IR"));
        QCOMPARE(device->version, QString("V9"));
        QCOMPARE(device->manufacturer, QString("Maker"));
        YVNProduct product;
        QVERIFY(window->slot_getProductInfoFromModel("IPC-B2120-IR", product));
        // The type label follows the catalogue product of the reported model, while the name label
        // keeps the user's description "Quiet", not the reported device name.
        QCOMPARE(tree()->GetDeviceWidget(token)->typeLabel()->text(), product.name);
        QCOMPARE(tree()->GetDeviceWidget(token)->nameLabel()->text(), QString("Quiet"));

        // The same report under status code 0 shows green, and under 9 red.
        status.statusCode = 0;
        status.responseString = "OK";
        QVERIFY(report("IPC-B2120-IR"));
        QCOMPARE(lampImage(token), QString("status_green"));
        status.statusCode = 9;
        QVERIFY(report("IPC-B2120-IR"));
        QCOMPARE(lampImage(token), QString("status_red"));

        // Profiles go to their sources; a source not stored is made.
        YVN::LiveStreamingSource stored;
        stored.token = "1";
        stored.name = "Front";
        // A source stored directly in the record, so the profile report finds one existing source.
        window->getDeviceConfiguration(token)->AddLiveStreamingSource(&stored);
        // Profile "a" belongs to the stored source 1; "b" and "c" name source 7, which is not
        // stored.
        QVector<YVN::MediaProfile> profiles(3);
        profiles[0].token = "a";
        profiles[0].videoSourceToken = "1";
        profiles[1].token = "b";
        profiles[1].videoSourceToken = "7";
        profiles[2].token = "c";
        profiles[2].videoSourceToken = "7";
        QVERIFY(QMetaObject::invokeMethod(window.get(), "slot_device_comm_mediaProfiles", Qt::DirectConnection,
                                          Q_ARG(QString, token), Q_ARG(YVN::DeviceCommStatus, status),
                                          Q_ARG(QVector<YVN::MediaProfile>, profiles)));
        device = window->getDeviceConfiguration(token);
        // Source 7 is made for the two profiles, named "Live Stream", after source 1, which gets
        // its one profile.
        QCOMPARE(device->liveSources.size(), 2);
        QCOMPARE(device->liveSources.at(0).profiles.size(), 1);
        QCOMPARE(device->liveSources.at(1).name, QString("Live Stream"));
        QCOMPARE(device->liveSources.at(1).token, QString("7"));
        QCOMPARE(device->liveSources.at(1).profiles.size(), 2);

        // The slots that only carry the worker's shape do nothing.
        for (const char* name : {"slot_discoverDevices", "slot_deviceInfoThreadCompleted", "slot_getDeviceInfoCompleted"})
            QVERIFY(QMetaObject::invokeMethod(window.get(), name, Qt::DirectConnection));
        // An empty source list leaves the two existing sources in place.
        QVERIFY(QMetaObject::invokeMethod(window.get(), "slot_device_comm_videoSources", Qt::DirectConnection,
                                          Q_ARG(QString, token), Q_ARG(YVN::DeviceCommStatus, status),
                                          Q_ARG(QVector<YVN::LiveStreamingSource>, {})));
        QCOMPARE(window->getDeviceConfiguration(token)->liveSources.size(), 2);

        // A failure report shows on the row, and its reporter goes, also for
        // a device that is not stored.
        for (const QString& reported : {token, QString("{not-stored}")}) {
            QPointer<StatusReporter> reporter = new StatusReporter;
            connect(reporter.data(), &StatusReporter::signal_connection_failed, window.get(),
                    &MainWindow::slot_connection_failed);
            emit reporter->signal_connection_failed(reported);
            QTRY_VERIFY(reporter.isNull());
        }
        // The stored token's report sets the red lamp with "Connection Failed".
        QCOMPARE(lampImage(token), QString("status_red"));
        QCOMPARE(lampText(token), QString("Connection Failed"));
    }

    // A device dropped on a cell starts its sources in consecutive cells of
    // the live grid, with the sub stream; cells past the grid are skipped.
    void deviceDroppedOnCells()
    {
        // The silent device keeps queries from touching the sources added by hand below.
        MediaPlayer::setFactory([](QObject* parent) { return new FakeMediaPlayer(parent); });
        startWindow();
        FakeDevice fake;
        const QString token = addSilentDevice(fake);
        QVERIFY2(!token.isEmpty(), qPrintable(fake.errorString()));
        for (int c = 1; c <= 4; ++c) {
            YVN::LiveStreamingSource source;
            source.token = QString::number(c);
            source.name = QString("Camera %1").arg(c);
            for (int s = 0; s < 2; ++s) {
                YVN::MediaProfile profile;
                profile.token = QString::number(s);
                profile.videoSourceToken = source.token;
                profile.uri = QString("rtsp://127.0.0.1/unicast/c%1/s%2/").arg(c).arg(s);
                source.AddToProfiles(profile);
            }
            window->getDeviceConfiguration(token)->AddLiveStreamingSource(&source);
        }
        VideoDisplayWidgetContainer* grid = window->livePage()->getLiveViewContainer();
        // The live grid has 25 cells, indices 0 to 24, which the drops near the end depend on.
        QCOMPARE(grid->GetCellCount(), 25);
        auto boundSource = [&](int index) { return grid->getVideoWidget(index)->GetVideoSourceToken(); };

        // Dropped on cell 0 of the live grid.
        emit grid->getVideoWidget(0)->signal_dragNDropDevice(token, 0);
        for (int i = 0; i < 4; ++i) {
            VideoWidget* cell = grid->getVideoWidget(i);
            QCOMPARE(cell->GetDeviceToken(), token);
            QCOMPARE(boundSource(i), QString::number(i + 1));
            QCOMPARE(cell->GetSubstreamIndex(), 1);
            auto* player = static_cast<FakeMediaPlayer*>(cell->GetPlayer());
            QCOMPARE(player->currentUrl,
                     YVN::LiveStreamingSource::MakeUriWithLogin(
                         QString("rtsp://127.0.0.1/unicast/c%1/s1/").arg(i + 1), "admin", Password));
        }
        QVERIFY(grid->getVideoWidget(4)->GetDeviceToken().isEmpty());

        // Dropped near the end: the sources that find no cell are skipped.
        LogLines::take();
        // At cell 23 only two cells remain: sources 1 and 2 take cells 23 and 24, and sources 3
        // and 4 each log "Video widget not found".
        window->slot_dragNDrop_Live_Device(token, 23);
        QCOMPARE(boundSource(23), QString("1"));
        QCOMPARE(boundSource(24), QString("2"));
        const QStringList lines = LogLines::take();
        QCOMPARE(lines.filter("Video widget not found").size(), 2);

        // A drop on a playback cell fills the live grid.
        VideoDisplayWidgetContainer* playbackGrid = window->playbackWhenPage()->getVideoWidgetContainer();
        // The drop comes from a playback cell, yet sources 1 to 4 go to live cells 10 to 13 and
        // the playback cell stays unbound.
        emit playbackGrid->getVideoWidget(0)->signal_dragNDropDevice(token, 10);
        QCOMPARE(boundSource(10), QString("1"));
        QCOMPARE(boundSource(13), QString("4"));
        QVERIFY(playbackGrid->getVideoWidget(0)->GetDeviceToken().isEmpty());

        // Unknown devices, sources and cells start nothing.
        window->slot_dragNDrop_Live_Device("{unknown}", 5);
        window->slot_dragNDrop_Live_Device(token, -3);
        window->slot_dragNDrop_Live_Device(token, std::numeric_limits<int>::max() - 1);
        window->slot_dragNDrop_Live_Source(token, "9", 0, 6);
        window->slot_dragNDrop_Live_Source(token, "1", 0, 25);
        // Cells 5 to 9 and 14 to 16 were filled by none of the drops above, so any token in them
        // came from one of these invalid calls.
        for (int i : {5, 6, 7, 8, 9, 14, 15, 16})
            QVERIFY(grid->getVideoWidget(i)->GetDeviceToken().isEmpty());
    }
};

VELMORA_TEST_MAIN(TestDeviceQueries)
#include "tst_devicequeries.moc"
