#pragma once

#include <QString>
#include <QVector>

#include <functional>
#include <future>

#include "core/deviceconfiguration.h"

// Reads and writes the device table file ("device_configuration.xml", root
// "cameras") in the configuration folder.
class DeviceConfigurationLoader
{
public:
    // Appends one record per readable "camera" entry of the file to devices
    // (which is not emptied first). Entries without content are skipped. Of a
    // damaged (not well-formed) file the complete entries before the damage
    // are read, and a copy of the file is kept as
    // "<file>.<yyyyMMdd-hhmmss>.damaged". False when the file cannot be
    // opened, holds no "cameras" root or nothing readable; devices is then
    // unchanged.
    static bool LoadConfiguration(QString fileName, QVector<DeviceConfiguration>& devices);

    // Replaces the file atomically with every record of devices, in order.
    // The file is readable by its owner only. False when anything fails; the
    // previous file is then left as it was.
    //
    // Writes of the table reach the file in the order they were asked for,
    // whatever thread makes them: a write waits for one on its way (here or
    // in the background), and one asked for before a write that has already
    // been made is left out (it counts as written: the later content holds
    // the records it would have written).
    static bool SaveConfiguration(QString fileName, QVector<DeviceConfiguration>& devices);

    // The same write, on a thread of its own: takes its place in the order
    // above now and returns at once. written gets the result, on that thread.
    // The future is ready when the write is over; its holder keeps it until
    // then, since destroying it waits for the write. When no thread can be
    // started the file is written here and now.
    static std::future<void> SaveConfigurationInBackground(QString fileName, QVector<DeviceConfiguration> devices,
                                                           std::function<void(bool written)> written);
};
