#include "app/logging.h"

#include "core/utilities.h"

#include <QMutex>
#include <QMutexLocker>

Q_LOGGING_CATEGORY(lcApp, "velmora.app")

bool appDebuggingToDisk = false;

namespace {
// Installing a null handler leaves Qt's default in force and returns it.
const QtMessageHandler defaultMessageHandler = qInstallMessageHandler(nullptr);
}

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
        YVN::WriteToFile(path, line, true);
    }
    if (defaultMessageHandler)
        defaultMessageHandler(type, context, message);
}
