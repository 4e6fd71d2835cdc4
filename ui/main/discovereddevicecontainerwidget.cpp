/*
 * Lists discovered devices in a tree, one row per IP address, each row a DiscoveredDeviceWidget
 * set as its item's widget. AddDiscoveredDevice makes the item and row and forwards the row's two
 * signals as the list's own; the SetDevice* calls find a row by IP and pass the value on. The rows
 * vector and the tree's items are kept in step: removal clears the item's widget, deletes the
 * item, then drops the row from the vector.
 */
#include "ui/main/discovereddevicecontainerwidget.h"
#include "core/logging.h"

#include "ui/main/discovereddevicewidget.h"

#include <QPalette>
#include <QPointer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

DiscoveredDeviceContainerWidget::DiscoveredDeviceContainerWidget(QWidget* parent)
    : QWidget(parent)
{
    // The background colour is applied once, through the palette, with auto-fill so the widget
    // paints it.
    QPalette background = palette();
    background.setColor(QPalette::Window, backgroundColor);
    setAutoFillBackground(true);
    setPalette(background);

    tree = new QTreeWidget;
    layout = new QVBoxLayout;
    tree->setStyleSheet(QString("QTreeWidget::item { padding:2px; border-style:solid; border-width:2px; }")
                        + "QTreeWidget::item { margin-top: 2px; }");
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    // Rows may differ in height, so each item takes its widget's size.
    tree->setUniformRowHeights(false);
    layout->addWidget(tree);
    setLayout(layout);
}

void DiscoveredDeviceContainerWidget::AddDiscoveredDevice(DiscoverdDevice& device)
{
    // A second report from an IP already listed adds nothing; it does not refresh the existing row
    // either.
    if (GetDiscoveredDevice(device.ip))
        return;

    // The item is in the tree before the row is made, so the row is built against an item that
    // already has its tree.
    auto* item = new QTreeWidgetItem(0);
    tree->addTopLevelItem(item);
    auto* row = new DiscoveredDeviceWidget(device.ip, item, tree);
    connect(row, &DiscoveredDeviceWidget::signal_add_discovered_device, this,
            &DiscoveredDeviceContainerWidget::signal_add_discovered_device);
    // Direct, because the product is filled through a reference and read as soon as the emit
    // returns within SetDeviceInfo.
    connect(row, &DiscoveredDeviceWidget::signal_getProductInfoFromModel, this,
            &DiscoveredDeviceContainerWidget::signal_getProductInfoFromModel, Qt::DirectConnection);
    row->SetDeviceInfo(device);
    item->setData(0, Qt::UserRole, device.ip);
    item->setData(0, Qt::UserRole + 1, QString(""));
    rows.append(row);
    tree->setItemWidget(item, 0, row);
}

DiscoveredDeviceWidget* DiscoveredDeviceContainerWidget::GetDiscoveredDevice(QString ip)
{
    // Linear scan by IP; a null entry ends the search with nullptr, even if a later row matches.
    for (DiscoveredDeviceWidget* row : qAsConst(rows)) {
        if (!row) {
            qCWarning(lcUi) << "ERROR - Invalid device pointer!";
            return nullptr;
        }
        if (row->GetIp() == ip)
            return row;
    }
    return nullptr;
}

void DiscoveredDeviceContainerWidget::slot_removeDiscoveredDevice(QString ipArg)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        auto* row = qobject_cast<DiscoveredDeviceWidget*>(tree->itemWidget(item, 0));
        if (row && row->GetIp() == ipArg) {
            // The pointer is checked again after the tree lets go of the row, so deleteLater runs
            // only if the row still exists.
            QPointer<QWidget> widget = row;
            tree->setItemWidget(item, 0, nullptr);
            if (widget)
                widget->deleteLater();
            delete tree->takeTopLevelItem(i);
            break;
        }
    }
    // The row leaves the vector after its item is gone; a null entry stops the scan, leaving any
    // match after it in place.
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows.at(i)) {
            qCWarning(lcUi) << "ERROR - Invalid device pointer!";
            return;
        }
        if (rows.at(i)->GetIp() == ipArg) {
            rows.remove(i);
            return;
        }
    }
}

// These setters do nothing for an IP without a row.
void DiscoveredDeviceContainerWidget::SetDeviceName(QString ip, QString name)
{
    if (DiscoveredDeviceWidget* row = GetDiscoveredDevice(ip))
        row->SetName(name);
}

void DiscoveredDeviceContainerWidget::SetDeviceType(QString ip, QString type)
{
    if (DiscoveredDeviceWidget* row = GetDiscoveredDevice(ip))
        row->SetType(type);
}

void DiscoveredDeviceContainerWidget::SetDeviceImage(QString ip, QString prefix, QString imageName)
{
    if (DiscoveredDeviceWidget* row = GetDiscoveredDevice(ip))
        row->SetImage(prefix, imageName);
}

void DiscoveredDeviceContainerWidget::SetBackgroundColor(QColor color)
{
    backgroundColor = color;
    // Only repaints; the colour already set on the palette is not replaced here.
    if (isVisible())
        update();
}

void DiscoveredDeviceContainerWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}
