#pragma once

#include <QWidget>

// Page 0: the devices page with the discovered-device list.
class DeviceConfigurationPage : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceConfigurationPage(QWidget* parent = nullptr);
};
