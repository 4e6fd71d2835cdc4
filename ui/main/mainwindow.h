#pragma once

#include <QMainWindow>
#include <QString>
#include <QVector>

#include "core/deviceconfiguration.h"
#include "core/records.h"
#include "core/streamingsource.h"
#include "net/devicediscovery.h"
#include "ui/main/userinteraction.h"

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

    // The device table. Look-ups by token are case-sensitive and give the
    // first match; a record pointer is valid until the table next changes.
    DeviceConfiguration* getDeviceConfiguration(QString token);
    const QVector<DeviceConfiguration>& getDeviceConfigurations() const { return deviceConfigurations; }
    bool hasDeviceWithIp(QString ip);
    void LoadDevices();
    void AddDeviceConfiguration(QString token, QString ddnsUrl, QString ip, int port, QString description,
                                QString deviceUiType, QString username, QString password, QString protocol);
    void RemoveDeviceFromNetworkThreads(QString token);

    // Starts the identity query of a stored device over the given protocol.
    void ConnectAndGetDeviceInfo(QString deviceToken, QString username, QString password, QString address, int port,
                                 QString protocol);

    // The host that requests to a device go to: the address as typed without
    // its "http://" or "www." prefix, or the IP address when none was typed.
    static QString RequestHost(const DeviceConfiguration& device);

    // The product catalogue ":/dkoxmlfeed", read once by the constructor.
    void BuildProductsTable();
    const QVector<YVNProduct*>& getProductsTable() const { return productsTable; }

    // Message boxes, dialog runs and host look-ups of this window and its
    // dialogs; UserInteraction::defaults() unless replaced.
    void setUserInteraction(const UserInteraction& interactionArg) { interaction = interactionArg; }
    const UserInteraction& userInteraction() const { return interaction; }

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
    void slot_button_clicked_addnew_device();
    void slot_button_clicked_adddiscovered_device(DiscoverdDevice deviceArg);
    void slot_button_clicked_edit_device(QString deviceTokenArg);
    void slot_button_clicked_remove_device(QString deviceTokenArg);
    void slot_get_video_source(QString deviceTokenArg, QString videoSourceTokenArg,
                               YVN::LiveStreamingSource& sourceInfoArg);
    void slot_get_login(QString deviceTokenArg, QString& usernameArg, QString& passwordArg, QString& ipArg,
                        int& portArg, QString& protocolArg);
    bool slot_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg);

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
    QVector<YVNProduct*> productsTable;
    QVector<DeviceConfiguration> deviceConfigurations;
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
    UserInteraction interaction = UserInteraction::defaults();
};
