#include "app/logging.h"
#include "app/startup.h"
#include "ui/main/mainwindow.h"

#include <QApplication>

#include <cerrno>
#include <cstring>

#include <sys/resource.h>

namespace {

// Every device keeps a few connections open (256 devices about a thousand
// sockets), more than the usual soft limit of 1024 open files: raise the soft
// limit to the hard one. A failure only leaves the limit as it was.
void RaiseOpenFileLimit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        qCWarning(lcApp) << Q_FUNC_INFO << ", the open-file limit could not be read:" << std::strerror(errno);
        return;
    }
    if (files.rlim_cur >= files.rlim_max) {
        qCDebug(lcApp) << Q_FUNC_INFO << ", open-file limit" << qulonglong(files.rlim_cur);
        return;
    }
    const rlim_t previous = files.rlim_cur;
    files.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
        qCWarning(lcApp) << Q_FUNC_INFO << ", the open-file limit stays at" << qulonglong(previous) << ":" << std::strerror(errno);
        return;
    }
    qCDebug(lcApp) << Q_FUNC_INFO << ", open-file limit raised from" << qulonglong(previous) << "to" << qulonglong(files.rlim_cur);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(SyslogMessageHandler);
    if (IsDebugSwitch(argc, argv))
        appDebuggingToDisk = true;

    // The identity is known before the application object exists, so that
    // messages logged while it is built already go to our own folder.
    QCoreApplication::setOrganizationName(QStringLiteral("YVN"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora CMS"));
    RaiseOpenFileLimit();

    QApplication application(argc, argv);
    // The stored tables are read while the style is set up.
    MainWindow::ReadStoredTablesAhead();
    Velmora::PrepareApplication(&application);

    MainWindow mainWindow(nullptr);
    mainWindow.show();
    Velmora::AfterMainWindowShown();
    return application.exec();
}
