#include "ui/main/deviceconfigurationpage.h"

DeviceConfigurationPage::DeviceConfigurationPage(QWidget* parent)
    : QWidget(parent)
{
}
