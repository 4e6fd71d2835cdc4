#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include "core/records.h"
#include "core/stylesheet.h"
#include "net/devicediscovery.h"
#include "ui/main/devicewidget.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

// The row of one discovered device: picture, IP address, model and an "Add"
// button. A press on the row drags the device ("yvn:onvif_discovereddevice").
// The row asks for its product picture through signal_getProductInfoFromModel
// and hands the device on through signal_add_discovered_device; its list
// passes both on.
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
    // Synchronous look-up, answered within the emit (Qt::DirectConnection):
    // the product of the catalogue whose model matches; left as it is when
    // none matches.
    void signal_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg);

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

// The list of discovered devices, one row per IP address. The rows are
// widgets of its tree; their two signals come out as the list's own.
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

signals:
    // A row's "Add" button: the row's record.
    void signal_add_discovered_device(DiscoverdDevice deviceArg);
    // A row's picture look-up; see DiscoveredDeviceWidget.
    void signal_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg);

public slots:
    void slot_removeDiscoveredDevice(QString ipArg);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTreeWidget* tree = nullptr;
    QVBoxLayout* layout = nullptr;
    QColor backgroundColor = YVN::StyleColor("color_white");
    QVector<DiscoveredDeviceWidget*> rows;
};
