#include "ui/main/mainwindow.h"

#include "core/devicetablefile.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/main/adddevicedialog.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/discovereddevicewidget.h"
#include "ui/main/drawwidget.h"
#include "ui/main/productcatalogue.h"
#include "ui/playback/playbackwhenpage.h"

#include <QApplication>
#include <QDebug>
#include <QDateTime>
#include <QDockWidget>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTime>
#include <QToolBar>
#include <QUuid>

MainWindow* MainWindow::pTheMainWindow = nullptr;

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    deviceConfigurationFileName = "device_configuration.xml";
    customLayoutsFileName = "custom_layouts.xml";

    pTheMainWindow = this;

    // The computed size, kept on a screen that is smaller than it.
    QSize size = qApp->property("mainwindow_size").toSize();
    if (!size.isValid())
        size = QSize(1440, 810);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize available = screen->availableGeometry().size();
        if (available.isValid() && !available.isEmpty())
            size = size.boundedTo(available);
    }
    resize(size);

    deviceContainer = new DeviceContainerWidget(nullptr);
    deviceDock = new QDockWidget(tr("Configured Devices"), this);
    deviceDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    deviceDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    deviceDock->setWidget(deviceContainer);
    addDockWidget(Qt::LeftDockWidgetArea, deviceDock);

    connect(this, &MainWindow::signal_deviceRemoved, deviceContainer, &DeviceContainerWidget::slot_deviceRemoved);
    connect(deviceContainer, &DeviceContainerWidget::signal_add_discovered_device, this,
            &MainWindow::slot_button_clicked_adddiscovered_device);

    pagesStack = new QStackedWidget(this);

    deviceConfigurationPage = new DeviceConfigurationPage(nullptr);
    playbackPage = new PlaybackWhenPage(nullptr);

    BuildProductsTable();

    navigationBar = CreateMainNavigationBar();
    addToolBar(Qt::TopToolBarArea, navigationBar);

    liveViewPage = new LiveViewPage(nullptr);

    pagesStack->addWidget(deviceConfigurationPage);
    pagesStack->addWidget(liveViewPage);
    pagesStack->addWidget(playbackPage);
    setCentralWidget(pagesStack);

    LoadDevices();
}

MainWindow::~MainWindow()
{
    qDeleteAll(productsTable);
    productsTable.clear();
    if (pTheMainWindow == this)
        pTheMainWindow = nullptr;
}

MainWindow* MainWindow::getMainWindow()
{
    return pTheMainWindow;
}

int MainWindow::getCurrentPageIndex() const
{
    return pagesStack ? pagesStack->currentIndex() : -1;
}

QToolBar* MainWindow::CreateMainNavigationBar()
{
    auto* bar = new QToolBar(this);

    logoWidget = new DrawWidget(nullptr, nullptr);
    logoWidget->SetImageByResourcePrefix(":/images/sized", "logo_white", QIcon::Normal, QIcon::Off);
    logoWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    const QString buttonStyle = QString("QPushButton { border-radius: ") + QString::number(25) + "px; }"
                                + "QPushButton { color: rgb(200,200,200); }"
                                + "QPushButton { font-size: 20px; }"
                                + "QPushButton:checked { color: rgb(255,255,255); }"
                                + "QPushButton:checked { border-color: rgb(116,126,139); }"
                                + "QPushButton:checked { border-width : 1.2px; }"
                                + "QPushButton:checked { border-style:inset; }";

    buttonDevices = new QPushButton("Devices");
    buttonLiveView = new QPushButton("Live View");
    buttonPlayback = new QPushButton("Playback");
    buttonHelp = new QPushButton("Get Help");
    buttonDevices->setCheckable(true);
    buttonLiveView->setCheckable(true);
    buttonPlayback->setCheckable(true);

    QIcon helpIcon;
    for (int size : {512, 256, 128, 64, 32, 16})
        helpIcon.addFile(QString(":images/sized/%1/question_mark").arg(size), QSize(), QIcon::Normal, QIcon::Off);
    buttonHelp->setIcon(helpIcon);

    for (QPushButton* button : {buttonDevices, buttonLiveView, buttonPlayback, buttonHelp}) {
        button->setFlat(true);
        button->setAttribute(Qt::WA_TranslucentBackground);
        button->setStyleSheet(buttonStyle);
        button->setMinimumSize(160, 50);
    }
    logoWidget->setMinimumSize(160, 50);

    connect(buttonDevices, &QPushButton::clicked, this, &MainWindow::slot_navbar_button_devices);
    connect(buttonLiveView, &QPushButton::clicked, this, &MainWindow::slot_navbar_button_liveview);
    connect(buttonPlayback, &QPushButton::clicked, this, &MainWindow::slot_navbar_button_playback);
    connect(buttonHelp, &QPushButton::clicked, this, &MainWindow::slot_navbar_button_help);

    auto* spacer = new QWidget(bar);
    spacer->setMinimumWidth(20);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    bar->addWidget(logoWidget);
    bar->addWidget(buttonDevices);
    bar->addWidget(buttonLiveView);
    bar->addWidget(buttonPlayback);
    bar->addWidget(spacer);
    bar->addWidget(buttonHelp);
    bar->setStyleSheet(" QToolBar { background-color: rgb(58, 73, 91); border: 1px solid rgb(58, 73, 91); }");
    return bar;
}

