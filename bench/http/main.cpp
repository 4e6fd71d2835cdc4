// bench_http: asks many devices at once for identity, channels and stream
// profiles the way the main window does (identity, then channels, then the
// profiles), and reports the time of each round and the process memory.
//
//   bench_http --ports 40001,40002,... [--protocol lapi|isapi] [--rounds 5] [--log]
//              [--launched-at-ns N]
//
// With --launched-at-ns (the wall clock in ns since 1970 just before the
// process was started) the first round's end is also given from the start
// of the process (from_process_ms): a cold process with cold connections,
// like a curl process started for the same requests.
//
// run.sh starts the fake devices, runs this program and the curl floor.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <memory>
#include <vector>

#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"

#include "bench/common/benchsupport.h"

namespace {

// The wall clock just before the process started (ns since 1970); 0 unknown.
qint64 launchedAtNs = 0;

// Gives milliseconds since the wall-clock time passed in --launched-at-ns, using CLOCK_REALTIME so
// it can be compared with that value. For example, launchedAtNs = N and now = N + 12,500,000 ns
// gives 12.5.
double sinceLaunchMs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return (qint64(now.tv_sec) * 1000000000 + now.tv_nsec - launchedAtNs) / 1e6;
}

// Keeps one chain of queries per device: identity, then channels, then profiles. A round ends once
// every device has either finished or failed.
class HttpBench : public QObject
{
public:
    HttpBench(const QList<int>& portsArg, bool isapiArg, int roundsArg)
        : ports(portsArg)
        , isapi(isapiArg)
        , rounds(roundsArg)
    {
        // The vector is sized once here and never resized, so setUp can keep the Device references
        // it takes by index.
        devices.resize(ports.size());
        for (int i = 0; i < ports.size(); ++i)
            setUp(i);
    }

    void start() { startRound(); }

private:
    // Holds the queries of one device. Only the Hik pointers or only the Uniview pointers are set,
    // depending on the protocol.
    struct Device
    {
        QString token;
        RESTApi_Uniview_Base* lapiInfo = nullptr;
        RESTApi_Uniview_Base* lapiChannels = nullptr;
        // Keyed by source token. A profile query is built the first time a token is seen and
        // reused in later rounds.
        QHash<QString, GetMediaProfiles_Uniview*> lapiProfiles;
        RESTApi_Hik_Base* hikInfo = nullptr;
        RESTApi_Hik_Base* hikChannels = nullptr;
        RESTApi_Hik_Base* hikProfiles = nullptr;
        // Profile answers still outstanding for this device in the current round. finishOne counts
        // it down.
        int pending = 0;
        // Stops a device from being counted twice in finished, for example when an error and a
        // success both arrive.
        bool done = false;
    };

