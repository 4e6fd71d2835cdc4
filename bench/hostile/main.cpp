// bench_hostile: what hostile devices cost the application in memory.
//
//   bench_hostile endless [--devices 16] [--seconds 30] [--busy-ms 200] [--framing plain]
//                         [--decoders 0] [--decoder-mib 50]
//       Every device answers every request with an endless answer. The LAPI
//       identity query of each device is asked again as soon as it ends,
//       while the thread is held up busy-ms of every 300 ms (a busy window).
//       --framing: plain (a body without length), chunk (one chunk of 2^62
//       bytes), chunks (endless 4 KiB chunks), sizeline (a chunk size line
//       without end), statusline (a status line without end), headerline (a
//       header line without end). --decoders threads beside it hold and
//       churn --decoder-mib MiB of heap each, as the video decoders do. The
//       window loop's longest gap (between two turns of the thread's event
//       loop, a 1 ms timer) is measured from the run's second second on,
//       once the decoders hold their heaps and the connections are up; with
//       --devices 0 the same run gives its floor.
//   bench_hostile repeatedkeys [--devices 1] [--seconds 10] [--members 1000]
//       Every device answers with a LAPI envelope whose "Data" repeats one key
//       (an object each time) --members times.
//   bench_hostile mask [--marks 16384,32768] [--rounds 5]
//       Times YVN::MaskUrlCredentials on texts of "a://" repeated --marks
//       times, against a floor (one scan of the same text for "://"),
//       rounds interleaved.
//
// The network modes print the resident memory every second and the peak.
// They run on loopback only; start them inside tools/netns-run like every
// test.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "benchsupport.h"
#include "core/logging.h"
#include "hostilehttpserver.h"
#include "net/httprequestworker.h"
#include "net/restapi_uniview.h"

namespace {

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

// The head of an endless answer and the unit its endless part repeats.
bool endlessAnswer(const QString& framing, QByteArray& head, QByteArray& unit)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    unit.clear();
    if (framing == QLatin1String("plain")) {
        head = ok + "\r\n";
    } else if (framing == QLatin1String("chunk")) {
        head = chunked + "4000000000000000\r\n";
    } else if (framing == QLatin1String("chunks")) {
        head = chunked;
        unit = "1000\r\n" + QByteArray(4096, 'x') + "\r\n";
    } else if (framing == QLatin1String("sizeline")) {
        head = chunked;
        unit = "f";
    } else if (framing == QLatin1String("statusline")) {
        head = "HTTP/1.1 200 ";
        unit = "a";
    } else if (framing == QLatin1String("headerline")) {
        head = ok + "X-Note: ";
        unit = "a";
    } else {
        return false;
    }
    return true;
}

// A thread that holds and churns a heap as a video decoder does: `mib` MiB
// in blocks from 256 bytes to 1 MiB (packets, pictures, the decoder's
// tables; more small blocks than large ones), every page touched, and every
// millisecond one of them freed and another of a new size made in its place
// (about 120 MB/s written, as a 1080p stream's decoder writes its pictures),
// as pictures and packets come and go with the stream. The blocks come
// from the thread's own malloc arena, as a decoder's do. Every malloc and
// free is timed: a heap held by another thread (a walk over every arena)
// shows as its longest.
class DecoderLike
{
public:
    DecoderLike(int mib, unsigned seed)
        : worker([this, mib, seed] { run(qint64(mib) * 1024 * 1024, seed); })
    {
    }

    ~DecoderLike()
    {
        stop = true;
        worker.join();
    }

