/*
 * Opening is optional: an empty path leaves the file closed, which turns every Write into a no-op,
 * and "-" wraps stdout instead of a named file.
 */
#include "requestlog.h"

#include <QJsonDocument>

#include <cstdio>

bool RequestLog::Open(const QString& path, QString& error)
{
    if (path.isEmpty())
        return true;
    bool ok = false;
    if (path == QLatin1String("-")) {
        ok = file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    } else {
        file.setFileName(path);
        ok = file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    if (!ok)
        error = QStringLiteral("cannot open log %1: %2").arg(path, file.errorString());
    return ok;
}

void RequestLog::Write(const QJsonObject& entry)
{
    if (!file.isOpen())
        return;
    // The compact form keeps each entry on a single line, so the appended newline ends exactly one
    // record.
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    line.append('\n');
    file.write(line);
    file.flush();
}