void MainWindow::CreatePlayerPanel()
{
}

void MainWindow::BuildDevicePage()
{
}

void MainWindow::showPage(int page)
{
    QPushButton* own = page == 0 ? buttonDevices : page == 1 ? buttonLiveView : buttonPlayback;
    if (!own->isChecked())
        own->setChecked(true);
    for (QPushButton* other : {buttonDevices, buttonLiveView, buttonPlayback}) {
        if (other != own)
            other->setChecked(false);
    }

    if (pagesStack->currentIndex() != page) {
        pagesStack->setCurrentIndex(page);
        if (page == 0 || page == 1)
            deviceContainer->updateGeometry();
    }

    if (!deviceDock->isFloating()) {
        if (page == 2) {
            if (deviceDock->isVisible())
                deviceDock->hide();
        } else if (!deviceDock->isVisible()) {
            deviceDock->show();
        }
    }

    VideoDisplayWidgetContainer* grid = nullptr;
    if (page == 1)
        grid = liveViewPage->getLiveViewContainer();
    else if (page == 2)
        grid = playbackPage->getVideoWidgetContainer();
    if (grid && grid->getActiveItemCount() <= 0)
        grid->slot_setLayout2();
}

void MainWindow::slot_navbar_button_devices()
{
    showPage(0);
}

void MainWindow::slot_navbar_button_liveview()
{
    showPage(1);
}

void MainWindow::slot_navbar_button_playback()
{
    showPage(2);
}

QString MainWindow::HelpText()
{
    return QString("Velmora CMS Version: ") + qApp->applicationVersion() + " (BETA)" + "\n\n"
           + "We pride ourselves on our amazing, free customer support, so don't be afraid to call or chat. "
           + "Our sales & tech support staff are available from 9 - 7, Monday - Friday (EST).\n\n"
           + "Call us toll-free at 1-888-555-0142, or +1-202-555-0187 from outside North America.";
}

void MainWindow::slot_navbar_button_help()
{
    QMessageBox box(QMessageBox::Information, "Help / Support", HelpText(), QMessageBox::NoButton, nullptr);
    box.setIconPixmap(QPixmap(":/images/sized/16/icon"));
    box.exec();
}

void MainWindow::slot_device_dock_topLevelChanged(bool topLevel)
{
    qDebug() << Q_FUNC_INFO << topLevel;
}

// ---------------------------------------------------------------------------
// Device table

DeviceConfiguration* MainWindow::getDeviceConfiguration(QString token)
{
    for (DeviceConfiguration& device : deviceConfigurations) {
        if (device.token == token)
            return &device;
    }
    return nullptr;
}

bool MainWindow::hasDeviceWithIp(QString ip)
{
    return deviceContainer ? deviceContainer->hasDeviceIp(ip) : false;
}

void MainWindow::LoadDevices()
{
    QVector<DeviceConfiguration> stored;
    if (!DeviceConfigurationLoader::LoadConfiguration(deviceConfigurationFileName, stored))
        return;
    for (const DeviceConfiguration& device : qAsConst(stored)) {
        AddDeviceConfiguration(device.token, device.ddns_url, device.ip, device.managementport, device.description,
                               device.device_ui_type, device.username, device.password, device.protocol);
    }
}

void MainWindow::AddDeviceConfiguration(QString token, QString ddnsUrl, QString ip, int port, QString description,
                                        QString deviceUiType, QString username, QString password, QString protocol)
{
    qDebug() << "(" << QTime::currentTime().toString() << ") "
             << "MainWindow::add_device_configuration() slot signalled";

    bool changed = false;
    if (DeviceConfiguration* device = getDeviceConfiguration(token)) {
        device->Edit(ddnsUrl, ip, port, description, deviceUiType, username, password, protocol, changed);
        // The row shows the new name and answers for the new address.
        deviceContainer->SetDeviceAddress(token, device->ip, device->managementport);
        deviceContainer->SetDeviceName(token, device->description);
    } else {
        DeviceConfiguration added;
        added.token = token.isEmpty() ? QUuid::createUuid().toString() : token;
        added.ddns_url = ddnsUrl;
        added.ip = ip;
        added.managementport = port;
        added.description = description;
        added.device_ui_type = deviceUiType;
        added.username = username;
        added.password = password;
        added.protocol = protocol;
        token = added.token;
        deviceConfigurations.append(added);
        deviceContainer->AddDevice(token, ip, port);
        deviceContainer->SetDeviceName(token, description);
        changed = true;
    }

    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations)) {
        interaction.showInformation(this, "Error saving device configuration", "Cannot save configuration.");
        return;
    }
    if (changed) {
        qDebug() << "Get/Refresh device info required.";
        ConnectAndGetDeviceInfo(token, username, password, ddnsUrl, port, protocol);
    }
}

