// Fake WS-Discovery responder: joins the discovery group on the loopback
// interface and answers each Probe with the replies of its configuration.
// Prints "READY <port>" once it listens. See README.md.

#include "responder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("fake-discovery");

    QCommandLineParser parser;
    parser.setApplicationDescription("Fake WS-Discovery responder on the loopback interface.");
    parser.addHelpOption();
    const QCommandLineOption configOption("config", "JSON configuration file.", "file");
    const QCommandLineOption portOption("port", "UDP port of the group (0: any free port).", "port");
    const QCommandLineOption groupOption("group", "Multicast group.", "address");
    const QCommandLineOption interfaceOption("interface", "Loopback interface to join on.", "name");
    parser.addOptions({configOption, portOption, groupOption, interfaceOption});
    parser.process(app);

    // Starts from the built-in single-device reply set; a config file changes only the keys it
    // contains, because load keeps every field whose key is absent.
    ResponderConfig config = ResponderConfig::withDefaultDevice();
    QString error;
    if (parser.isSet(configOption)) {
        QFile file(parser.value(configOption));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "fake-discovery: cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        // Both invalid JSON and a valid top-level array fail this check; parseError explains only
        // the first case.
        if (!document.isObject()) {
            std::fprintf(stderr, "fake-discovery: %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(parseError.errorString()));
            return 2;
        }
        if (!config.load(document.object(), &error)) {
            std::fprintf(stderr, "fake-discovery: %s\n", qPrintable(error));
            return 2;
        }
    }
    // The options go through the same load as a second layer, so they override the file; an empty
    // overrides object still reruns the group check.
    QJsonObject overrides;
    // A non-numeric --port converts to 0, which means any free port.
    if (parser.isSet(portOption))
        overrides.insert("port", parser.value(portOption).toInt());
    if (parser.isSet(groupOption))
        overrides.insert("group", parser.value(groupOption));
    if (parser.isSet(interfaceOption))
        overrides.insert("interface", parser.value(interfaceOption));
    // Configuration errors exit with status 2, while interface or socket failures in start exit
    // with 1.
    if (!config.load(overrides, &error)) {
        std::fprintf(stderr, "fake-discovery: %s\n", qPrintable(error));
        return 2;
    }

    Responder responder(config);
    if (!responder.start(&error)) {
        std::fprintf(stderr, "fake-discovery: %s\n", qPrintable(error));
        return 1;
    }
    // The port is read back from the bound socket, so with port 0 this prints the port actually
    // chosen; the flush makes READY visible at once to a parent reading a pipe.
    std::printf("READY %u\n", unsigned(responder.port()));
    std::fflush(stdout);
    return app.exec();
}
