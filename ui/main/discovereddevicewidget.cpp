/*
 * One discovered device as a row: the configured-device row without its lamp and gear, plus an
 * "Add" button. SetDeviceInfo merges each new report into the row's record and refreshes the name,
 * model and picture; the product picture comes from a synchronous signal that fills a reference.
 * Pressing "Add" emits the record; pressing the row drags it whole.
 */
#include "ui/main/discovereddevicewidget.h"
#include "core/logging.h"

#include "ui/common/drawwidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "core/records.h"

DiscoveredDeviceWidget::DiscoveredDeviceWidget(QString ipArg, QTreeWidgetItem* itemArg, QWidget* parent)
    : DeviceWidget(ipArg, itemArg, parent)
{
    // The base class takes the IP as its token; the IP field is set too, so GetIp finds the row.
    ip = ipArg;
    gear->hide();
    lamp->hide();

    buttonAdd = new QPushButton;
    connect(buttonAdd, &QPushButton::clicked, this, &DiscoveredDeviceWidget::slot_button_clicked_add);

    QIcon icon;
    // Several sizes and densities, so the icon can pick the closest one to the size it is drawn
    // at.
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
    // The IP always follows the latest report; the other fields keep their first non-empty value.
    // For example, a report without a name followed by one with a name fills the name from the
    // second.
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

    // On the first call the label is empty and shows the IP; later calls show the name once one is
    // known.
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
    // Carries the whole record, not only a token, so a drop can add the device without another
    // look-up.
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
    // The drag starts on press; QDrag::exec does not return until the drag ends.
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
