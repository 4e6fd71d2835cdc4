// Benchmarks of the player layer against FFmpeg's own tools, on streams of
// the project's RTSP server on loopback. Run under Xvfb inside the private
// network namespace (see README.md):
//
//   bench_decode cpu  [--streams 16] [--seconds 20] [--no-floor] [--hidden]
//   bench_decode ttff [--rounds 15]
//   bench_decode rss  [--players 25] [--cycles 200]
//   bench_decode all
//
// Every mode takes the server's picture (--size WxH, default 640x360;
// --bitrate kbit/s) and --shared: one encoder serves every client (all of
// them play the same path), so that large pictures do not make the server eat
// the machine.

#include "media/ffmpegplayer.h"
#include "media/videooutputwidget.h"

#include "rtspserverprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QProcess>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

#include <unistd.h>

namespace {

QTextStream out(stdout);

// The RTSP server's picture and whether one encoder serves all clients.
struct ServerOptions
{
    QString size = QStringLiteral("640x360");
    QString bitrate;
    bool shared = false;

    QStringList arguments() const
    {
        QStringList list{QStringLiteral("--size"), size};
        if (!bitrate.isEmpty())
            list << QStringLiteral("--bitrate") << bitrate;
        if (shared)
            list << QStringLiteral("--shared");
        return list;
    }
    // The path a client plays: its own, or the one shared path.
    QString path(const QString& own) const { return shared ? QStringLiteral("/shared") : own; }
    QString describe() const
    {
        return size + QStringLiteral("@25") + (bitrate.isEmpty() ? QString() : QStringLiteral(" ") + bitrate + "kbit/s")
               + (shared ? QStringLiteral(", one shared encoder") : QString());
    }
};
ServerOptions serverOptions;

// User plus system CPU seconds of a process, from /proc.
double cpuSeconds(qint64 pid)
{
    QFile file(pid == 0 ? QStringLiteral("/proc/self/stat") : QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // After the command name: state is field 3, utime 14 and stime 15.
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double residentMiB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the test holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double mean(const std::vector<double>& values)
{
    return values.empty() ? 0 : std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// A window with a grid of picture areas and one player per area.
class Wall
{
public:
    Wall(int count, int columns, QSize windowSize, bool shown = true)
    {
        window.resize(windowSize);
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        for (int i = 0; i < count; ++i) {
            auto* output = new VideoOutputWidget(&window);
            grid->addWidget(output, i / columns, i % columns);
            auto player = std::make_unique<FFmpegPlayer>();
            player->setVideoOutput(output);
            QObject::connect(player.get(), &MediaPlayer::started, [this] { ++startedCount; });
            outputs.push_back(output);
            players.push_back(std::move(player));
        }
        if (shown)
            window.show();
    }

    void playAll(const RtspServerProcess& server, const QString& prefix)
    {
        for (size_t i = 0; i < players.size(); ++i)
            players[i]->play(server.url(serverOptions.path(QStringLiteral("/%1/cell%2").arg(prefix).arg(i + 1))));
    }

    void stopAll()
    {
        for (auto& player : players)
            player->stop();
    }

    quint64 presented() const
    {
        quint64 sum = 0;
        for (auto* output : outputs)
            sum += output->framesPresented();
        return sum;
    }

    quint64 painted() const
    {
        quint64 sum = 0;
        for (auto* output : outputs)
            sum += output->framesPainted();
        return sum;
    }

    QWidget window;
    std::vector<VideoOutputWidget*> outputs;
    std::vector<std::unique_ptr<FFmpegPlayer>> players;
    int startedCount = 0;
};

QStringList ffmpegArguments(const QString& url)
{
    return {"-nostdin", "-nostats", "-loglevel", "error", "-rtsp_transport", "tcp", "-i", url, "-f", "null", "-"};
}

// CPU seconds per stream-second of `streams` ffmpeg processes decoding to the null muxer.
double floorCost(const RtspServerProcess& server, int streams, int seconds, bool singleThread)
{
    std::vector<std::unique_ptr<QProcess>> tools;
    for (int i = 0; i < streams; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // "-threads 1" before "-i" applies to the input's decoder.
        QStringList arguments = singleThread ? QStringList{"-threads", "1"} : QStringList();
        arguments += ffmpegArguments(server.url(serverOptions.path(QStringLiteral("/floor/cell%1").arg(i + 1))));
        process->start(QStringLiteral("ffmpeg"), arguments);
        tools.push_back(std::move(process));
    }
    wait(4000); // connected and past the start-up
    std::vector<double> before;
    for (auto& p : tools)
        before.push_back(cpuSeconds(p->processId()));
    QElapsedTimer timer;
    timer.start();
    wait(seconds * 1000);
    const double elapsed = timer.elapsed() / 1000.0;
    double cpu = 0;
    int running = 0;
    for (size_t i = 0; i < tools.size(); ++i) {
        const double now = cpuSeconds(tools[i]->processId());
        if (now >= 0 && before[i] >= 0 && tools[i]->state() == QProcess::Running) {
            cpu += now - before[i];
            ++running;
        }
        tools[i]->kill();
        tools[i]->waitForFinished(3000);
    }
    if (running < streams)
        out << "only " << running << " of " << streams << " ffmpeg processes ran to the end\n";
    return running > 0 ? cpu / (double(running) * elapsed) : 0;
}

bool benchCpu(int streams, int seconds, bool withFloor, bool hidden)
{
    out << "== Decode cost: " << streams << " streams " << serverOptions.describe() << ", " << seconds
        << " s measured ==\n";
    out.flush();
    RtspServerProcess server;
    if (!server.start(serverOptions.arguments())) {
        out << "cannot start the RTSP server\n";
        return false;
    }

    // The floor: FFmpeg's own tool decoding the same kind of streams, with its
    // default (automatic) decoder threads and with one decoder thread.
    const double floorPerStream = withFloor ? floorCost(server, streams, seconds, false) : 0;
    const double floorSinglePerStream = withFloor ? floorCost(server, streams, seconds, true) : 0;

    // The player layer: a 4x4 wall of outputs on the whole screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int columns = int(std::ceil(std::sqrt(double(streams))));
    Wall wall(streams, columns, screen, !hidden);
    wall.playAll(server, QStringLiteral("player"));
    if (!waitFor([&] { return wall.startedCount == streams; }, 30000)) {
        out << "only " << wall.startedCount << " of " << streams << " streams started\n";
        return false;
    }
    wait(3000);
    const double cpuBefore = cpuSeconds(0);
    const quint64 presentedBefore = wall.presented();
    const quint64 paintedBefore = wall.painted();
    QElapsedTimer timer;
    timer.start();
    wait(seconds * 1000);
    const double elapsed = timer.elapsed() / 1000.0;
    const double ownCpu = cpuSeconds(0) - cpuBefore;
    const double presentedPerStream = double(wall.presented() - presentedBefore) / (streams * elapsed);
    const double paintedPerStream = double(wall.painted() - paintedBefore) / (streams * elapsed);
    const QSize cell = wall.outputs.front()->size();
    wall.stopAll();
    const double ownPerStream = ownCpu / (streams * elapsed);

    out << QString::asprintf("ffmpeg -f null floor : %.4f CPU s per stream-second (automatic threads)\n",
                             floorPerStream);
    out << QString::asprintf("ffmpeg -threads 1    : %.4f CPU s per stream-second\n", floorSinglePerStream);
    out << QString::asprintf("player layer         : %.4f CPU s per stream-second (decode, convert to %dx%d, paint)\n",
                             ownPerStream, cell.width(), cell.height());
    out << QString::asprintf("pictures per stream-second: %.1f presented, %.1f painted\n", presentedPerStream,
                             paintedPerStream);
    // Against the single-threaded floor: at most 1.15 for 640x360 sub-streams,
    // 1.2 for larger (main) streams.
    const double target = serverOptions.size == QStringLiteral("640x360") ? 1.15 : 1.2;
    out << QString::asprintf("ratio to the floor   : %.2f (automatic threads), %.2f (one thread); target <= %.2f "
                             "(one thread)\n\n",
                             ownPerStream / floorPerStream, ownPerStream / floorSinglePerStream, target);
    out.flush();
    return true;
}

bool benchTimeToFirstFrame(int rounds)
{
    out << "== Time to first picture: " << rounds << " rounds, " << serverOptions.describe() << " ==\n";
    out.flush();
    RtspServerProcess server;
    if (!server.start(serverOptions.arguments())) {
        out << "cannot start the RTSP server\n";
        return false;
    }
    // What starting ffprobe costs before it touches the network.
    std::vector<double> launch;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess version;
        version.start(QStringLiteral("ffprobe"), {"-loglevel", "quiet", "-version"});
        version.waitForFinished(10000);
        launch.push_back(timer.nsecsElapsed() / 1e6);
    }

    Wall wall(1, 1, QSize(640, 360));
    FFmpegPlayer& player = *wall.players.front();
    std::vector<double> probe, own;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess ffprobe;
        ffprobe.start(QStringLiteral("ffprobe"),
                      {"-loglevel", "error", "-rtsp_transport", "tcp", "-show_entries", "stream=width,height",
                       "-of", "csv", server.url(QStringLiteral("/ttff/probe%1").arg(i))});
        ffprobe.waitForFinished(30000);
        probe.push_back(timer.nsecsElapsed() / 1e6);

        const int startedBefore = wall.startedCount;
        timer.restart();
        player.play(server.url(QStringLiteral("/ttff/player%1").arg(i)));
        if (!waitFor([&] { return wall.startedCount > startedBefore; }, 30000)) {
            out << "the player did not start\n";
            return false;
        }
        own.push_back(timer.nsecsElapsed() / 1e6);
        player.stop();
        wait(200);
    }
    const double launchMs = median(launch);
    out << QString::asprintf("ffprobe, whole run   : median %.0f ms, mean %.0f ms (of which ~%.0f ms process start)\n",
                             median(probe), mean(probe), launchMs);
    out << QString::asprintf("player, play->started: median %.0f ms, mean %.0f ms, max %.0f ms\n", median(own),
                             mean(own), *std::max_element(own.begin(), own.end()));
    out << QString::asprintf("target: player <= probe - start + 40 ms = %.0f ms\n\n",
                             median(probe) - launchMs + 40.0);
    out.flush();
    return true;
}

bool benchMemory(int playersCount, int cycles)
{
    out << "== Memory: " << playersCount << " players, " << cycles << " stop/start cycles, "
        << serverOptions.describe() << " ==\n";
    out.flush();
    RtspServerProcess server;
    if (!server.start(serverOptions.arguments())) {
        out << "cannot start the RTSP server\n";
        return false;
    }
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int columns = int(std::ceil(std::sqrt(double(playersCount))));
    Wall wall(playersCount, columns, screen);
    wall.playAll(server, QStringLiteral("rss"));
    if (!waitFor([&] { return wall.startedCount == playersCount; }, 60000)) {
        out << "only " << wall.startedCount << " players started\n";
        return false;
    }
    out << QString::asprintf("cycle %4d: %7.1f MiB resident, %d workers\n", 0, residentMiB(),
                             FFmpegPlayer::activeWorkers());
    QElapsedTimer total;
    total.start();
    std::vector<double> samples;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        wall.stopAll();
        const int target = wall.startedCount + playersCount;
        wall.playAll(server, QStringLiteral("rss"));
        if (!waitFor([&] { return wall.startedCount >= target; }, 60000)) {
            out << "cycle " << cycle << ": not every player started again\n";
            return false;
        }
        wait(300); // a few pictures each
        if (cycle == 1 || cycle % 25 == 0) {
            const double rss = residentMiB();
            samples.push_back(rss);
            out << QString::asprintf("cycle %4d: %7.1f MiB resident, %d workers\n", cycle, rss,
                                     FFmpegPlayer::activeWorkers());
            out.flush();
        }
    }
    wall.stopAll();
    FFmpegPlayer::waitForWorkers(10000);
    out << QString::asprintf("after stopping: %.1f MiB resident, %d workers; %.0f s for all cycles\n",
                             residentMiB(), FFmpegPlayer::activeWorkers(), total.elapsed() / 1000.0);
    if (samples.size() >= 3)
        out << QString::asprintf("growth from cycle 25 to %d: %+.1f MiB\n\n", cycles,
                                 samples.back() - samples.at(1));
    out.flush();
    return true;
}

int argument(const QStringList& arguments, const QString& name, int fallback)
{
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt() : fallback;
}

QString textArgument(const QStringList& arguments, const QString& name, const QString& fallback)
{
    const int at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1, QStringLiteral("all"));
    // Only warnings and worse: the players' debug lines would drown the numbers.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    serverOptions.size = textArgument(arguments, QStringLiteral("--size"), serverOptions.size);
    serverOptions.bitrate = textArgument(arguments, QStringLiteral("--bitrate"), QString());
    serverOptions.shared = arguments.contains(QStringLiteral("--shared"));
    bool ok = true;
    if (mode == "cpu" || mode == "all")
        ok = benchCpu(argument(arguments, "--streams", 16), argument(arguments, "--seconds", 20),
                      !arguments.contains("--no-floor"), arguments.contains("--hidden"))
             && ok;
    if (mode == "ttff" || mode == "all")
        ok = benchTimeToFirstFrame(argument(arguments, "--rounds", 15)) && ok;
    if (mode == "rss" || mode == "all")
        ok = benchMemory(argument(arguments, "--players", 25), argument(arguments, "--cycles", 200)) && ok;
    return ok ? 0 : 1;
}