void MainWindow::RemoveDeviceFromNetworkThreads(QString token)
{
    // No query object is kept for a device yet: nothing to release.
    qDebug() << Q_FUNC_INFO << ", token=" << token;
}

void MainWindow::ConnectAndGetDeviceInfo(QString deviceToken, QString, QString, QString, int, QString)
{
    if (!getDeviceConfiguration(deviceToken)) {
        qDebug() << "ERROR - " << Q_FUNC_INFO << ", Could not create network object, device token:" << deviceToken;
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceToken, YVN::DeviceConnecting, QDateTime::currentDateTime(),
                                              "Connecting");
}

QString MainWindow::RequestHost(const DeviceConfiguration& device)
{
    const QString host = AddDeviceDialog::StripAddressPrefix(device.ddns_url);
    return host.isEmpty() ? device.ip : host;
}

void MainWindow::slot_button_clicked_addnew_device()
{
    AddDeviceDialog dialog(this);
    dialog.setUserInteraction(interaction);
    if (interaction.run(&dialog) != QDialog::Accepted)
        return;
    AddDeviceConfiguration("", dialog.ddns_url, dialog.ip, dialog.port, dialog.description, dialog.device_ui_type,
                           dialog.username, dialog.password, dialog.protocol);
}

void MainWindow::slot_button_clicked_adddiscovered_device(DiscoverdDevice deviceArg)
{
    qDebug() << Q_FUNC_INFO << ", ip=" << deviceArg.ip << ", port=" << deviceArg.port;

    AddDeviceDialog dialog(this);
    dialog.setUserInteraction(interaction);
    dialog.SetConfigurationContent("", deviceArg.ip, deviceArg.port, "", "", "", "");
    if (interaction.run(&dialog) != QDialog::Accepted)
        return;
    AddDeviceConfiguration("", dialog.ddns_url, dialog.ip, dialog.port, dialog.description, dialog.device_ui_type,
                           dialog.username, dialog.password, dialog.protocol);
    deviceConfigurationPage->getDiscoveredDeviceContainerWidget()->slot_removeDiscoveredDevice(deviceArg.ip);
}

void MainWindow::slot_button_clicked_edit_device(QString deviceTokenArg)
{
    AddDeviceDialog dialog(this);
    dialog.setUserInteraction(interaction);
    connect(&dialog, &AddDeviceDialog::signal_button_clicked_remove_device, this,
            &MainWindow::slot_button_clicked_remove_device);

    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    dialog.SetConfigurationContent(device->ddns_url, device->ip, device->managementport, device->description,
                                   device->username, device->password, device->token);
    if (interaction.run(&dialog) != QDialog::Accepted)
        return;

    // The table may have changed while the dialog was open.
    device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    // The dialog has no input for the device type and the protocol: the
    // stored ones stay, so that a found protocol is not thrown away.
    AddDeviceConfiguration(deviceTokenArg, dialog.ddns_url, dialog.ip, dialog.port, dialog.description,
                           device->device_ui_type, dialog.username, dialog.password, device->protocol);
}

void MainWindow::slot_button_clicked_remove_device(QString deviceTokenArg)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        interaction.showInformation(this, "Error", "Could not remove device.");
        return;
    }

    // A very long name is shortened for the question; the record is whole.
    constexpr int maxShownName = 200;
    QString name = device->description;
    if (name.size() > maxShownName)
        name = name.left(maxShownName) + QChar(0x2026);
    const QMessageBox::StandardButton answer = interaction.askQuestion(
        this, "Warning", "Are you sure you want to remove '" + name + "' from your systems configuration?");
    if (answer != QMessageBox::Yes) {
        qDebug() << "device removal cancelled.";
        return;
    }

    emit signal_deviceRemoved(deviceTokenArg);
    RemoveDeviceFromNetworkThreads(deviceTokenArg);
    for (int i = 0; i < deviceConfigurations.size(); ++i) {
        if (deviceConfigurations.at(i).token == deviceTokenArg) {
            deviceConfigurations.remove(i);
            break;
        }
    }
    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations))
        interaction.showInformation(this, "Error removing camera configuration", "Cannot save camera configuration.");
}

void MainWindow::slot_get_video_source(QString deviceTokenArg, QString videoSourceTokenArg,
                                       YVN::LiveStreamingSource& sourceInfoArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    if (const YVN::LiveStreamingSource* source = device->GetLiveStreamingSource(videoSourceTokenArg))
        sourceInfoArg = *source;
}

void MainWindow::slot_get_login(QString deviceTokenArg, QString& usernameArg, QString& passwordArg, QString& ipArg,
                                int& portArg, QString& protocolArg)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device)
        return;
    usernameArg = device->username;
    passwordArg = device->password;
    ipArg = device->ip;
    portArg = device->managementport;
    protocolArg = device->protocol;
}

// ---------------------------------------------------------------------------
// Product catalogue

void MainWindow::BuildProductsTable()
{
    QFile file(":/dkoxmlfeed");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Failed to open file!";
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    ProductCatalogue::Parse(content, productsTable);
}

bool MainWindow::slot_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg)
{
    return ProductCatalogue::Find(productsTable, modelArg, productInfoArg);
}
