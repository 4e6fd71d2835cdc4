// bench_digestservers: waves of GET requests, each wave sent at once through
// the HTTP layer (one HttpRequestWorker per request, all on the main
// thread), to one server that asks for a Digest login, the way the queries
// of a recorder's channels reach it together. A wave is waited for fully
// before the next one goes.
//
//   bench_digestservers --url http://127.0.0.1:8080 --user admin --password secret
//                       [--waves 1,16,64,16] [--paths /a,/b,...] [--channels 16]
//                       [--timeout-ms 10000] [--rounds 1] [--keep-logins] [--log]
//
// The paths are taken in turn, from the first again at every round: by
// default those a recorder with --channels channels is asked (identity,
// channel list, the stream profiles of each channel). Every round but the
// first starts with HttpRequestWorker::ForgetLogins() (unless --keep-logins),
// so each round starts from a challenge over the connections already open.
//
// One line per wave, key=value, for run.sh to join with the server's access
// log (the wall clock of the wave's start and end, in microseconds since
// 1970, bounds the requests that belong to it):
//
//   wave round=1 index=2 queries=16 answered=16 errors=none ms=12.3 start_us=... end_us=...
//
// "answered" counts answers with status 200; "errors" counts the requests
// that ended with an error, by QNetworkReply::NetworkError code
// (204:3 = three AuthenticationRequiredError), with the codes' names after
// the fields. The password is never printed.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <cstdio>
#include <ctime>

#include "net/httprequestworker.h"

#include "bench/common/benchsupport.h"

namespace {

qint64 wallClockUs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The paths a LAPI recorder with that many channels is asked when it is
// loaded: identity, channel list, then each channel's stream profiles.
QStringList recorderPaths(int channels)
{
    QStringList paths{QStringLiteral("/LAPI/V1.0/System/DeviceInfo"), QStringLiteral("/LAPI/V1.0/Channels/System/ChannelDetailInfos")};
    for (int c = 1; c <= channels; ++c)
        paths << QStringLiteral("/LAPI/V1.0/Channels/%1/Media/Video/Streams/DetailInfos").arg(c);
    return paths;
}

struct Settings
{
    QString baseUrl; // without a trailing slash
    QString user;
    QString password;
    QVector<int> waves;
    QStringList paths;
    int timeoutMs = 10000;
    int rounds = 1;
    bool keepLogins = false;
};

// Runs the rounds of waves; quits the application when done. The workers
// are its children, each released once it announced its end.
class WaveRunner : public QObject
{
public:
    explicit WaveRunner(const Settings& settingsArg)
        : settings(settingsArg)
    {
    }

    void start() { startWave(); }

private:
    void startWave()
    {
        if (index == 0) {
            cursor = 0;
            if (round > 0 && !settings.keepLogins)
                HttpRequestWorker::ForgetLogins();
        }
        const int size = settings.waves.at(index);
        pending = size;
        answered = 0;
        errors.clear();
        startUs = wallClockUs();
        clock.start();
        for (int i = 0; i < size; ++i) {
            auto* worker = new HttpRequestWorker(this);
            worker->SetCredentials(settings.user, settings.password);
            worker->SetTimeout(settings.timeoutMs);
            connect(worker, &HttpRequestWorker::on_execution_finished, this, &WaveRunner::finished);
            HttpRequestInput input(settings.baseUrl + settings.paths.at(cursor++ % settings.paths.size()),
                                   QStringLiteral("GET"));
            worker->execute(&input);
        }
    }

    void finished(HttpRequestWorker* worker)
    {
        if (worker->errorCode != 0)
            ++errors[worker->errorCode];
        else if (worker->httpStatusCode == 200)
            ++answered;
        else
            ++errors[-worker->httpStatusCode]; // an answer that is no error to the layer, but not 200
        worker->deleteLater();
        if (--pending > 0)
            return;
        const double ms = clock.nsecsElapsed() / 1e6;
        const qint64 endUs = wallClockUs();
        // The next wave goes from the event loop, once this one's workers are gone.
        QMetaObject::invokeMethod(this, [this, ms, endUs] { endWave(ms, endUs); }, Qt::QueuedConnection);
    }

    void endWave(double ms, qint64 endUs)
    {
        const QMetaEnum names = QMetaEnum::fromType<QNetworkReply::NetworkError>();
        QStringList counts;
        QStringList meanings;
        for (auto it = errors.constBegin(); it != errors.constEnd(); ++it) {
            counts << QStringLiteral("%1:%2").arg(it.key()).arg(it.value());
            if (it.key() < 0)
                meanings << QStringLiteral("%1 HTTP status %2 without an error").arg(it.key()).arg(-it.key());
            else
                meanings << QStringLiteral("%1 %2").arg(it.key()).arg(QString::fromLatin1(names.valueToKey(it.key())));
        }
        const int size = settings.waves.at(index);
        fprintf(stdout, "wave round=%d index=%d queries=%d answered=%d errors=%s ms=%.1f start_us=%lld end_us=%lld%s\n",
                round + 1, index + 1, size, answered, counts.isEmpty() ? "none" : qPrintable(counts.join(QLatin1Char(','))),
                ms, static_cast<long long>(startUs), static_cast<long long>(endUs),
                meanings.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + meanings.join(QStringLiteral(", ")) + QLatin1Char(')')));
        fflush(stdout);
        totalQueries += size;
        totalAnswered += answered;
        if (++index < settings.waves.size()) {
            startWave();
            return;
        }
        index = 0;
        if (++round < settings.rounds) {
            startWave();
            return;
        }
        fprintf(stdout, "summary rounds=%d queries=%d answered=%d failed=%d\n", settings.rounds, totalQueries, totalAnswered,
                totalQueries - totalAnswered);
        fflush(stdout);
        QCoreApplication::exit(0);
    }

