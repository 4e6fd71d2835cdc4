#include "app/logging.h"
#include "app/startup.h"
#include "ui/main/mainwindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qInstallMessageHandler(SyslogMessageHandler);
    if (IsDebugSwitch(argc, argv))
        appDebuggingToDisk = true;

    // The identity is known before the application object exists, so that
    // messages logged while it is built already go to our own folder.
    QCoreApplication::setOrganizationName(QStringLiteral("YVN"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmora CMS"));
    Velmora::PrepareProcess();

    QApplication application(argc, argv);
    // The stored tables are read while the style is set up.
    MainWindow::ReadStoredTablesAhead();
    Velmora::PrepareApplication(&application);

    MainWindow mainWindow(nullptr);
    mainWindow.show();
    Velmora::AfterMainWindowShown();
    return application.exec();
}
