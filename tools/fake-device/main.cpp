// fake-device: plays one or many Uniview LAPI or Hikvision ISAPI cameras or
// recorders on loopback ports. See README.md for the configuration.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include <sys/resource.h>

#include "deviceconfig.h"
#include "fakedevice.h"
#include "requestlog.h"

namespace {

// Prints the message to stderr with the tool's name in front and returns 2, which main returns as
// the exit status for every start-up failure.
int fail(const QString& text)
{
    fprintf(stderr, "fake-device: %s\n", qPrintable(text));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    // Hundreds of devices need more descriptors than the usual soft limit of 1024.
    rlimit files{};
    // Raises only the soft limit, up to the hard limit that an unprivileged process may reach. If
    // getrlimit fails, or the soft limit already equals the hard one, nothing changes. A failing
    // setrlimit is ignored, so start-up goes on with the old limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("fake-device"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Fake LAPI / ISAPI / ONVIF camera or recorder on loopback."));
    parser.addHelpOption();
    // An option built with a value name takes a value. Those without one (no-qop, next-nonce,
    // nc-check, nc-refused-stale, refused-stale, pieces, close-after-answer) are plain switches,
    // tested only with isSet below.
    const QList<QCommandLineOption> options = {
        {QStringLiteral("config"), QStringLiteral("JSON configuration file (flags override it)."), QStringLiteral("file")},
        {QStringLiteral("protocol"), QStringLiteral("lapi, isapi or onvif."), QStringLiteral("name")},
        {QStringLiteral("kind"), QStringLiteral("camera or recorder."), QStringLiteral("kind")},
        {QStringLiteral("host"), QStringLiteral("Address to listen on (loopback)."), QStringLiteral("address")},
        {QStringLiteral("port"), QStringLiteral("First port; 0 picks free ports."), QStringLiteral("port")},
        {QStringLiteral("count"), QStringLiteral("Number of devices, one port each."), QStringLiteral("n")},
        {QStringLiteral("channels"), QStringLiteral("Channels of a recorder."), QStringLiteral("n")},
        {QStringLiteral("ptz-channels"), QStringLiteral("Comma-separated PTZ channel ids."), QStringLiteral("list")},
        {QStringLiteral("rtsp-host"), QStringLiteral("Host of the RTSP addresses."), QStringLiteral("host")},
        {QStringLiteral("rtsp-port"), QStringLiteral("Port of the RTSP addresses."), QStringLiteral("port")},
        {QStringLiteral("auth"), QStringLiteral("none, basic, digest or (onvif) wsse."), QStringLiteral("scheme")},
        {QStringLiteral("user"), QStringLiteral("Login user name."), QStringLiteral("name")},
        {QStringLiteral("password"), QStringLiteral("Login password."), QStringLiteral("password")},
        {QStringLiteral("realm"), QStringLiteral("Authentication realm."), QStringLiteral("realm")},
        {QStringLiteral("nonce-uses"), QStringLiteral("Digest: requests one nonce answers before it is stale (0: no end)."), QStringLiteral("n")},
        {QStringLiteral("nonce-ends"), QStringLiteral("Digest with --nonce-uses: a used-up nonce's 401 is stale (default) or plain."), QStringLiteral("mode")},
        {QStringLiteral("no-qop"), QStringLiteral("Digest without quality of protection: no qop offered, answers without nc.")},
        {QStringLiteral("realm-answers"), QStringLiteral("Digest: the realm moves on after every n answers taken (0: never)."), QStringLiteral("n")},
        {QStringLiteral("scheme-answers"), QStringLiteral("Basic or Digest: the login switches to the other scheme after n answers taken (0: never)."), QStringLiteral("n")},
        {QStringLiteral("next-nonce"), QStringLiteral("Digest: every answer taken hands out a nextnonce that supersedes its nonce.")},
        {QStringLiteral("nc-check"), QStringLiteral("Digest: one nonce per time window, one rising count per client (opaque).")},
        {QStringLiteral("nonce-window-ms"), QStringLiteral("Digest with --nc-check: how long one nonce is handed out (0: a nonce a challenge)."), QStringLiteral("ms")},
        {QStringLiteral("nc-refused-stale"), QStringLiteral("Digest with --nc-check: a count refused gets a challenge marked stale.")},
        {QStringLiteral("nonce-lifetime-ms"), QStringLiteral("Digest with --nc-check: when a nonce turns stale."), QStringLiteral("ms")},
        {QStringLiteral("digest-counts"), QStringLiteral("Digest: any (default), exact (each count the last plus one), once "
                                                         "(each nonce once) or newest (only the newest nonce)."), QStringLiteral("mode")},
        {QStringLiteral("refused-stale"), QStringLiteral("Digest with --digest-counts: a count or nonce refused gets a challenge marked stale.")},
        {QStringLiteral("refusal-delay-ms"), QStringLiteral("Hold back the 401 to a refused Basic or Digest login."), QStringLiteral("ms")},
        {QStringLiteral("delay-ms"), QStringLiteral("Delay before every answer."), QStringLiteral("ms")},
        {QStringLiteral("record-date"), QStringLiteral("Day with recordings (yyyy-MM-dd)."), QStringLiteral("date")},
        {QStringLiteral("record-count"), QStringLiteral("Recordings per channel on that day."), QStringLiteral("n")},
        {QStringLiteral("record-length"), QStringLiteral("Length of a recording in seconds."), QStringLiteral("s")},
        {QStringLiteral("page-limit"), QStringLiteral("ISAPI search matches per page at most."), QStringLiteral("n")},
        {QStringLiteral("fault"), QStringLiteral("A fault as a JSON object (repeatable)."), QStringLiteral("json")},
        {QStringLiteral("log"), QStringLiteral("Request log file, or - for stdout."), QStringLiteral("file")},
        {QStringLiteral("pieces"), QStringLiteral("Answers in pieces of one segment after a latency (a real link).")},
        {QStringLiteral("piece-bytes"), QStringLiteral("Largest piece of an answer; 0 sends it whole."), QStringLiteral("n")},
        {QStringLiteral("piece-gap-ms"), QStringLiteral("Gap between two pieces."), QStringLiteral("ms")},
        {QStringLiteral("latency-ms"), QStringLiteral("Wait before the first byte of every answer."), QStringLiteral("ms")},
        {QStringLiteral("close-after-answer"), QStringLiteral("Close the connection after every answer, unannounced.")},
        {QStringLiteral("drop-every"), QStringLiteral("Close a kept connection unanswered at its every n-th request."), QStringLiteral("n")},
        {QStringLiteral("name"), QStringLiteral("Device name."), QStringLiteral("text")},
        {QStringLiteral("model"), QStringLiteral("Device model."), QStringLiteral("text")},
        {QStringLiteral("serial"), QStringLiteral("Serial number."), QStringLiteral("text")},
        {QStringLiteral("mac"), QStringLiteral("MAC address."), QStringLiteral("text")},
        {QStringLiteral("firmware"), QStringLiteral("Firmware version."), QStringLiteral("text")},
    };
    parser.addOptions(options);
    // process() handles --help and stops the program on an unknown option or a missing value,
    // before any device exists.
    parser.process(app);

    DeviceConfig config;
    QString error;
    // The file is loaded first so that the flags, loaded over it below, take precedence; without
    // --config the DeviceConfig defaults are the base.
    if (parser.isSet(QStringLiteral("config")) && !config.LoadFile(parser.value(QStringLiteral("config")), error))
        return fail(error);

    // Flags become one JSON object loaded over the file's values.
    QJsonObject flags;
    // Flags of nested sections gather in their own objects. Each object is put into flags only
    // when it is not empty, so a section that no flag names is left out of the object loaded over
    // the file.
    QJsonObject identity;
    QJsonObject recordings;
    QJsonObject auth;
    QJsonObject network;
    // Copies a flag's text under a JSON key only when the flag was given, so an unset flag never
    // overwrites a value from the file.
    auto text = [&](const char* flag, QJsonObject& target, const char* key) {
        if (parser.isSet(QLatin1String(flag)))
            target.insert(QLatin1String(key), parser.value(QLatin1String(flag)));
    };
    // Returns true for an unset flag so the chain below continues. A set flag must parse as an
    // int: "--port abc" sets error to "--port needs a number" and returns false.
    auto number = [&](const char* flag, QJsonObject& target, const char* key) -> bool {
        if (!parser.isSet(QLatin1String(flag)))
            return true;
        bool ok = false;
        const int value = parser.value(QLatin1String(flag)).toInt(&ok);
        if (!ok) {
            error = QStringLiteral("--%1 needs a number").arg(QLatin1String(flag));
            return false;
        }
        target.insert(QLatin1String(key), value);
        return true;
    };
    text("protocol", flags, "protocol");
    text("kind", flags, "kind");
    text("host", flags, "host");
    text("rtsp-host", flags, "rtspHost");
    text("log", flags, "log");
    // The chain stops at the first flag that fails, so error names that flag and fail() reports
    // it. Each key goes into flags or into the recordings, network or auth section, as the second
    // argument says.
    if (!number("port", flags, "port") || !number("count", flags, "count") || !number("channels", flags, "channels")
        || !number("rtsp-port", flags, "rtspPort") || !number("delay-ms", flags, "delayMs")
        || !number("record-count", recordings, "count") || !number("record-length", recordings, "lengthSec")
        || !number("page-limit", recordings, "pageLimit") || !number("piece-bytes", network, "pieceBytes")
        || !number("piece-gap-ms", network, "pieceGapMs") || !number("latency-ms", network, "latencyMs")
        || !number("drop-every", network, "dropEvery") || !number("nonce-uses", auth, "nonceUses")
        || !number("nonce-window-ms", auth, "nonceWindowMs") || !number("nonce-lifetime-ms", auth, "nonceLifetimeMs")
        || !number("refusal-delay-ms", auth, "refusalDelayMs") || !number("realm-answers", auth, "realmAnswers")
        || !number("scheme-answers", auth, "schemeAnswers"))
        return fail(error);
    // Each switch inserts one fixed value, so an absent switch leaves the file's setting alone;
    // --no-qop is the only one that inserts false.
    if (parser.isSet(QStringLiteral("no-qop")))
        auth.insert(QStringLiteral("qop"), false);
    if (parser.isSet(QStringLiteral("next-nonce")))
        auth.insert(QStringLiteral("nextNonce"), true);
    if (parser.isSet(QStringLiteral("nc-check")))
        auth.insert(QStringLiteral("ncCheck"), true);
    if (parser.isSet(QStringLiteral("nc-refused-stale")))
        auth.insert(QStringLiteral("ncRefusedStale"), true);
    if (parser.isSet(QStringLiteral("refused-stale")))
        auth.insert(QStringLiteral("refusedStale"), true);
    if (parser.isSet(QStringLiteral("pieces")))
        network.insert(QStringLiteral("pieces"), true);
    if (parser.isSet(QStringLiteral("close-after-answer")))
        network.insert(QStringLiteral("closeAfterAnswer"), true);
    // network holds only the numbers and switches gathered above, so it is complete at this point.
    if (!network.isEmpty())
        flags.insert(QStringLiteral("network"), network);
    if (parser.isSet(QStringLiteral("ptz-channels"))) {
        QJsonArray list;
        // Empty items are skipped and each id is trimmed, e.g. "1, 3,,5" gives [1, 3, 5]; an item
        // that is not a number becomes 0 through toInt().
        for (const QString& id : parser.value(QStringLiteral("ptz-channels")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            list.append(id.trimmed().toInt());
        flags.insert(QStringLiteral("ptzChannels"), list);
    }
    text("record-date", recordings, "date");
    text("auth", auth, "scheme");
    text("user", auth, "user");
    text("password", auth, "password");
    text("realm", auth, "realm");
    text("digest-counts", auth, "counts");
    text("nonce-ends", auth, "nonceEnds");
    text("name", identity, "deviceName");
    text("model", identity, "model");
    text("serial", identity, "serialNumber");
    text("mac", identity, "macAddress");
    text("firmware", identity, "firmwareVersion");
    if (!identity.isEmpty())
        flags.insert(QStringLiteral("identity"), identity);
    if (!recordings.isEmpty())
        flags.insert(QStringLiteral("recordings"), recordings);
    // auth is rebuilt from the already loaded config with the flags laid over it. A file with user
    // and password plus only --realm on the command line yields the file's user and password with
    // the new realm.
    if (!auth.isEmpty()) {
        // Keep the file's login values that the flags do not name.
        QJsonObject merged{{QStringLiteral("scheme"), config.authScheme},
                           {QStringLiteral("user"), config.user},
                           {QStringLiteral("password"), config.password},
                           {QStringLiteral("realm"), config.realm},
                           {QStringLiteral("nonceUses"), config.nonceUses},
                           {QStringLiteral("nonceEnds"), config.nonceEnds},
                           {QStringLiteral("qop"), config.digestQop},
                           {QStringLiteral("realmAnswers"), config.realmAnswers},
                           {QStringLiteral("nextNonce"), config.nextNonce},
                           {QStringLiteral("schemeAnswers"), config.schemeAnswers},
                           {QStringLiteral("ncCheck"), config.ncCheck},
                           {QStringLiteral("nonceWindowMs"), config.nonceWindowMs},
                           {QStringLiteral("nonceLifetimeMs"), config.nonceLifetimeMs},
                           {QStringLiteral("ncRefusedStale"), config.ncRefusedStale},
                           {QStringLiteral("counts"), config.digestCounts},
                           {QStringLiteral("refusedStale"), config.refusedStale},
                           {QStringLiteral("refusalDelayMs"), config.refusalDelayMs}};
        // Flag values replace the same keys taken from the config; keys no flag set keep the
        // config's values.
        for (auto it = auth.constBegin(); it != auth.constEnd(); ++it)
            merged.insert(it.key(), it.value());
        flags.insert(QStringLiteral("auth"), merged);
    }
    if (parser.isSet(QStringLiteral("fault"))) {
        QJsonArray faults;
        // Each --fault value must be one JSON object; invalid JSON or any other JSON value stops
        // start-up and quotes the offending text.
        for (const QString& json : parser.values(QStringLiteral("fault"))) {
            const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
            if (!doc.isObject())
                return fail(QStringLiteral("--fault needs a JSON object: %1").arg(json));
            faults.append(doc.object());
        }
        flags.insert(QStringLiteral("faults"), faults);
    }
    // Load applies the flag object, then Validate checks the combined configuration; both report
    // through error.
    if (!config.Load(flags, error) || !config.Validate(error))
        return fail(error);

    RequestLog log;
    // The log is opened only after the configuration is valid, and the same log is handed to every
    // device.
    if (!log.Open(config.logPath, error))
        return fail(error);

    QList<FakeDevice*> devices;
    // Devices are numbered from 0. With a fixed port they take consecutive ports, e.g. --port 8000
    // --count 3 gives 8000, 8001 and 8002, while port 0 lets each pick a free one.
    for (int i = 0; i < config.count; ++i) {
        auto* device = new FakeDevice(i, config, &log, &app);
        // The first device that cannot listen ends the program with its error, even if earlier
        // devices already listen.
        if (!device->Listen(config.port > 0 ? config.port + i : 0, error))
            return fail(error);
        devices.append(device);
    }
    // The actual ports are printed only after every device listens, one PORT line each in device
    // order, so ports picked for port 0 become visible to whoever started the program.
    for (FakeDevice* device : devices)
        fprintf(stdout, "PORT %u\n", unsigned(device->Port()));
    // READY with the device count is the last start-up line. fflush sends the lines out now,
    // because stdout into a pipe is buffered and app.exec() does not return until the program
    // quits.
    fprintf(stdout, "READY %d\n", int(devices.size()));
    fflush(stdout);

    // Runs the event loop until the application quits; its result becomes the exit status.
    return app.exec();
}
