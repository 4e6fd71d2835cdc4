#include "app/startup.h"

#include "core/metatypes.h"
#include "core/stylesheet.h"

#include <QApplication>

namespace Velmora {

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
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    YVN::RegisterMetaTypes();
    YVN::SetupStylesheet(application);
}

} // namespace Velmora
