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
