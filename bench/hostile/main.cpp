// bench_hostile: what hostile devices cost the application in memory.
//
//   bench_hostile endless [--devices 16] [--seconds 30] [--busy-ms 200]
//       Every device answers every request with an endless body. The LAPI
//       identity query of each device is asked again as soon as it ends,
//       while the thread is held up busy-ms of every 300 ms (a busy window).
//   bench_hostile repeatedkeys [--devices 1] [--seconds 10] [--members 1000]
//       Every device answers with a LAPI envelope whose "Data" repeats one key
//       (an object each time) --members times.
//
// Prints the resident memory every second and the peak. Runs on loopback
// only; start it inside tools/netns-run like every test.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

#include "benchsupport.h"
#include "hostilehttpserver.h"
#include "net/httprequestworker.h"
#include "net/restapi_uniview.h"

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

QByteArray repeatedKeyAnswer(int members)
{
    QByteArray data;
    for (int i = 0; i < members; ++i)
        data += QByteArray(i ? "," : "") + "\"DeviceName\":{\"Resolution\":{\"Width\":1920,\"Height\":1080},"
                                           "\"Text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"}";
    const QByteArray body = "{\"Response\":{\"ResponseCode\":0,\"Data\":{" + data + "}}}";
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("mode", "endless or repeatedkeys");
    parser.addOption({"devices", "hostile devices", "n", "16"});
    parser.addOption({"seconds", "length of the run", "s", "30"});
    parser.addOption({"members", "repeated members per answer", "n", "1000"});
    parser.addOption({"busy-ms", "endless: ms of every 300 ms the thread is held up", "ms", "200"});
    parser.process(app);
    const QString mode = parser.positionalArguments().value(0, "endless");
    const bool endless = mode == QLatin1String("endless");
    const int devices = parser.value("devices").toInt();
    const int seconds = parser.value("seconds").toInt();
    qInstallMessageHandler(quietHandler);

    std::vector<std::unique_ptr<HostileHttpServer>> servers;
    const QByteArray head = endless ? QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                                 "Connection: close\r\n\r\n")
                                    : repeatedKeyAnswer(parser.value("members").toInt());
    for (int i = 0; i < devices; ++i) {
        servers.push_back(std::make_unique<HostileHttpServer>(head, endless));
        if (!servers.back()->port()) {
            fprintf(stderr, "cannot listen on loopback\n");
            return 1;
        }
    }

    const double startMiB = Bench::memoryMiB("VmRSS:");
    int answers = 0;
    std::vector<std::unique_ptr<GetDeviceInfo_Uniview>> queries;
    for (int i = 0; i < devices; ++i) {
        auto query = std::make_unique<GetDeviceInfo_Uniview>(nullptr);
        query->SetParameters("admin", "admin", "127.0.0.1", servers[size_t(i)]->port(), QString::number(i));
        GetDeviceInfo_Uniview* raw = query.get();
        auto again = [raw, &answers] {
            ++answers;
            QTimer::singleShot(0, raw, [raw] { raw->run(); });
        };
        QObject::connect(raw, &RESTApi_Base::signal_error, raw, again);
        QObject::connect(raw, &RESTApi_Base::signal_success, raw, again);
        raw->run();
        queries.push_back(std::move(query));
    }

    // The busy window: the thread is held up 200 ms of every 300 ms.
    QTimer busy;
    const int busyMs = parser.value("busy-ms").toInt();
    if (endless && busyMs > 0) {
        QObject::connect(&busy, &QTimer::timeout, [busyMs] { QThread::msleep(unsigned(busyMs)); });
        busy.start(qMax(0, 300 - busyMs));
    }
    QElapsedTimer clock;
    clock.start();
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        printf("t=%llds rss=%.1f MiB answers=%d\n", clock.elapsed() / 1000, Bench::memoryMiB("VmRSS:"), answers);
        fflush(stdout);
        if (clock.elapsed() >= seconds * 1000)
            app.quit();
    });
    report.start(1000);
    app.exec();
    queries.clear();
    printf("summary: mode=%s devices=%d seconds=%d answers=%d start_rss=%.1f MiB peak_rss=%.1f MiB\n",
           qPrintable(mode), devices, seconds, answers, startMiB, Bench::memoryMiB("VmHWM:"));
    return 0;
}
