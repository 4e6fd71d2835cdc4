#include "ui/main/mainwindow.h"

#include "core/customlayoutsfile.h"
#include "core/devicetablefile.h"
#include "core/networkutilities.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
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
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUuid>

#include <algorithm>
#include <limits>

MainWindow* MainWindow::pTheMainWindow = nullptr;

namespace {

// The first query object of a list that serves the device, or null.
template <typename Query>
Query* findQuery(const QVector<Query*>& list, const QString& deviceToken)
{
    for (Query* query : list) {
        if (query && query->GetDeviceToken() == deviceToken)
            return query;
    }
    return nullptr;
}

// Takes every query object of the device out of the list and lets it go; a
// request still on its way goes with it.
template <typename Query>
int releaseQueries(QVector<Query*>& list, const QString& deviceToken)
{
    int released = 0;
    for (int i = 0; i < list.size();) {
        Query* query = list.at(i);
        if (!query) {
            list.remove(i);
            continue;
        }
        if (query->GetDeviceToken() == deviceToken) {
            list.remove(i);
            query->disconnect();
            query->deleteLater();
            ++released;
        } else {
            ++i;
        }
    }
    return released;
}

// Adds the profile to the source, or replaces the stored profile of the same
// token, so that a second answer brings the source up to date.
void storeProfile(YVN::LiveStreamingSource& source, YVN::MediaProfile& profile)
{
    if (YVN::MediaProfile* stored = source.GetMediaProfile(profile.token))
        *stored = profile;
    else
        source.AddToProfiles(profile);
}

} // namespace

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
    setupPlaybackPage();

    BuildProductsTable();

    navigationBar = CreateMainNavigationBar();
    addToolBar(Qt::TopToolBarArea, navigationBar);

    liveViewPage = new LiveViewPage(nullptr);

    connect(liveViewPage, &LiveViewPage::signal_add_custom_layout, this, &MainWindow::slot_add_custom_layout);
    connect(liveViewPage, &LiveViewPage::signal_custom_layout_selected, this,
            &MainWindow::slot_custom_layout_selected);
    connect(liveViewPage, &LiveViewPage::signal_standard_layout_selected, this,
            &MainWindow::slot_grid_layout_selected);
    connect(liveViewPage, &LiveViewPage::signal_remove_custom_layout, this, &MainWindow::slot_remove_custom_layout);
    connect(this, &MainWindow::signal_custom_layout_removed, liveViewPage, &LiveViewPage::slot_custom_layout_removed);

    pagesStack->addWidget(deviceConfigurationPage);
    pagesStack->addWidget(liveViewPage);
    pagesStack->addWidget(playbackPage);
    setCentralWidget(pagesStack);

    LoadDevices();
    LoadCustomLayouts();
}

MainWindow::~MainWindow()
{
    if (deferredSave && deferredSave->isActive())
        SaveDeviceTableNow();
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

    // Every stored device gets its record and row first; the table is then
    // written once, and only a table that was written starts the queries.
    QStringList toQuery;
    for (const DeviceConfiguration& device : qAsConst(stored)) {
        QString token = device.token;
        if (StoreDeviceConfiguration(token, device.ddns_url, device.ip, device.managementport, device.description,
                                     device.device_ui_type, device.username, device.password, device.protocol)
            && !toQuery.contains(token))
            toQuery << token;
    }
    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations)) {
        interaction.showInformation(this, "Error saving device configuration", "Cannot save configuration.");
        return;
    }
    for (const QString& token : qAsConst(toQuery)) {
        const DeviceConfiguration* device = getDeviceConfiguration(token);
        if (!device)
            continue;
        qDebug() << "Get/Refresh device info required.";
        ConnectAndGetDeviceInfo(token, device->username, device->password, device->ddns_url, device->managementport,
                                device->protocol);
    }
}

void MainWindow::AddDeviceConfiguration(QString token, QString ddnsUrl, QString ip, int port, QString description,
                                        QString deviceUiType, QString username, QString password, QString protocol)
{
    const bool changed =
        StoreDeviceConfiguration(token, ddnsUrl, ip, port, description, deviceUiType, username, password, protocol);

    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations)) {
        interaction.showInformation(this, "Error saving device configuration", "Cannot save configuration.");
        return;
    }
    if (changed) {
        qDebug() << "Get/Refresh device info required.";
        ConnectAndGetDeviceInfo(token, username, password, ddnsUrl, port, protocol);
    }
}

