// MainWindow: the frame, the navigation bar and the pages, and the wiring of
// the pages' signals to this window where it builds them.

#include "ui/main/mainwindow.h"

#include "query/searchmotionvideothread.h"

#include "core/devicetablefile.h"
#include "core/logging.h"
#include "core/stylesheet.h"
#include "ui/common/drawwidget.h"
#include "ui/common/lazyiconengine.h"
#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/discovereddevicecontainerwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include <QApplication>
#include <QDockWidget>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>

#include <system_error>

namespace {

QString deviceTableFile()
{
    return QStringLiteral("device_configuration.xml");
}

} // namespace

MainWindow* MainWindow::pTheMainWindow = nullptr;
std::future<MainWindow::StoredTables> MainWindow::tablesReadAhead;

std::future<MainWindow::StoredTables> MainWindow::ReadStoredTables(const QString& deviceFileName)
{
    // The thread touches nothing but the files and its result.
    return std::async(std::launch::async, [deviceFileName] {
        StoredTables tables;
        ReadProductCatalogue(tables.products);
        tables.devicesLoaded = DeviceConfigurationLoader::LoadConfiguration(deviceFileName, tables.devices);
        return tables;
    });
}

void MainWindow::ReadStoredTablesAhead()
{
    if (tablesReadAhead.valid())
        return;
    try {
        tablesReadAhead = ReadStoredTables(deviceTableFile());
    } catch (const std::system_error& e) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", no thread to read the device table:" << e.what();
    }
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    deviceConfigurationFileName = deviceTableFile();
    customLayoutsFileName = "custom_layouts.xml";

    // The product catalogue and the device table are read (and parsed) on a
    // helper thread while the pages are built, if main has not started that
    // already; LoadDevices takes them at their place in the order. With
    // hundreds of devices the parsing is the largest part of the window's
    // construction.
    if (tablesReadAhead.valid()) {
        pendingTables = std::move(tablesReadAhead);
    } else {
        try {
            pendingTables = ReadStoredTables(deviceConfigurationFileName);
        } catch (const std::system_error& e) {
            qCWarning(lcUi) << Q_FUNC_INFO << ", no thread to read the device table:" << e.what();
        }
    }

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

    // The tree is made inside its dock (see the pages below).
    deviceDock = new QDockWidget(tr("Configured Devices"), this);
    deviceContainer = new DeviceContainerWidget(deviceDock);
    deviceDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    deviceDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    deviceDock->setWidget(deviceContainer);
    addDockWidget(Qt::LeftDockWidgetArea, deviceDock);

    connect(this, &MainWindow::signal_deviceRemoved, deviceContainer, &DeviceContainerWidget::slot_deviceRemoved);
    connect(deviceContainer, &DeviceContainerWidget::signal_add_discovered_device, this,
            &MainWindow::slot_button_clicked_adddiscovered_device);
    connect(deviceContainer->addNewDeviceButton(), &QPushButton::clicked, this,
            &MainWindow::slot_button_clicked_addnew_device);
    connect(deviceContainer, &DeviceContainerWidget::signal_button_settings, this,
            &MainWindow::slot_button_clicked_edit_device);

    pagesStack = new QStackedWidget(this);

    // The pages are made inside the stack: a page made on its own and put
    // into the stack afterwards makes the application's style sheet visit
    // every one of its widgets again.
    deviceConfigurationPage = new DeviceConfigurationPage(pagesStack);
    ConnectDevicesPage();

    navigationBar = CreateMainNavigationBar();
    addToolBar(Qt::TopToolBarArea, navigationBar);

    liveViewPage = new LiveViewPage(pagesStack);
    ConnectGrid(liveViewPage->getLiveViewContainer());

    connect(liveViewPage, &LiveViewPage::signal_add_custom_layout, this, &MainWindow::slot_add_custom_layout);
    connect(liveViewPage, &LiveViewPage::signal_custom_layout_selected, this,
            &MainWindow::slot_custom_layout_selected);
    connect(liveViewPage, &LiveViewPage::signal_standard_layout_selected, this,
            &MainWindow::slot_grid_layout_selected);
    connect(liveViewPage, &LiveViewPage::signal_remove_custom_layout, this, &MainWindow::slot_remove_custom_layout);
    connect(this, &MainWindow::signal_custom_layout_removed, liveViewPage, &LiveViewPage::slot_custom_layout_removed);

    pagesStack->addWidget(deviceConfigurationPage);
    pagesStack->addWidget(liveViewPage);
    setCentralWidget(pagesStack);
    // The playback page (the third) is not seen at start: it follows once
    // the window's start is over (or when it is first needed), so that the
    // window shows, and its devices are asked, sooner.
    constexpr int playbackPageDelayMs = 1000;
    QTimer::singleShot(playbackPageDelayMs, this, [this] { playbackWhenPage(); });

    LoadDevices();
    LoadCustomLayouts();
}

