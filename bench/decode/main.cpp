// Benchmarks of the player layer against FFmpeg's own tools, on streams of
// the project's RTSP server on loopback. Run under Xvfb inside the private
// network namespace (see README.md):
//
//   bench_decode cpu  [--streams 16] [--seconds 20] [--rounds 3] [--no-floor] [--hidden]
//                     [--against OTHER_BENCH_DECODE]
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

#include "../common/benchsupport.h"
#include "rtspserverprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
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

// The X server this process paints through: its pid from the lock file of
// the display named in DISPLAY (":99" -> /tmp/.X99-lock); 0 when unknown.
qint64 xServerPid()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const int colon = display.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return 0;
    const QString number = display.mid(colon + 1).section(QLatin1Char('.'), 0, 0);
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    const qint64 pid = lock.readAll().trimmed().toLongLong();
    return pid > 0 && cpuSeconds(pid) >= 0 ? pid : 0;
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : -1;
}

QStringList ffmpegArguments(const QString& url)
{
    // "-threads 1" before "-i" applies to the input's decoder.
    return {"-nostdin", "-nostats", "-loglevel", "error", "-threads", "1", "-rtsp_transport", "tcp",
            "-i",       url,        "-f",        "null",  "-"};
}

// CPU seconds per stream-second of `streams` single-threaded ffmpeg
// processes decoding to the null muxer, measured over `seconds` after a few
// seconds of start-up; also the X server's CPU in the same time (its idle cost).
struct RoundCost
{
    double perStream = 0;  // the program's own CPU s per stream-second
    double xPerStream = 0; // the X server's, same unit
    double presented = 0;  // pictures per stream-second (player rounds)
    double painted = 0;
    bool ok = false;
};

RoundCost floorRound(const RtspServerProcess& server, int streams, int seconds, int round, qint64 xPid)
{
    RoundCost cost;
    std::vector<std::unique_ptr<QProcess>> tools;
    for (int i = 0; i < streams; ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral("ffmpeg"),
                       ffmpegArguments(server.url(
                           serverOptions.path(QStringLiteral("/floor%1/cell%2").arg(round).arg(i + 1)))));
        tools.push_back(std::move(process));
    }
    wait(4000); // connected and past the start-up
    std::vector<double> before;
    for (auto& p : tools)
        before.push_back(cpuSeconds(p->processId()));
    const double xBefore = xPid ? cpuSeconds(xPid) : 0;
    QElapsedTimer timer;
    timer.start();
    wait(seconds * 1000);
    const double elapsed = timer.elapsed() / 1000.0;
    const double xCpu = xPid ? cpuSeconds(xPid) - xBefore : 0;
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
    cost.ok = running > 0;
    cost.perStream = running > 0 ? cpu / (double(running) * elapsed) : 0;
    cost.xPerStream = xCpu / (double(streams) * elapsed);
    return cost;
}

// The players of the wall on the same kind of streams: this process's CPU
// (decode, conversion, painting, event handling) and the X server's while it
// shows their pictures.
RoundCost playerRound(Wall& wall, const RtspServerProcess& server, int seconds, int round, qint64 xPid)
{
    RoundCost cost;
    const int streams = int(wall.players.size());
    const int startedBefore = wall.startedCount;
    wall.playAll(server, QStringLiteral("player%1").arg(round));
    if (!waitFor([&] { return wall.startedCount - startedBefore == streams; }, 30000)) {
        out << "only " << wall.startedCount - startedBefore << " of " << streams << " streams started\n";
        wall.stopAll();
        return cost;
    }
    wait(3000);
    const double cpuBefore = cpuSeconds(0);
    const double xBefore = xPid ? cpuSeconds(xPid) : 0;
    const quint64 presentedBefore = wall.presented();
    const quint64 paintedBefore = wall.painted();
    QElapsedTimer timer;
    timer.start();
    wait(seconds * 1000);
    const double elapsed = timer.elapsed() / 1000.0;
    const double ownCpu = cpuSeconds(0) - cpuBefore;
    const double xCpu = xPid ? cpuSeconds(xPid) - xBefore : 0;
    cost.presented = double(wall.presented() - presentedBefore) / (streams * elapsed);
    cost.painted = double(wall.painted() - paintedBefore) / (streams * elapsed);
    wall.stopAll();
    FFmpegPlayer::waitForWorkers(10000);
    cost.perStream = ownCpu / (streams * elapsed);
    cost.xPerStream = xCpu / (streams * elapsed);
    cost.ok = true;
    return cost;
}

