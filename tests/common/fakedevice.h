/*
 * Launches the fake-device tool as a child process, with its JSON configuration written to a fresh
 * temporary folder, and waits for the tool to print "PORT" lines followed by "READY". Requests the
 * tool receives are read back from a JSON-lines log that it writes into the same folder. Control
 * calls (faults, info, PTZ) go over a raw HTTP/1.1 connection to one device's port. start() must
 * succeed before port(), requests() or any control call has anything to work with. errorString()
 * keeps the last failure from start() or from a control call.
 */
#pragma once

// Runs tools/fake-device as a child process on loopback and gives access to
// its request log. Header-only; tests include it as "fakedevice.h".
//
//   FakeDevice device;
//   const quint16 port = device.start({{"protocol", "isapi"}, {"channels", 2}});
//   QVERIFY2(port, qPrintable(device.errorString()));
//   ... requests to http://127.0.0.1:<port>/ ...
//   const QList<QJsonObject> seen = device.requests();
//
// The configuration object is the JSON format of tools/fake-device/README.md;
// extra command-line flags may be passed as well.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

class FakeDevice
{
public:
    FakeDevice() = default;
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;
    ~FakeDevice() { stop(); }

    // The path is compiled in through VELMORA_FAKE_DEVICE; without that macro it is empty, and
    // start() fails at once.
    static QString executable()
    {
#ifdef VELMORA_FAKE_DEVICE
        return QStringLiteral(VELMORA_FAKE_DEVICE);
#else
        return QString();
#endif
    }

    // Starts the devices; returns the first device's port, or 0 on failure.
    quint16 start(const QJsonObject& config = QJsonObject(), const QStringList& arguments = QStringList(),
                  int timeoutMs = 20000)
    {
        // Stopping first means a second start() never leaves the previous child running. Clearing
        // the ports makes port() answer 0 after a failed start.
        stop();
        error.clear();
        devicePorts.clear();
        if (executable().isEmpty()) {
            error = QStringLiteral("the fake-device tool was not built");
            return 0;
        }
        // Replacing the unique_ptr destroys the previous temporary folder, so a log from an
        // earlier start is not read by mistake.
        folder.reset(new QTemporaryDir());
        if (!folder->isValid()) {
            error = QStringLiteral("no temporary folder");
            return 0;
        }
        logPath = folder->filePath(QStringLiteral("requests.jsonl"));
        const QString configPath = folder->filePath(QStringLiteral("config.json"));
        QFile configFile(configPath);
        // An empty configuration object is written as "{}".
        if (!configFile.open(QIODevice::WriteOnly) || configFile.write(QJsonDocument(config).toJson()) < 0) {
            error = QStringLiteral("cannot write the configuration");
            return 0;
        }
        configFile.close();

        process.reset(new QProcess());
        // Keeping stderr separate keeps it out of the stdout lines parsed below, and leaves it
        // available for the message used when the tool exits.
        process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral("--config"), configPath, QStringLiteral("--log"), logPath};
        args += arguments;
        process->start(executable(), args);
        if (!process->waitForStarted(timeoutMs)) {
            error = QStringLiteral("fake-device did not start: ") + process->errorString();
            return 0;
        }