MainWindow::~MainWindow()
{
    // The search workers are this window's: a running one is asked to stop
    // and waited for (its destructor answers the look-ups it is blocked on).
    for (SearchMotionVideoThread* worker : qAsConst(videoSearchEventsThreads_Old)) {
        if (worker)
            worker->requestInterruption();
    }
    qDeleteAll(videoSearchEventsThreads_Old);
    videoSearchEventsThreads_Old.clear();
    for (const QPointer<SearchMotionVideoThread>& worker : qAsConst(retiredSearchWorkers))
        delete worker.data();
    retiredSearchWorkers.clear();
    // The spans a worker handed over before it ended wait in the event queue,
    // which goes with this window: delivered now, they reach the playback
    // page or are freed (slot_searchResultList).
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    FinishDeviceTableWrites();
    qDeleteAll(productsTable);
    productsTable.clear();
    if (pTheMainWindow == this)
        pTheMainWindow = nullptr;
}

MainWindow* MainWindow::getMainWindow()
{
    return pTheMainWindow;
}

void MainWindow::setUserInteraction(const UserInteraction& interactionArg)
{
    interaction = interactionArg;
    if (liveViewPage)
        liveViewPage->setUserInteraction(interactionArg);
}

int MainWindow::getCurrentPageIndex() const
{
    return pagesStack ? pagesStack->currentIndex() : -1;
}

PlaybackWhenPage* MainWindow::playbackWhenPage()
{
    if (playbackPage)
        return playbackPage;
    playbackPage = new PlaybackWhenPage(pagesStack);
    ConnectGrid(playbackPage->getVideoWidgetContainer());
    setupPlaybackPage();
    pagesStack->addWidget(playbackPage);
    return playbackPage;
}

void MainWindow::ConnectDevicesPage()
{
    connect(
        deviceConfigurationPage, &DeviceConfigurationPage::signal_isDeviceConfigured, this,
        [this](QString ip, bool& configured) { configured = hasDeviceWithIp(ip); }, Qt::DirectConnection);
    DiscoveredDeviceContainerWidget* discovered = deviceConfigurationPage->getDiscoveredDeviceContainerWidget();
    connect(discovered, &DiscoveredDeviceContainerWidget::signal_add_discovered_device, this,
            &MainWindow::slot_button_clicked_adddiscovered_device);
    connect(discovered, &DiscoveredDeviceContainerWidget::signal_getProductInfoFromModel, this,
            &MainWindow::slot_getProductInfoFromModel, Qt::DirectConnection);
}