// One player round of a bench_decode program (this one or another build's)
// in a process of its own, started for the round: its "cpu" mode with one
// round and no floor, on a server of its own with the same options. The
// figures are read from its round line.
RoundCost programRound(const QString& program, int streams, int seconds, bool hidden)
{
    RoundCost cost;
    QStringList arguments{"cpu", "--no-floor", "--rounds", "1", "--streams", QString::number(streams), "--seconds",
                          QString::number(seconds), "--size", serverOptions.size};
    if (!serverOptions.bitrate.isEmpty())
        arguments << "--bitrate" << serverOptions.bitrate;
    if (serverOptions.shared)
        arguments << "--shared";
    if (hidden)
        arguments << "--hidden";
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished((seconds + 120) * 1000) || process.exitCode() != 0) {
        out << program << " did not finish its round\n";
        process.kill();
        process.waitForFinished(5000);
        return cost;
    }
    static const QRegularExpression line(QStringLiteral(
        "player ([0-9.]+) \\+ X server ([0-9.]+) CPU s per stream-second; ([0-9.]+) presented, ([0-9.]+) painted"));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(process.readAllStandardOutput()));
    if (!match.hasMatch()) {
        out << program << " printed no round line\n";
        return cost;
    }
    cost.perStream = match.captured(1).toDouble();
    cost.xPerStream = match.captured(2).toDouble();
    cost.presented = match.captured(3).toDouble();
    cost.painted = match.captured(4).toDouble();
    cost.ok = cost.perStream > 0;
    return cost;
}

// Two builds' players against the same floor: each round a floor round, then
// a player round of this program and one of the other (their order swapped
// every round), each player in a process of its own, so that a change of the
// machine's load lands on both sides of every ratio.
bool benchCpuAgainst(const QString& other, int streams, int seconds, int rounds, bool hidden)
{
    const QString own = QCoreApplication::applicationFilePath();
    out << "== Decode cost: " << streams << " streams " << serverOptions.describe() << ", " << rounds
        << " rounds of " << seconds << " s: floor, then A and B in turn ==\n"
        << "A: " << own << "\nB: " << other << "\n";
    out.flush();
    RtspServerProcess server;
    if (!server.start(serverOptions.arguments())) {
        out << "cannot start the RTSP server\n";
        return false;
    }
    const qint64 xPid = xServerPid();
    std::vector<double> floors, costsA, costsB, xA, xB, ratiosA, ratiosB, withXA, withXB, aOverB, loads;
    for (int round = 1; round <= rounds; ++round) {
        loads.push_back(loadAverage());
        const RoundCost floor = floorRound(server, streams, seconds, round, xPid);
        if (!floor.ok)
            return false;
        RoundCost a;
        RoundCost b;
        if (round % 2) {
            a = programRound(own, streams, seconds, hidden);
            b = programRound(other, streams, seconds, hidden);
        } else {
            b = programRound(other, streams, seconds, hidden);
            a = programRound(own, streams, seconds, hidden);
        }
        if (!a.ok || !b.ok)
            return false;
        floors.push_back(floor.perStream);
        costsA.push_back(a.perStream);
        costsB.push_back(b.perStream);
        xA.push_back(a.xPerStream);
        xB.push_back(b.xPerStream);
        ratiosA.push_back(a.perStream / floor.perStream);
        ratiosB.push_back(b.perStream / floor.perStream);
        withXA.push_back((a.perStream + a.xPerStream) / floor.perStream);
        withXB.push_back((b.perStream + b.xPerStream) / floor.perStream);
        aOverB.push_back(a.perStream / b.perStream);
        out << QString::asprintf("round %d (load %.1f, %s first): floor %.4f, A %.4f + X %.4f, B %.4f + X %.4f "
                                 "CPU s per stream-second; A/floor %.2f, B/floor %.2f, A/B %.3f; "
                                 "painted per stream-second A %.1f, B %.1f\n",
                                 round, loads.back(), round % 2 ? "A" : "B", floor.perStream, a.perStream,
                                 a.xPerStream, b.perStream, b.xPerStream, ratiosA.back(), ratiosB.back(),
                                 aOverB.back(), a.painted, b.painted);
        out.flush();
    }
    out << "min / median / max over " << rounds << " rounds, CPU s per stream-second:\n"
        << "ffmpeg -threads 1 -f null (floor) : " << Bench::spread(floors, 4) << "\n"
        << "A                                 : " << Bench::spread(costsA, 4) << "\n"
        << "B                                 : " << Bench::spread(costsB, 4) << "\n"
        << "X server for A                    : " << Bench::spread(xA, 4) << "\n"
        << "X server for B                    : " << Bench::spread(xB, 4) << "\n"
        << "ratio A / floor                   : " << Bench::spread(ratiosA, 2) << "\n"
        << "ratio B / floor                   : " << Bench::spread(ratiosB, 2) << "\n"
        << "ratio (A + X server) / floor      : " << Bench::spread(withXA, 2) << "\n"
        << "ratio (B + X server) / floor      : " << Bench::spread(withXB, 2) << "\n"
        << "ratio A / B, same round           : " << Bench::spread(aOverB, 3) << "\n"
        << "load average at the rounds' start : " << Bench::spread(loads, 1) << "\n\n";
    out.flush();
    return true;
}

