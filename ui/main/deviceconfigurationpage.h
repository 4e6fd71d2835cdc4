/*
 * Declares the devices page. It holds a DeviceDiscovery, a DiscoveredDeviceContainerWidget, find
 * and refresh buttons inside a tab widget, and a vector of DiscoverdDevice records next to a
 * mutex. Most signals carry non-const reference arguments that a connected slot fills while the
 * emit runs, so they work as synchronous look-ups only over direct connections. The three
 * slot_discovery_get* slots take the same parameter lists as signal_getDeviceInfo,
 * signal_getDeviceHardwareInfo and signal_getDeviceConnectionState.
 */
#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVector>
#include <QWidget>

#include "core/records.h"
#include "core/streamingsource.h"
#include "net/devicediscovery.h"

class DiscoveredDeviceContainerWidget;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// Page 0, "Devices": owns the LAN discovery, probes once a second after it is
// built, and lists every answering device that is not configured yet.
class DeviceConfigurationPage : public QWidget
{
    Q_OBJECT

public:
    explicit DeviceConfigurationPage(QWidget* parent = nullptr);

    // Both getters return the stored pointers, which stay nullptr until the constructor assigns
    // them.
    DiscoveredDeviceContainerWidget* getDiscoveredDeviceContainerWidget() const { return discoveredDevices; }
    DeviceDiscovery* deviceDiscovery() const { return discovery; }

    // Reports through its bool whether a record was found for ip, and fills out by reference.
    bool GetDiscoveredDevice(QString ip, DiscoverdDevice& out);
    // The unnamed int parameter sits between ip and MAC.
    void UpdateDiscoveredDevice(QString ip, int, QString MAC, QString model, QString name, QString serial,
                                QString version);
    void RemoveDiscoveredDevice(QString);

    QString devicesTabText() const;

signals:
    void signal_getProductInfoFromModel(QString modelArg, YVNProduct& productInfoArg);
    void signal_getVideoSourceTokens(QString deviceTokenArg, QStringList& videoSourceTokensArg);
    void signal_getVideoSourceInfo(QString deviceTokenArg, QString videoSourceTokenArg,
                                   YVN::LiveStreamingSource& sourceInfoArg);
    // An emitted signal with a return type yields the last called slot's value; with nothing
    // connected it yields a default-constructed int.
    int signal_getDeviceConnectionState(QString deviceTokenArg, QDateTime& lastConnectTSArg, QString& lastErrorArg);
    int signal_getVideoSourceConnectionState(QString deviceTokenArg, QString videoSourceTokenArg,
                                             QDateTime& lastConnectTSArg, QString& lastErrorArg);
    void signal_getDeviceInfo(QString tokenArg, QString ddnsUrlArg, QString& ipArg, int& portArg,
                              QString& protocolArg);
    void signal_getDeviceLogin(QString tokenArg, QString& usernameArg, QString& passwordArg);
    void signal_getDeviceHardwareInfo(QString tokenArg, QString& MACArg, QString& nameArg, QString& serialArg,
                                      QString& deviceIdArg, QString& modelArg, QString& versionArg,
                                      QString& manufacturerArg, int& typeArg);
    void signal_getVideoSources(QString deviceTokenArg, QList<YVN::LiveStreamingSource>& sourcesArg);
    void signal_deviceContentUpdated(QString deviceTokenArg);
    // Carries only a serial number.
    void signal_add_discovered_device(QString serialNumberArg);
    // Synchronous look-up, answered within the emit (Qt::DirectConnection):
    // true when a configured device has that IP address; left false when
    // nothing answers.
    void signal_isDeviceConfigured(QString ipArg, bool& configuredArg);

public slots:
    // Takes the record by non-const reference, so a queued connection cannot deliver it.
    void slot_addDiscoveredDevice(DiscoverdDevice& device);
    void slot_update_devices_count();
    void slot_discovery_finished();
    void slot_discovery_error(QString err);
    void slot_refreshFindDevices();
    void slot_findDevices();
    void slot_deviceContentUpdated(QString deviceTokenArg);
    void slot_discovery_getDeviceInfo(QString tokenArg, QString ddnsUrlArg, QString& ipArg, int& portArg,
                                      QString& protocolArg);
    void slot_discovery_getDeviceHardwareInfo(QString tokenArg, QString& MACArg, QString& nameArg,
                                              QString& serialArg, QString& deviceIdArg, QString& modelArg,
                                              QString& versionArg, QString& manufacturerArg, int& typeArg);
    // Returns int, so it can be connected directly to signal_getDeviceConnectionState.
    int slot_discovery_getDeviceConnectionState(QString deviceTokenArg, QDateTime& lastConnectTSArg,
                                                QString& lastErrorArg);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DiscoveredDeviceContainerWidget* discoveredDevices = nullptr;
    QHBoxLayout* buttonBarLayout = nullptr;
    QHBoxLayout* listRowLayout = nullptr;
    QVBoxLayout* outerLayout = nullptr;
    // Starts at -1, which is no valid QTabWidget index.
    int devicesTabIndex = -1;
    QMutex mutex;
    QPushButton* buttonFindDevices = nullptr;
    QPushButton* buttonRefresh = nullptr;
    QTabWidget* tabWidget = nullptr;
    QWidget* pageWidget = nullptr;
    DeviceDiscovery* discovery = nullptr;
    // Records held by the page itself, separate from the rows shown in discoveredDevices.
    QVector<DiscoverdDevice> discoveredRecords;
};
