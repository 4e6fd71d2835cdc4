// bench_playback: a day picked in the playback page's recording list with
// many recorder channels on fake devices. It writes a device table of the
// given devices into a private configuration folder, builds the main window
// as main() does, waits until every device has its channels, shows the
// playback page and then picks the day again and again. Each pick measures
//   - the time from the pick until every channel's row holds every span of
//     the day and the bars of the four playback cells (bound to four of the
//     channels right after the pick, as drops would) hold their spans and
//     have been painted with them;
//   - the longest time the GUI thread did not get to a 10 ms timer;
//   - the resident memory once the pick is complete.
//
//   bench_playback --lapi-ports-file F --isapi-ports-file G --channels 16
//                  --recordings 250 --date 2019-06-01 [--picks 20] [--floor | --interleave]
//
// With --floor no window is built: the same searches (LAPI in one request,
// ISAPI page by page) run for the same channels in this process and their
// spans are counted and freed; that is the floor of a pick. With --interleave
// one such round runs after every pick, in the same process (A B A B ...), and
// every pick is compared with the round before it, so that a change of the
// machine's load lands on both sides of the ratio.
#include <QApplication>
#include <QCalendarWidget>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "../common/benchsupport.h"
#include "app/logging.h"
#include "app/startup.h"
#include "core/devicetablefile.h"
#include "core/utilities.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/main/mainwindow.h"
#include "ui/playback/eventtimespantreewidget.h"
#include "ui/playback/histogrambar.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackeventwidget.h"
#include "ui/playback/playbackhistogramcontainer.h"
#include "ui/playback/playbackwhenpage.h"

namespace {

using Bench::BlockMeter;
using Bench::memoryMiB;
using Bench::readPorts;

// Counts the paints of a widget and remembers what it showed at the last one.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(HistogramBar* barArg)
        : bar(barArg)
    {
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == bar && event->type() == QEvent::Paint)
            spansAtLastPaint = bar->GetEvents().size();
        return false;
    }
    HistogramBar* bar;
    int spansAtLastPaint = -1;
};

// The same searches alone: every channel of every device searched at once,
// spans counted and freed.
class SearchFloor : public QObject
{
public:
    SearchFloor(const QVector<DeviceConfiguration>& devicesArg, int channelsArg, int recordingsArg, QDate dayArg,
                int roundsArg)
        : devices(devicesArg)
        , channels(channelsArg)
        , recordings(recordingsArg)
        , day(dayArg)
        , rounds(roundsArg)
    {
    }

    // Runs the rounds one after the other and ends the application after the
    // last (the floor alone).
    void start()
    {
        meter.restart();
        QMetaObject::invokeMethod(this, [this] { round(); }, Qt::QueuedConnection);
    }

    // Runs one round and calls `done` with its time (ms) when every span has
    // come; the rounds between the picks of PickBench.
    void runOnce(std::function<void(double)> doneArg)
    {
        onRoundDone = std::move(doneArg);
        round();
    }

    int errorCount() const { return errors; }

private:
    template <typename Search>
    Search* searchOf(const DeviceConfiguration& device, const QString& source)
    {
        auto* search = new Search(this);
        search->SetParameters(device.username, device.password, device.ip, device.managementport, device.token, source,
                              -1, 100);
        connect(search, &Search::signal_searchResultList, this,
                [this](QString, QString, int, QList<YVN::EventTimeSpan*> spans) {
                    received += spans.size();
                    qDeleteAll(spans);
                    if (received == expected)
                        done();
                });
        connect(search, &Search::signal_error, this, [this](QString, int, QString text) {
            fprintf(stdout, "search error: %s\n", qPrintable(text));
            ++errors;
        });
        return search;
    }

