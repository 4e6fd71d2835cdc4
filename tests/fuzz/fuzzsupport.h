#pragma once

// What the parser harnesses share: a Qt core application for the process,
// log lines dropped (every damaged input logs its warning; writing them out
// would cost most of the time), and a failed property that ends the run like
// a crash, so that libFuzzer keeps the input.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

inline void dropMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

inline void initialize(int* argc, char*** argv)
{
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QCoreApplication(appArgc, appArgv); // lives as long as the process
    qInstallMessageHandler(dropMessages);
}

// Ends the run when a property of the code under test does not hold.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

} // namespace FuzzSupport
