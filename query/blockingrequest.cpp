/*
 * Builds the URLs of requests sent straight to a device and runs one such request synchronously.
 * DeviceRequestUrl accepts only a bare host name or IP address and a path starting with "/".
 * LapiChannelPath percent-encodes a channel before it enters such a path. ExecuteAndWait starts
 * the request on an HttpRequestWorker and spins a local event loop. The loop ends at the worker's
 * finished signal or when a timer set to the worker's deadline plus a grace period fires,
 * whichever comes first.
 */
#include "query/blockingrequest.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

#include "net/httprequestworker.h"

namespace {

// Time a request is given beyond its own deadline before the wait for it ends.
constexpr int DeadlineGraceMs = 5000;

// Any IP literal that QHostAddress parses passes. Otherwise only letters, digits, ".", "-" and "_"
// are allowed, so "host:80", "user@host" and "a/b" are rejected. isLetterOrNumber is Unicode-wide,
// so non-ASCII letters pass as well.
bool isPlainHost(const QString& address)
{
    if (address.isEmpty())
        return false;
    if (!QHostAddress(address).isNull())
        return true;
    for (const QChar c : address) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')))
            return false;
    }
    return true;
}

} // namespace

namespace YVN {

QUrl DeviceRequestUrl(const QString& address, int port, const QString& path)
{
    if (!isPlainHost(address) || !path.startsWith(QLatin1Char('/')))
        return QUrl();
    QString text = QStringLiteral("http://");
    const QHostAddress ip(address);
    text += ip.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address + QLatin1Char(']') : address;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    text += path;
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.host().isEmpty())
        return QUrl();
    return url;
}

QString LapiChannelPath(const QString& channel, const QString& rest)
{
    // E.g. channel "1/../x" becomes "1%2F..%2Fx", which stays one path segment.
    return QStringLiteral("/LAPI/V1.0/Channels/") + QString::fromLatin1(QUrl::toPercentEncoding(channel)) + rest;
}

bool ExecuteAndWait(HttpRequestWorker& worker, HttpRequestInput& input)
{
    QEventLoop loop;
    bool finished = false;
    // The connection is made before execute(), and `finished` is checked before exec(), so a
    // worker that finishes inside execute() is not waited on.
    const QMetaObject::Connection done =
        QObject::connect(&worker, &HttpRequestWorker::on_execution_finished, &loop, [&finished, &loop]() {
            finished = true;
            loop.quit();
        });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    worker.execute(&input);
    // E.g. a worker timeout of 10000 ms arms the guard at 15000 ms; a timeout of 0 or below uses
    // the default instead.
    const int deadline = worker.Timeout() > 0 ? worker.Timeout() : HttpRequestWorker::DefaultTimeout();
    guard.start(deadline + DeadlineGraceMs);
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Disconnected before `finished` and the loop go out of scope, so a late announcement cannot
    // reach them.
    QObject::disconnect(done);
    return finished;
}

} // namespace YVN
