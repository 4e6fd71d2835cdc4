#include "ui/main/discovereddevicewidget.h"
#include "core/logging.h"

#include "ui/common/drawwidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "core/records.h"

DiscoveredDeviceWidget::DiscoveredDeviceWidget(QString ipArg, QTreeWidgetItem* itemArg, QWidget* parent)
    : DeviceWidget(ipArg, itemArg, parent)
{
    ip = ipArg;
    gear->hide();
    lamp->hide();

    buttonAdd = new QPushButton;
    connect(buttonAdd, &QPushButton::clicked, this, &DiscoveredDeviceWidget::slot_button_clicked_add);

    QIcon icon;
    for (const char* path : {":/images/icons/add-device-large@2x", ":/images/icons/add-device-large",
                             ":/images/icons/add-device-med@2x", ":/images/icons/add-device-med",
                             ":/images/icons/add-device-small@2x", ":/images/icons/add-device-small"}) {
        icon.addFile(path, QSize(), QIcon::Normal, QIcon::Off);
    }
    buttonAdd->setIcon(icon);
    buttonAdd->setCheckable(false);
    buttonAdd->setFlat(true);
    buttonAdd->setStyleSheet(" QPushButton { font: 'Montserrat'; font-weight: bold; background-color: transparent; }");
    buttonAdd->setText("Add");
    buttonAdd->setObjectName("device_button_add");
    rowLayout->addWidget(buttonAdd, 0, Qt::AlignRight);
}

void DiscoveredDeviceWidget::SetDeviceInfo(DiscoverdDevice& other)
{
    device.ip = other.ip;
    if (device.port == 0)
        device.port = other.port;
    if (device.MAC.isEmpty())
        device.MAC = other.MAC;
    if (device.model.isEmpty())
        device.model = other.model;
    if (device.name.isEmpty())
        device.name = other.name;
    if (device.serial.isEmpty())
        device.serial = other.serial;
    if (device.version.isEmpty())
        device.version = other.version;

    if (labelName->text().isEmpty())
        SetName(ip);
    else if (!device.name.isEmpty())
        SetName(device.name);
    SetType(device.model);

    // The look-up leaves the empty product as it is when no product matches.
    YVNProduct product;
    emit signal_getProductInfoFromModel(device.model, product);
    if (!product.imageBaseName.isEmpty())
        SetImage(":images/sized", product.imageBaseName);
    else
        SetImage(":images/sized", "unknowndevice");
}

QMimeData* DiscoveredDeviceWidget::CreateMimeData() const
{
    auto* mimeData = new QMimeData;
    mimeData->setData(DiscoverdDevice::MimeType, device.toPayload());
    return mimeData;
}

void DiscoveredDeviceWidget::slot_button_clicked_add()
{
    qCDebug(lcUi) << "void DiscoveredDeviceWidget::slot_button_clicked_add()";
    emit signal_add_discovered_device(device);
}

void DiscoveredDeviceWidget::mousePressEvent(QMouseEvent*)
{
    StartDrag(CreateMimeData());
}

void DiscoveredDeviceWidget::mouseReleaseEvent(QMouseEvent*)
{
    // Nothing to do: the press already started the drag, which ends on its own.
}

void DiscoveredDeviceWidget::mouseMoveEvent(QMouseEvent* event)
{
    event->ignore();
}

DiscoveredDeviceContainerWidget::DiscoveredDeviceContainerWidget(QWidget* parent)
    : QWidget(parent)
{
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
    tree->setUniformRowHeights(false);
    layout->addWidget(tree);
    setLayout(layout);
}

void DiscoveredDeviceContainerWidget::AddDiscoveredDevice(DiscoverdDevice& device)
{
    if (GetDiscoveredDevice(device.ip))
        return;

    auto* item = new QTreeWidgetItem(0);
    tree->addTopLevelItem(item);
    auto* row = new DiscoveredDeviceWidget(device.ip, item, tree);
    connect(row, &DiscoveredDeviceWidget::signal_add_discovered_device, this,
            &DiscoveredDeviceContainerWidget::signal_add_discovered_device);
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
            QPointer<QWidget> widget = row;
            tree->setItemWidget(item, 0, nullptr);
            if (widget)
                widget->deleteLater();
            delete tree->takeTopLevelItem(i);
            break;
        }
    }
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
    if (isVisible())
        update();
}

void DiscoveredDeviceContainerWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
}
