#pragma once

// Runs the project's RTSP test server (tools/rtsp-server) as a child process
// on a free loopback port and builds stream addresses for it.
//
//   RtspServerProcess server;
//   QVERIFY(server.start({"--user", "admin", "--password", "secret"}));
//   player->play(server.url("/live/1", "admin", "secret"));
//   ...
//   server.kill();   // the stream breaks as if the camera died

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <signal.h>

class RtspServerProcess
{
public:
    RtspServerProcess() = default;
    RtspServerProcess(const RtspServerProcess&) = delete;
    RtspServerProcess& operator=(const RtspServerProcess&) = delete;
    ~RtspServerProcess() { kill(); }

    static QString program()
    {
#ifdef VELMORA_RTSP_SERVER
        return QStringLiteral(VELMORA_RTSP_SERVER);
#else
        return qEnvironmentVariable("VELMORA_RTSP_SERVER");
#endif
    }

    // The guard of a start. A quiet machine has the server ready in a tenth
    // of a second; one busy with a whole test run (sanitized tests beside
    // it, or everything on one core) can take many times that, and a start
    // that gives up too soon fails a test that proves nothing about it.
    static constexpr int StartTimeoutMs = 60000;

    // Starts the server with the extra arguments ("--port 0" is added unless
    // a port is given) and waits for its ready line. False on failure, with
    // the reason in errorString() and in a warning of the test's log. A start
    // after a kill() is a new process: log() holds its lines only.
    bool start(QStringList arguments = {}, int timeoutMs = StartTimeoutMs)
    {
        kill();
        output.clear();
        errors.clear();
        failure.clear();
        if (!arguments.contains(QStringLiteral("--port")))
            arguments << QStringLiteral("--port") << QStringLiteral("0");
        process.setProgram(program());
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setProcessEnvironment(environment());
        QElapsedTimer clock;
        clock.start();
        process.start();
        if (!process.waitForStarted(timeoutMs))
            return failed(QStringLiteral("it did not start: ") + process.errorString());
        static const QRegularExpression ready(QStringLiteral("ready rtsp://127\\.0\\.0\\.1:(\\d+)/"));
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            readOutput();
            const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                serverPort = match.captured(1).toInt();
                return true;
            }
            if (process.state() == QProcess::NotRunning) {
                readOutput();
                return failed(QStringLiteral("it ended (exit status %1) after %2 ms")
                                  .arg(process.exitCode())
                                  .arg(clock.elapsed()));
            }
            process.waitForReadyRead(100);
        }
        kill();
        return failed(QStringLiteral("no ready line within %1 ms").arg(timeoutMs));
    }

    // Why the last start() failed; empty after a start that succeeded.
    QString errorString() const { return failure; }

    // "rtsp://[user:password@]127.0.0.1:port" + path, the login percent-encoded.
    QString url(const QString& path, const QString& user = QString(), const QString& password = QString()) const
    {
        QString login;
        if (!user.isEmpty() || !password.isEmpty())
            login = QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char(':')
                    + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@');
        return QStringLiteral("rtsp://") + login + QStringLiteral("127.0.0.1:") + QString::number(serverPort) + path;
    }

    int port() const { return serverPort; }
    bool isRunning() const { return process.state() != QProcess::NotRunning; }

    // Everything the server printed so far (one "request <path>" line per DESCRIBE).
    QByteArray log()
    {
        readOutput();
        return output;
    }

    // Freezes the server (SIGSTOP): connections stay open but nothing more
    // arrives, like a hung camera; resume() lets it go on.
    void suspend()
    {
        if (process.state() == QProcess::Running)
            ::kill(pid_t(process.processId()), SIGSTOP);
    }
    void resume()
    {
        if (process.state() == QProcess::Running)
            ::kill(pid_t(process.processId()), SIGCONT);
    }

    // Ends the server at once (SIGKILL): open connections drop like a dead camera's.
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }

private:
    // The server's environment: the test's own, but with GStreamer's plugin
    // registry in the build tree next to the server. Tests of the windows
    // give the process a home folder of its own, where GStreamer would find
    // no registry and look at every plugin again at each start, seconds of
    // work on a busy machine. GStreamer checks the registry against the
    // installed plugins and replaces the file in one rename, so servers of
    // tests running at once share it safely.
    static QProcessEnvironment environment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QFileInfo server(program());
        if (!environment.contains(QStringLiteral("GST_REGISTRY")) && server.isAbsolute())
            environment.insert(QStringLiteral("GST_REGISTRY"), server.absolutePath() + QStringLiteral("/gst-registry.bin"));
        return environment;
    }

    bool failed(const QString& reason)
    {
        failure = QStringLiteral("rtsp-server ") + program() + QStringLiteral(": ") + reason;
        if (!errors.trimmed().isEmpty())
            failure += QStringLiteral("; its errors: ") + QString::fromLocal8Bit(errors.trimmed());
        qWarning("%s", qPrintable(failure));
        return false;
    }

    void readOutput()
    {
        output += process.readAllStandardOutput();
        errors += process.readAllStandardError();
    }

    QProcess process;
    QByteArray output;
    QByteArray errors;
    QString failure;
    int serverPort = 0;
};