    void setUp(int i)
    {
        Device& d = devices[i];
        d.token = QStringLiteral("device-%1").arg(i);
        const int port = ports.at(i);
        if (isapi) {
            auto* info = new GetDeviceInfo_Hik(this);
            auto* channels = new GetVideoSourceInfo_Hik(this);
            auto* profiles = new GetMediaProfiles_Hik(this);
            // The casts give the initializer list a single element type, so one loop can configure
            // all three queries.
            for (RESTApi_Hik_Base* q : {static_cast<RESTApi_Hik_Base*>(info), static_cast<RESTApi_Hik_Base*>(channels),
                                        static_cast<RESTApi_Hik_Base*>(profiles)}) {
                q->SetParameters(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("127.0.0.1"), port, d.token);
                // An error from any stage ends that device's round through fail.
                connect(q, &RESTApi_Hik_Base::signal_error, this, [this, i](QString, int, QString) { fail(i); });
            }
            // The next stage starts only from the previous stage's success handler, so each
            // device's requests run strictly one after another.
            connect(info, &RESTApi_Hik_Base::signal_success, this, [this, i](QString) {
                ++requests;
                devices[i].hikChannels->run();
            });
            connect(channels, &GetVideoSourceInfo_Hik::signal_device_comm_videoSources, this,
                    [this, i](QString, QVector<YVN::LiveStreamingSource>) {
                        ++requests;
                        // ISAPI asks for the profiles in one request, so exactly one answer is
                        // awaited.
                        devices[i].pending = 1;
                        devices[i].hikProfiles->run();
                    });
            connect(profiles, &GetMediaProfiles_Hik::signal_media_profiles, this, [this, i](QString, QVector<YVN::MediaProfile> p) {
                ++requests;
                profileCount += p.size();
                finishOne(i);
            });
            d.hikInfo = info;
            d.hikChannels = channels;
            d.hikProfiles = profiles;
        } else {
            auto* info = new GetDeviceInfo_Uniview(this);
            auto* channels = new GetVideoSourceInfo_Uniview(this);
            for (RESTApi_Uniview_Base* q : {static_cast<RESTApi_Uniview_Base*>(info), static_cast<RESTApi_Uniview_Base*>(channels)}) {
                q->SetParameters(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("127.0.0.1"), port, d.token);
                connect(q, &RESTApi_Uniview_Base::signal_error, this, [this, i](QString, int, QString) { fail(i); });
            }
            connect(info, &RESTApi_Uniview_Base::signal_success, this, [this, i](QString) {
                ++requests;
                devices[i].lapiChannels->run();
            });
            connect(channels, &GetVideoSourceInfo_Uniview::signal_device_comm_videoSources, this,
                    [this, i, port](QString, QVector<YVN::LiveStreamingSource> sources) {
                        ++requests;
                        Device& dev = devices[i];
                        // One profile request goes out per channel. With sources = 3, pending
                        // starts at 3 and the device finishes on the third answer.
                        dev.pending = sources.size();
                        // No channels means no profile answers will ever arrive, so the device is
                        // finished here or the round would never end.
                        if (sources.isEmpty()) {
                            finishDevice(i);
                            return;
                        }
                        for (const YVN::LiveStreamingSource& source : sources) {
                            // The reference inserts a null entry for a new token, which the check
                            // below fills.
                            GetMediaProfiles_Uniview*& q = dev.lapiProfiles[source.token];
                            if (!q) {
                                q = new GetMediaProfiles_Uniview(this);
                                q->SetParameters(QStringLiteral("admin"), QStringLiteral("admin"), QStringLiteral("127.0.0.1"), port,
                                                 dev.token, source.token);
                                connect(q, &RESTApi_Uniview_Base::signal_error, this, [this, i](QString, int, QString) { fail(i); });
                                connect(q, &GetMediaProfiles_Uniview::signal_media_profiles, this,
                                        [this, i](QString, QVector<YVN::MediaProfile> p) {
                                            ++requests;
                                            profileCount += p.size();
                                            finishOne(i);
                                        });
                            }
                            q->run();
                        }
                    });
            d.lapiInfo = info;
            d.lapiChannels = channels;
        }
    }

    // Resets the counters, so requests, errors and profiles always describe only the current
    // round.
    void startRound()
    {
        requests = 0;
        errors = 0;
        profileCount = 0;
        finished = 0;
        for (Device& d : devices) {
            d.done = false;
            d.pending = 0;
        }
        // The clock starts before any request is sent, so the time covers the whole round,
        // including the first connections.
        clock.start();
        for (Device& d : devices) {
            if (isapi)
                d.hikInfo->run();
            else
                d.lapiInfo->run();
        }
    }

    void fail(int i)
    {
        // The error is counted before finishDevice, so endRound sees it.
        ++errors;
        finishDevice(i);
    }

    void finishOne(int i)
    {
        // The count can already be zero or below after a fail, which is why the test is <= 0 and
        // not == 0.
        if (--devices[i].pending <= 0)
            finishDevice(i);
    }

    void finishDevice(int i)
    {
        if (devices[i].done)
            return;
        devices[i].done = true;
        // Only the last device to finish goes on. For example, with 3 devices the call that raises
        // finished to 3 takes the time.
        if (++finished < int(devices.size()))
            return;
        // The time is read here, when the last device finishes, not when the queued endRound later
        // runs.
        const double ms = clock.nsecsElapsed() / 1e6;
        // -1 marks "not known", and endRound leaves the field out in that case.
        const double fromProcessMs = launchedAtNs > 0 ? sinceLaunchMs() : -1;
        // Measured from the event loop, once the released workers are gone.
        QMetaObject::invokeMethod(this, [this, ms, fromProcessMs]() { endRound(ms, fromProcessMs); },
                                  Qt::QueuedConnection);
    }

