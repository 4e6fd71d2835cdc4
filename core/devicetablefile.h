#pragma once

#include <QString>
#include <QVector>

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
    static bool SaveConfiguration(QString fileName, QVector<DeviceConfiguration>& devices);
};