bool MainWindow::StoreDeviceConfiguration(QString& token, QString ddnsUrl, QString ip, int port, QString description,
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
        return changed;
    }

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
    return true;
}

void MainWindow::SaveDeviceTableSoon()
{
    if (!deferredSave) {
        deferredSave = new QTimer(this);
        deferredSave->setSingleShot(true);
        deferredSave->setInterval(0);
        connect(deferredSave, &QTimer::timeout, this, &MainWindow::SaveDeviceTableNow);
    }
    if (!deferredSave->isActive())
        deferredSave->start();
}

void MainWindow::SaveDeviceTableNow()
{
    if (deferredSave)
        deferredSave->stop();
    if (!DeviceConfigurationLoader::SaveConfiguration(deviceConfigurationFileName, deviceConfigurations))
        qDebug() << Q_FUNC_INFO << ", ERROR: Failed to save configuration!";
}

template <typename Query>
void MainWindow::RunSoon(const QString& deviceToken, Query* query)
{
    QPointer<Query> guard(query);
    pendingRuns.append({deviceToken, [guard] {
                            if (guard)
                                guard->run();
                        }});
    SchedulePendingWork();
}

void MainWindow::SchedulePendingWork()
{
    if (!pendingWorkTimer) {
        pendingWorkTimer = new QTimer(this);
        pendingWorkTimer->setSingleShot(true);
        pendingWorkTimer->setInterval(0);
        connect(pendingWorkTimer, &QTimer::timeout, this, &MainWindow::RunPendingWork);
    }
    if (!pendingWorkTimer->isActive())
        pendingWorkTimer->start();
}

void MainWindow::RunPendingWork()
{
    // One slice: about one frame's worth of work, then the event loop again.
    constexpr qint64 sliceMs = 8;
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < sliceMs && (!pendingRuns.isEmpty() || !pendingSourceRows.isEmpty())) {
        if (!pendingRuns.isEmpty()) {
            const PendingRun next = pendingRuns.takeFirst();
            next.run();
            continue;
        }
        // The waiting rows of a few devices, in one batch: as many devices as
        // the last batches suggest fit in about two slices.
        const int devicesPerBatch = qBound(1, int(2 * sliceMs / qMax(0.5, rowBatchMsPerDevice)), 16);
        QElapsedTimer batchTime;
        batchTime.start();
        QVector<QPair<QString, QStringList>> batch;
        QList<PendingSourceRow> rows;
        while (!pendingSourceRows.isEmpty()) {
            const PendingSourceRow row = pendingSourceRows.first();
            auto device = std::find_if(batch.begin(), batch.end(), [&row](const QPair<QString, QStringList>& entry) {
                return entry.first == row.deviceToken;
            });
            if (device == batch.end()) {
                if (batch.size() == devicesPerBatch)
                    break;
                batch.append(qMakePair(row.deviceToken, QStringList()));
                device = batch.end() - 1;
            }
            device->second << row.sourceToken;
            rows.append(pendingSourceRows.takeFirst());
        }
        deviceContainer->AddVideoSources(batch);
        for (const PendingSourceRow& row : qAsConst(rows)) {
            deviceContainer->SetVideoSourceName(row.deviceToken, row.sourceToken, row.name);
            deviceContainer->SetVideoSourceType(row.deviceToken, row.sourceToken, row.type);
            deviceContainer->SetVideoSourceImage(row.deviceToken, row.sourceToken, ":images/sized", row.imageName);
        }
        rowBatchMsPerDevice = double(batchTime.nsecsElapsed()) / 1e6 / qMax(1, batch.size());
    }
    if (!pendingRuns.isEmpty() || !pendingSourceRows.isEmpty())
        SchedulePendingWork();
}

void MainWindow::DropPendingWork(const QString& deviceToken)
{
    for (int i = 0; i < pendingRuns.size();) {
        if (pendingRuns.at(i).deviceToken == deviceToken)
            pendingRuns.removeAt(i);
        else
            ++i;
    }
    for (int i = 0; i < pendingSourceRows.size();) {
        if (pendingSourceRows.at(i).deviceToken == deviceToken)
            pendingSourceRows.removeAt(i);
        else
            ++i;
    }
}