    void round()
    {
        if (lapiSearches.isEmpty() && hikSearches.isEmpty()) {
            for (const DeviceConfiguration& device : devices) {
                for (int c = 1; c <= channels; ++c) {
                    if (device.protocol == QLatin1String("lapi"))
                        lapiSearches.append(searchOf<GetSearchVideoEvents_Uniview>(device, QString::number(c)));
                    else
                        hikSearches.append(searchOf<GetSearchVideoEvents_Hik>(device, QString::number(c)));
                }
            }
        }
        expected = (lapiSearches.size() + hikSearches.size()) * recordings;
        received = 0;
        meter.restart();
        clock.start();
        const QDateTime start(day, QTime(0, 0), QTimeZone::systemTimeZone());
        const QDateTime end(day, QTime(23, 59, 59), QTimeZone::systemTimeZone());
        for (GetSearchVideoEvents_Uniview* search : qAsConst(lapiSearches)) {
            search->beginTime = start;
            search->endTime = end;
            search->run();
        }
        for (GetSearchVideoEvents_Hik* search : qAsConst(hikSearches)) {
            search->startTime = start;
            search->endTime = end;
            search->run();
        }
    }

    void done()
    {
        const double ms = clock.nsecsElapsed() / 1e6;
        meter.stop();
        fprintf(stdout, "floor round %d: complete_ms=%.1f max_gui_block_ms=%.1f errors=%d rss_mib=%.1f\n", ++roundIndex,
                ms, meter.maxLateMs, errors, memoryMiB("VmRSS:"));
        fflush(stdout);
        if (onRoundDone) {
            auto next = std::move(onRoundDone);
            onRoundDone = nullptr;
            QTimer::singleShot(0, this, [next, ms] { next(ms); });
            return;
        }
        if (roundIndex < rounds) {
            QTimer::singleShot(200, this, [this] { round(); });
            return;
        }
        QCoreApplication::exit(errors == 0 ? 0 : 1);
    }

    QVector<DeviceConfiguration> devices;
    int channels;
    int recordings;
    QDate day;
    int rounds;
    QVector<GetSearchVideoEvents_Uniview*> lapiSearches;
    QVector<GetSearchVideoEvents_Hik*> hikSearches;
    BlockMeter meter;
    QElapsedTimer clock;
    int expected = 0;
    int received = 0;
    int errors = 0;
    int roundIndex = 0;
    std::function<void(double)> onRoundDone;
};

class PickBench : public QObject
{
public:
    // With a floor, one round of the same searches alone follows every pick
    // (A B A B ...), and each pick is compared with the round before it.
    PickBench(int channelsArg, int recordingsArg, QDate dayArg, int picksArg, int timeoutMsArg, SearchFloor* floorArg)
        : floor(floorArg)
        , channels(channelsArg)
        , recordings(recordingsArg)
        , day(dayArg)
        , picks(picksArg)
        , timeoutMs(timeoutMsArg)
    {
    }

    void start(int deviceCountArg)
    {
        deviceCount = deviceCountArg;
        window = new MainWindow(nullptr);
        window->show();
        meter.onTick = [this] { onTick(); };
        meter.restart();
        clock.start();
    }

private:
    bool sourcesLoaded() const
    {
        for (const DeviceConfiguration& device : window->getDeviceConfigurations()) {
            if (device.liveSources.size() != channels)
                return false;
        }
        return window->getDeviceConfigurations().size() == deviceCount;
    }

    void pick()
    {
        PlaybackEventContainerWidget* list = window->playbackWhenPage()->getEventContainer();
        ++pickIndex;
        meter.restart();
        pickClock.start();
        list->GetDateButton()->click();
        if (list->GetCalendar()->selectedDate() == day)
            emit list->GetCalendar()->clicked(day);
        else
            list->GetCalendar()->setSelectedDate(day);
        // Four channels on the four cells, as drops right after the pick.
        const QVector<DeviceConfiguration>& devices = window->getDeviceConfigurations();
        VideoDisplayWidgetContainer* grid = window->playbackWhenPage()->getVideoWidgetContainer();
        for (int i = 0; i < 4; ++i) {
            const DeviceConfiguration& device = devices.at(i % devices.size());
            grid->getVideoWidget(i)->SetPlaybackVideoSource(device.token, device.liveSources.at(i / devices.size()).token,
                                                            YVN::EventTimeSpan());
        }
        picking = true;
        pickCallMs = pickClock.nsecsElapsed() / 1e6;
    }

