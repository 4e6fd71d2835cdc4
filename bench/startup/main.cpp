// bench_startup: the application's start-up with many stored devices. It
// writes a device table of the given fake devices into a private
// configuration folder, builds and shows the main window as main() does, and
// measures
//   - the time from the start of the window until every device row is
//     "Online" and every device holds all its channels with their streams,
//     with their rows in the tree;
//   - the time from the start of the process until the window has painted
//     itself for the first time (it is on screen);
//   - the longest time the GUI thread did not get to a 10 ms timer (the
//     window's construction included, since the timer is started before it),
//     and the time from the start of the process until that timer first ran
//     (the application object and its style, before any event loop);
//   - the longest such block after the window's first paint, watched past
//     the completion until --watch-ms after the window's start (the window's
//     deferred work: the playback page, rows ahead, table writes, the media
//     libraries), with where its time went: the GUI thread's CPU time in it,
//     and the events delivered in it by kind, the longest with its longest
//     nested deliveries (guiblocks.h);
//   - the process's peak memory when the start-up is complete;
//   - a digest of the device tree's order and content at the end (names,
//     types, lamps and channel rows), to compare one build with another.
//
//   bench_startup --lapi-ports-file F --isapi-ports-file G [--channels 4]
//                 [--unknown-protocols] [--floor] [--no-content]
//                 [--timeout-ms 120000] [--request-timeout-ms N]
//                 [--watch-ms 4000] [--launched-at-ns N]
//
// --launched-at-ns is the wall-clock time (ns since 1970) just before the
// process was started; without it the start comes from /proc (10 ms steps).
// Completion is checked at every tick of the 10 ms timer, on the devices not
// complete yet only, so that the check itself stays small.
//
// With --floor no window is built: the same identity, channel and profile
// queries run for the same devices in this process, with the same message
// handler, and nothing else; that is the floor of the start-up. It reports
// its end from the start of the process too. --no-content leaves out the
// digest (and the widgets it makes), for profiles; --request-timeout-ms
// gives every HTTP request a longer deadline than its 30 s, for runs under
// valgrind.
//
// run.sh starts the fake devices and runs this program next to the HTTP
// benchmark's floor.
#include <QApplication>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "../common/benchsupport.h"
#include "guiblocks.h"
#include "app/logging.h"
#include "app/startup.h"
#include "core/devicetablefile.h"
#include "core/utilities.h"
#include "net/httprequestworker.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/common/drawwidget.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/devicewidget.h"
#include "ui/main/mainwindow.h"
#include "ui/main/videosourcewidget.h"

namespace {

using Bench::memoryMiB;
using Bench::readPorts;

qint64 realtimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The process's start on the wall clock, from /proc (in clock ticks since
// boot, so in steps of 10 ms).
qint64 processStartRealtimeNs()
{
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return 0;
    const double ticks = fields.at(19).toDouble(); // field 22: starttime
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const qint64 sinceBootNs = qint64(boot.tv_sec) * 1000000000 + boot.tv_nsec;
    const qint64 startedSinceBootNs = qint64(ticks / double(sysconf(_SC_CLK_TCK)) * 1e9);
    return realtimeNs() - (sinceBootNs - startedSinceBootNs);
}

// CPU time of the calling thread.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Set first thing in main(): when the process started, on the wall clock.
qint64 processStartNs = 0;
// The bench's own work before the event loop (writing the device table),
// which the start-up of the program has not got.
double benchSetupMs = 0;

// Since the start of the process, without the bench's own work.
double sinceProcessStartMs()
{
    return (realtimeNs() - processStartNs) / 1e6 - benchSetupMs;
}

class StartupBench : public QObject
{
public:
    StartupBench(Bench::GuiBlockWatch& watchArg, int deviceCountArg, int channelsArg, int timeoutMsArg,
                 int watchMsArg, bool contentArg)
        : watch(watchArg)
        , deviceCount(deviceCountArg)
        , channels(channelsArg)
        , timeoutMs(timeoutMsArg)
        , watchMs(watchMsArg)
        , content(contentArg)
    {
    }