    // Prints one round. It then either starts the next round or prints the summary and exits.
    void endRound(double ms, double fromProcessMs)
    {
        // From the start of the process: the first round only, when known.
        const QByteArray fromProcess =
            round == 0 && fromProcessMs >= 0 ? " from_process_ms=" + QByteArray::number(fromProcessMs, 'f', 1) : QByteArray();
        // VmRSS and VmHWM give the current and peak resident memory in MiB.
        fprintf(stdout, "round %d: devices=%d answers=%d profiles=%d errors=%d time_ms=%.1f%s rss_mib=%.1f peak_mib=%.1f\n",
                round + 1, int(devices.size()), requests, profileCount, errors, ms, fromProcess.constData(),
                ::Bench::memoryMiB("VmRSS:"), ::Bench::memoryMiB("VmHWM:"));
        fflush(stdout);
        times.push_back(ms);
        // The next round runs on the same query objects and connections, so later rounds measure
        // warm connections.
        if (++round < rounds) {
            startRound();
            return;
        }
        // The best time is the minimum over all rounds. first_ms is round 1 alone.
        double best = times.front();
        for (double t : times)
            best = qMin(best, t);
        fprintf(stdout, "summary: protocol=%s devices=%d rounds=%d first_ms=%.1f best_ms=%.1f peak_mib=%.1f\n",
                isapi ? "isapi" : "lapi", int(devices.size()), rounds, times.front(), best, ::Bench::memoryMiB("VmHWM:"));
        fflush(stdout);
        // errors holds only the last round's count, because startRound resets it.
        QCoreApplication::exit(errors == 0 ? 0 : 1);
    }

    QList<int> ports;
    bool isapi;
    int rounds;
    // Zero-based index of the current round. It is printed as round + 1.
    int round = 0;
    std::vector<Device> devices;
    QElapsedTimer clock;
    int requests = 0;
    int errors = 0;
    int profileCount = 0;
    // Devices that are done in this round, whether they succeeded or failed.
    int finished = 0;
    std::vector<double> times;
};

} // namespace

int main(int argc, char* argv[])
{
    // Hundreds of devices need more descriptors than the usual soft limit of 1024.
    rlimit files{};
    // Raises the soft limit to the hard limit. If that fails, the program still runs with the old
    // limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("ports"), QStringLiteral("Comma-separated device ports."), QStringLiteral("list")});
    parser.addOption({QStringLiteral("ports-file"), QStringLiteral("fake-device output with PORT lines."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("protocol"), QStringLiteral("lapi or isapi."), QStringLiteral("name"), QStringLiteral("lapi")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Rounds to run."), QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("log"), QStringLiteral("Keep the queries' debug messages.")});
    parser.addOption({QStringLiteral("launched-at-ns"),
                      QStringLiteral("Wall-clock time (ns since 1970) just before the process was started."),
                      QStringLiteral("ns")});
    parser.process(app);
    // If the option is missing, the empty string converts to 0, which means unknown.
    launchedAtNs = parser.value(QStringLiteral("launched-at-ns")).toLongLong();

    QList<int> ports;
    // Ports from --ports and --ports-file are combined, and duplicates are kept.
    for (const QString& p : parser.value(QStringLiteral("ports")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ports.append(p.toInt());
    if (parser.isSet(QStringLiteral("ports-file"))) {
        QFile file(parser.value(QStringLiteral("ports-file")));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                // A line such as "PORT 40001" gives 40001 from the text after the five-character
                // prefix.
                if (line.startsWith("PORT "))
                    ports.append(line.mid(5).toInt());
            }
        }
    }
    // Exit code 2 separates bad arguments from exit code 1, which means a round with errors.
    if (ports.isEmpty()) {
        fprintf(stderr, "bench_http: no ports given\n");
        return 2;
    }
    if (!parser.isSet(QStringLiteral("log"))) {
        // Debug lines are neither formatted nor written; warnings still reach stderr.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        qInstallMessageHandler(::Bench::quietHandler);
    }

    // Any protocol other than "isapi" selects LAPI. A rounds value of 0 or a non-number becomes 1.
    HttpBench bench(ports, parser.value(QStringLiteral("protocol")) == QLatin1String("isapi"),
                qMax(1, parser.value(QStringLiteral("rounds")).toInt()));
    // Queued, so the first requests are sent from inside the running event loop that app.exec
    // starts.
    QMetaObject::invokeMethod(&bench, [&bench]() { bench.start(); }, Qt::QueuedConnection);
    return app.exec();
}
