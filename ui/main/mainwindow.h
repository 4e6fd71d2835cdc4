#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <future>

#include "core/deviceconfiguration.h"
#include "core/records.h"
#include "core/streamingsource.h"
#include "net/devicediscovery.h"
#include "ui/common/userinteraction.h"

class DeviceConfigurationPage;
class DeviceContainerWidget;
class DeviceInfoThread;
struct DeviceIdentity;
class DrawWidget;
class GetDeviceInfo_Hik;
class GetDeviceInfo_Uniview;
class GetMediaProfiles_Hik;
class GetMediaProfiles_Uniview;
class GetSearchVideoEvents_Hik;
class GetSearchVideoEvents_Uniview;
class GetVideoSourceInfo_Hik;
class GetVideoSourceInfo_Uniview;
class LiveViewPage;
class PlaybackWhenPage;
class QDockWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolBar;
class RESTApi_Base;
class SearchMotionVideoThread;
class VideoDisplayWidgetContainer;

// The application's one top-level window and the hub of the device table,
// the catalogue, the custom layouts and the device queries. Everything runs
// on the GUI thread. The code is split by concern, one file per section
// below: mainwindow.cpp (frame, navigation, pages), mainwindow_devicetable.cpp,
// mainwindow_queries.cpp, mainwindow_status.cpp and mainwindow_live.cpp.
//
// Ownership: the pages, the navigation bar and the device tree are widgets of
// this window (through the page stack, the tool bar area and the dock); the
// query objects are its QObject children; the product records are its own
// and freed by the destructor.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // MARK: - Frame, navigation and pages (mainwindow.cpp)

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window the constructor registered; null before and after it lives.
    static MainWindow* getMainWindow();

    // Starts reading the device table and the product catalogue on a helper
    // thread for the next window to take, so that the reading (with a
    // thousand devices the longest part of the window's construction) runs
    // while the application's style is set up. The configuration folder must
    // be known (the application's name set). main calls it; without it the
    // window starts the reading itself.
    static void ReadStoredTablesAhead();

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
    // The playback page; made here if the event loop has not made it yet.
    PlaybackWhenPage* playbackWhenPage();
    DeviceContainerWidget* deviceTree() const { return deviceContainer; }
    DeviceConfigurationPage* devicesPage() const { return deviceConfigurationPage; }

    // MARK: - Device table (mainwindow_devicetable.cpp)

    // The device table. Look-ups by token are case-sensitive and give the
    // first match (tokens are unique in the table), through an index by
    // token; a record pointer is valid until the table next changes.
    DeviceConfiguration* getDeviceConfiguration(QString token);
    const QVector<DeviceConfiguration>& getDeviceConfigurations() const { return deviceConfigurations; }
    bool hasDeviceWithIp(QString ip);
    void LoadDevices();
    void AddDeviceConfiguration(QString token, QString ddnsUrl, QString ip, int port, QString description,
                                QString deviceUiType, QString username, QString password, QString protocol);

    // The host that requests to a device go to: the address as typed without
    // its "http://" or "www." prefix, or the IP address when none was typed.
    static QString RequestHost(const DeviceConfiguration& device);

    // The product catalogue ":/dkoxmlfeed", read once at construction (by the
    // helper thread when there is one). The records belong to this window
    // and live as long as it does.
    void BuildProductsTable();
    const QVector<YVNProduct*>& getProductsTable() const { return productsTable; }

    // Message boxes, dialog runs and host look-ups of this window, its
    // dialogs and its live page; UserInteraction::defaults() unless replaced.
    void setUserInteraction(const UserInteraction& interactionArg);
    const UserInteraction& userInteraction() const { return interaction; }

    // MARK: - Device queries (mainwindow_queries.cpp)

    // Takes every query object of the device out of the lists and lets it go,
    // its request on the way aborted at once, asks the device's threaded
    // searches to end (RetireSearchWorkers), and drops the device's queued
    // work. An answer already delivered to a query is not reported.
    void RemoveDeviceFromNetworkThreads(QString token);

    // Starts the identity query of a stored device over the given protocol.
    void ConnectAndGetDeviceInfo(QString deviceToken, QString username, QString password, QString address, int port,
                                 QString protocol);

    // The query object of a stored device (and source), made on first use
    // with this window as parent; every call hands it the device's current
    // login and address. Null for a token that is not in the table.
    GetDeviceInfo_Uniview* getDeviceInfoThread(QString deviceToken);
    GetDeviceInfo_Hik* getDeviceInfoThread_Hik(QString deviceToken);
    GetVideoSourceInfo_Uniview* getVideoSourceInfoThread(QString deviceToken);
    GetVideoSourceInfo_Hik* getVideoSourceInfoThread_Hik(QString deviceToken);
    GetMediaProfiles_Uniview* getMediaProfilesThread(QString deviceToken, QString videoSourceToken);
    GetMediaProfiles_Hik* getMediaProfilesThread_Hik(QString deviceToken);

    // MARK: - Status reports (mainwindow_status.cpp)

    // Connects a device query worker's signals to the status slots and to
    // slot_setDeviceProtocol; they arrive queued when the worker runs on its
    // own thread (DeviceInfoThread::start). slot_connection_failed deletes
    // the worker that reports a failure (deleteLater; its destructor waits
    // for the end of its run); otherwise the worker stays its owner's.
    void ConnectDeviceInfoThread(DeviceInfoThread* worker);

    // MARK: - Live view and custom layouts (mainwindow_live.cpp)

    // The stored custom layouts, read at start and written at every change.
    void LoadCustomLayouts();
    void SaveCustomLayouts();
    const QVector<YVN::CustomLayout>& getCustomLayouts() const { return customLayouts; }

