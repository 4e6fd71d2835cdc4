/*
 * Small file and process helpers: folder creation, text and image writing, image reading, an
 * event-processing wait, GMT offset parsing, a time-stamped log and a font size search. The
 * namespaced text writer creates every missing folder of the path first. The free writer outside
 * the namespace creates only the last folder level. Log and the one-argument writer both append
 * through YVN::WriteToFile.
 */
#include "core/utilities.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace YVN {

QString GetLocalConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString GetLocalDataPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

void CreatePathWithSubfolders(QString path)
{
    // The separator is chosen once for the whole path, so a mixed path splits only on "/". For
    // "/a/b/c.txt" the parts are "", "a", "b" and "c.txt". The file part is dropped and the loop
    // then creates "/a" and "/a/b"; the empty first part only keeps the leading separator.
    const QString separator = path.contains("/") ? QStringLiteral("/") : QStringLiteral("\\");
    QStringList parts = path.split(separator, Qt::KeepEmptyParts);
    // The last part names the file when it carries a dot.
    if (!parts.isEmpty() && parts.last().contains('.'))
        parts.removeLast();

    QDir dir;
    QString running;
    bool first = true;
    for (const QString& part : parts) {
        running = first ? part : running + separator + part;
        first = false;
        if (part.isEmpty())
            continue;
        if (!dir.exists(running))
            dir.mkdir(running);
    }
}

bool WriteToFile(QString path, QString text, bool append)
{
    CreatePathWithSubfolders(path);
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    if (append)
        mode |= QIODevice::Append;
    if (!file.open(mode))
        return false;
    QTextStream stream(&file);
    stream << text << "\n";
    stream.flush();
    // Errors are read both before and after close, because close writes whatever the file still
    // buffers and a failure there shows only afterwards.
    const bool ok = stream.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

bool WriteToFile(QString path, QImage image)
{
    CreatePathWithSubfolders(path);
    return image.save(path);
}

bool ReadFromFile(QString path, QImage& image)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream stream(&file);
    stream >> image;
    file.close();
    return true;
}

void async_delay(int ms)
{
    WaitProcessingEvents(ms);
}

void WaitProcessingEvents(int ms, int maxPassMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        if (maxPassMs > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, maxPassMs);
        else
            QCoreApplication::processEvents();
    }
}

int SecondsFromTimezoneString(QString zone)
{
    if (!zone.contains("GMT"))
        return 0;
    // mid(3) drops the first three characters, which are the "GMT" of a text that begins with it.
    // The sign is read from the hours text and applied to the total, so "GMT-05:30" gives
    // -(5*3600+30*60) = -19800 and "GMT-00:30" still gives -1800.
    const QStringList parts = zone.mid(3).split(":", Qt::KeepEmptyParts);
    const QString hoursText = parts.value(0).trimmed();
    const bool negative = hoursText.startsWith('-');
    const int hours = qAbs(hoursText.toInt());
    const int minutes = parts.size() > 1 ? qAbs(parts.at(1).trimmed().toInt()) : 0;
    const int seconds = hours * 3600 + minutes * 60;
    return negative ? -seconds : seconds;
}

void Log(QString message)
{
    const QString path = GetLocalConfigPath() + "/" + "log.txt";
    QString line = QDateTime::currentDateTime().toString("yyyyMMddThhmmss");
    if (!message.isEmpty())
        line += " " + message;
    YVN::WriteToFile(path, line, true);
}

int YVNUtility::GetFontSizeFromHeight(QString family, int height)
{
    int best = 0;
    QFont font(family);
    // Sizes are tried upward and the search stops at the first cap height above the limit, so the
    // result is the last size that fit. A height smaller than the cap height at 8 px gives 0.
    for (int pixelSize = 8; pixelSize <= 200; ++pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).capHeight() > height)
            break;
        best = pixelSize;
    }
    return best;
}

} // namespace YVN

bool WriteToFile(QString path, QString text, bool append)
{
    const int slash = path.lastIndexOf('/');
    if (slash > 0) {
        const QString folder = path.left(slash);
        QDir dir;
        if (!dir.exists(folder))
            dir.mkdir(folder);
    }
    QFile file(path);
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
    if (append)
        mode |= QIODevice::Append;
    if (!file.open(mode)) {
        qCCritical(lcCore) << "Failed to write XML configuration to disk.";
        return false;
    }
    QTextStream stream(&file);
    stream << text;
    stream.flush();
    file.close();
    return true;
}

void WriteToFile(QString text)
{
    // The name is relative, so the file goes to the current working directory. Its dot keeps
    // CreatePathWithSubfolders from making a folder of it.
    const QString name = QDateTime::currentDateTime().toString("yyyy-MM-dd_HH-mm-ss") + ".txt";
    YVN::WriteToFile(name, text, true);
}
