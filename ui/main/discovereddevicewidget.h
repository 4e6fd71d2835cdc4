#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include "net/devicediscovery.h"
#include "ui/main/devicewidget.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The row of one discovered device: picture, IP address, model and an "Add"
// button. A press on the row drags the device ("yvn:onvif_discovereddevice").
class DiscoveredDeviceWidget : public DeviceWidget
{
    Q_OBJECT

public:
    DiscoveredDeviceWidget(QString ipArg, QTreeWidgetItem* itemArg, QWidget* parent);

    void SetDeviceInfo(DiscoverdDevice& device);
    const DiscoverdDevice& deviceRecord() const { return device; }
    QPushButton* addButton() const { return buttonAdd; }

    QMimeData* CreateMimeData() const override;

signals:
    void signal_add_discovered_device(DiscoverdDevice deviceArg);

public slots:
    void slot_button_clicked_add();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    DiscoverdDevice device;
    QPushButton* buttonAdd = nullptr;
};

// The list of discovered devices, one row per IP address.
class DiscoveredDeviceContainerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DiscoveredDeviceContainerWidget(QWidget* parent = nullptr);

    void AddDiscoveredDevice(DiscoverdDevice& device);
    DiscoveredDeviceWidget* GetDiscoveredDevice(QString ip);
    void SetDeviceName(QString ip, QString name);
    void SetDeviceType(QString ip, QString type);
    void SetDeviceImage(QString ip, QString prefix, QString imageName);
    void SetBackgroundColor(QColor color);
    int GetDeviceCount() const { return rows.size(); }

    QTreeWidget* treeWidget() const { return tree; }

public slots:
    void slot_removeDiscoveredDevice(QString ipArg);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTreeWidget* tree = nullptr;
    QVBoxLayout* layout = nullptr;
    QColor backgroundColor = QColor(255, 255, 255);
    QVector<DiscoveredDeviceWidget*> rows;
};
