#pragma once

// Helpers shared by the query tests: the requests a fake device accepted, a
// thread count of the process and a capture of every log line, from any thread.

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include "fakedevice.h"

namespace QueryTest {

// The logged requests the device accepted (the challenged first tries left out).
inline QList<QJsonObject> Accepted(const FakeDevice& device)
{
    QList<QJsonObject> list;
    for (const QJsonObject& request : device.requests()) {
        if (request.value(QStringLiteral("auth")).toString() == QLatin1String("accepted"))
            list.append(request);
    }
    return list;
}

// Threads of this process right now.
inline int ThreadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Names of this process's threads.
inline QStringList ThreadNameList()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        names.append(comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : task);
    }
    return names;
}

// The thread count once the request threads of earlier calls (which may
// still be on their way out after they were waited for) are gone.
inline int SettledThreadCount()
{
    const QDeadlineTimer limit(30000);
    while (!limit.hasExpired()) {
        bool leaving = false;
        for (const QString& name : ThreadNameList()) {
            if (name.startsWith(QLatin1String("IsapiCommandThr")) || name.startsWith(QLatin1String("SearchMotionVid"))
                || name.startsWith(QLatin1String("DeviceInfoThrea")) || name.startsWith(QLatin1String("QNetworkAccess")))
                leaving = true;
        }
        if (!leaving)
            break;
        QThread::msleep(20);
    }
    return ThreadCount();
}

// Names of this process's threads, for a failure message.
inline QString ThreadNames()
{
    return ThreadNameList().join(QStringLiteral(", "));
}

// Collects every message logged while it exists, debug lines included.
class LogCapture
{
public:
    LogCapture()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
        current() = this;
        previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }

    QStringList lines() const
    {
        QMutexLocker lock(&mutex);
        return captured;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (LogCapture* self = current()) {
            QMutexLocker lock(&self->mutex);
            self->captured.append(QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message);
        }
    }

    mutable QMutex mutex;
    QStringList captured;
    QtMessageHandler previous = nullptr;
};

} // namespace QueryTest