void MainWindow::RemoveDeviceFromNetworkThreads(QString token)
{
    DropPendingWork(token);

    // Every query object of the device goes, whatever its kind or protocol;
    // answers still on their way go with them.
    int released = 0;
    released += releaseQueries(deviceInfoThreads, token);
    released += releaseQueries(videoSourceInfoThreads, token);
    released += releaseQueries(mediaProfilesThreads, token);
    released += releaseQueries(videoSearchEventsThreads, token);
    released += releaseQueries(deviceInfoThreads_Hik, token);
    released += releaseQueries(videoSourceInfoThreads_Hik, token);
    released += releaseQueries(mediaProfilesThreads_Hik, token);
    released += releaseQueries(videoSearchEventsThreads_Hik, token);
    qDebug() << Q_FUNC_INFO << ", token=" << token << ", released=" << released;
}

// ---------------------------------------------------------------------------
// Identity queries

void MainWindow::ConnectAndGetDeviceInfo(QString deviceToken, QString, QString, QString, int, QString protocol)
{
    RESTApi_Uniview_Base* lapi = nullptr;
    RESTApi_Hik_Base* isapi = nullptr;
    if (protocol.compare("isapi", Qt::CaseInsensitive) == 0)
        isapi = getDeviceInfoThread_Hik(deviceToken);
    else
        lapi = getDeviceInfoThread(deviceToken);

    if (!lapi && !isapi) {
        qDebug() << "ERROR - " << Q_FUNC_INFO << ", Could not create network object, device token:" << deviceToken;
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceToken, YVN::DeviceConnecting, QDateTime::currentDateTime(),
                                              "Connecting");
    if (lapi)
        RunSoon(deviceToken, lapi);
    else
        RunSoon(deviceToken, isapi);
}

GetDeviceInfo_Uniview* MainWindow::getDeviceInfoThread(QString deviceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qDebug() << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    GetDeviceInfo_Uniview* query = findQuery(deviceInfoThreads, deviceToken);
    if (!query) {
        query = new GetDeviceInfo_Uniview(this);
        connect(query, &RESTApi_Uniview_Base::signal_error, this, &MainWindow::slot_deviceinfo_unv_error);
        connect(query, &RESTApi_Uniview_Base::signal_success, this, &MainWindow::slot_deviceinfo_unv_success);
        deviceInfoThreads.append(query);
    }
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token);
    return query;
}

GetDeviceInfo_Hik* MainWindow::getDeviceInfoThread_Hik(QString deviceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qDebug() << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    GetDeviceInfo_Hik* query = findQuery(deviceInfoThreads_Hik, deviceToken);
    if (!query) {
        query = new GetDeviceInfo_Hik(this);
        connect(query, &RESTApi_Hik_Base::signal_error, this, &MainWindow::slot_deviceinfo_hik_error);
        connect(query, &RESTApi_Hik_Base::signal_success, this, &MainWindow::slot_deviceinfo_hik_success);
        deviceInfoThreads_Hik.append(query);
    }
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token);
    return query;
}

void MainWindow::slot_deviceinfo_unv_error(QString deviceTokenArg, int, QString)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    if (!device->protocol.isEmpty()) {
        deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceNotConnected,
                                                  QDateTime::currentDateTime(), "Connection Failed");
        return;
    }
    // The device has never answered: it may speak ISAPI.
    GetDeviceInfo_Hik* query = getDeviceInfoThread_Hik(deviceTokenArg);
    if (!query) {
        qDebug() << "ERROR - " << Q_FUNC_INFO << ", Could not create network object, device token:" << deviceTokenArg;
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceConnecting, QDateTime::currentDateTime(),
                                              "Connecting");
    RunSoon(deviceTokenArg, query);
}

void MainWindow::slot_deviceinfo_hik_error(QString deviceTokenArg, int, QString)
{
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceNotConnected, QDateTime::currentDateTime(),
                                              "Connection Failed");
}

