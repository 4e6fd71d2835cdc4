// MainWindow: the status reports shaped after the device query worker's
// signals (time, identity, streams, connection failures) and the discovery
// slots that the worker would drive.

#include "ui/main/mainwindow.h"

#include "core/logging.h"
#include "core/networkutilities.h"
#include "query/deviceinfothread.h"
#include "ui/main/devicecontainerwidget.h"

#include <QNetworkReply>

// Connects each of the worker's result signals to the matching slot here; a signal the worker
// emits before this call reaches none of these slots, so the connections must be made before the
// worker starts.
void MainWindow::ConnectDeviceInfoThread(DeviceInfoThread* worker)
{
    connect(worker, &DeviceInfoThread::signal_connection_failed, this, &MainWindow::slot_connection_failed);
    connect(worker, &DeviceInfoThread::signal_setDeviceProtocol, this, &MainWindow::slot_setDeviceProtocol);
    connect(worker, &DeviceInfoThread::signal_device_comm_timeInfo, this, &MainWindow::slot_device_comm_timeInfo);
    connect(worker, &DeviceInfoThread::signal_device_comm_deviceInfo, this, &MainWindow::slot_device_comm_deviceInfo);
    connect(worker, &DeviceInfoThread::signal_device_comm_videoSources, this,
            &MainWindow::slot_device_comm_videoSources);
    connect(worker, &DeviceInfoThread::signal_device_comm_mediaProfiles, this,
            &MainWindow::slot_device_comm_mediaProfiles);
    connect(worker, &DeviceInfoThread::signal_deviceInfoThreadCompleted, this,
            &MainWindow::slot_deviceInfoThreadCompleted);
}

void MainWindow::slot_connection_failed(QString deviceTokenArg)
{
    // Whatever object emitted the failure is handed to deleteLater, which destroys it only after
    // control returns to the event loop; sender() is null on a direct call, hence the check.
    if (QObject* reporter = sender())
        reporter->deleteLater();
    // The sender is already scheduled for deletion at this point, so even a token with no
    // configuration loses its emitter; only the row update is skipped.
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    // No status record comes with this signal, so the row is stamped with the local current time.
    deviceContainer->SetDeviceConnectionState(deviceTokenArg, YVN::DeviceNotConnected, QDateTime::currentDateTime(),
                                              "Connection Failed");
}

void MainWindow::slot_device_comm_timeInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QDateTime deviceTimeArg)
{
    DeviceConfiguration* device = getDeviceConfiguration(tokenArg);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    // Checks run in a fixed order: network error, then HTTP 401, then success when responseCode is
    // 0; any other combination changes neither the stored time nor the row.
    if (statusArg.networkError != 0) {
        const QString text = YVN::TranslateNetworkResultCode(QNetworkReply::NetworkError(statusArg.networkError));
        int state = YVN::DeviceNotConnected;
        // Refused connections, failed SSL handshakes and authentication demands show as bad login;
        // every other network error shows as not connected, both with the translated error text.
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
        // Only a successful answer stores the device's clock; the row state is left unchanged
        // here.
        device->setDeviceTime(deviceTimeArg);
    }
}

void MainWindow::slot_device_comm_deviceInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QString MACArg,
                                             QString nameArg, QString serialArg, QString, QString modelArg,
                                             QString versionArg, QString manufacturerArg, int)
{
    DeviceConfiguration* device = getDeviceConfiguration(tokenArg);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Failed device lookup!";
        return;
    }
    // The identity fields are stored before the status is checked, so they are written even when
    // statusCode reports a failure.
    StoreDeviceIdentity(*device, MACArg, nameArg, serialArg, modelArg, versionArg, manufacturerArg);

    int state = YVN::DeviceNotConnected;
    // statusCode 0 gives online; 8 or 364 gives bad login; any other value gives not connected,
    // each shown with the worker's response string.
    if (statusArg.statusCode == 0)
        state = YVN::DeviceOnline;
    else if (statusArg.statusCode == 8 || statusArg.statusCode == 364)
        state = YVN::DeviceBadLogin;
    deviceContainer->SetDeviceConnectionState(tokenArg, state, statusArg.timestamp, statusArg.responseString);
}

void MainWindow::slot_device_comm_mediaProfiles(QString deviceTokenArg, YVN::DeviceCommStatus,
                                                QVector<YVN::MediaProfile> profilesArg)
{
    // The status is ignored; the profiles go to OnProfilesAnswered along with this slot's
    // Q_FUNC_INFO signature.
    OnProfilesAnswered(deviceTokenArg, profilesArg, Q_FUNC_INFO);
}

void MainWindow::slot_device_comm_videoSources(QString, YVN::DeviceCommStatus, QVector<YVN::LiveStreamingSource>)
{
    // Nothing to do: the channel lists come from the per-protocol channel queries.
}

void MainWindow::slot_discoverDevices()
{
    // Only logged: the devices page sends the one discovery probe of the run.
    qCDebug(lcUi) << Q_FUNC_INFO;
}

void MainWindow::slot_deviceInfoThreadCompleted()
{
    // Nothing to do: a finished query object stays for its device's next query.
}

void MainWindow::slot_discoveredDevice(DiscoverdDevice&)
{
    // Nothing to do: discovered devices are listed by the devices page.
}

void MainWindow::slot_getDeviceInfoCompleted()
{
    // Nothing to do: each identity answer is handled by its own slot.
}