        // One deadline covers the whole wait. Each pass drains the complete lines, then waits up
        // to 100 ms. Example: the lines "PORT 8001", "PORT 8002", "READY" give devicePorts [8001,
        // 8002], and start() returns 8001.
        QDeadlineTimer deadline(timeoutMs);
        QByteArray output;
        while (!deadline.hasExpired()) {
            while (process->canReadLine()) {
                const QByteArray line = process->readLine().trimmed();
                // mid(5) skips "PORT ", and text that is not a number gives port 0.
                if (line.startsWith("PORT "))
                    devicePorts.append(quint16(line.mid(5).toUInt()));
                else if (line.startsWith("READY"))
                    return devicePorts.value(0);
            }
            // This check comes after the lines are drained, so a READY printed just before exit
            // still counts.
            if (process->state() != QProcess::Running) {
                error = QStringLiteral("fake-device stopped: ") + QString::fromLocal8Bit(process->readAllStandardError());
                return 0;
            }
            process->waitForReadyRead(100);
        }
        error = QStringLiteral("fake-device did not report its ports in time");
        return 0;
    }

    // value() returns 0 for an index out of range, so an unknown device gives port 0 and a baseUrl
    // ending in ":0".
    quint16 port(int device = 0) const { return devicePorts.value(device); }
    QList<quint16> ports() const { return devicePorts; }
    QString errorString() const { return error; }
    QString baseUrl(int device = 0) const { return QStringLiteral("http://127.0.0.1:%1").arg(port(device)); }

    // Every logged request, in arrival order; device -1 means all devices.
    QList<QJsonObject> requests(int device = -1) const
    {
        QList<QJsonObject> list;
        QFile file(logPath);
        // Before any start, logPath is empty and the list is empty. A line that is not valid JSON
        // becomes an empty object whose missing "device" reads as 0, so it is listed for device 0
        // and for -1.
        if (logPath.isEmpty() || !file.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            if (device < 0 || entry.value(QStringLiteral("device")).toInt() == device)
                list.append(entry);
        }
        return list;
    }

    void clearRequests()
    {
        // The log is truncated in place. Later calls to requests() see only entries written after
        // this point.
        QFile file(logPath);
        if (!logPath.isEmpty() && file.open(QIODevice::ReadWrite))
            file.resize(0);
    }

    // A header of a logged request (first of that name, any letter case).
    static QString header(const QJsonObject& request, const QString& name)
    {
        // Each header is a [name, value] array. If the request has no "headers" field, the result
        // is an empty string.
        for (const QJsonValue& pair : request.value(QStringLiteral("headers")).toArray()) {
            const QJsonArray h = pair.toArray();
            if (h.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
                return h.at(1).toString();
        }
        return QString();
    }

    static QStringList headerNames(const QJsonObject& request)
    {
        QStringList names;
        for (const QJsonValue& pair : request.value(QStringLiteral("headers")).toArray())
            names.append(pair.toArray().at(0).toString());
        return names;
    }

    static QByteArray body(const QJsonObject& request)
    {
        // A missing "bodyBase64" field decodes to an empty array.
        return QByteArray::fromBase64(request.value(QStringLiteral("bodyBase64")).toString().toLatin1());
    }

    // Replaces the injected faults of one device (an empty list clears them).
    bool setFaults(const QJsonArray& faults, int device = 0)
    {
        QByteArray answer;
        // An empty fault list is sent as "[]".
        return control("POST", QStringLiteral("/__fake/faults"), QJsonDocument(faults).toJson(QJsonDocument::Compact),
                       device, answer);
    }
    bool setFault(const QJsonObject& fault, int device = 0) { return setFaults(QJsonArray{fault}, device); }
    bool clearFaults(int device = 0) { return setFaults(QJsonArray(), device); }

    QJsonObject info(int device = 0)
    {
        QByteArray answer;
        // The success flag is ignored here. On failure the answer is empty and the result is an
        // empty object, but errorString() is still set.
        control("GET", QStringLiteral("/__fake/info"), QByteArray(), device, answer);
        return QJsonDocument::fromJson(answer).object();
    }

    QJsonArray ptzCommands(int device = 0)
    {
        QByteArray answer;
        control("GET", QStringLiteral("/__fake/ptz"), QByteArray(), device, answer);
        return QJsonDocument::fromJson(answer).array();
    }

    void stop()
    {
        if (!process)
            return;
        // terminate() is tried first, and kill() only after 5 s, so stop() can block for up to 10
        // s.
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        process.reset();
    }

private:
    // One blocking request to the device's control path.
    bool control(const QByteArray& method, const QString& path, const QByteArray& content, int device, QByteArray& answer)
    {
        answer.clear();
        QTcpSocket socket;
        // A port of 0 from an unknown device makes this connection fail.
        socket.connectToHost(QStringLiteral("127.0.0.1"), port(device));
        if (!socket.waitForConnected(5000)) {
            error = QStringLiteral("control connection failed: ") + socket.errorString();
            return false;
        }
        // "Connection: close" asks the device to end the connection after its answer, and that
        // close ends the read loop below. Content-Length is always sent, as 0 for a GET.
        QByteArray request = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        request += "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content;
        socket.write(request);
        QByteArray reply;
        QDeadlineTimer deadline(10000);
        // Reading goes on until the peer closes or 10 s pass. The last readAll() picks up bytes
        // that arrived together with the close.
        while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(100);
            reply += socket.readAll();
        }
        reply += socket.readAll();
        // Everything after the first blank line counts as the body. Content-Length and chunked
        // framing are not interpreted.
        const int split = reply.indexOf("\r\n\r\n");
        answer = split < 0 ? QByteArray() : reply.mid(split + 4);
        // Only a reply that starts exactly with "HTTP/1.1 200" counts as success. The error
        // message quotes the first 200 bytes of the reply.
        const bool ok = reply.startsWith("HTTP/1.1 200");
        if (!ok)
            error = QStringLiteral("control request failed: ") + QString::fromUtf8(reply.left(200));
        return ok;
    }

    std::unique_ptr<QProcess> process;
    std::unique_ptr<QTemporaryDir> folder;
    // This stays empty until start() has created the folder; until then requests() and
    // clearRequests() do nothing.
    QString logPath;
    // Ports are stored in the order the PORT lines arrived, and the device index used elsewhere is
    // a position in this list.
    QList<quint16> devicePorts;
    QString error;
};
