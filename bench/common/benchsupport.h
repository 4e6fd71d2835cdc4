#pragma once

// Small helpers the benchmark programs share: memory figures of the process,
// the port list that fake-device prints, and a meter of how long the GUI
// thread was held up.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace Bench {

// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB; 0 when unknown.
inline double memoryMiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The ports of the "PORT <n>" lines fake-device printed into the file.
inline QList<int> readPorts(const QString& path)
{
    QList<int> ports;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return ports;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("PORT "))
            ports.append(line.mid(5).toInt());
    }
    return ports;
}

// The lateness of a 10 ms precise timer on the GUI thread: how long the
// thread was held up at a time, since restart().
class BlockMeter : public QObject
{
public:
    BlockMeter()
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        connect(&tick, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double late = (now - last) / 1e6 - 10.0;
            last = now;
            maxLateMs = qMax(maxLateMs, late);
            blocksOver50 += late > 50.0 ? 1 : 0;
            if (late > 30.0)
                longBlocks << QStringLiteral("%1@%2").arg(late, 0, 'f', 0).arg((now - started) / 1e6, 0, 'f', 0);
            if (onTick)
                onTick();
        });
        clock.start();
    }

    void restart()
    {
        maxLateMs = 0;
        blocksOver50 = 0;
        longBlocks.clear();
        last = clock.nsecsElapsed();
        started = last;
        tick.start();
    }
    void stop() { tick.stop(); }

    // Called on every tick, after the measurement.
    std::function<void()> onTick;
    double maxLateMs = 0;
    int blocksOver50 = 0;
    // Blocks over 30 ms: "length@ms since restart()".
    QStringList longBlocks;

private:
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 started = 0;
};

} // namespace Bench
