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
#include <QProcess>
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

    // Starts the server with the extra arguments ("--port 0" is added unless
    // a port is given) and waits for its ready line. False on failure. A
    // start after a kill() is a new process: log() holds its lines only.
    bool start(QStringList arguments = {}, int timeoutMs = 15000)
    {
        kill();
        output.clear();
        errors.clear();
        if (!arguments.contains(QStringLiteral("--port")))
            arguments << QStringLiteral("--port") << QStringLiteral("0");
        process.setProgram(program());
        process.setArguments(arguments);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(timeoutMs))
            return false;
        static const QRegularExpression ready(QStringLiteral("ready rtsp://127\\.0\\.0\\.1:(\\d+)/"));
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            readOutput();
            const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                serverPort = match.captured(1).toInt();
                return true;
            }
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(100);
        }
        return false;
    }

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
    void readOutput()
    {
        output += process.readAllStandardOutput();
        errors += process.readAllStandardError();
    }

    QProcess process;
    QByteArray output;
    QByteArray errors;
    int serverPort = 0;
};
