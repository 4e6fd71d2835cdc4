#pragma once

// Small helpers the benchmark programs share: memory figures of the process,
// the port list that fake-device prints, and a meter of how long the GUI
// thread was held up.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
#include <sys/resource.h>

#include "core/deviceconfiguration.h"

namespace Bench {

// The number of a field of /proc/self/status ("VmRSS:", "VmHWM:",
// "Threads:" ...); 0 when the field or the file is missing.
inline double statusValue(const char* field)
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

// "min / median / max" of a list of figures, with that many decimals; "-"
// for none.
inline QString spread(std::vector<double> values, int decimals)
{
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return QStringLiteral("%1 / %2 / %3")
        .arg(values.front(), 0, 'f', decimals)
        .arg(median, 0, 'f', decimals)
        .arg(values.back(), 0, 'f', decimals);
}

// A memory field of /proc/self/status (kB in the file) in MiB.
inline double memoryMiB(const char* field)
{
    return statusValue(field) / 1024.0;
}

// What a benchmark that runs the program's own window does before its
// application object, as main() does: a configuration folder of the run's
// own under `home` (the user's is never touched), the program's message
// handler and its identity. False, with a line, when `home` is unusable.
inline bool prepareProgram(const QTemporaryDir& home, const char* benchName, QtMessageHandler handler)
{
    if (!home.isValid()) {
        fprintf(stderr, "%s: no temporary folder\n", benchName);
        return false;
    }
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    qInstallMessageHandler(handler);
    QCoreApplication::setOrganizationName(QStringLiteral("YVN"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora CMS"));
    return true;
}

// A message handler for qInstallMessageHandler: debug and info lines are
// dropped, so that a benchmark's time is its work's own; the rest goes to
// stderr.
inline void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(text));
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

// Hundreds of devices need more descriptors than the usual soft limit of 1024.
inline void raiseFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// A device table of the fake devices on those ports, LAPI and ISAPI in turn,
// all on 127.0.0.1 with the login admin/admin; the protocols are stored
// unless told otherwise (as freshly added devices have none).
inline QVector<DeviceConfiguration> storedDevices(const QList<int>& lapiPorts, const QList<int>& isapiPorts,
                                                  bool withProtocols = true)
{
    QVector<DeviceConfiguration> devices;
    for (int i = 0; i < qMax(lapiPorts.size(), isapiPorts.size()); ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const QList<int>& ports = kind == 0 ? lapiPorts : isapiPorts;
            if (i >= ports.size())
                continue;
            DeviceConfiguration device;
            device.token = QUuid::createUuid().toString();
            device.description = QStringLiteral("Device %1").arg(devices.size() + 1);
            device.ddns_url = QStringLiteral("127.0.0.1");
            device.ip = QStringLiteral("127.0.0.1");
            device.managementport = ports.at(i);
            device.username = QStringLiteral("admin");
            device.password = QStringLiteral("admin");
            device.device_ui_type = QStringLiteral("recorder");
            if (withProtocols)
                device.protocol = kind == 0 ? QStringLiteral("lapi") : QStringLiteral("isapi");
            devices.append(device);
        }
    }
    return devices;
}

// The lateness of a precise timer (10 ms unless told) on the GUI thread: how
// long the thread was held up at a time, since restart(). With a 1 ms timer,
// longestGapMs() is the longest time between two turns of its event loop.
class BlockMeter : public QObject
{
public:
    explicit BlockMeter(int intervalMs = 10)
        : interval(intervalMs)
    {
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(intervalMs);
        connect(&tick, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            const double late = (now - last) / 1e6 - interval;
            last = now;
            maxLateMs = qMax(maxLateMs, late);
            blocksOver50 += late > 50.0 ? 1 : 0;
            gapsOver20 += late + interval > 20.0 ? 1 : 0;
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
        gapsOver20 = 0;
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
    // Intervals of the timer over 20 ms.
    int gapsOver20 = 0;
    double longestGapMs() const { return maxLateMs + interval; }
    // Blocks over 30 ms: "length@ms since restart()".
    QStringList longBlocks;

private:
    const int interval;
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 started = 0;
};

} // namespace Bench
