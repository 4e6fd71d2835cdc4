// bench_ptz: presses on a video cell's PTZ pad against a fake LAPI recorder
// with a Digest login, the way a user presses them, and what reaches the
// camera:
//
// 1. latency: from the press to the start's first request on the wire, and
//    from the start's departure to the stop's (the move time, 1000 ms), with
//    the stop never before the start's answer; also with the start's answer
//    held back by a delay fault;
// 2. CPU of the process during a 1 s move (and, for comparison, during 1 s of
//    the nested processEvents() wait that the moves used to run in);
// 3. memory, threads and live requests over 500 presses, each press ending
//    the running move (its stop, then the new start).
//
//   tools/netns-run build/bench/ptz/bench_ptz [--presses 500] [--latency 10]
//
// The fake device runs as a child process on loopback; every time compared
// is the host's wall clock (the device's request log and this process).

#include "bench/common/benchsupport.h"
#include "core/streamingsource.h"
#include "net/httprequestworker.h"
#include "ui/live/ptzcontrolswidget.h"
#include "ui/live/ptzcontroller.h"
#include "ui/live/videowidget.h"

#include "fakedevice.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

const QString kUser = "admin";
const QString kPassword = "bench";

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

qint64 logTime(const QJsonObject& request)
{
    return QDateTime::fromString(request.value("time").toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

struct Stats
{
    QList<double> values;
    QString text() const
    {
        if (values.isEmpty())
            return "-";
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted.at(sorted.size() / 2);
        return QString("min %1 / median %2 / max %3 ms (n=%4)")
            .arg(sorted.first(), 0, 'f', 0)
            .arg(median, 0, 'f', 0)
            .arg(sorted.last(), 0, 'f', 0)
            .arg(sorted.size());
    }
};

class PtzBench
{
public:
    bool setUp()
    {
        const quint16 port = device.start({{"protocol", "lapi"},
                                           {"channels", 2},
                                           {"ptzChannels", QJsonArray{1}},
                                           {"auth", QJsonObject{{"scheme", "digest"}, {"user", kUser}, {"password", kPassword}}}});
        if (!port) {
            fprintf(stderr, "fake device: %s\n", qPrintable(device.errorString()));
            return false;
        }
        cell = new VideoWidget(QString(), 0, nullptr);
        QObject::connect(
            cell, &VideoWidget::signal_get_login, cell,
            [port](QString, QString& user, QString& password, QString& ip, int& devicePort, QString& protocol) {
                user = kUser;
                password = kPassword;
                ip = "127.0.0.1";
                devicePort = port;
                protocol = "lapi";
            },
            Qt::DirectConnection);
        QObject::connect(
            cell, &VideoWidget::signal_get_video_source, cell,
            [](QString, QString token, YVN::LiveStreamingSource& source) {
                source.token = token;
                source.isPTZ = true;
            },
            Qt::DirectConnection);
        cell->SetLiveVideoSource("bench", "1", 1);
        return true;
    }

    ~PtzBench() { delete cell; }

    // A press on the pad's "Up" sector, as the mouse delivers it.
    qint64 press()
    {
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(64, 14), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(cell->GetPtzControls(), &event);
        return at;
    }

    // Runs the event loop until the controller reports a finished command
    // whose body contains `what`.
    bool waitFor(const QByteArray& what, int timeoutMs = 10000)
    {
        QEventLoop loop;
        bool seen = false;
        auto connection = QObject::connect(cell->GetPtzController(), &PTZController::signal_command_finished,
                                           &loop, [&](QByteArray body, bool) {
                                               if (body.contains(what)) {
                                                   seen = true;
                                                   loop.quit();
                                               }
                                           });
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return seen;
    }

    void latency(int presses, int startDelayMs)
    {
        device.clearRequests();
        const int ptzBefore = device.ptzCommands().size();
        QList<qint64> pressTimes;
        for (int i = 0; i < presses; ++i) {
            if (startDelayMs > 0)
                device.setFault({{"path", "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl"},
                                  {"mode", "delay"},
                                  {"delayMs", startDelayMs},
                                  {"times", 1}});
            pressTimes << press();
            if (!waitFor("\"PTZCmd\":2305")) {
                fprintf(stderr, "no stop answered\n");
                return;
            }
            // A pause between presses, as between a user's presses.
            QEventLoop pause;
            QTimer::singleShot(100, &pause, &QEventLoop::quit);
            pause.exec();
        }
        // Digest: every command is a challenged request, then the accepted one.
        const QList<QJsonObject> requests = device.requests();
        const QJsonArray ptz = device.ptzCommands();
        Stats toWire, toWhole, moveTime, afterAnswer;
        int stopBeforeAnswer = 0;
        for (int i = 0; i < presses && 4 * i + 3 < requests.size(); ++i) {
            const double startWire = requests.at(4 * i).value("firstByteMs").toDouble();
            const double stopWire = requests.at(4 * i + 2).value("firstByteMs").toDouble();
            toWire.values << startWire - pressTimes.at(i);
            toWhole.values << double(logTime(requests.at(4 * i)) - pressTimes.at(i));
            moveTime.values << stopWire - startWire;
            const QJsonObject start = ptz.at(ptzBefore + 2 * i).toObject();
            const QJsonObject stop = ptz.at(ptzBefore + 2 * i + 1).toObject();
            const double gap = stop.value("receivedMs").toDouble() - start.value("answeredMs").toDouble();
            afterAnswer.values << gap;
            if (gap < 0)
                ++stopBeforeAnswer;
        }
        printf("latency%s:\n", startDelayMs > 0 ? qPrintable(QString(" (start answered after %1 ms)").arg(startDelayMs)) : "");
        printf("  press -> start's first bytes at the device:   %s\n", qPrintable(toWire.text()));
        printf("  press -> start's whole request at the device: %s\n", qPrintable(toWhole.text()));
        printf("  start -> stop, first bytes (move time):       %s\n", qPrintable(moveTime.text()));
        printf("  start answered -> stop accepted:              %s; stops before the start's answer: %d\n",
               qPrintable(afterAnswer.text()), stopBeforeAnswer);
    }

    void cpu()
    {
        const qint64 wallStart = QDateTime::currentMSecsSinceEpoch();
        const double cpuStart = cpuMs();
        press();
        waitFor("\"PTZCmd\":2305");
        const double wall = QDateTime::currentMSecsSinceEpoch() - wallStart;
        const double used = cpuMs() - cpuStart;
        printf("cpu during one move: %.1f ms of CPU in %.0f ms = %.2f %% of a core\n", used, wall, 100.0 * used / wall);

        // The wait the moves used to run in: processEvents() without pause for 1 s.
        QElapsedTimer clock;
        clock.start();
        const double spinStart = cpuMs();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents();
        const double spin = cpuMs() - spinStart;
        printf("cpu of a 1 s nested processEvents() wait (the old way): %.1f ms = %.1f %% of a core\n", spin,
               100.0 * spin / clock.elapsed());
    }

    void soak(int presses)
    {
        printf("soak: %d presses, each ending the running move (stop, then the new start)\n", presses);
        printf("  %6s %10s %8s %14s\n", "press", "RSS MiB", "threads", "live requests");
        const QList<int> checkpoints = {1, 10, 50, 100, 200, 300, 400, 500, 1000};
        QElapsedTimer clock;
        clock.start();
        for (int i = 1; i <= presses; ++i) {
            press();
            // The start of this press answered: the next press follows.
            if (!waitFor("\"PTZCmd\":1026")) {
                fprintf(stderr, "press %d: no answer\n", i);
                return;
            }
            if (checkpoints.contains(i) || i == presses) {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                const int live = cell->GetPtzController()->findChildren<HttpRequestWorker*>().size();
                printf("  %6d %10.1f %8.0f %14d\n", i, ::Bench::memoryMiB("VmRSS:"), ::Bench::statusValue("Threads:"), live);
            }
        }
        waitFor("\"PTZCmd\":2305");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int live = cell->GetPtzController()->findChildren<HttpRequestWorker*>().size();
        printf("  after the last stop: RSS %.1f MiB, threads %.0f, live requests %d; %lld ms in all\n",
               ::Bench::memoryMiB("VmRSS:"), ::Bench::statusValue("Threads:"), live, clock.elapsed());
    }

private:
    FakeDevice device;
    VideoWidget* cell = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"presses", "Presses of the soak.", "n", "500"});
    parser.addOption({"latency", "Presses of each latency run.", "n", "10"});
    parser.addOption({"log", "Keep the debug lines."});
    parser.process(app);
    if (!parser.isSet("log"))
        qInstallMessageHandler(::Bench::quietHandler);

    PtzBench bench;
    if (!bench.setUp())
        return 1;
    bench.latency(parser.value("latency").toInt(), 0);
    bench.latency(qMax(1, parser.value("latency").toInt() / 2), 300);
    bench.cpu();
    bench.soak(parser.value("presses").toInt());
    return 0;
}