    bool filled() const { return full.load(); }
    // The longest malloc or free since the heap was full, in ms.
    double longestMs() const { return longestNs.load() / 1e6; }

private:
    void run(qint64 bytes, unsigned seed)
    {
        std::mt19937 random(seed);
        // Sizes spread evenly over the powers of two from 2^8 to 2^20.
        std::uniform_real_distribution<double> exponent(8.0, 20.0);
        const auto size = [&] { return size_t(std::exp2(exponent(random))); };
        std::vector<std::pair<char*, size_t>> blocks;
        qint64 held = 0;
        const auto make = [&](size_t n) {
            QElapsedTimer clock;
            clock.start();
            char* block = static_cast<char*>(std::malloc(n));
            note(clock.nsecsElapsed());
            if (block)
                std::memset(block, 1, n);
            return std::make_pair(block, n);
        };
        while (held < bytes && !stop) {
            blocks.push_back(make(size()));
            held += qint64(blocks.back().second);
        }
        longestNs = 0;
        full = true;
        std::uniform_int_distribution<size_t> pick(0, blocks.size() - 1);
        while (!stop) {
            auto& block = blocks[pick(random)];
            QElapsedTimer clock;
            clock.start();
            std::free(block.first);
            note(clock.nsecsElapsed());
            block = make(size());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (auto& block : blocks)
            std::free(block.first);
    }

    void note(qint64 ns)
    {
        if (full && ns > longestNs)
            longestNs = ns;
    }

    std::atomic<bool> stop{false};
    std::atomic<bool> full{false};
    std::atomic<qint64> longestNs{0};
    std::thread worker;
};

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

// min / median / max of the times in ms.
QString spread(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return QStringLiteral("%1 / %2 / %3").arg(ms.front(), 0, 'f', 2).arg(ms[ms.size() / 2], 0, 'f', 2).arg(ms.back(), 0, 'f', 2);
}

int maskBench(const QStringList& sizes, int rounds)
{
    for (const QString& size : sizes) {
        const int marks = size.toInt();
        const QString text = QStringLiteral("a://").repeated(marks);
        std::vector<double> floorMs, maskMs, ratios;
        int found = 0;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            found = 0;
            for (int at = text.indexOf(QLatin1String("://")); at >= 0; at = text.indexOf(QLatin1String("://"), at + 3))
                ++found;
            floorMs.push_back(clock.nsecsElapsed() / 1e6);
            clock.restart();
            const QString masked = YVN::MaskUrlCredentials(text);
            maskMs.push_back(clock.nsecsElapsed() / 1e6);
            ratios.push_back(maskMs.back() / qMax(floorMs.back(), 1e-3));
            if (masked.isEmpty())
                return 1;
        }
        printf("marks=%d chars=%d (found %d) floor ms %s | masker ms %s | ratio %s\n", marks, int(text.size()), found,
               qPrintable(spread(floorMs)), qPrintable(spread(maskMs)), qPrintable(spread(ratios)));
        fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("mode", "endless, repeatedkeys or mask");
    parser.addOption({"devices", "hostile devices", "n", "16"});
    parser.addOption({"seconds", "length of the run", "s", "30"});
    parser.addOption({"members", "repeated members per answer", "n", "1000"});
    parser.addOption({"busy-ms", "endless: ms of every 300 ms the thread is held up", "ms", "200"});
    parser.addOption({"framing", "endless: plain, chunk, chunks, sizeline, statusline or headerline", "kind", "plain"});
    parser.addOption({"decoders", "endless: threads that hold and churn heaps as decoders do", "n", "0"});
    parser.addOption({"decoder-mib", "endless: MiB of heap each decoder thread holds", "mib", "50"});
    parser.addOption({"marks", "mask: comma-separated numbers of \"://\" marks", "list", "16384,32768"});
    parser.addOption({"rounds", "mask: rounds per size", "n", "5"});
    parser.process(app);
    const QString mode = parser.positionalArguments().value(0, "endless");
    if (mode == QLatin1String("mask"))
        return maskBench(parser.value("marks").split(QLatin1Char(','), Qt::SkipEmptyParts), qMax(1, parser.value("rounds").toInt()));
    const bool endless = mode == QLatin1String("endless");
    const int devices = parser.value("devices").toInt();
    const int seconds = parser.value("seconds").toInt();
    qInstallMessageHandler(quietHandler);

    std::vector<std::unique_ptr<HostileHttpServer>> servers;
    QByteArray head;
    QByteArray unit;
    if (!endless)
        head = repeatedKeyAnswer(parser.value("members").toInt());
    else if (!endlessAnswer(parser.value("framing"), head, unit)) {
        fprintf(stderr, "unknown framing %s\n", qPrintable(parser.value("framing")));
        return 1;
    }
    for (int i = 0; i < devices; ++i) {
        servers.push_back(std::make_unique<HostileHttpServer>(head, endless, unit));
        if (!servers.back()->port()) {
            fprintf(stderr, "cannot listen on loopback\n");
            return 1;
        }
    }

    // The decoders fill their heaps first; the devices are asked once they
    // hold them.
    std::vector<std::unique_ptr<DecoderLike>> decoders;
    for (int i = 0; i < parser.value("decoders").toInt(); ++i)
        decoders.push_back(std::make_unique<DecoderLike>(parser.value("decoder-mib").toInt(), unsigned(i + 1)));
    for (const auto& decoder : decoders) {
        while (!decoder->filled())
            QThread::msleep(10);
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
    // The first second holds the connections' set-up and the first burst of
    // requests, the same for any way of holding the answers.
    Bench::BlockMeter gaps(1);
    QTimer::singleShot(1000, &gaps, [&gaps] { gaps.restart(); });
    QElapsedTimer clock;
    clock.start();
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        printf("t=%llds rss=%.1f MiB answers=%d loop_gap_max=%.1f ms\n", clock.elapsed() / 1000,
               Bench::memoryMiB("VmRSS:"), answers, gaps.longestGapMs());
        fflush(stdout);
        if (clock.elapsed() >= seconds * 1000)
            app.quit();
    });
    report.start(1000);
    app.exec();
    double decoderMs = 0;
    for (const auto& decoder : decoders)
        decoderMs = qMax(decoderMs, decoder->longestMs());
    queries.clear();
    qint64 sent = 0;
    for (const auto& server : servers)
        sent += server->bodyBytesSent();
    printf("summary: mode=%s framing=%s devices=%d seconds=%d answers=%d sent=%.0f MiB start_rss=%.1f MiB peak_rss=%.1f MiB"
           " loop_gap_max_ms=%.1f loop_gaps_over_20ms=%d decoders=%d decoder_alloc_max_ms=%.2f\n",
           qPrintable(mode), endless ? qPrintable(parser.value("framing")) : "-", devices, seconds, answers, sent / 1048576.0,
           startMiB, Bench::memoryMiB("VmHWM:"), gaps.longestGapMs(), gaps.gapsOver20, int(decoders.size()), decoderMs);
    return 0;
}
