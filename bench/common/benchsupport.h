#pragma once

// What the benchmarks share: a look at their own process (from
// "/proc/self/status") and a message handler that keeps only warnings and
// worse. Header-only; benchmarks include it as "bench/common/benchsupport.h".

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace BenchProcess {

// The number of a field ("VmRSS:", "VmHWM:", "Threads:" ...); 0 when the
// field or the file is missing.
inline double StatusValue(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// A memory field (kB in the file) in MiB.
inline double MemoryMiB(const char* field)
{
    return StatusValue(field) / 1024.0;
}

// A message handler for qInstallMessageHandler: debug and info lines are
// dropped, so that a benchmark's time is its work's own; the rest goes to
// stderr.
inline void QuietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace BenchProcess
