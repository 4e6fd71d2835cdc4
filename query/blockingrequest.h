#pragma once

#include <QString>
#include <QUrl>

class HttpRequestInput;
class HttpRequestWorker;

namespace YVN {

// "http://" + address, ":" + port only when the port is above 0, then the
// path (which may carry a query). Never any user-info: logins are answered to
// the device's challenge. Invalid when the address is no plain host name or
// IP address, or the path does not start with "/".
QUrl DeviceRequestUrl(const QString& address, int port, const QString& path);

// "/LAPI/V1.0/Channels/" + the channel (percent-encoded, so that no text of
// it becomes another part of the path or a query) + rest.
QString LapiChannelPath(const QString& channel, const QString& rest);

// Executes the request through the shared HTTP layer and waits for it on the
// calling thread, processing that thread's events (user input excepted). The
// worker's own deadline ends the request; should its announcement not come
// within that deadline and a grace period, the wait ends anyway and false is
// returned (the worker then aborts the request when it is destroyed). True
// when the worker finished; its fields hold the outcome.
bool ExecuteAndWait(HttpRequestWorker& worker, HttpRequestInput& input);

} // namespace YVN
