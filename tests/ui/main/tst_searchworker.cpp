// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The threaded recording search as the main window makes it: a worker for a
// device's source searches that device in its own protocol, its look-ups are
// answered by the window on the GUI thread, and the spans it finds reach the
// recording list through the window, every page of them.
#include "app/startup.h"
#include "query/searchmotionvideothread.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include "fakedevice.h"
#include "programhome.h"
#include "scripteduser.h"

#include <QApplication>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString Password = "p@ss:w/rd#1";
const QDate Day(2019, 6, 1);

QJsonObject recorder(const QString& protocol, int recordings)
{
    return QJsonObject{{"protocol", protocol},
                       {"kind", "recorder"},
                       {"channels", 2},
                       {"auth", QJsonObject{{"scheme", "digest"}, {"user", "admin"}, {"password", Password}}},
                       {"recordings", QJsonObject{{"date", Day.toString(Qt::ISODate)},
                                                  {"count", recordings},
                                                  {"pageLimit", 100}}}};
}

bool hasSource(MainWindow& window, const QString& token, const QString& source)
{
    DeviceConfiguration* device = window.getDeviceConfiguration(token);
    return device && device->GetLiveStreamingSource(source);
}

int spanRows(MainWindow& window, const QString& device, const QString& source)
{
    PlaybackEventWidget* row = window.playbackWhenPage()->getEventContainer()->GetPlaybackEventWidget(device, source);
    return row ? row->GetEventCollection().size() : -1;
}

} // namespace

class TestSearchWorker : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir home;
    ScriptedUser user;

private slots:
    void initTestCase()
    {
        QVERIFY(PrepareProgramAt(home));
        UserInteraction::setDefaults(user.interaction());
    }

    void searchReachesTheRecordingList_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("recordings");
        QTest::newRow("isapi, three pages") << "isapi" << 250;
        QTest::newRow("lapi") << "lapi" << 30;
    }

    void searchReachesTheRecordingList()
    {
        QFETCH(QString, protocol);
        QFETCH(int, recordings);
        FakeDevice device;
        QVERIFY2(device.start(recorder(protocol, recordings)), qPrintable(device.errorString()));

        MainWindow window(nullptr);
        const QString token = "{5ea00000-0000-0000-0000-000000000001}";
        window.AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", device.port(), "Recorder", "", "admin",
                                      Password, protocol);
        QTRY_VERIFY_WITH_TIMEOUT(hasSource(window, token, "1"), 30000);

        QVERIFY(!window.getVideoSearchEventsThread_Old("nobody", "1"));
        SearchMotionVideoThread* worker = window.getVideoSearchEventsThread_Old(token, "1");
        QVERIFY(worker);
        QCOMPARE(window.getVideoSearchEventsThread_Old(token, "1"), worker);
        QCOMPARE(worker->protocol, protocol);
        QCOMPARE(worker->password, Password);

        worker->startTime = QDateTime(Day, QTime(0, 0), Qt::LocalTime);
        worker->endTime = QDateTime(Day, QTime(23, 59, 59), Qt::LocalTime);
        QSignalSpy completed(worker, &SearchMotionVideoThread::signal_searchCompleted);
        QSignalSpy failed(worker, &SearchMotionVideoThread::signal_error);
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
        QTRY_COMPARE(completed.count() + failed.count(), 1);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().first().toString()));
        QTRY_COMPARE_WITH_TIMEOUT(spanRows(window, token, "1"), recordings, 10000);
    }

    void windowClosesWithARunningWorker_data()
    {
        QTest::addColumn<bool>("searching");
        // Closed at once, before the window had a turn to answer the worker's
        // look-ups: the worker is on its way to them or waits for them.
        QTest::newRow("before the look-ups are answered") << false;
        // Closed once the device has the first request, its answer held back.
        QTest::newRow("while the device answers") << true;
    }

    // A worker still searching when the window closes is stopped and freed,
    // also when it waits for the window to answer a look-up.
    void windowClosesWithARunningWorker()
    {
        QFETCH(bool, searching);
        FakeDevice device;
        QVERIFY2(device.start(recorder("isapi", 250), {"--delay-ms", "300"}), qPrintable(device.errorString()));
        auto window = std::make_unique<MainWindow>(nullptr);
        const QString token = "{5ea00000-0000-0000-0000-000000000002}";
        window->AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", device.port(), "Recorder", "", "admin",
                                       Password, "isapi");
        SearchMotionVideoThread* worker = window->getVideoSearchEventsThread_Old(token, "1");
        QVERIFY(worker);
        worker->startTime = QDateTime(Day, QTime(0, 0), Qt::LocalTime);
        worker->endTime = QDateTime(Day, QTime(23, 59, 59), Qt::LocalTime);
        QPointer<QThread> watched(worker);
        worker->start();
        if (searching) {
            QTRY_VERIFY_WITH_TIMEOUT(!device.requests().isEmpty(), 20000);
            QVERIFY(worker->isRunning());
        }
        window.reset();
        QVERIFY(!watched);
    }

    // A worker still searching when its device is removed asks for no
    // further page, ends and is freed; the window goes on without it.
    void removedDevicesWorkerEnds()
    {
        FakeDevice device;
        QVERIFY2(device.start(recorder("isapi", 250)), qPrintable(device.errorString()));
        QVERIFY(device.setFault({{"path", "/ISAPI/ContentMgmt/search*"}, {"mode", "delay"}, {"delayMs", 500}}));
        MainWindow window(nullptr);
        const QString token = "{5ea00000-0000-0000-0000-000000000003}";
        window.AddDeviceConfiguration(token, "127.0.0.1", "127.0.0.1", device.port(), "Recorder", "", "admin",
                                      Password, "isapi");
        SearchMotionVideoThread* worker = window.getVideoSearchEventsThread_Old(token, "1");
        QVERIFY(worker);
        worker->startTime = QDateTime(Day, QTime(0, 0), Qt::LocalTime);
        worker->endTime = QDateTime(Day, QTime(23, 59, 59), Qt::LocalTime);
        QPointer<QThread> watched(worker);
        // Pages the device received with the login (the first request of
        // the worker's thread meets a challenge first).
        const auto pagesAsked = [&device] {
            int pages = 0;
            for (const QJsonObject& request : device.requests())
                pages += request.value("path").toString().startsWith("/ISAPI/ContentMgmt/search")
                                 && request.value("auth").toString() == "accepted"
                             ? 1
                             : 0;
            return pages;
        };
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(pagesAsked() > 0, 20000);

        user.answer = QMessageBox::Yes;
        const int askedBefore = pagesAsked();
        window.slot_button_clicked_remove_device(token);
        QTRY_VERIFY_WITH_TIMEOUT(!watched, 20000);
        // It stopped after the page on its way; three had it gone on.
        QVERIFY2(pagesAsked() <= askedBefore + 1, qPrintable(QString::number(pagesAsked())));
    }
};

QTEST_MAIN(TestSearchWorker)
#include "tst_searchworker.moc"