// Floor and player rounds in turn (A B A B ...), each player round paired
// with the floor round before it, so that a change of the machine's load
// lands on both sides of a ratio instead of in it.
bool benchCpu(int streams, int seconds, int rounds, bool withFloor, bool hidden)
{
    out << "== Decode cost: " << streams << " streams " << serverOptions.describe() << ", " << rounds
        << " rounds of " << seconds << " s, floor and player in turn ==\n";
    out.flush();
    RtspServerProcess server;
    if (!server.start(serverOptions.arguments())) {
        out << "cannot start the RTSP server\n";
        return false;
    }

    // The player layer: a square wall of outputs on the whole screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const int columns = int(std::ceil(std::sqrt(double(streams))));
    Wall wall(streams, columns, screen, !hidden);
    waitFor([&] { return hidden || wall.window.isVisible(); }, 5000);
    const qint64 xPid = hidden ? 0 : xServerPid();
    if (!hidden && !xPid)
        out << "the X server's process is unknown (DISPLAY has no lock file): its CPU is not counted\n";

    std::vector<double> floorCosts, playerCosts, xCosts, xIdle, ratios, ratiosWithX, loads;
    for (int round = 1; round <= rounds; ++round) {
        loads.push_back(loadAverage());
        RoundCost floor;
        if (withFloor) {
            floor = floorRound(server, streams, seconds, round, xPid);
            if (!floor.ok)
                return false;
        }
        const RoundCost player = playerRound(wall, server, seconds, round, xPid);
        if (!player.ok)
            return false;
        out << QString::asprintf("round %d (load %.1f): floor %.4f, player %.4f + X server %.4f "
                                 "CPU s per stream-second; %.1f presented, %.1f painted per stream-second",
                                 round, loads.back(), floor.perStream, player.perStream, player.xPerStream,
                                 player.presented, player.painted);
        playerCosts.push_back(player.perStream);
        xCosts.push_back(player.xPerStream);
        if (withFloor) {
            floorCosts.push_back(floor.perStream);
            xIdle.push_back(floor.xPerStream);
            ratios.push_back(player.perStream / floor.perStream);
            ratiosWithX.push_back((player.perStream + player.xPerStream) / floor.perStream);
            out << QString::asprintf("; ratio %.2f, with the X server %.2f", ratios.back(), ratiosWithX.back());
        }
        out << "\n";
        out.flush();
    }

    const QSize cell = wall.outputs.front()->size();
    out << "min / median / max over " << rounds << " rounds, CPU s per stream-second:\n";
    if (withFloor)
        out << "ffmpeg -threads 1 -f null (floor) : " << Bench::spread(floorCosts, 4) << "\n";
    out << (hidden ? QStringLiteral("player layer, hidden: decode only  : ")
                   : QStringLiteral("player layer, cells of %1x%2    : ").arg(cell.width()).arg(cell.height()))
        << Bench::spread(playerCosts, 4) << "\n";
    if (xPid) {
        std::vector<double> shares;
        for (size_t i = 0; i < xCosts.size(); ++i)
            shares.push_back(100.0 * xCosts[i] / playerCosts[i]);
        out << "X server while it paints for them  : " << Bench::spread(xCosts, 4) << " (" << Bench::spread(shares, 1)
            << " % of the player's own)\n";
        if (withFloor)
            out << "X server during the floor rounds   : " << Bench::spread(xIdle, 4) << "\n";
    }
    if (withFloor) {
        // Against the single-threaded floor: at most 1.15 for 640x360
        // sub-streams, 1.2 for larger (main) streams.
        const double target = serverOptions.size == QStringLiteral("640x360") ? 1.15 : 1.2;
        out << "ratio player / floor              : " << Bench::spread(ratios, 2)
            << QString::asprintf("   (target <= %.2f)\n", target);
        if (xPid)
            out << "ratio (player + X server) / floor : " << Bench::spread(ratiosWithX, 2) << "\n";
    }
    out << "load average at the rounds' start : " << Bench::spread(loads, 1) << "\n\n";
    out.flush();
    return true;
}

