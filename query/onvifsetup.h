#pragma once

#include <memory>

#include <QString>

class YVN_OnvifDeviceManagement;

namespace YVN {

// "http://" + host, ":" + port only when the port is above 0, then
// "/onvif/device_service"; empty when the address is no plain host name or
// IP address (nothing of it may reach the path or a login).
QString OnvifDeviceServiceAddress(const QString& address, int port);

// An ONVIF client of the device, logging in with a WS-Security UsernameToken
// and password digest (how the query workers authenticate), its calls timed
// out after callTimeoutMs. The caller owns it; it serves one thread.
std::unique_ptr<YVN_OnvifDeviceManagement> MakeOnvifClient(const QString& username, const QString& password,
                                                           const QString& address, int port, int callTimeoutMs);

// A progress line of the workers' ONVIF sequences: "(", the time of day as
// QTime::toString(Qt::TextDate), ") " and the message.
QString TimedLogLine(const QString& message);

} // namespace YVN
