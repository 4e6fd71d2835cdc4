#pragma once

#include <QString>
#include <QWidget>

#include "core/records.h"
#include "net/devicediscovery.h"
#include "ui/main/devicewidget.h"

class QPushButton;
class QTreeWidgetItem;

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