    void start()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        connect(&tick, &QTimer::timeout, this, [this] { onTick(); });
        clock.start();
        lastTick = 0;
        lastTickCpuMs = threadCpuMs();
        watch.take();
        // Everything before the event loop (the application object, the style,
        // the start of the program) is one block of the GUI thread.
        preLoopMs = sinceProcessStartMs();
        tick.start();
        // The window is built from the event loop, so that the timer sees the
        // construction as one long block, as a user would.
        QMetaObject::invokeMethod(this, [this] { buildWindow(); }, Qt::QueuedConnection);
    }

protected:
    // The first paint of the window: it is on screen once the event loop
    // gets control back.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Paint && shownMs < 0 && !paintSeen) {
            paintSeen = true;
            QMetaObject::invokeMethod(this, [this] {
                shownMs = sinceProcessStartMs();
                paintedNs = clock.nsecsElapsed();
            }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void buildWindow()
    {
        windowStartFromProcessMs = sinceProcessStartMs();
        QElapsedTimer construction;
        construction.start();
        const double cpuBefore = threadCpuMs();
        window = new MainWindow(nullptr);
        window->installEventFilter(this);
        window->show();
        Velmora::AfterMainWindowShown();
        constructionMs = construction.nsecsElapsed() / 1e6;
        // The thread's own CPU time: less moved by other load than the clock.
        constructionCpuMs = threadCpuMs() - cpuBefore;
        windowStartNs = clock.nsecsElapsed() - construction.nsecsElapsed();
        constructionTick = true;
    }

    void onTick()
    {
        const qint64 now = clock.nsecsElapsed();
        const double late = (now - lastTick) / 1e6 - 10.0;
        const double cpuNow = threadCpuMs();
        const Bench::GuiBlockWatch::Interval interval = watch.take();
        // After the first paint, the lateness counts from the paint on.
        if (paintedNs >= 0) {
            const double lateAfterPaint = (now - qMax(lastTick + 10000000, paintedNs)) / 1e6;
            if (lateAfterPaint > maxLateAfterPaintMs) {
                maxLateAfterPaintMs = lateAfterPaint;
                longestAfterPaint =
                    QStringLiteral("%1 ms, ended %2 ms from process start; GUI thread CPU %3 of %4 ms; %5")
                        .arg(lateAfterPaint, 0, 'f', 1)
                        .arg(sinceProcessStartMs(), 0, 'f', 0)
                        .arg(cpuNow - lastTickCpuMs, 0, 'f', 1)
                        .arg((now - lastTick) / 1e6, 0, 'f', 1)
                        .arg(Bench::GuiBlockWatch::describe(interval));
            }
        }
        lastTick = now;
        lastTickCpuMs = cpuNow;
        if (completed) {
            // The window's deferred work is watched until its time is over.
            if ((now - windowStartNs) / 1e6 >= watchMs)
                finishWatch();
            return;
        }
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
        if (!window)
            return;

        const Progress progress = measure();
        const double sinceStart = (now - windowStartNs) / 1e6;
        if (onlineMs < 0 && progress.online == deviceCount)
            onlineMs = sinceStart;
        if (storedMs < 0 && progress.stored == deviceCount)
            storedMs = sinceStart;
        if (rowsShownMs < 0 && progress.shown == deviceCount)
            rowsShownMs = sinceStart;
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

    // What a device row has reached so far; each step counts once.
    struct RowProgress
    {
        QTreeWidgetItem* item = nullptr;
        QString token;
        bool online = false;
        bool stored = false;
        bool shown = false;
    };

    // Rows that show "Online", and devices whose row is online, with every
    // channel stored with its streams and shown as a row. Rows are read from
    // the tree's items (a row out of view has no widget yet), and only the
    // rows not complete yet are looked at again.
    Progress measure()
    {
        QTreeWidget* tree = window->deviceTree()->treeWidget();
        if (!rowsKnown) {
            rowsKnown = true;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* item = tree->topLevelItem(i);
                waiting.append({item, item->data(0, Qt::UserRole).toString()});
            }
        }
        DeviceContainerWidget* container = window->deviceTree();
        for (int i = 0; i < waiting.size();) {
            RowProgress& row = waiting[i];
            if (!row.online && container->GetDeviceConnectionState(row.token) == YVN::DeviceOnline) {
                row.online = true;
                ++reached.online;
            }
            if (!row.shown && row.item->childCount() == channels) {
                row.shown = true;
                ++reached.shown;
            }
            if (!row.stored) {
                const DeviceConfiguration* device = window->getDeviceConfiguration(row.token);
                bool stored = device && device->liveSources.size() == channels;
                for (int s = 0; stored && s < device->liveSources.size(); ++s)
                    stored = device->liveSources.at(s).profiles.size() >= 2;
                if (stored) {
                    row.stored = true;
                    ++reached.stored;
                }
            }
            if (row.online && row.shown && row.stored) {
                ++reached.complete;
                waiting[i] = waiting.last();
                waiting.removeLast();
            } else {
                ++i;
            }
        }
        return reached;
    }

    void finish(double ms, const Progress& progress)
    {
        completed = true;
        const double completeFromProcessMs = sinceProcessStartMs();
        const int rowWidgets = window->deviceTree()->GetRowWidgetCount();
        fprintf(stdout,
                "summary: devices=%d channels=%d online_ms=%.1f streams_stored_ms=%.1f rows_shown_ms=%.1f "
                "complete_ms=%.1f construction_ms=%.1f "
                "max_gui_block_ms=%.1f max_gui_block_after_show_ms=%.1f blocks_over_16ms=%d blocks_over_50ms=%d "
                "rss_mib=%.1f peak_mib=%.1f\n",
                deviceCount, channels, onlineMs, storedMs, rowsShownMs, ms, constructionMs, maxLateMs, maxLateAfterShowMs,
                blocksOver16, blocksOver50, memoryMiB("VmRSS:"), memoryMiB("VmHWM:"));
        // The same from the start of the process: before the event loop, the
        // window's start, its first paint, and the end.
        fprintf(stdout,
                "from_process: pre_loop_ms=%.1f window_start_ms=%.1f window_painted_ms=%.1f complete_ms=%.1f "
                "max_block_ms=%.1f row_widgets=%d construction_cpu_ms=%.1f\n",
                preLoopMs, windowStartFromProcessMs, shownMs, completeFromProcessMs, qMax(preLoopMs, maxLateMs),
                rowWidgets, constructionCpuMs);
        if (!longBlocks.isEmpty())
            fprintf(stdout, "blocks over 50 ms (length@time since start, ms): %s\n", qPrintable(longBlocks.join(' ')));
        fflush(stdout);
        Q_UNUSED(progress)
    }

    // The end of the watch after the first paint, which goes on past the
    // completion while the window's deferred work may still run.
    void finishWatch()
    {
        tick.stop();
        fprintf(stdout, "after_paint: max_block_after_paint_ms=%.1f watched_until_ms=%.0f\n", maxLateAfterPaintMs,
                sinceProcessStartMs());
        fprintf(stdout, "longest block after paint: %s\n", qPrintable(longestAfterPaint));
        fflush(stdout);
        if (!content) {
            quit();
            return;
        }
        finishContent();
    }

    void quit()
    {
        QMetaObject::invokeMethod(this, [this] {
            delete window;
            window = nullptr;
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
    }

    // The tree's order and content once everything is in: every device row
    // and every channel row, read from their widgets (made now where the
    // tree has not made them yet), as one digest.
    void finishContent()
    {
        QElapsedTimer rows;
        rows.start();
        QTreeWidget* tree = window->deviceTree()->treeWidget();
        QStringList lines;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            const QString token = item->data(0, Qt::UserRole).toString();
            DeviceWidget* row = window->deviceTree()->GetDeviceWidget(token);
            const DeviceConfiguration* device = window->getDeviceConfiguration(token);
            if (!row || !device) {
                lines << QStringLiteral("row %1 missing").arg(i);
                continue;
            }
            lines << QStringList{device->description, row->nameLabel()->text(), row->typeLabel()->text(),
                                 row->statusImageName(), row->statusLamp()->toolTip(),
                                 row->camerasButton()->isHidden() ? QStringLiteral("no cameras") : QStringLiteral("cameras")}
                         .join('|');
            for (int c = 0; c < item->childCount(); ++c) {
                const QString source = item->child(c)->data(0, Qt::UserRole + 1).toString();
                VideoSourceWidget* sourceRow = window->deviceTree()->GetVideoSourceWidget(token, source);
                lines << (sourceRow ? QStringList{"  " + source, sourceRow->nameLabel()->text(),
                                                  sourceRow->typeLabel()->text()}
                                          .join('|')
                                    : QStringLiteral("  %1 missing").arg(source));
            }
        }
        const QByteArray digest =
            QCryptographicHash::hash(lines.join('\n').toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
        fprintf(stdout, "content: rows=%d lines=%d digest=%s (read in %.0f ms)\n", tree->topLevelItemCount(),
                int(lines.size()), digest.constData(), rows.nsecsElapsed() / 1e6);
        if (qEnvironmentVariableIsSet("BENCH_DUMP_TREE"))
            fprintf(stdout, "%s\n", qPrintable(lines.join('\n')));
        fflush(stdout);
        quit();
    }

    Bench::GuiBlockWatch& watch;
    int deviceCount;
    int channels;
    int timeoutMs;
    int watchMs;
    bool content;
    MainWindow* window = nullptr;
    QTimer tick;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    double lastTickCpuMs = 0;
    // When the event loop got control back after the window's first paint
    // (on clock); -1 before.
    qint64 paintedNs = -1;
    double maxLateAfterPaintMs = 0;
    // Complete: only the blocks after the paint are watched further.
    bool completed = false;
    QString longestAfterPaint = QStringLiteral("none");
    qint64 windowStartNs = 0;
    bool rowsKnown = false;
    QVector<RowProgress> waiting;
    Progress reached;
    double maxLateMs = 0;
    double maxLateAfterShowMs = 0;
    bool constructionTick = false;
    int blocksOver16 = 0;
    int blocksOver50 = 0;
    double constructionMs = 0;
    double constructionCpuMs = 0;
    double onlineMs = -1;
    double storedMs = -1;
    double rowsShownMs = -1;
    double preLoopMs = 0;
    double windowStartFromProcessMs = 0;
    double shownMs = -1;
    bool paintSeen = false;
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
                "floor: devices=%d errors=%d complete_ms=%.1f from_process_ms=%.1f max_gui_block_ms=%.1f "
                "blocks_over_50ms=%d rss_mib=%.1f peak_mib=%.1f\n",
                int(devices.size()), errors, clock.nsecsElapsed() / 1e6, sinceProcessStartMs(), maxLateMs,
                blocksOver50, memoryMiB("VmRSS:"), memoryMiB("VmHWM:"));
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
    processStartNs = processStartRealtimeNs();
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--launched-at-ns") == 0 && QByteArray(argv[i + 1]).toLongLong() > 0)
            processStartNs = QByteArray(argv[i + 1]).toLongLong();
    }
    // As main does.
    Velmora::PrepareProcess();

    QTemporaryDir home;
    if (!Bench::prepareProgram(home, "bench_startup", SyslogMessageHandler))
        return 2;
    const double mainEntryMs = sinceProcessStartMs();
    Bench::WatchedApplication app(argc, argv);
    const double applicationMs = sinceProcessStartMs();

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
    parser.addOption({QStringLiteral("no-content"),
                      QStringLiteral("End at completion, without the digest of the tree's content.")});
    parser.addOption({QStringLiteral("timeout-ms"), QStringLiteral("Give up after this long."), QStringLiteral("ms"),
                      QStringLiteral("120000")});
    parser.addOption({QStringLiteral("watch-ms"),
                      QStringLiteral("Watch the blocks after the first paint until this long after the window's "
                                     "start, past the completion (the media libraries load 3 s after the show)."),
                      QStringLiteral("ms"), QStringLiteral("4000")});
    parser.addOption({QStringLiteral("launched-at-ns"),
                      QStringLiteral("Wall-clock time (ns since 1970) just before the process was started."),
                      QStringLiteral("ns")});
    parser.addOption({QStringLiteral("request-timeout-ms"),
                      QStringLiteral("Deadline of every HTTP request (for runs under valgrind)."), QStringLiteral("ms")});
    parser.process(app);
    if (parser.isSet(QStringLiteral("request-timeout-ms")))
        HttpRequestWorker::SetDefaultTimeout(parser.value(QStringLiteral("request-timeout-ms")).toInt());

    const QList<int> lapiPorts = readPorts(parser.value(QStringLiteral("lapi-ports-file")));
    const QList<int> isapiPorts = readPorts(parser.value(QStringLiteral("isapi-ports-file")));
    if (lapiPorts.isEmpty() && isapiPorts.isEmpty()) {
        fprintf(stderr, "bench_startup: no ports given\n");
        return 2;
    }
    const bool unknownProtocols = parser.isSet(QStringLiteral("unknown-protocols"));

    // The stored table: LAPI and ISAPI devices in turn.
    QVector<DeviceConfiguration> devices = Bench::storedDevices(lapiPorts, isapiPorts, !unknownProtocols);
    QDir().mkpath(YVN::GetLocalConfigPath());
    if (!DeviceConfigurationLoader::SaveConfiguration(QStringLiteral("device_configuration.xml"), devices)) {
        fprintf(stderr, "bench_startup: cannot write the device table\n");
        return 2;
    }

    // The bench's own preparation (the device table above) is no part of
    // the start-up: its time is left out of pre_loop_ms.
    benchSetupMs = sinceProcessStartMs() - applicationMs;
    // As main does: the stored tables are read while the style is set up.
    if (!parser.isSet(QStringLiteral("floor")))
        MainWindow::ReadStoredTablesAhead();
    Velmora::PrepareApplication(&app);
    fprintf(stdout, "process: main_entry_ms=%.1f application_object_ms=%.1f bench_setup_ms=%.1f style_ms=%.1f\n",
            mainEntryMs, applicationMs - mainEntryMs, benchSetupMs, sinceProcessStartMs() - applicationMs);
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
            memoryMiB("VmHWM:"));
    fflush(stdout);

    Bench::GuiBlockWatch watch;
    app.watch = &watch;
    StartupBench bench(watch, devices.size(), qMax(1, parser.value(QStringLiteral("channels")).toInt()),
                       parser.value(QStringLiteral("timeout-ms")).toInt(),
                       parser.value(QStringLiteral("watch-ms")).toInt(), !parser.isSet(QStringLiteral("no-content")));
    bench.start();
    return app.exec();
}
