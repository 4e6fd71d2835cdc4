#include "ui/main/mainwindow.h"

#include "ui/live/liveviewpage.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/main/deviceconfigurationpage.h"
#include "ui/main/devicecontainerwidget.h"
#include "ui/main/drawwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include <QApplication>
#include <QDebug>
#include <QDockWidget>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>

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

    pagesStack = new QStackedWidget(this);

    deviceConfigurationPage = new DeviceConfigurationPage(nullptr);
    playbackPage = new PlaybackWhenPage(nullptr);

    navigationBar = CreateMainNavigationBar();
    addToolBar(Qt::TopToolBarArea, navigationBar);

    liveViewPage = new LiveViewPage(nullptr);

    pagesStack->addWidget(deviceConfigurationPage);
    pagesStack->addWidget(liveViewPage);
    pagesStack->addWidget(playbackPage);
    setCentralWidget(pagesStack);
}

MainWindow::~MainWindow() = default;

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
