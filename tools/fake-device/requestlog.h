#pragma once

#include <QFile>
#include <QJsonObject>
#include <QString>

// Writes one JSON object per line to a file (appending) or to stdout, flushed
// after every line so that readers see each request as soon as it arrived.
class RequestLog
{
public:
    bool Open(const QString& path, QString& error);
    bool IsOpen() const { return file.isOpen(); }
    void Write(const QJsonObject& entry);

private:
    QFile file;
};
