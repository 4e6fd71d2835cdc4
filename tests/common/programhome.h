#pragma once

// What a test of the program's windows does first, as main() would, but in
// a home folder of the test's own: HOME points at `home` (so the
// configuration and data folders are the test's), Qt's test paths are on,
// and the application object is prepared. Header-only.

#include "app/startup.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

// False when `home` could not be made.
inline bool PrepareProgramAt(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    qputenv("HOME", home.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    Velmora::PrepareApplication(qobject_cast<QApplication*>(qApp));
    return true;
}
