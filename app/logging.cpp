#include "app/logging.h"

#include "core/utilities.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcApp, "velmora.app")

bool appDebuggingToDisk = false;

namespace {
// Installing a null handler leaves Qt's default in force and returns it.
const QtMessageHandler defaultMessageHandler = qInstallMessageHandler(nullptr);

// The log holds addresses and user names: like the device table, it is
// readable and writable by its owner only. A missing file is made so before
// its first line is written; a file of the day open to others (written by an
// earlier version) is narrowed. Failures are silent: this runs inside the
// message handler, and the line that follows is lost the same way.
void KeepLogFileOwnerOnly(const QString& path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) == 0) {
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::chmod(name.constData(), S_IRUSR | S_IWUSR);
        return;
    }
    YVN::CreatePathWithSubfolders(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
#else
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}
} // namespace

bool IsDebugSwitch(int argc, char** argv)
{
    if (argc < 2 || !argv || !argv[1])
        return false;
    return QString::fromLocal8Bit(argv[1]).compare(QLatin1String("--debug"), Qt::CaseInsensitive) == 0;
}

QString LogLevelTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return QStringLiteral("DBUG");
    case QtWarningMsg: return QStringLiteral("WRNG");
    case QtCriticalMsg: return QStringLiteral("CRIT");
    case QtFatalMsg: return QStringLiteral("FATL");
    case QtInfoMsg: return QStringLiteral("INFO");
    }
    return QString();
}

QString FormatLogLine(QtMsgType type, const QDateTime& when, const QString& message)
{
    const int nul = message.indexOf(QChar(0));
    const QString text = nul < 0 ? message : message.left(nul);
    return when.toString("yyyyMMdd - hh:mm:ss.zzz") + "\t" + LogLevelTag(type) + "\t" + text;
}

QString DailyLogPath(const QDate& date)
{
    return YVN::GetLocalConfigPath() + "/" + date.toString("yyyyMMdd.txt");
}

void SyslogMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (appDebuggingToDisk) {
        // The player layer logs from its own threads: keep lines whole.
        static QMutex fileMutex;
        const QString path = DailyLogPath(QDate::currentDate());
        const QString line = FormatLogLine(type, QDateTime::currentDateTime(), message);
        QMutexLocker lock(&fileMutex);
        KeepLogFileOwnerOnly(path);
        YVN::WriteToFile(path, line, true);
    }
    if (defaultMessageHandler)
        defaultMessageHandler(type, context, message);
}
