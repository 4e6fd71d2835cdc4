#pragma once

// Runs the fake WS-Discovery responder (tools/fake-discovery) for a test.
// Only inside the private test network namespace (tools/netns-run): anything
// else would put probes on a real network.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FakeDiscovery
{
public:
    static bool insideTestNamespace() { return qgetenv("VELMORA_IN_NETNS") == "1"; }

    ~FakeDiscovery()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the responder with config (see tools/fake-discovery/README.md;
    // "port" defaults to 0, a free port) and waits until it listens.
    bool start(QJsonObject config, QString* error = nullptr)
    {
        if (!config.contains("port"))
            config.insert("port", 0);
        const QString path = m_dir.filePath("fake-discovery.json");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
            return fail(error, "cannot write " + path);
        file.close();

        m_process.setProgram(VELMORA_FAKE_DISCOVERY);
        m_process.setArguments({"--config", path});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return fail(error, "fake-discovery did not start: " + m_process.errorString());
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            readLines();
            for (const QString& line : qAsConst(m_lines)) {
                if (line.startsWith("READY ")) {
                    m_port = quint16(line.mid(6).toUInt());
                    return true;
                }
            }
            if (m_process.state() == QProcess::NotRunning)
                return fail(error, "fake-discovery ended with code " + QString::number(m_process.exitCode()));
            m_process.waitForReadyRead(100);
        }
        return fail(error, "fake-discovery did not become ready");
    }

    quint16 port() const { return m_port; }

    // Lines the responder printed so far ("PROBE <id> FROM <addr>:<port>",
    // "INQUIRY <uuid> FROM ...", "DATAGRAM <size> FROM ...", "SENT <n>").
    QStringList lines()
    {
        readLines();
        return m_lines;
    }

    bool hasLineStartingWith(const QString& prefix)
    {
        const QStringList all = lines();
        for (const QString& line : all) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }

private:
    void readLines()
    {
        m_pending += m_process.readAllStandardOutput();
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
        }
    }

    static bool fail(QString* error, const QString& text)
    {
        if (error)
            *error = text;
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
    quint16 m_port = 0;
};
