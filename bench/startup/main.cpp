// bench_startup: the application's start-up with many stored devices. It
// writes a device table of the given fake devices into a private
// configuration folder, builds and shows the main window as main() does, and
// measures
//   - the time from the start of the window until every device row is
//     "Online" and every device holds all its channels with their streams,
//     with their rows in the tree;
//   - the longest time the GUI thread did not get to a 10 ms timer (the
//     window's construction included, since the timer is started before it);
//   - the process's peak memory.
//
//   bench_startup --lapi-ports-file F --isapi-ports-file G [--channels 4]
//                 [--unknown-protocols] [--floor] [--timeout-ms 120000]
//
// With --floor no window is built: the same identity, channel and profile
// queries run for the same devices in this process, with the same message
// handler, and nothing else; that is the floor of the start-up.
//
// run.sh starts the fake devices and runs this program next to the HTTP
// benchmark's floor.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include <cstdio>
#include <sys/resource.h>

#include "app/logging.h"
#include "app/startup.h"
#include "core/devicetablefile.h"
#include "core/utilities.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/mainwindow.h"

#include "bench/common/benchsupport.h"

namespace {

QList<int> readPorts(const QString& path)
{
    QList<int> ports;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return ports;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("PORT "))
            ports.append(line.mid(5).toInt());
    }
    return ports;
}

class StartupBench : public QObject
{
public:
    StartupBench(int deviceCountArg, int channelsArg, int timeoutMsArg)
        : deviceCount(deviceCountArg)
        , channels(channelsArg)
        , timeoutMs(timeoutMsArg)
    {
    }

    void start()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        connect(&tick, &QTimer::timeout, this, [this] { onTick(); });
        clock.start();
        lastTick = 0;
        tick.start();
        // The window is built from the event loop, so that the timer sees the
        // construction as one long block, as a user would.
        QMetaObject::invokeMethod(this, [this] { buildWindow(); }, Qt::QueuedConnection);
    }

