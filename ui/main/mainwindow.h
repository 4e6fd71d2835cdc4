#pragma once

#include <QMainWindow>
#include <QString>

class DeviceConfigurationPage;
class DeviceContainerWidget;
class DrawWidget;
class LiveViewPage;
class PlaybackWhenPage;
class QDockWidget;
class QPushButton;
class QStackedWidget;
class QToolBar;

// The application's one top-level window and the hub of the device table,
// the catalogue, the custom layouts and the device queries.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static MainWindow* getMainWindow();
    int getCurrentPageIndex() const;

    QToolBar* CreateMainNavigationBar();
    void CreatePlayerPanel();
    void BuildDevicePage();

    // The text of the help box.
    static QString HelpText();

    // Widgets of the frame, for the pages and for tests.
    QPushButton* devicesButton() const { return buttonDevices; }
    QPushButton* liveViewButton() const { return buttonLiveView; }
    QPushButton* playbackButton() const { return buttonPlayback; }
    QPushButton* helpButton() const { return buttonHelp; }
    QDockWidget* dock() const { return deviceDock; }
    QStackedWidget* pages() const { return pagesStack; }
    LiveViewPage* livePage() const { return liveViewPage; }
    PlaybackWhenPage* playbackWhenPage() const { return playbackPage; }
    DeviceContainerWidget* deviceTree() const { return deviceContainer; }
    DeviceConfigurationPage* devicesPage() const { return deviceConfigurationPage; }

signals:
    void signal_deviceRemoved(QString deviceTokenArg);

public slots:
    void slot_navbar_button_devices();
    void slot_navbar_button_liveview();
    void slot_navbar_button_playback();
    void slot_navbar_button_help();
    void slot_device_dock_topLevelChanged(bool topLevel);

private:
    void showPage(int page);

    static MainWindow* pTheMainWindow;

    DeviceContainerWidget* deviceContainer = nullptr;
    LiveViewPage* liveViewPage = nullptr;
    QToolBar* navigationBar = nullptr;
    QPushButton* buttonDevices = nullptr;
    QPushButton* buttonLiveView = nullptr;
    QPushButton* buttonPlayback = nullptr;
    DrawWidget* logoWidget = nullptr;
    QPushButton* buttonHelp = nullptr;
    QStackedWidget* pagesStack = nullptr;
    QString deviceConfigurationFileName;
    QString customLayoutsFileName;
    QDockWidget* deviceDock = nullptr;
    DeviceConfigurationPage* deviceConfigurationPage = nullptr;
    PlaybackWhenPage* playbackPage = nullptr;
};
