#include "app/startup.h"

#include "core/metatypes.h"
#include "ui/common/widgetsupport.h"
#include "media/medialibraries.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <ctime>

namespace Velmora {

namespace {

// Every local time that Qt turns into an instant (mktime) makes the C library
// look at the zone file again, a file-system call each time, while TZ is not
// set. Recording searches turn tens of thousands of local times into
// instants per day picked, on the GUI thread. Naming the system's own zone
// file in TZ keeps the same zone and lets the library read it once. The
// price: a change of the system's zone shows after a restart.
void ReadTimeZoneOnce()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

// The program paints with QPainter only and makes no OpenGL context. On X11
// Qt still loads its GLX integration when the first window is made, and with
// it the OpenGL driver (Mesa and LLVM: tens of milliseconds of loading within
// the window's first show, and some 50 MiB). The integration is chosen when
// the first window is made, so this must come before that. A value the user
// set stays.
void LeaveOpenGlUnloaded()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

} // namespace

void ApplyApplicationIdentity(QApplication* application)
{
    application->setApplicationVersion(QStringLiteral("0.4.0"));
    application->setOrganizationName(QStringLiteral("YVN"));
    application->setOrganizationDomain(QStringLiteral("velmoracms.com"));
    application->setApplicationName(QStringLiteral("Velmora CMS"));
}

void PrepareApplication(QApplication* application)
{
    ApplyApplicationIdentity(application);
    ReadTimeZoneOnce();
    LeaveOpenGlUnloaded();
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    YVN::RegisterMetaTypes();
    YVN::SetupStylesheet(application);
}

void AfterMainWindowShown()
{
    constexpr int kPreloadDelayMs = 3000;
    QTimer::singleShot(kPreloadDelayMs, [] { YVN::PreloadMediaLibraries(); });
}

} // namespace Velmora