// A lean ffmpeg that stops at its first decoded picture, with as little
// probing as it allows: the floor of a first picture, process start included.
QStringList firstPictureArguments(const QString& url)
{
    return {"-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-probesize", "32", "-analyzeduration", "0",
            "-i",       url,         "-frames:v", "1",             "-f",  "null",      "-"};
}

bool benchTimeToFirstFrame(int rounds)
{
    out << "== Time to first picture: " << rounds << " rounds, " << serverOptions.describe()
        << ", lean ffmpeg and player in turn ==\n";
    out.flush();
    RtspServerProcess server;
    if (!server.start(serverOptions.arguments())) {
        out << "cannot start the RTSP server\n";
        return false;
    }
    // What starting ffmpeg costs before it touches the network.
    std::vector<double> launch;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess version;
        version.start(QStringLiteral("ffmpeg"), {"-loglevel", "quiet", "-version"});
        version.waitForFinished(10000);
        launch.push_back(timer.nsecsElapsed() / 1e6);
    }

    Wall wall(1, 1, QSize(640, 360));
    FFmpegPlayer& player = *wall.players.front();
    std::vector<double> lean, own, ratios;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     firstPictureArguments(server.url(serverOptions.path(QStringLiteral("/ttff/ffmpeg%1").arg(i)))));
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
            out << "the lean ffmpeg did not get its first picture\n";
            return false;
        }
        lean.push_back(timer.nsecsElapsed() / 1e6);

        const int startedBefore = wall.startedCount;
        timer.restart();
        player.play(server.url(serverOptions.path(QStringLiteral("/ttff/player%1").arg(i))));
        if (!waitFor([&] { return wall.startedCount > startedBefore; }, 30000)) {
            out << "the player did not start\n";
            return false;
        }
        own.push_back(timer.nsecsElapsed() / 1e6);
        ratios.push_back(own.back() / lean.back());
        player.stop();
        FFmpegPlayer::waitForWorkers(5000);
        wait(200);
    }
    out << "min / median / max, ms:\n";
    out << "lean ffmpeg, whole run  : " << Bench::spread(lean, 0)
        << QString::asprintf("   (of which ~%.0f ms process start)\n", median(launch));
    out << "player, play -> started : " << Bench::spread(own, 0) << "\n";
    out << "ratio player / ffmpeg   : " << Bench::spread(ratios, 2) << "\n";
    out << QString::asprintf("target: player <= ffmpeg - start + 40 ms = %.0f ms (median)\n\n",
                             median(lean) - median(launch) + 40.0);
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
    const QString against = textArgument(arguments, QStringLiteral("--against"), QString());
    if (mode == "cpu" && !against.isEmpty())
        ok = benchCpuAgainst(against, argument(arguments, "--streams", 16), argument(arguments, "--seconds", 20),
                             argument(arguments, "--rounds", 3), arguments.contains("--hidden"));
    else if (mode == "cpu" || mode == "all")
        ok = benchCpu(argument(arguments, "--streams", 16), argument(arguments, "--seconds", 20),
                      argument(arguments, "--rounds", 3), !arguments.contains("--no-floor"),
                      arguments.contains("--hidden"))
             && ok;
    if (mode == "ttff" || mode == "all")
        ok = benchTimeToFirstFrame(argument(arguments, "--rounds", 15)) && ok;
    if (mode == "rss" || mode == "all")
        ok = benchMemory(argument(arguments, "--players", 25), argument(arguments, "--cycles", 200)) && ok;
    return ok ? 0 : 1;
}