void MainWindow::ConnectGrid(VideoDisplayWidgetContainer* grid)
{
    using Grid = VideoDisplayWidgetContainer;
    // The look-ups are answered within the cell's emit.
    connect(grid, &Grid::signal_get_login, this, &MainWindow::slot_get_login, Qt::DirectConnection);
    connect(
        grid, &Grid::signal_get_configured_host, this,
        [this](QString token, QString& host) {
            if (const DeviceConfiguration* device = getDeviceConfiguration(token))
                host = RequestHost(*device);
        },
        Qt::DirectConnection);
    connect(grid, &Grid::signal_get_video_source, this, &MainWindow::slot_get_video_source, Qt::DirectConnection);
    connect(grid, &Grid::signal_dragNDropDevice, this, &MainWindow::slot_dragNDrop_Live_Device);
    connect(grid, &Grid::signal_dragNDropSource, this, &MainWindow::slot_dragNDrop_Live_Source);
    connect(grid, &Grid::signal_dragNDropPlayback, this, &MainWindow::slot_dragNDrop_Playback_Event);
    connect(this, &MainWindow::signal_deviceSourcesDropped, grid, &Grid::slot_free_device_cells);
    connect(this, &MainWindow::signal_deviceRemoved, grid, &Grid::slot_device_removed);
}

QToolBar* MainWindow::CreateMainNavigationBar()
{
    auto* bar = new QToolBar(this);

    logoWidget = new DrawWidget(nullptr, nullptr);
    logoWidget->SetImageByResourcePrefix(":/images/sized", "logo_white", QIcon::Normal, QIcon::Off);
    logoWidget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    const QString buttonStyle = QString("QPushButton { border-radius: ") + QString::number(25) + "px; }"
                                + "QPushButton { color: " + YVN::StyleSheetColor("teriary_unselected") + "; }"
                                + "QPushButton { font-size: 20px; }"
                                + "QPushButton:checked { color: " + YVN::StyleSheetColor("color_white") + "; }"
                                + "QPushButton:checked { border-color: " + YVN::StyleSheetColor("color_primary_border")
                                + "; }" + "QPushButton:checked { border-width : 1.2px; }"
                                + "QPushButton:checked { border-style:inset; }";

    buttonDevices = new QPushButton("Devices");
    buttonLiveView = new QPushButton("Live View");
    buttonPlayback = new QPushButton("Playback");
    buttonHelp = new QPushButton("Get Help");
    buttonDevices->setCheckable(true);
    buttonLiveView->setCheckable(true);
    buttonPlayback->setCheckable(true);

    // Six sizes; the one the button shows is read when it is first painted.
    QStringList helpFiles;
    for (int size : {512, 256, 128, 64, 32, 16})
        helpFiles << QString(":images/sized/%1/question_mark").arg(size);
    buttonHelp->setIcon(LazyIconEngine::fromFiles(helpFiles, QIcon::Normal, QIcon::Off));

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
    const QString primary = YVN::StyleSheetColor("color_primary");
    bar->setStyleSheet(" QToolBar { background-color: " + primary + "; border: 1px solid " + primary + "; }");
    return bar;
}

void MainWindow::CreatePlayerPanel()
{
    // Nothing to build: the playback page makes its own grid and panel.
}

void MainWindow::BuildDevicePage()
{
    // Nothing to build: the constructor makes the devices page and the dock.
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

    if (page == 2)
        playbackWhenPage();
    const bool pageChanged = pagesStack->currentIndex() != page;
    if (pageChanged) {
        // The width the tree had on the page it leaves (the user may have
        // dragged it) is the one it gets there next time.
        if (deviceDock->isVisible() && !deviceDock->isFloating())
            (pagesStack->currentIndex() == 1 ? dockWidthThin : dockWidthNormal) = deviceDock->width();
        pagesStack->setCurrentIndex(page);
        deviceContainer->SetThin(page == 1);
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
    if (pageChanged && page != 2 && !deviceDock->isFloating()) {
        // The remembered width of this kind of page, else the width the
        // tree asks for (on the live page: what its rows need).
        const int remembered = page == 1 ? dockWidthThin : dockWidthNormal;
        const int width = remembered > 0 ? remembered : deviceContainer->sizeHint().width();
        if (width > 0)
            resizeDocks({deviceDock}, {width}, Qt::Horizontal);
    }

    VideoDisplayWidgetContainer* grid = nullptr;
    if (page == 1)
        grid = liveViewPage->getLiveViewContainer();
    else if (page == 2)
        grid = playbackWhenPage()->getVideoWidgetContainer();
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
    qCDebug(lcUi) << Q_FUNC_INFO << topLevel;
}