signals:
    // The user confirmed the removal of the device, still in the table: the
    // tree and the recording list drop its rows, and every video grid the
    // window serves lets go of it (its cells, their full-screen copies and
    // their PTZ commands: nothing more is sent to it).
    void signal_deviceRemoved(QString deviceTokenArg);
    // An edit changed how the device is reached: its sources are gone from
    // the table and the tree, and every cell bound to it must let go of
    // them. Connected to each video grid the window serves.
    void signal_deviceSourcesDropped(QString deviceTokenArg);
    void signal_custom_layout_removed(YVN::CustomLayout layoutArg);

public slots:
    // MARK: - Frame, navigation and pages

    void slot_navbar_button_devices();
    void slot_navbar_button_liveview();
    void slot_navbar_button_playback();
    void slot_navbar_button_help();
    void slot_device_dock_topLevelChanged(bool topLevel);

    // MARK: - Device table

    void slot_button_clicked_addnew_device();
    void slot_button_clicked_adddiscovered_device(DiscoverdDevice deviceArg);
    void slot_button_clicked_edit_device(QString deviceTokenArg);
    void slot_button_clicked_remove_device(QString deviceTokenArg);
    // Synchronous look-ups of the video cells and lists (direct connections):
    // the reference arguments are filled from the table, and left as they are
    // for a token the table does not hold.
    void slot_get_video_source(QString deviceTokenArg, QString videoSourceTokenArg,
                               YVN::LiveStreamingSource& sourceInfoArg);
    void slot_get_login(QString deviceTokenArg, QString& usernameArg, QString& passwordArg, QString& ipArg,
                        int& portArg, QString& protocolArg);
    bool slot_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg);
    // Stores the protocol a device answered in and writes the table soon.
    void slot_setDeviceProtocol(QString deviceTokenArg, QString protocolArg);

    // MARK: - Device queries

    // Identity queries. A device without a stored protocol that fails over
    // LAPI is tried over ISAPI. A refused login (net/queryerrors.h,
    // YVN::IsLoginRefused) shows as "Login Failed", any other failure as
    // "Connection Failed".
    void slot_deviceinfo_unv_success(QString deviceTokenArg);
    void slot_deviceinfo_unv_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);
    void slot_deviceinfo_hik_success(QString deviceTokenArg);
    void slot_deviceinfo_hik_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);

    // Channel-list and stream-profile queries.
    void slot_videoSources_unv_success(QString tokenArg, QVector<YVN::LiveStreamingSource> sourcesArg);
    void slot_videoSources_unv_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);
    void slot_videoSources_hik_success(QString deviceTokenArg, QVector<YVN::LiveStreamingSource> sourcesArg);
    void slot_videoSources_hik_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);
    void slot_mediaprofiles_unv_success(QString deviceTokenArg, QVector<YVN::MediaProfile> profilesArg);
    void slot_mediaprofiles_unv_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);
    void slot_mediaprofiles_hik_success(QString deviceTokenArg, QVector<YVN::MediaProfile> profilesArg);
    void slot_mediaprofiles_hik_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);

    // MARK: - Status reports (mainwindow_status.cpp)

    // Shaped after the device query worker's signals. slot_connection_failed
    // deletes its sender (deleteLater): the reporter is done.
    void slot_connection_failed(QString deviceTokenArg);
    void slot_device_comm_timeInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QDateTime deviceTimeArg);
    void slot_device_comm_deviceInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QString MACArg,
                                     QString nameArg, QString serialArg, QString deviceIdArg, QString modelArg,
                                     QString versionArg, QString manufacturerArg, int typeArg);
    void slot_device_comm_mediaProfiles(QString deviceTokenArg, YVN::DeviceCommStatus statusArg,
                                        QVector<YVN::MediaProfile> profilesArg);
    void slot_device_comm_videoSources(QString tokenArg, YVN::DeviceCommStatus statusArg,
                                       QVector<YVN::LiveStreamingSource> sourcesArg);
    void slot_discoverDevices();
    void slot_deviceInfoThreadCompleted();
    void slot_discoveredDevice(DiscoverdDevice& device);
    void slot_getDeviceInfoCompleted();

    // MARK: - Live view and custom layouts

    // A device row dropped on a video cell: its sources start in the live
    // grid from that cell on, one cell per source.
    void slot_dragNDrop_Live_Device(QString deviceTokenArg, int startingGridIndexArg);
    void slot_dragNDrop_Live_Source(QString deviceTokenArg, QString videoSourceTokenArg, int streamIndexArg,
                                    int gridIndexArg);

    // Custom layouts of the live page and the choice of a grid layout.
    void slot_add_custom_layout(YVN::CustomLayout layoutArg);
    void slot_custom_layout_selected(YVN::CustomLayout layoutArg);
    void slot_grid_layout_selected(int visibleCellsArg, int layoutIdArg);
    void slot_remove_custom_layout(YVN::CustomLayout layoutArg);

    // MARK: - Playback (mainwindow_playback.cpp)
    // The recording search of a picked day and the playback page's wiring.
    // Search results hand their spans over: the playback page owns every
    // list given to it, and the window frees the lists it does not pass on.