private:
    void buildWindow()
    {
        QElapsedTimer construction;
        construction.start();
        window = new MainWindow(nullptr);
        window->show();
        constructionMs = construction.nsecsElapsed() / 1e6;
        windowStartNs = clock.nsecsElapsed() - construction.nsecsElapsed();
        constructionTick = true;
    }

    void onTick()
    {
        const qint64 now = clock.nsecsElapsed();
        const double late = (now - lastTick) / 1e6 - 10.0;
        lastTick = now;
        if (late > maxLateMs)
            maxLateMs = late;
        // The first tick after the window was built waited for its construction.
        if (constructionTick)
            constructionTick = false;
        else if (window && late > maxLateAfterShowMs)
            maxLateAfterShowMs = late;
        if (late > 50.0) {
            ++blocksOver50;
            if (window)
                longBlocks << QStringLiteral("%1@%2").arg(late, 0, 'f', 0).arg((now - windowStartNs) / 1e6, 0, 'f', 0);
        }
        if (late > 16.0)
            ++blocksOver16;
        if (!window || ++ticks % 5 != 0)
            return;

        const Progress progress = measure();
        const double sinceStart = (now - windowStartNs) / 1e6;
        if (onlineMs < 0 && progress.online == deviceCount)
            onlineMs = sinceStart;
        if (storedMs < 0 && progress.stored == deviceCount)
            storedMs = sinceStart;
        if (shownMs < 0 && progress.shown == deviceCount)
            shownMs = sinceStart;
        if (progress.complete == deviceCount) {
            finish(sinceStart, progress);
            return;
        }
        if (sinceStart > timeoutMs) {
            fprintf(stdout, "TIMEOUT after %.0f ms: online=%d complete=%d of %d\n", sinceStart, progress.online,
                    progress.complete, deviceCount);
            fflush(stdout);
            QCoreApplication::exit(1);
        }
    }

    struct Progress
    {
        int online = 0;
        int stored = 0; // all channels with their streams in the record
        int shown = 0;  // all channel rows in the tree
        int complete = 0;
    };

    // Rows that show "Online", and devices whose row is online, with every
    // channel stored with its streams and shown as a row.
    Progress measure()
    {
        Progress progress;
        QTreeWidget* tree = window->deviceTree()->treeWidget();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            auto* row = qobject_cast<DeviceWidget*>(tree->itemWidget(item, 0));
            if (!row || row->statusImageName() != QLatin1String("status_green"))
                continue;
            ++progress.online;
            const bool shown = item->childCount() == channels;
            const DeviceConfiguration* device = window->getDeviceConfiguration(row->GetDeviceToken());
            bool stored = device && device->liveSources.size() == channels;
            for (int s = 0; stored && s < device->liveSources.size(); ++s)
                stored = device->liveSources.at(s).profiles.size() >= 2;
            progress.shown += shown ? 1 : 0;
            progress.stored += stored ? 1 : 0;
            progress.complete += (shown && stored) ? 1 : 0;
        }
        return progress;
    }

    void finish(double ms, const Progress& progress)
    {
        tick.stop();
        fprintf(stdout,
                "summary: devices=%d channels=%d online_ms=%.1f streams_stored_ms=%.1f rows_shown_ms=%.1f "
                "complete_ms=%.1f construction_ms=%.1f "
                "max_gui_block_ms=%.1f max_gui_block_after_show_ms=%.1f blocks_over_16ms=%d blocks_over_50ms=%d "
                "rss_mib=%.1f peak_mib=%.1f\n",
                deviceCount, channels, onlineMs, storedMs, shownMs, ms, constructionMs, maxLateMs, maxLateAfterShowMs, blocksOver16,
                blocksOver50, BenchProcess::MemoryMiB("VmRSS:"), BenchProcess::MemoryMiB("VmHWM:"));
        if (!longBlocks.isEmpty())
            fprintf(stdout, "blocks over 50 ms (length@time since start, ms): %s\n", qPrintable(longBlocks.join(' ')));
        fflush(stdout);
        Q_UNUSED(progress)
        QMetaObject::invokeMethod(this, [this] {
            delete window;
            window = nullptr;
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
    }

    int deviceCount;
    int channels;
    int timeoutMs;
    MainWindow* window = nullptr;
    QTimer tick;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 windowStartNs = 0;
    int ticks = 0;
    double maxLateMs = 0;
    double maxLateAfterShowMs = 0;
    bool constructionTick = false;
    int blocksOver16 = 0;
    int blocksOver50 = 0;
    double constructionMs = 0;
    double onlineMs = -1;
    double storedMs = -1;
    double shownMs = -1;
    QStringList longBlocks;
};

// The device queries alone: identity, then channels, then stream profiles,
// for every device at once, as the main window asks them.
class QueryFloor : public QObject
{
public:
    QueryFloor(const QVector<DeviceConfiguration>& devicesArg, int timeoutMsArg)
        : devices(devicesArg)
        , timeoutMs(timeoutMsArg)
    {
    }

    void start()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        connect(&tick, &QTimer::timeout, this, [this] { onTick(); });
        clock.start();
        tick.start();
        QMetaObject::invokeMethod(this, [this] {
            for (int i = 0; i < devices.size(); ++i)
                startDevice(i);
        }, Qt::QueuedConnection);
    }

private:
    template <typename Query>
    Query* make(int i)
    {
        const DeviceConfiguration& d = devices.at(i);
        auto* query = new Query(this);
        query->SetParameters(d.username, d.password, d.ip, d.managementport, d.token);
        connect(query, &Query::signal_error, this, [this](QString, int, QString) { ++errors; finishOne(); });
        return query;
    }

    void startDevice(int i)
    {
        ++pending;
        if (devices.at(i).protocol == QLatin1String("isapi")) {
            auto* info = make<GetDeviceInfo_Hik>(i);
            connect(info, &RESTApi_Hik_Base::signal_success, this, [this, i](QString) {
                auto* channels = make<GetVideoSourceInfo_Hik>(i);
                connect(channels, &GetVideoSourceInfo_Hik::signal_device_comm_videoSources, this,
                        [this, i](QString, QVector<YVN::LiveStreamingSource>) {
                            auto* profiles = make<GetMediaProfiles_Hik>(i);
                            connect(profiles, &GetMediaProfiles_Hik::signal_media_profiles, this,
                                    [this](QString, QVector<YVN::MediaProfile>) { finishOne(); });
                            profiles->run();
                        });
                channels->run();
            });
            info->run();
        } else {
            auto* info = make<GetDeviceInfo_Uniview>(i);
            connect(info, &RESTApi_Uniview_Base::signal_success, this, [this, i](QString) {
                auto* channels = make<GetVideoSourceInfo_Uniview>(i);
                connect(channels, &GetVideoSourceInfo_Uniview::signal_device_comm_videoSources, this,
                        [this, i](QString, QVector<YVN::LiveStreamingSource> sources) {
                            pending += sources.size() - 1;
                            for (const YVN::LiveStreamingSource& source : sources) {
                                const DeviceConfiguration& d = devices.at(i);
                                auto* profiles = new GetMediaProfiles_Uniview(this);
                                profiles->SetParameters(d.username, d.password, d.ip, d.managementport, d.token,
                                                        source.token);
                                connect(profiles, &RESTApi_Uniview_Base::signal_error, this,
                                        [this](QString, int, QString) { ++errors; finishOne(); });
                                connect(profiles, &GetMediaProfiles_Uniview::signal_media_profiles, this,
                                        [this](QString, QVector<YVN::MediaProfile>) { finishOne(); });
                                profiles->run();
                            }
                        });
                channels->run();
            });
            info->run();
        }
    }

    void finishOne()
    {
        if (--pending > 0)
            return;
        tick.stop();
        fprintf(stdout,
                "floor: devices=%d errors=%d complete_ms=%.1f max_gui_block_ms=%.1f blocks_over_50ms=%d "
                "rss_mib=%.1f peak_mib=%.1f\n",
                int(devices.size()), errors, clock.nsecsElapsed() / 1e6, maxLateMs, blocksOver50,
                BenchProcess::MemoryMiB("VmRSS:"), BenchProcess::MemoryMiB("VmHWM:"));
        fflush(stdout);
        QCoreApplication::exit(errors == 0 ? 0 : 1);
    }

    void onTick()
    {
        const qint64 now = clock.nsecsElapsed();
        const double late = (now - lastTick) / 1e6 - 10.0;
        lastTick = now;
        maxLateMs = qMax(maxLateMs, late);
        blocksOver50 += late > 50.0 ? 1 : 0;
        if (now / 1e6 > timeoutMs) {
            fprintf(stdout, "TIMEOUT: %d answers missing\n", pending);
            QCoreApplication::exit(1);
        }
    }

    QVector<DeviceConfiguration> devices;
    int timeoutMs;
    QTimer tick;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    double maxLateMs = 0;
    int blocksOver50 = 0;
    int pending = 0;
    int errors = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    // Hundreds of devices need more descriptors than the usual soft limit of 1024.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // A private configuration folder: the user's own is never touched.
    QTemporaryDir home;
    if (!home.isValid()) {
        fprintf(stderr, "bench_startup: no temporary folder\n");
        return 2;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);

    qInstallMessageHandler(SyslogMessageHandler);
    QCoreApplication::setOrganizationName(QStringLiteral("YVN"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora CMS"));
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("lapi-ports-file"), QStringLiteral("fake-device output of the LAPI devices."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("isapi-ports-file"), QStringLiteral("fake-device output of the ISAPI devices."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("channels"), QStringLiteral("Channels of every device."), QStringLiteral("n"),
                      QStringLiteral("4")});
    parser.addOption({QStringLiteral("unknown-protocols"),
                      QStringLiteral("Store the devices without protocol, as freshly added ones.")});
    parser.addOption({QStringLiteral("floor"), QStringLiteral("Run only the device queries, without a window.")});
    parser.addOption({QStringLiteral("timeout-ms"), QStringLiteral("Give up after this long."), QStringLiteral("ms"),
                      QStringLiteral("120000")});
    parser.process(app);

    const QList<int> lapiPorts = readPorts(parser.value(QStringLiteral("lapi-ports-file")));
    const QList<int> isapiPorts = readPorts(parser.value(QStringLiteral("isapi-ports-file")));
    if (lapiPorts.isEmpty() && isapiPorts.isEmpty()) {
        fprintf(stderr, "bench_startup: no ports given\n");
        return 2;
    }
    const bool unknownProtocols = parser.isSet(QStringLiteral("unknown-protocols"));

    // The stored table: LAPI and ISAPI devices in turn.
    QVector<DeviceConfiguration> devices;
    for (int i = 0; i < qMax(lapiPorts.size(), isapiPorts.size()); ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const QList<int>& ports = kind == 0 ? lapiPorts : isapiPorts;
            if (i >= ports.size())
                continue;
            DeviceConfiguration device;
            device.token = QUuid::createUuid().toString();
            device.description = QStringLiteral("Device %1").arg(devices.size() + 1);
            device.ddns_url = QStringLiteral("127.0.0.1");
            device.ip = QStringLiteral("127.0.0.1");
            device.managementport = ports.at(i);
            device.username = QStringLiteral("admin");
            device.password = QStringLiteral("admin");
            device.device_ui_type = QStringLiteral("recorder");
            device.protocol = unknownProtocols ? QString() : (kind == 0 ? QStringLiteral("lapi") : QStringLiteral("isapi"));
            devices.append(device);
        }
    }
    QDir().mkpath(YVN::GetLocalConfigPath());
    if (!DeviceConfigurationLoader::SaveConfiguration(QStringLiteral("device_configuration.xml"), devices)) {
        fprintf(stderr, "bench_startup: cannot write the device table\n");
        return 2;
    }

    Velmora::PrepareApplication(&app);
    if (parser.isSet(QStringLiteral("floor"))) {
        for (DeviceConfiguration& device : devices) {
            if (device.protocol.isEmpty())
                device.protocol = lapiPorts.contains(device.managementport) ? QStringLiteral("lapi") : QStringLiteral("isapi");
        }
        QueryFloor floor(devices, parser.value(QStringLiteral("timeout-ms")).toInt());
        floor.start();
        return app.exec();
    }
    fprintf(stdout, "start: devices=%d (lapi %d, isapi %d) protocols=%s peak_before_mib=%.1f\n", int(devices.size()),
            int(lapiPorts.size()), int(isapiPorts.size()), unknownProtocols ? "unknown" : "stored",
            BenchProcess::MemoryMiB("VmHWM:"));
    fflush(stdout);

    StartupBench bench(devices.size(), qMax(1, parser.value(QStringLiteral("channels")).toInt()),
                       parser.value(QStringLiteral("timeout-ms")).toInt());
    bench.start();
    return app.exec();
}
