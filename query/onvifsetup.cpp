/*
 * Helpers the query workers share for ONVIF: the device-service URL of a host and port, a client
 * built with a digest login and call timeout, and a time-stamped log line.
 */
#include "query/onvifsetup.h"

#include <QTime>

#include "query/blockingrequest.h"
#include "query/onvif/yvn_onvifdevicemanagement.h"

namespace YVN {

QString OnvifDeviceServiceAddress(const QString& address, int port)
{
    const QUrl url = DeviceRequestUrl(address, port, QStringLiteral("/onvif/device_service"));
    // An invalid URL gives an empty string, which MakeOnvifClient passes straight to the client.
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : QString();
}

std::unique_ptr<YVN_OnvifDeviceManagement> MakeOnvifClient(const QString& username, const QString& password,
                                                           const QString& address, int port, int callTimeoutMs)
{
    auto client = std::make_unique<YVN_OnvifDeviceManagement>();
    client->SetLogin(username, password, OnvifAuthenticationWsseDigest);
    // An empty address leaves the client without one: its calls fail at once.
    client->SetDefaultAddress_DeviceServices(OnvifDeviceServiceAddress(address, port));
    client->callTimeoutMs = callTimeoutMs;
    return client;
}

QString TimedLogLine(const QString& message)
{
    // E.g. the message "done" at a quarter past nine becomes "(09:15:00) done".
    return QStringLiteral("(") + QTime::currentTime().toString(Qt::TextDate) + QStringLiteral(") ") + message;
}

} // namespace YVN