public:
    // The search object of a device's source, made on first use with this
    // window as parent; every call hands it the device's current login and
    // address. Null for a token that is not in the table.
    GetSearchVideoEvents_Uniview* getVideoSearchEventsThread(QString deviceToken, QString videoSourceToken);
    GetSearchVideoEvents_Hik* getVideoSearchEventsThread_Hik(QString deviceToken, QString videoSourceToken);

public slots:
    // Clears the playback grid, shows the day and searches it on every source
    // of every LAPI and ISAPI device.
    void slot_playback_date_selected(QDate dateArg);
    // Takes the spans over: they go to the playback page, or are freed.
    void slot_searchResultList(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                               QList<YVN::EventTimeSpan*> eventsArg);
    void slot_searchresults_unv_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);
    void slot_searchresults_hik_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);
    // A recorded span dropped on a playback cell, handed on to the playback page.
    void slot_dragNDrop_Playback_Event(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                       YVN::EventTimeSpan spanArg);
    // The recording address of a source from a time, with the login
    // percent-encoded; left unchanged for an unknown device.
    void slot_generate_playback_url(QString deviceTokenArg, QString videoSourceTokenArg, QDateTime timeArg,
                                    QString& resultURLArg);
    void slot_searchresults_hik_finished();
    void slot_records_summary(QString deviceTokenArg, QString sourceTokenArg, int monthArg, int yearArg,
                              QByteArray daysInMonthSummaryArg);
    // A LAPI search object's failure, by the sender: logged, and the object
    // leaves the search list (RemoveSearchThread).
    void slot_search_error(QString errorDetailsArg);

