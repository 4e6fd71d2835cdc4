// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The road of the device query worker: a worker on its own thread, its
// signals queued to the main window's status slots, the device's row in the
// tree. The window's row belongs to a stored device whose own queries never
// answer (a silent fake), so whatever the row shows comes from the worker.

#include "app/startup.h"
#include "core/utilities.h"
#include "query/deviceinfothread.h"
#include "ui/common/drawwidget.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/mainwindow.h"

#include "fakedevice.h"
#include "programhome.h"
#include "scripteduser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Password = "Road-9x!secret";
const QString Token = "{40ad0000-0000-0000-0000-000000000001}";

QJsonObject deviceConfig(const QString& protocol, const QJsonArray& faults = {})
{
    return QJsonObject{{"protocol", protocol},
                       {"kind", "recorder"},
                       {"channels", 4},
                       {"faults", faults},
                       {"auth", QJsonObject{{"scheme", protocol == "onvif" ? "wsse" : "digest"}, {"user", "admin"}, {"password", Password}}}};
}

} // namespace

class TestWorkerRoad : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;
    std::unique_ptr<MainWindow> window;
    FakeDevice silent;

    DeviceWidget* row() { return window->deviceTree()->GetDeviceWidget(Token); }
    QString lampText() { return row() ? row()->statusLamp()->toolTip() : QString("<no row>"); }
    QString lampImage() { return row() ? row()->statusImageName() : QString("<no row>"); }

    // The window with the device's row; the window's own queries hang.
    // Without a login: a login's 401 challenge would answer them, and one at
    // the ONVIF address shows an ONVIF device.
    void startWindow()
    {
        QJsonObject config = deviceConfig("lapi", {QJsonObject{{"path", "*"}, {"mode", "hang"}}});
        config.insert("auth", "none");
        const quint16 port = silent.start(config);
        QVERIFY2(port, qPrintable(silent.errorString()));
        window = std::make_unique<MainWindow>(nullptr);
        window->AddDeviceConfiguration(Token, "127.0.0.1", "127.0.0.1", port, "Road", "", "admin", Password, "");
        QTRY_COMPARE(lampText(), QString("Connecting"));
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
    }

    void cleanup()
    {
        window.reset();
        silent.stop();
        QFile::remove(YVN::GetLocalConfigPath() + "/device_configuration.xml");
    }

    // Each protocol's fake, probed without a stored protocol, on loopback and
    // behind a real link (answers in pieces after a latency) whose device
    // closes the connection after every answer or drops a kept connection at
    // every third request: the row goes online with the device's identity,
    // and the profiles with their RTSP addresses reach the device record.
    void rowOnline_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("storedProtocol");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<QJsonObject>("network"); // how the answers travel
        const QJsonObject loopback;
        const QJsonObject closing{{"pieces", true}, {"closeAfterAnswer", true}};
        const QJsonObject dropping{{"pieces", true}, {"dropEvery", 3}};
        QTest::newRow("LAPI") << "lapi" << "lapi" << 8 << loopback;
        QTest::newRow("ISAPI") << "isapi" << "isapi" << 8 << loopback;
        QTest::newRow("ONVIF") << "onvif" << "" << 8 << loopback;
        QTest::newRow("LAPI, pieces, latency, closed after every answer") << "lapi" << "lapi" << 8 << closing;
        QTest::newRow("ISAPI, pieces, latency, closed after every answer") << "isapi" << "isapi" << 8 << closing;
        QTest::newRow("ONVIF, pieces, latency, closed after every answer") << "onvif" << "" << 8 << closing;
        QTest::newRow("LAPI, pieces, latency, dropped at every 3rd request") << "lapi" << "lapi" << 8 << dropping;
        QTest::newRow("ISAPI, pieces, latency, dropped at every 3rd request") << "isapi" << "isapi" << 8 << dropping;
        QTest::newRow("ONVIF, pieces, latency, dropped at every 3rd request") << "onvif" << "" << 8 << dropping;
    }

    void rowOnline()
    {
        QFETCH(QString, protocol);
        QFETCH(QString, storedProtocol);
        QFETCH(int, profiles);
        QFETCH(QJsonObject, network);
        startWindow();
        FakeDevice device;
        QJsonObject config = deviceConfig(protocol);
        if (!network.isEmpty())
            config.insert("network", network);
        const quint16 port = device.start(config);
        QVERIFY2(port, qPrintable(device.errorString()));

        auto worker = std::make_unique<DeviceInfoThread>(Token, nullptr);
        worker->SetConnectionInfo("127.0.0.1", port, "", "admin", Password);
        window->ConnectDeviceInfoThread(worker.get());
        QSignalSpy completed(worker.get(), &DeviceInfoThread::signal_deviceInfoThreadCompleted);
        worker->start();

        // The spy counts on the worker's thread; the window's slots follow queued.
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 30000);
        auto storedProfiles = [this] {
            QStringList uris;
            for (const YVN::LiveStreamingSource& source : window->getDeviceConfiguration(Token)->liveSources) {
                for (const YVN::MediaProfile& profile : source.profiles)
                    uris << profile.uri;
            }
            return uris;
        };
        QTRY_COMPARE(storedProfiles().size(), profiles);
        for (const QString& uri : storedProfiles())
            QVERIFY2(uri.startsWith("rtsp://"), qPrintable(uri));
        QCOMPARE(lampText(), protocol == "lapi" ? QString("Succeed") : QString(""));
        QCOMPARE(lampImage(), QString("status_green"));
        const DeviceConfiguration* stored = window->getDeviceConfiguration(Token);
        QCOMPARE(stored->model, QString("FD-1000"));
        QCOMPARE(stored->protocol, storedProtocol);
        QVERIFY(stored->deviceTime.isValid());
        QCOMPARE(row()->nameLabel()->text(), QString("Road"));
    }

    // A device that answers nothing: the row shows the failure, and the
    // window lets the reporting worker go.
    void deadDeviceShowsTheFailure()
    {
        startWindow();
        QPointer<DeviceInfoThread> worker = new DeviceInfoThread(Token, nullptr);
        worker->SetConnectionInfo("127.0.0.1", silent.port(), "", "admin", Password);
        worker->requestTimeout = 1000;
        window->ConnectDeviceInfoThread(worker);
        worker->start();
        QTRY_COMPARE_WITH_TIMEOUT(lampText(), QString("Connection Failed"), worker->ProbeTimeLimitMs() + 10000);
        QCOMPARE(lampImage(), QString("status_red"));
        QTRY_VERIFY(worker.isNull());
    }

    // On the GUI thread the worker sends nothing.
    void neverBlocksTheGuiThread()
    {
        FakeDevice device;
        const quint16 port = device.start(deviceConfig("lapi"));
        QVERIFY2(port, qPrintable(device.errorString()));
        DeviceInfoThread worker(Token, nullptr);
        worker.SetConnectionInfo("127.0.0.1", port, "", "admin", Password);
        QSignalSpy completed(&worker, &DeviceInfoThread::signal_deviceInfoThreadCompleted);
        worker.run();
        YVN::DeviceCommStatus status;
        QVERIFY(!worker.run_Lapi_GetDeviceTimeInfo(status));
        QVERIFY(!worker.run_Onvif_GetDeviceInfo());
        QCOMPARE(completed.size(), 0);
        QVERIFY(device.requests().isEmpty());
    }
};

QTEST_MAIN(TestWorkerRoad)
#include "tst_workerroad.moc"