void MainWindow::slot_deviceinfo_unv_success(QString deviceTokenArg)
{
    auto* query = qobject_cast<GetDeviceInfo_Uniview*>(sender());
    if (!query) {
        qDebug() << Q_FUNC_INFO << ", deviceToken=" << deviceTokenArg;
        return;
    }
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Failed device lookup! token=" << deviceTokenArg;
        return;
    }

    slot_setDeviceProtocol(deviceTokenArg, "lapi");
    StoreDeviceIdentity(*getDeviceConfiguration(deviceTokenArg), query->macAddress, query->deviceName,
                        query->serialNumber, query->model, query->firmwareVersion, query->manufacturer);
    deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceOnline, QDateTime::currentDateTime(),
                                              "Online");

    GetVideoSourceInfo_Uniview* channels = getVideoSourceInfoThread(deviceTokenArg);
    if (!channels) {
        qDebug() << "*** ERROR - " << Q_FUNC_INFO << ", Could not create video sources request object.";
        return;
    }
    RunSoon(deviceTokenArg, channels);
}

void MainWindow::slot_deviceinfo_hik_success(QString deviceTokenArg)
{
    auto* query = qobject_cast<GetDeviceInfo_Hik*>(sender());
    if (!query) {
        qDebug() << Q_FUNC_INFO << ", deviceToken=" << deviceTokenArg;
        return;
    }
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Failed device lookup! token=" << deviceTokenArg;
        return;
    }

    slot_setDeviceProtocol(deviceTokenArg, "isapi");
    StoreDeviceIdentity(*getDeviceConfiguration(deviceTokenArg), query->macAddress, query->deviceName,
                        query->serialNumber, query->model, query->firmwareVersion, query->manufacturer);
    deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceOnline, QDateTime::currentDateTime(),
                                              "Online");

    GetVideoSourceInfo_Hik* channels = getVideoSourceInfoThread_Hik(deviceTokenArg);
    if (!channels) {
        qDebug() << "*** ERROR - " << Q_FUNC_INFO << ", Could not create video sources request object.";
        return;
    }
    RunSoon(deviceTokenArg, channels);
}

void MainWindow::StoreDeviceIdentity(DeviceConfiguration& device, const QString& mac, const QString& name,
                                     const QString& serial, const QString& model, const QString& version,
                                     const QString& manufacturer)
{
    // Whatever the device reported, empty values included.
    device.macAddress = mac;
    device.deviceName = name;
    device.serialnumber = serial;
    device.model = model;
    device.version = version;
    device.manufacturer = manufacturer;

    // The row keeps the user's name and shows the catalogue's type and picture.
    YVNProduct product;
    slot_getProductInfoFromModel(model, product);
    deviceContainer->SetDeviceName(device.token, device.description);
    deviceContainer->SetDeviceType(device.token, product.name);
    deviceContainer->SetDeviceImage(device.token, ":images/sized", product.imageBaseName);
}

void MainWindow::slot_setDeviceProtocol(QString deviceTokenArg, QString protocolArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Failed device lookup!";
        return;
    }
    device->protocol = protocolArg;
    // Devices tend to answer together: their protocols reach the file in one
    // write once the answers at hand have been handled.
    SaveDeviceTableSoon();
}

// ---------------------------------------------------------------------------
// Channel-list and stream-profile queries

GetVideoSourceInfo_Uniview* MainWindow::getVideoSourceInfoThread(QString deviceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qDebug() << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    GetVideoSourceInfo_Uniview* query = findQuery(videoSourceInfoThreads, deviceToken);
    if (!query) {
        query = new GetVideoSourceInfo_Uniview(this);
        connect(query, &RESTApi_Uniview_Base::signal_error, this, &MainWindow::slot_videoSources_unv_error);
        connect(query, &GetVideoSourceInfo_Uniview::signal_device_comm_videoSources, this,
                &MainWindow::slot_videoSources_unv_success);
        videoSourceInfoThreads.append(query);
    }
    // The login and address may have been edited since the object was made.
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token);
    return query;
}

GetVideoSourceInfo_Hik* MainWindow::getVideoSourceInfoThread_Hik(QString deviceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qDebug() << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    GetVideoSourceInfo_Hik* query = findQuery(videoSourceInfoThreads_Hik, deviceToken);
    if (!query) {
        query = new GetVideoSourceInfo_Hik(this);
        connect(query, &RESTApi_Hik_Base::signal_error, this, &MainWindow::slot_videoSources_hik_error);
        connect(query, &GetVideoSourceInfo_Hik::signal_device_comm_videoSources, this,
                &MainWindow::slot_videoSources_hik_success);
        videoSourceInfoThreads_Hik.append(query);
    }
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token);
    return query;
}