    bool pickComplete() const
    {
        PlaybackEventContainerWidget* list = window->playbackWhenPage()->getEventContainer();
        if (list->GetPlaybackEventWidgets().size() != deviceCount * channels)
            return false;
        for (PlaybackEventWidget* row : list->GetPlaybackEventWidgets()) {
            if (row->GetEventCollection().size() != recordings)
                return false;
        }
        for (const auto& watch : paintWatches) {
            if (watch->bar->GetEvents().size() != recordings || watch->spansAtLastPaint != recordings)
                return false;
        }
        return true;
    }

    void onTick()
    {
        if (!window)
            return;
        if (!ready) {
            if (clock.elapsed() > timeoutMs) {
                fprintf(stdout, "TIMEOUT waiting for the channels\n");
                QCoreApplication::exit(1);
            }
            if (!sourcesLoaded())
                return;
            ready = true;
            window->slot_navbar_button_playback();
            PlaybackHistogramContainer* timeline = window->playbackWhenPage()->getHistogramContainer();
            for (int i = 0; i < 4; ++i)
                paintWatches.emplace_back(new PaintWatch(timeline->GetSource(i)));
            fprintf(stdout, "ready: devices=%d channels=%d after %lld ms rss_mib=%.1f\n", deviceCount, channels,
                    clock.elapsed(), memoryMiB("VmRSS:"));
            fflush(stdout);
            QTimer::singleShot(200, this, [this] { pick(); });
            return;
        }
        if (!picking)
            return;
        if (!pickComplete()) {
            if (pickClock.elapsed() > timeoutMs) {
                fprintf(stdout, "TIMEOUT in pick %d\n", pickIndex);
                QCoreApplication::exit(1);
            }
            return;
        }
        picking = false;
        const double ms = pickClock.nsecsElapsed() / 1e6;
        meter.stop();
        // The previous pick's rows go from the event loop; measure after it ran.
        QTimer::singleShot(50, this, [this, ms] {
            const double rss = memoryMiB("VmRSS:");
            rssAfterPick.append(rss);
            times.append(ms);
            fprintf(stdout, "pick %d: complete_ms=%.1f pick_call_ms=%.1f max_gui_block_ms=%.1f blocks_over_50ms=%d rss_mib=%.1f widgets=%d objects=%d%s%s\n",
                    pickIndex, ms, pickCallMs, meter.maxLateMs, meter.blocksOver50, rss,
                    int(QApplication::allWidgets().size()), int(window->findChildren<QObject*>().size()),
                    meter.longBlocks.isEmpty() ? "" : " blocks_over_30ms(ms@since_pick)=",
                    qPrintable(meter.longBlocks.join(' ')));
            fflush(stdout);
            maxBlock = qMax(maxBlock, meter.maxLateMs);
            if (pickIndex >= picks) {
                finish();
                return;
            }
            if (!floor) {
                pick();
                return;
            }
            floor->runOnce([this](double floorMs) {
                floorTimes.append(floorMs);
                QTimer::singleShot(200, this, [this] { pick(); });
            });
        });
    }