public:
    // The threaded recording search of a device's source (any of the three
    // protocols), made on first use and kept in videoSearchEventsThreads_Old;
    // null for a device that is not in the table. The window owns the
    // workers: it waits for a running one and deletes it when it closes. Each
    // call hands an idle worker the record's current login and host. The
    // caller sets the search window and starts it; the spans it finds reach
    // slot_searchResultList, and its look-ups are answered by this window on
    // the GUI thread while the worker waits (blocking-queued connections).
    SearchMotionVideoThread* getVideoSearchEventsThread_Old(QString deviceToken, QString videoSourceToken);
    // Takes a LAPI search object out of its list; it stays a child of the
    // window. A null argument does nothing.
    void RemoveSearchThread(GetSearchVideoEvents_Uniview* thread);

private:
    // The device's threaded searches leave videoSearchEventsThreads_Old and
    // are asked to end (they stop between pages); each is deleted once it has
    // ended, or by the destructor, which waits for it.
    void RetireSearchWorkers(const QString& deviceToken);
    // Connects the playback page (made by playbackWhenPage()) to this window.
    void setupPlaybackPage();
    // A failed search of one source: logged and shown on the source's row.
    void reportSearchFailure(const QString& deviceToken, const QString& sourceToken, const QString& errorText);

private:
    // MARK: - Frame, navigation and pages

    void showPage(int page);
    // Wires the devices page's look-ups and its discovered-device list.
    void ConnectDevicesPage();
    // Wires a video grid's look-ups and drops to this window's slots, and
    // signal_deviceSourcesDropped and signal_deviceRemoved to the grid.
    void ConnectGrid(VideoDisplayWidgetContainer* grid);

    // MARK: - Device table

    // Adds or edits a record and its row without writing the table; true
    // when the device needs to be queried (again). A new token is returned.
    bool StoreDeviceConfiguration(QString& token, QString ddnsUrl, QString ip, int port, QString description,
                                  QString deviceUiType, QString username, QString password, QString protocol);
    // The device is reached another way: what its old address answered goes
    // (queries on their way and queued, sources with their profiles, the
    // reported identity, the source rows), and the cells let go of it.
    void ForgetDeviceAnswers(const QString& token);
    // Writes the device table once no further change has come for
    // deviceTableQuietMs, and at the latest deviceTableSaveDelayMs after the
    // first change that waits, together with every change made until then:
    // hundreds of devices that answer one after the other cost a few writes,
    // not one each. SaveDeviceTableNow makes the write on a thread of its own
    // from a copy of the table (tableWrite), one at a time: while one is on
    // its way, the next waits for another quiet time. The destructor calls
    // FinishDeviceTableWrites: a change still waiting is written there, after
    // the write on its way.
    void SaveDeviceTableSoon();
    void SaveDeviceTableNow();
    void FinishDeviceTableWrites();
    static constexpr int deviceTableQuietMs = 100;
    static constexpr int deviceTableSaveDelayMs = 1000;
    // Starts the identity query of a device read from the file, from the
    // event loop (LoadDevices queues it).
    void QueryStoredDevice(const QString& token);

    // MARK: - Device queries

    // The query object of one kind and protocol for a source of the device at
    // hand (a getter bound to its device token); the per-device kinds ignore
    // the source token. Null when the query could not be made.
    using QueryFor = std::function<RESTApi_Base*(const QString& sourceToken)>;

    // The getters' one body: the device's query object from the list (made,
    // connected to the error slot and the result slot, and appended on first
    // use) with the device's current login and address; null, logged with
    // the getter's signature, for a token the table does not hold.
    template <typename Query, typename ResultSignal, typename ResultSlot, typename... SourceToken>
    Query* QueryObject(QVector<Query*>& list, const char* getter, const QString& deviceToken,
                       void (MainWindow::*errorSlot)(QString, int, QString), ResultSignal resultSignal,
                       ResultSlot resultSlot, const SourceToken&... sourceToken);
    // The object of the list that serves the device (and source), from
    // queryIndex; null when there is none. Nothing is made.
    template <typename Query>
    Query* IndexedQuery(const QVector<Query*>& list, const QString& deviceToken,
                        const QString& sourceToken = QString()) const;

    // The handlers behind the per-protocol slots; `signature` is the slot's,
    // which every log line names.
    // Shows the device as connecting and queues the identity query; a query
    // that could not be made is logged.
    void StartIdentityQuery(const QString& deviceToken, RESTApi_Base* query, const char* signature);
    // The sender answered the identity query in `protocol`: the protocol and
    // the identity are stored, the row goes online, the channel list follows.
    void OnDeviceIdentified(const DeviceIdentity* identity, const QString& deviceToken, const QString& protocol,
                            const QueryFor& channelQuery, const char* signature);
    // The identity query failed with the query's error code; a device that
    // never answered is tried over ISAPI when fallBackToIsapi, else its row
    // shows the failure: "Login Failed" (DeviceBadLogin) when the device
    // refused the login, over this protocol or, for a device without a
    // protocol, over LAPI before; "Connection Failed" otherwise.
    void OnDeviceInfoFailed(const QString& deviceToken, bool fallBackToIsapi, int errorCode, const char* signature);
    // The channel query `asked` answered: the sources are stored and their
    // stream queries follow, one per entry of profileSources. Null `asked`
    // (no channel query of the device exists) is logged and ignored.
    void OnChannelsAnswered(const QObject* asked, const QString& deviceToken,
                            const QVector<YVN::LiveStreamingSource>& sources, const QStringList& profileSources,
                            const QueryFor& profileQuery, const char* signature);
    // The channel list failed: the stream queries of profileSources follow all the same.
    void OnChannelsFailed(const QString& deviceToken, const QStringList& profileSources, const QueryFor& profileQuery,
                          const char* signature);
    // Queues the stream query of each source; false (logged) when one could not be made.
    bool RunProfileQueries(const QString& deviceToken, const QStringList& profileSources,
                           const QueryFor& profileQuery, const char* signature);
    // Stream profiles arrived for a device.
    void OnProfilesAnswered(const QString& deviceToken, const QVector<YVN::MediaProfile>& profiles,
                            const char* signature);

    // Copies a device's reported identity into its record and shows its name,
    // type and picture on its row.
    void StoreDeviceIdentity(DeviceConfiguration& device, const QString& mac, const QString& name,
                             const QString& serial, const QString& model, const QString& version,
                             const QString& manufacturer);
    // Stores the sources of a channel list in the device record, updating
    // sources already stored, and queues their rows for the tree.
    void StoreVideoSources(DeviceConfiguration& device, const QVector<YVN::LiveStreamingSource>& sources);
    // Stores each profile in the source whose token it names.
    static void StoreMediaProfiles(DeviceConfiguration& device, const QVector<YVN::MediaProfile>& profiles);

    // Work that is done in short slices from the event loop, so that many
    // devices starting or answering at once never hold the window up: the
    // requests of the query objects, and the tree rows of the sources that
    // channel lists reported.
    struct PendingRun
    {
        QString deviceToken;
        std::function<void()> run; // holds a guarded pointer: a query deleted meanwhile is skipped
    };
    struct PendingSourceRow
    {
        QString deviceToken;
        QString sourceToken;
        QString name;
        QString type;
        QString imageName;
    };
    // Sends the query's request from the event loop.
    void RunSoon(const QString& deviceToken, RESTApi_Base* query);
    void SchedulePendingWork();
    void RunPendingWork();
    void DropPendingWork(const QString& deviceToken);

    static MainWindow* pTheMainWindow;

    DeviceContainerWidget* deviceContainer = nullptr;
    LiveViewPage* liveViewPage = nullptr;
    // Owned: freed by the destructor.
    QVector<YVNProduct*> productsTable;
    // The catalogue index found for each model asked for (-1: none), for the
    // table of productIndexesOf records.
    QHash<QString, int> productIndexes;
    int productIndexesOf = -1;
    QVector<DeviceConfiguration> deviceConfigurations;
    // The position of each token's record in deviceConfigurations.
    QHash<QString, int> deviceIndex;
    QToolBar* navigationBar = nullptr;
    QPushButton* buttonDevices = nullptr;
    QPushButton* buttonLiveView = nullptr;
    QPushButton* buttonPlayback = nullptr;
    DrawWidget* logoWidget = nullptr;
    QPushButton* buttonHelp = nullptr;
    QStackedWidget* pagesStack = nullptr;
    QString deviceConfigurationFileName;
    QString customLayoutsFileName;
    QVector<YVN::CustomLayout> customLayouts;
    QDockWidget* deviceDock = nullptr;
    // The product catalogue and the device table as read by a helper thread
    // that the constructor starts (or takes over from ReadStoredTablesAhead);
    // LoadDevices waits for them and takes the product records over. Invalid
    // once taken, or when no thread could be started (LoadDevices then reads
    // both itself).
    struct StoredTables
    {
        QVector<YVNProduct*> products;
        bool devicesLoaded = false;
        QVector<DeviceConfiguration> devices;
    };
    static void ReadProductCatalogue(QVector<YVNProduct*>& products);
    // Reads both on a new thread; throws std::system_error when none starts.
    static std::future<StoredTables> ReadStoredTables(const QString& deviceFileName);
    std::future<StoredTables> pendingTables;
    // What ReadStoredTablesAhead started, until a window takes it.
    static std::future<StoredTables> tablesReadAhead;
    // The dock's width on the live page and on the other pages, as it was
    // when the page was left; -1 until then.
    int dockWidthThin = -1;
    int dockWidthNormal = -1;
    DeviceConfigurationPage* deviceConfigurationPage = nullptr;
    // Made by playbackWhenPage(), from the event loop soon after the window
    // is shown or at once when it is first needed; a child of the stack.
    PlaybackWhenPage* playbackPage = nullptr;
    UserInteraction interaction = UserInteraction::defaults();
    QTimer* deferredSave = nullptr;
    // Since the first change that the next write of the table waits for.
    QElapsedTimer deferredSaveSince;
    // The write SaveDeviceTableNow started; destroying it waits for the write.
    std::future<void> tableWrite;
    QTimer* pendingWorkTimer = nullptr;
    QList<PendingRun> pendingRuns;
    QList<PendingSourceRow> pendingSourceRows;
    // What the last batch of rows took per device, in milliseconds.
    double rowBatchMsPerDevice = 2.0;

    // The device query objects, children of this window, one per device (and
    // source) and kind; RemoveDeviceFromNetworkThreads releases a device's.
    // The lists hold no ownership: a query goes with the window or through
    // deleteLater once it is taken out of its list.
    QVector<GetDeviceInfo_Hik*> deviceInfoThreads_Hik;
    QVector<GetVideoSourceInfo_Hik*> videoSourceInfoThreads_Hik;
    QVector<GetMediaProfiles_Hik*> mediaProfilesThreads_Hik;
    QVector<GetSearchVideoEvents_Hik*> videoSearchEventsThreads_Hik;
    QVector<SearchMotionVideoThread*> videoSearchEventsThreads_Old;
    // Searches of devices that went (RetireSearchWorkers), owned until they
    // end; null once deleted.
    QVector<QPointer<SearchMotionVideoThread>> retiredSearchWorkers;
    QVector<GetDeviceInfo_Uniview*> deviceInfoThreads;
    QVector<GetVideoSourceInfo_Uniview*> videoSourceInfoThreads;
    QVector<GetMediaProfiles_Uniview*> mediaProfilesThreads;
    QVector<GetSearchVideoEvents_Uniview*> videoSearchEventsThreads;
    // The objects of the six device, channel and profile lists above by
    // list, device token and source token (empty for the per-device kinds),
    // so that a getter finds its device's object without walking the list.
    // Holds no ownership; RemoveDeviceFromNetworkThreads takes a device's
    // entries out with its objects.
    struct QueryKey
    {
        const void* list;
        QString deviceToken;
        QString sourceToken;
        bool operator==(const QueryKey& other) const
        {
            return list == other.list && deviceToken == other.deviceToken && sourceToken == other.sourceToken;
        }
        friend uint qHash(const QueryKey& key, uint seed = 0)
        {
            return ::qHash(key.deviceToken, seed) ^ ::qHash(key.sourceToken, seed + 1) ^ ::qHash(key.list, seed);
        }
    };
    QHash<QueryKey, RESTApi_Base*> queryIndex;
    // Devices without a stored protocol whose LAPI identity query was
    // refused the login while their ISAPI query runs: if ISAPI does not
    // answer either, the row says the login was refused. A new identity
    // road (ConnectAndGetDeviceInfo), an answer, the row's final state and
    // RemoveDeviceFromNetworkThreads take the token out.
    QSet<QString> lapiLoginRefused;
};