GetMediaProfiles_Uniview* MainWindow::getMediaProfilesThread(QString deviceToken, QString videoSourceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qDebug() << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    GetMediaProfiles_Uniview* query = nullptr;
    for (GetMediaProfiles_Uniview* candidate : qAsConst(mediaProfilesThreads)) {
        if (candidate && candidate->GetDeviceToken() == deviceToken
            && candidate->GetVideoSourceToken() == videoSourceToken) {
            query = candidate;
            break;
        }
    }
    if (!query) {
        query = new GetMediaProfiles_Uniview(this);
        connect(query, &RESTApi_Uniview_Base::signal_error, this, &MainWindow::slot_mediaprofiles_unv_error);
        connect(query, &GetMediaProfiles_Uniview::signal_media_profiles, this,
                &MainWindow::slot_mediaprofiles_unv_success);
        mediaProfilesThreads.append(query);
    }
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token, videoSourceToken);
    return query;
}

GetMediaProfiles_Hik* MainWindow::getMediaProfilesThread_Hik(QString deviceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qDebug() << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    GetMediaProfiles_Hik* query = findQuery(mediaProfilesThreads_Hik, deviceToken);
    if (!query) {
        query = new GetMediaProfiles_Hik(this);
        connect(query, &RESTApi_Hik_Base::signal_error, this, &MainWindow::slot_mediaprofiles_hik_error);
        connect(query, &GetMediaProfiles_Hik::signal_media_profiles, this,
                &MainWindow::slot_mediaprofiles_hik_success);
        mediaProfilesThreads_Hik.append(query);
    }
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token);
    return query;
}

void MainWindow::StoreVideoSources(DeviceConfiguration& device, const QVector<YVN::LiveStreamingSource>& sources)
{
    for (const YVN::LiveStreamingSource& reported : sources) {
        YVN::LiveStreamingSource source = reported;

        // Each source is matched on its own: a source without a catalogue
        // entry shows no product rather than the previous source's.
        YVNProduct product;
        slot_getProductInfoFromModel(source.model, product);

        if (source.isPTZ) {
            YVN::PTZ_BasicInfo ptz;
            ptz.token = source.token;
            ptz.configToken = source.token;
            source.AddToPTZInfo(ptz);
        }

        // A source asked for again is brought up to date, keeping its streams.
        if (YVN::LiveStreamingSource* stored = device.GetLiveStreamingSource(source.token)) {
            source.profiles = stored->profiles;
            source.mediaProfile = stored->mediaProfile;
            *stored = source;
        } else {
            device.AddLiveStreamingSource(&source);
        }
        pendingSourceRows.append({device.token, source.token, source.name, product.name, product.imageBaseName});
    }
    // The rows follow from the event loop.
    SchedulePendingWork();
}

void MainWindow::StoreMediaProfiles(DeviceConfiguration& device, const QVector<YVN::MediaProfile>& profiles)
{
    for (YVN::MediaProfile profile : profiles) {
        if (YVN::LiveStreamingSource* source = device.GetLiveStreamingSource(profile.videoSourceToken)) {
            storeProfile(*source, profile);
            continue;
        }
        // A stream of a source the channel list did not name.
        YVN::LiveStreamingSource source;
        source.name = "Live Stream";
        source.model = "";
        source.token = profile.videoSourceToken;
        source.AddToProfiles(profile);
        device.AddLiveStreamingSource(&source);
    }
}

void MainWindow::slot_videoSources_unv_success(QString tokenArg, QVector<YVN::LiveStreamingSource> sourcesArg)
{
    qDebug() << Q_FUNC_INFO;
    QElapsedTimer elapsed;
    elapsed.start();

    if (!sender()) {
        qDebug() << "ERROR - " << Q_FUNC_INFO << ", Bad thread pointer!";
        return;
    }
    DeviceConfiguration* device = getDeviceConfiguration(tokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: device lookup failed. ";
        return;
    }

    StoreVideoSources(*device, sourcesArg);
    for (const YVN::LiveStreamingSource& source : qAsConst(sourcesArg)) {
        GetMediaProfiles_Uniview* profiles = getMediaProfilesThread(tokenArg, source.token);
        if (!profiles) {
            qDebug() << "*** ERROR - " << Q_FUNC_INFO << ", Could not create media profiles request object.";
            return;
        }
        RunSoon(tokenArg, profiles);
    }
    qDebug() << Q_FUNC_INFO << ", Elapsed=" << elapsed.elapsed();
}