    void finish()
    {
        QVector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const double third = rssAfterPick.size() >= 3 ? rssAfterPick.at(2) : 0;
        double drift = 0;
        for (int i = 2; i < rssAfterPick.size(); ++i)
            drift = qMax(drift, qAbs(rssAfterPick.at(i) - third));
        fprintf(stdout,
                "summary: channels=%d spans_per_pick=%d first_ms=%.1f median_ms=%.1f best_ms=%.1f "
                "max_gui_block_ms=%.1f rss_third_mib=%.1f rss_last_mib=%.1f max_drift_from_third_mib=%.1f peak_mib=%.1f\n",
                deviceCount * channels, deviceCount * channels * recordings, times.value(0), sorted.at(sorted.size() / 2),
                sorted.first(), maxBlock, third, rssAfterPick.last(), drift, memoryMiB("VmHWM:"));
        if (floor) {
            // Pick i (from the second on) against the floor round just before it.
            std::vector<double> ratios;
            for (int i = 1; i < times.size() && i - 1 < floorTimes.size(); ++i)
                ratios.push_back(times.at(i) / floorTimes.at(i - 1));
            fprintf(stdout, "interleaved (min / median / max): pick_ms=%s floor_ms=%s ratio=%s floor_errors=%d\n",
                    qPrintable(Bench::spread(std::vector<double>(times.begin() + 1, times.end()), 1)),
                    qPrintable(Bench::spread(std::vector<double>(floorTimes.begin(), floorTimes.end()), 1)),
                    qPrintable(Bench::spread(ratios, 2)), floor->errorCount());
        }
        fflush(stdout);
        QMetaObject::invokeMethod(this, [this] {
            paintWatches.clear();
            delete window;
            window = nullptr;
            QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
    }

    SearchFloor* floor;
    int channels;
    int recordings;
    QDate day;
    int picks;
    int timeoutMs;
    int deviceCount = 0;
    MainWindow* window = nullptr;
    BlockMeter meter;
    QElapsedTimer clock;
    QElapsedTimer pickClock;
    bool ready = false;
    bool picking = false;
    int pickIndex = 0;
    std::vector<std::unique_ptr<PaintWatch>> paintWatches;
    QVector<double> times;
    QVector<double> floorTimes;
    QVector<double> rssAfterPick;
    double maxBlock = 0;
    double pickCallMs = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    Bench::raiseFileLimit();

    QTemporaryDir home;
    if (!Bench::prepareProgram(home, "bench_playback", SyslogMessageHandler))
        return 2;
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("lapi-ports-file"), QStringLiteral("fake-device output of the LAPI recorders."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("isapi-ports-file"), QStringLiteral("fake-device output of the ISAPI recorders."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("channels"), QStringLiteral("Channels of every recorder."), QStringLiteral("n"),
                      QStringLiteral("16")});
    parser.addOption({QStringLiteral("recordings"), QStringLiteral("Recordings of every channel on the day."),
                      QStringLiteral("n"), QStringLiteral("250")});
    parser.addOption({QStringLiteral("date"), QStringLiteral("The recorded day."), QStringLiteral("yyyy-MM-dd"),
                      QStringLiteral("2019-06-01")});
    parser.addOption({QStringLiteral("picks"), QStringLiteral("How often the day is picked."), QStringLiteral("n"),
                      QStringLiteral("20")});
    parser.addOption({QStringLiteral("floor"), QStringLiteral("Run only the searches, without a window.")});
    parser.addOption({QStringLiteral("interleave"),
                      QStringLiteral("After every pick, one round of the same searches alone (the floor).")});
    parser.addOption({QStringLiteral("timeout-ms"), QStringLiteral("Give up after this long."), QStringLiteral("ms"),
                      QStringLiteral("60000")});
    parser.process(app);

    const QList<int> lapiPorts = readPorts(parser.value(QStringLiteral("lapi-ports-file")));
    const QList<int> isapiPorts = readPorts(parser.value(QStringLiteral("isapi-ports-file")));
    if (lapiPorts.isEmpty() && isapiPorts.isEmpty()) {
        fprintf(stderr, "bench_playback: no ports given\n");
        return 2;
    }
    const int channels = qMax(1, parser.value(QStringLiteral("channels")).toInt());
    const int recordings = qMax(1, parser.value(QStringLiteral("recordings")).toInt());
    const QDate day = QDate::fromString(parser.value(QStringLiteral("date")), Qt::ISODate);
    const int picks = qMax(3, parser.value(QStringLiteral("picks")).toInt());
    const int timeoutMs = parser.value(QStringLiteral("timeout-ms")).toInt();

    QVector<DeviceConfiguration> devices = Bench::storedDevices(lapiPorts, isapiPorts);

    Velmora::PrepareApplication(&app);
    if (parser.isSet(QStringLiteral("floor"))) {
        SearchFloor floor(devices, channels, recordings, day, picks);
        floor.start();
        return app.exec();
    }

    QDir().mkpath(YVN::GetLocalConfigPath());
    if (!DeviceConfigurationLoader::SaveConfiguration(QStringLiteral("device_configuration.xml"), devices)) {
        fprintf(stderr, "bench_playback: cannot write the device table\n");
        return 2;
    }
    std::unique_ptr<SearchFloor> floor;
    if (parser.isSet(QStringLiteral("interleave")))
        floor = std::make_unique<SearchFloor>(devices, channels, recordings, day, picks);
    PickBench bench(channels, recordings, day, picks, timeoutMs, floor.get());
    bench.start(devices.size());
    return app.exec();
}
