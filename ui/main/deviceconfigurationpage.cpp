/*
 * Lays out the device page, a refresh button bar over the list of discovered devices, and owns a
 * DeviceDiscovery that first probes one second after construction. Each device the discovery
 * reports is offered to listeners through signal_isDeviceConfigured, which they answer by setting
 * a bool reference; only devices not already configured go into the list. The query slots read
 * discoveredRecords matched by ip, and paintEvent draws the style background so style sheets apply
 * to this plain QWidget.
 */
#include "ui/main/deviceconfigurationpage.h"
#include "core/logging.h"

#include "ui/main/discovereddevicecontainerwidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOption>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Returns an empty icon when the resource is missing; otherwise a single pixmap serves every icon
// mode.
QIcon oneImageIcon(const char* path)
{
    const QImage image(path);
    QIcon icon;
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace

DeviceConfigurationPage::DeviceConfigurationPage(QWidget* parent)
    : QWidget(parent)
{
    listRowLayout = new QHBoxLayout;
    buttonBarLayout = new QHBoxLayout;
    // Created without a parent; adding it to listRowLayout and installing that layout on this page
    // reparents it, and buttonRefresh likewise through buttonBarLayout.
    discoveredDevices = new DiscoveredDeviceContainerWidget(nullptr);
    buttonFindDevices = new QPushButton(this);
    buttonRefresh = new QPushButton;
    pageWidget = new QWidget(this);
    outerLayout = new QVBoxLayout;
    // The discovery lives as long as the page.
    discovery = new DeviceDiscovery(this);
    tabWidget = new QTabWidget(this);

    connect(discovery, &DeviceDiscovery::signal_error, this, &DeviceConfigurationPage::slot_discovery_error);
    connect(discovery, &DeviceDiscovery::signal_deviceDiscovered, this,
            &DeviceConfigurationPage::slot_addDiscoveredDevice);

    buttonFindDevices->setText("FindDevices");
    buttonRefresh->setText("Refresh");

    buttonFindDevices->setFlat(true);
    buttonFindDevices->setAttribute(Qt::WA_TranslucentBackground);
    buttonFindDevices->setStyleSheet(QString("QPushButton { font-size: 18px; }") + "QPushButton { font-weight: bold; }"
                                     + "QPushButton:checked { border-style:inset; }");
    buttonFindDevices->setMinimumHeight(42);
    connect(buttonFindDevices, &QPushButton::clicked, this, &DeviceConfigurationPage::slot_findDevices);

    buttonRefresh->setFlat(true);
    buttonRefresh->setAttribute(Qt::WA_TranslucentBackground);
    buttonRefresh->setMinimumHeight(32);
    buttonRefresh->setStyleSheet("QPushButton { font-weight: bold; }");
    connect(buttonRefresh, &QPushButton::clicked, this, &DeviceConfigurationPage::slot_refreshFindDevices);

    buttonFindDevices->setIcon(oneImageIcon(":images/device-config-add"));
    buttonRefresh->setIcon(oneImageIcon(":images/refresh"));

    // The index is kept so that slot_update_devices_count can rewrite this tab's title.
    devicesTabIndex = tabWidget->addTab(pageWidget, "Devices");

    buttonBarLayout->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttonBarLayout->addWidget(buttonRefresh);
    outerLayout->addLayout(buttonBarLayout);
    outerLayout->addLayout(listRowLayout);
    listRowLayout->addWidget(discoveredDevices);
    setLayout(outerLayout);
    // Built but never placed: hidden for good.
    buttonFindDevices->hide();
    tabWidget->hide();

    // With this as context, the probe is dropped if the page is destroyed within the one-second
    // delay.
    QTimer::singleShot(1000, this, &DeviceConfigurationPage::slot_findDevices);
}

void DeviceConfigurationPage::slot_findDevices()
{
    discovery->Probe();
}

void DeviceConfigurationPage::slot_addDiscoveredDevice(DiscoverdDevice& device)
{
    bool configured = false;
    // The answer is read right after emit, so it can only arrive through direct connections. With
    // no listener it stays false and the device is listed.
    emit signal_isDeviceConfigured(device.ip, configured);
    if (configured)
        return;
    discoveredDevices->AddDiscoveredDevice(device);
}

void DeviceConfigurationPage::slot_discovery_error(QString err)
{
    qCWarning(lcUi) << "void DeviceConfigurationPage::slot_discovery_error(QString)" << ", Error Details:" << err;
}

void DeviceConfigurationPage::slot_refreshFindDevices()
{
    qCDebug(lcUi) << "void DeviceConfigurationPage::slot_refreshFindDevices()";
}

void DeviceConfigurationPage::slot_discovery_finished()
{
    qCDebug(lcUi) << "void DeviceConfigurationPage::slot_discovery_finished()";
}

void DeviceConfigurationPage::slot_deviceContentUpdated(QString deviceTokenArg)
{
    QMutexLocker locker(&mutex);
    qCDebug(lcUi) << "void DeviceConfigurationPage::slot_deviceContentUpdated(QString)" << ", token=" << deviceTokenArg;
}

void DeviceConfigurationPage::slot_update_devices_count()
{
    // The count in the title comes from the discovered-list widget, not from discoveredRecords.
    tabWidget->setTabText(devicesTabIndex, devicesTabText());
}

QString DeviceConfigurationPage::devicesTabText() const
{
    // The devices waiting in the discovered list.
    return "Your Devices (" + QString::number(discoveredDevices->GetDeviceCount()) + ")";
}

bool DeviceConfigurationPage::GetDiscoveredDevice(QString ip, DiscoverdDevice& out)
{
    // Returns the first record whose ip matches; on a miss out is left untouched and the result is
    // false.
    for (const DiscoverdDevice& record : qAsConst(discoveredRecords)) {
        if (record.ip == ip) {
            out = record;
            return true;
        }
    }
    return false;
}

void DeviceConfigurationPage::UpdateDiscoveredDevice(QString ip, int, QString MAC, QString model, QString name,
                                                     QString serial, QString version)
{
    qCDebug(lcUi) << "void DeviceConfigurationPage::UpdateDiscoveredDevice(QString, int, QString, QString, QString, "
                     "QString, QString)"
                  << ", ip=" << ip;
    // Only the first record with this ip is updated, and only its empty fields are filled, so
    // earlier values win. The port argument is not used, and an unknown ip changes nothing.
    for (DiscoverdDevice& record : discoveredRecords) {
        if (record.ip != ip)
            continue;
        if (record.MAC.isEmpty())
            record.MAC = MAC;
        if (record.model.isEmpty())
            record.model = model;
        if (record.name.isEmpty())
            record.name = name;
        if (record.serial.isEmpty())
            record.serial = serial;
        if (record.version.isEmpty())
            record.version = version;
        return;
    }
}

void DeviceConfigurationPage::RemoveDiscoveredDevice(QString)
{
    // Only refreshes the device count shown in the tab title.
    slot_update_devices_count();
}

void DeviceConfigurationPage::slot_discovery_getDeviceInfo(QString tokenArg, QString, QString& ipArg, int& portArg,
                                                           QString&)
{
    DiscoverdDevice record;
    // When no record matches, ipArg and portArg keep whatever the caller passed in.
    if (GetDiscoveredDevice(tokenArg, record)) {
        ipArg = record.ip;
        portArg = record.port;
    }
}

void DeviceConfigurationPage::slot_discovery_getDeviceHardwareInfo(QString tokenArg, QString& MACArg, QString& nameArg,
                                                                   QString& serialArg, QString&, QString& modelArg,
                                                                   QString& versionArg, QString& manufacturerArg,
                                                                   int& typeArg)
{
    DiscoverdDevice record;
    // On a miss every output parameter keeps the caller's value.
    if (!GetDiscoveredDevice(tokenArg, record))
        return;
    MACArg = record.MAC;
    nameArg = record.name;
    serialArg = tokenArg;
    modelArg = record.model;
    versionArg = record.version;
    manufacturerArg = record.manufacturer;
    typeArg = record.type;
}

int DeviceConfigurationPage::slot_discovery_getDeviceConnectionState(QString, QDateTime&, QString&)
{
    // A discovered device has no connection of its own yet: state 0, nothing filled.
    return 0;
}

void DeviceConfigurationPage::paintEvent(QPaintEvent* event)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Drawing PE_Widget with the widget's own style option makes style-sheet backgrounds and
    // borders appear on a QWidget subclass.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