void MainWindow::slot_videoSources_hik_success(QString deviceTokenArg, QVector<YVN::LiveStreamingSource> sourcesArg)
{
    qDebug() << Q_FUNC_INFO;
    QElapsedTimer elapsed;
    elapsed.start();

    if (!sender()) {
        qDebug() << "ERROR - " << Q_FUNC_INFO << ", Bad thread pointer!";
        return;
    }
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: device lookup failed. ";
        return;
    }

    StoreVideoSources(*device, sourcesArg);
    // One request covers the streams of every channel.
    GetMediaProfiles_Hik* profiles = getMediaProfilesThread_Hik(deviceTokenArg);
    if (!profiles) {
        qDebug() << "*** ERROR - " << Q_FUNC_INFO << ", Could not create media profiles request object.";
        return;
    }
    RunSoon(deviceTokenArg, profiles);
    qDebug() << Q_FUNC_INFO << ", Elapsed=" << elapsed.elapsed();
}

void MainWindow::slot_videoSources_unv_error(QString deviceTokenArg, int, QString)
{
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    // A camera without a channel list still has the streams of source "0".
    GetMediaProfiles_Uniview* profiles = getMediaProfilesThread(deviceTokenArg, "0");
    if (!profiles) {
        qDebug() << "*** ERROR - " << Q_FUNC_INFO << ", Could not create media profiles request object.";
        return;
    }
    RunSoon(deviceTokenArg, profiles);
}

void MainWindow::slot_videoSources_hik_error(QString deviceTokenArg, int, QString)
{
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    // Without a channel list the device's streams still name their channels.
    GetMediaProfiles_Hik* profiles = getMediaProfilesThread_Hik(deviceTokenArg);
    if (!profiles) {
        qDebug() << "*** ERROR - " << Q_FUNC_INFO << ", Could not create media profiles request object.";
        return;
    }
    RunSoon(deviceTokenArg, profiles);
}

void MainWindow::slot_mediaprofiles_unv_success(QString deviceTokenArg, QVector<YVN::MediaProfile> profilesArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: device lookup failed. ";
        return;
    }
    StoreMediaProfiles(*device, profilesArg);
}

void MainWindow::slot_mediaprofiles_hik_success(QString deviceTokenArg, QVector<YVN::MediaProfile> profilesArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: device lookup failed. ";
        return;
    }
    StoreMediaProfiles(*device, profilesArg);
}

void MainWindow::slot_mediaprofiles_unv_error(QString deviceTokenArg, int, QString)
{
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    auto* query = qobject_cast<GetMediaProfiles_Uniview*>(sender());
    qDebug() << Q_FUNC_INFO << ", Failed getting media profiles for video channel="
             << (query ? query->GetVideoSourceToken() : QString()) << " on Device=" << deviceTokenArg;
}

void MainWindow::slot_mediaprofiles_hik_error(QString, int, QString)
{
    qDebug() << Q_FUNC_INFO;
}

// ---------------------------------------------------------------------------
// Status reports of the device query worker

void MainWindow::slot_connection_failed(QString deviceTokenArg)
{
    if (QObject* reporter = sender())
        reporter->deleteLater();
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceNotConnected, QDateTime::currentDateTime(),
                                              "Connection Failed");
}

void MainWindow::slot_device_comm_timeInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QDateTime deviceTimeArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(tokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    if (statusArg.networkError != 0) {
        const QString text = YVN::TranslateNetworkResultCode(QNetworkReply::NetworkError(statusArg.networkError));
        int state = YVN::DeviceNotConnected;
        switch (statusArg.networkError) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::AuthenticationRequiredError:
            state = YVN::DeviceBadLogin;
            break;
        default:
            break;
        }
        deviceContainer->SetDeviceConnectionState(tokenArg, state, statusArg.timestamp, text);
    } else if (statusArg.statusCode == 401) {
        deviceContainer->SetDeviceConnectionState(tokenArg, YVN::DeviceBadLogin, statusArg.timestamp, "Login Failed");
    } else if (statusArg.responseCode == 0) {
        device->setDeviceTime(deviceTimeArg);
    }
}