    const Settings settings;
    int round = 0;
    int index = 0;
    int cursor = 0;
    int pending = 0;
    int answered = 0;
    // Requests that ended without a 200, by error code (negative: the HTTP
    // status of an answer the layer took as no error).
    QMap<int, int> errors;
    qint64 startUs = 0;
    QElapsedTimer clock;
    int totalQueries = 0;
    int totalAnswered = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Waves of GET requests at once through the HTTP layer to a server with a Digest login."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("url"), QStringLiteral("Base URL of the server (http://127.0.0.1:port)."), QStringLiteral("url")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("User name."), QStringLiteral("name"), QStringLiteral("admin")});
    parser.addOption({QStringLiteral("password"), QStringLiteral("Password."), QStringLiteral("password")});
    parser.addOption({QStringLiteral("waves"), QStringLiteral("Requests per wave, comma-separated."), QStringLiteral("list"),
                      QStringLiteral("1,16,64,16")});
    parser.addOption({QStringLiteral("paths"), QStringLiteral("Paths taken in turn, comma-separated (default: a recorder's)."),
                      QStringLiteral("list")});
    parser.addOption({QStringLiteral("channels"), QStringLiteral("Channels of the recorder whose paths are asked by default."),
                      QStringLiteral("n"), QStringLiteral("16")});
    parser.addOption({QStringLiteral("timeout-ms"), QStringLiteral("Deadline of each request."), QStringLiteral("ms"),
                      QStringLiteral("10000")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Times the waves are run."), QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("keep-logins"), QStringLiteral("Rounds after the first keep the logins of the one before.")});
    parser.addOption({QStringLiteral("log"), QStringLiteral("Keep the HTTP layer's debug messages.")});
    parser.process(app);

    Settings settings;
    const QUrl base(parser.value(QStringLiteral("url")));
    if (!base.isValid() || base.scheme() != QLatin1String("http") || base.host().isEmpty()) {
        fprintf(stderr, "bench_digestservers: --url must be an http:// address\n");
        return 2;
    }
    settings.baseUrl = parser.value(QStringLiteral("url"));
    while (settings.baseUrl.endsWith(QLatin1Char('/')))
        settings.baseUrl.chop(1);
    settings.user = parser.value(QStringLiteral("user"));
    settings.password = parser.value(QStringLiteral("password"));
    for (const QString& w : parser.value(QStringLiteral("waves")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int size = w.trimmed().toInt(&ok);
        if (!ok || size < 1 || size > 4096) {
            fprintf(stderr, "bench_digestservers: a wave is 1 to 4096 requests, not \"%s\"\n", qPrintable(w));
            return 2;
        }
        settings.waves << size;
    }
    bool ok = false;
    const int channels = parser.value(QStringLiteral("channels")).toInt(&ok);
    if (!ok || channels < 0 || channels > 1024) {
        fprintf(stderr, "bench_digestservers: --channels is 0 to 1024\n");
        return 2;
    }
    settings.paths = parser.isSet(QStringLiteral("paths"))
                         ? parser.value(QStringLiteral("paths")).split(QLatin1Char(','), Qt::SkipEmptyParts)
                         : recorderPaths(channels);
    for (const QString& p : settings.paths) {
        if (!p.startsWith(QLatin1Char('/'))) {
            fprintf(stderr, "bench_digestservers: a path starts with /, not \"%s\"\n", qPrintable(p));
            return 2;
        }
    }
    settings.timeoutMs = parser.value(QStringLiteral("timeout-ms")).toInt(&ok);
    if (!ok || settings.timeoutMs < 1) {
        fprintf(stderr, "bench_digestservers: --timeout-ms must be a positive number\n");
        return 2;
    }
    settings.rounds = parser.value(QStringLiteral("rounds")).toInt(&ok);
    if (!ok || settings.rounds < 1) {
        fprintf(stderr, "bench_digestservers: --rounds must be a positive number\n");
        return 2;
    }
    settings.keepLogins = parser.isSet(QStringLiteral("keep-logins"));
    if (settings.waves.isEmpty() || settings.paths.isEmpty()) {
        fprintf(stderr, "bench_digestservers: no waves or no paths\n");
        return 2;
    }
    if (!parser.isSet(QStringLiteral("log"))) {
        // Debug lines are neither formatted nor written; warnings still reach stderr.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        qInstallMessageHandler(::Bench::quietHandler);
    }

    WaveRunner runner(settings);
    QMetaObject::invokeMethod(&runner, [&runner] { runner.start(); }, Qt::QueuedConnection);
    return app.exec();
}
