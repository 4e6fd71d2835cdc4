#pragma once

#include <QWidget>

// The device tree shown in the "Configured Devices" dock.
class DeviceContainerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceContainerWidget(QWidget* parent = nullptr);

    QSize sizeHint() const override;

public slots:
    void slot_deviceRemoved(QString deviceTokenArg);
};