void MainWindow::slot_device_comm_deviceInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QString MACArg,
                                             QString nameArg, QString serialArg, QString, QString modelArg,
                                             QString versionArg, QString manufacturerArg, int)
{
    DeviceConfiguration* device = getDeviceConfiguration(tokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Failed device lookup!";
        return;
    }
    StoreDeviceIdentity(*device, MACArg, nameArg, serialArg, modelArg, versionArg, manufacturerArg);

    int state = YVN::DeviceNotConnected;
    if (statusArg.statusCode == 0)
        state = YVN::DeviceOnline;
    else if (statusArg.statusCode == 8 || statusArg.statusCode == 364)
        state = YVN::DeviceBadLogin;
    deviceContainer->SetDeviceConnectionState(tokenArg, state, statusArg.timestamp, statusArg.responseString);
}

void MainWindow::slot_device_comm_mediaProfiles(QString deviceTokenArg, YVN::DeviceCommStatus,
                                                QVector<YVN::MediaProfile> profilesArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: device lookup failed. ";
        return;
    }
    StoreMediaProfiles(*device, profilesArg);
}

void MainWindow::slot_device_comm_videoSources(QString, YVN::DeviceCommStatus, QVector<YVN::LiveStreamingSource>)
{
}

void MainWindow::slot_discoverDevices()
{
    qDebug() << Q_FUNC_INFO;
}

void MainWindow::slot_deviceInfoThreadCompleted()
{
}

void MainWindow::slot_discoveredDevice(DiscoverdDevice&)
{
}

void MainWindow::slot_getDeviceInfoCompleted()
{
}

// ---------------------------------------------------------------------------
// Live-view drops

void MainWindow::slot_dragNDrop_Live_Device(QString deviceTokenArg, int startingGridIndexArg)
{
    qDebug() << "void MainWindow::slot_dragNDrop_Live_Device(QString, int)"
             << "dev=" << deviceTokenArg << ", grid index=" << startingGridIndexArg;

    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << "*** ERROR - " << "void MainWindow::slot_dragNDrop_Live_Device(QString, int)"
                 << ", Could not find device for token:" << deviceTokenArg;
        return;
    }
    // Tokens first: starting a cell looks the device up again.
    QStringList sourceTokens;
    for (const YVN::LiveStreamingSource& source : qAsConst(device->liveSources))
        sourceTokens << source.token;

    qint64 gridIndex = startingGridIndexArg;
    for (const QString& sourceToken : qAsConst(sourceTokens)) {
        const int index = (gridIndex >= 0 && gridIndex <= std::numeric_limits<int>::max()) ? int(gridIndex) : -1;
        slot_dragNDrop_Live_Source(deviceTokenArg, sourceToken, 1, index);
        ++gridIndex;
    }
}

void MainWindow::slot_dragNDrop_Live_Source(QString deviceTokenArg, QString videoSourceTokenArg, int,
                                            int gridIndexArg)
{
    qDebug() << "void MainWindow::slot_dragNDrop_Live_Source(QString, QString, int, int)"
             << "dev=" << deviceTokenArg << ", src=" << videoSourceTokenArg << ", grid index=" << gridIndexArg;

    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Device token not found!";
        return;
    }
    VideoDisplayWidgetContainer* grid = liveViewPage ? liveViewPage->getLiveViewContainer() : nullptr;
    VideoWidget* cell = nullptr;
    if (grid && gridIndexArg >= 0 && gridIndexArg < grid->GetCellCount())
        cell = grid->getVideoWidget(gridIndexArg);
    if (!cell) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Video widget not found! index=" << gridIndexArg;
        return;
    }
    if (!device->GetLiveStreamingSource(videoSourceTokenArg)) {
        qDebug() << Q_FUNC_INFO << ", ERROR: Video source not found! token=" << videoSourceTokenArg;
        return;
    }
    cell->SetLiveVideoSource(deviceTokenArg, videoSourceTokenArg, 1);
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

void MainWindow::LoadCustomLayouts()
{
    qDebug() << Q_FUNC_INFO;
    YVN::LoadCustomLayouts(customLayoutsFileName, customLayouts);
    if (liveViewPage)
        liveViewPage->SetCustomLayouts(customLayouts);
}

