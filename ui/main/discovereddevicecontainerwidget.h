#pragma once

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include "core/records.h"
#include "core/stylesheet.h"
#include "net/devicediscovery.h"

class DiscoveredDeviceWidget;
class QTreeWidget;
class QVBoxLayout;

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
    // The rows: widgets of the tree's items, owned by the tree and released
    // with their items.
    QVector<DiscoveredDeviceWidget*> rows;
};