void MainWindow::SaveCustomLayouts()
{
    qDebug() << Q_FUNC_INFO;
    if (!YVN::SaveCustomLayouts(customLayoutsFileName, customLayouts))
        qWarning() << Q_FUNC_INFO << ", ERROR: the custom layouts could not be saved";
    if (liveViewPage)
        liveViewPage->SetCustomLayouts(customLayouts);
}

void MainWindow::slot_add_custom_layout(YVN::CustomLayout layoutArg)
{
    qDebug() << Q_FUNC_INFO;
    for (YVN::CustomLayout& stored : customLayouts) {
        if (stored.description.compare(layoutArg.description, Qt::CaseInsensitive) != 0)
            continue;
        const QString question = "A custom layout named '" + layoutArg.description
                                 + "' already exists. Do you want to overwrite?";
        if (interaction.askQuestion(this, "Warning", question) != QMessageBox::Yes)
            return;
        stored.description = layoutArg.description;
        stored.layoutId = layoutArg.layoutId;
        stored.cells = layoutArg.cells;
        SaveCustomLayouts();
        return;
    }
    customLayouts.append(layoutArg);
    SaveCustomLayouts();
}

namespace {

// Applies a layout id (1 to 5 square, 6 to 10 alternative) to a grid; false
// for any other id, which leaves the grid as it is.
bool applyLayoutId(VideoDisplayWidgetContainer* grid, int layoutId)
{
    if (!grid)
        return false;
    using Slot = void (VideoDisplayWidgetContainer::*)();
    static const Slot layoutSlots[] = {
        &VideoDisplayWidgetContainer::slot_setLayout1,    &VideoDisplayWidgetContainer::slot_setLayout2,
        &VideoDisplayWidgetContainer::slot_setLayout3,    &VideoDisplayWidgetContainer::slot_setLayout4,
        &VideoDisplayWidgetContainer::slot_setLayout5,    &VideoDisplayWidgetContainer::slot_setLayoutAlt1,
        &VideoDisplayWidgetContainer::slot_setLayoutAlt2, &VideoDisplayWidgetContainer::slot_setLayoutAlt3,
        &VideoDisplayWidgetContainer::slot_setLayoutAlt4, &VideoDisplayWidgetContainer::slot_setLayoutAlt5,
    };
    if (layoutId < 1 || layoutId > 10)
        return false;
    (grid->*layoutSlots[layoutId - 1])();
    return true;
}

} // namespace

void MainWindow::slot_custom_layout_selected(YVN::CustomLayout layoutArg)
{
    qDebug() << Q_FUNC_INFO << ", Layout selected=" << layoutArg.description;
    VideoDisplayWidgetContainer* grid = liveViewPage ? liveViewPage->getLiveViewContainer() : nullptr;
    if (!grid)
        return;
    // Grid indexes and tokens come from the layouts file: cells that name no
    // cell, device or source are skipped.
    for (const YVN::LayoutCell& cell : layoutArg.cells) {
        VideoWidget* video = grid->getVideoWidget(cell.gridIndex);
        if (!video)
            continue;
        DeviceConfiguration* device = getDeviceConfiguration(cell.deviceId);
        if (!device || !device->GetLiveStreamingSource(cell.videoSourceId))
            continue;
        video->SetLiveVideoSource(cell.deviceId, cell.videoSourceId, 1);
    }
    if (!applyLayoutId(grid, layoutArg.layoutId))
        qDebug() << Q_FUNC_INFO << ", ERROR: unknown layout id" << layoutArg.layoutId;
}

void MainWindow::slot_grid_layout_selected(int visibleCellsArg, int layoutIdArg)
{
    Q_UNUSED(visibleCellsArg);
    applyLayoutId(liveViewPage ? liveViewPage->getLiveViewContainer() : nullptr, layoutIdArg);
}

void MainWindow::slot_remove_custom_layout(YVN::CustomLayout layoutArg)
{
    qDebug() << Q_FUNC_INFO;
    for (int i = 0; i < customLayouts.size(); ++i) {
        if (customLayouts.at(i) == layoutArg) {
            customLayouts.remove(i);
            break;
        }
    }
    SaveCustomLayouts();
    emit signal_custom_layout_removed(layoutArg);
}
