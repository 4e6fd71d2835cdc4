/*
 * Runs one HTTP request per object. run() dispatches on commandType to GetData, PutData or
 * PostData, and all three funnel into Perform. Perform builds the URL, drives an HttpRequestWorker
 * on the running thread through YVN::ExecuteAndWait, and records statusCode and succeeded. The
 * reply buffer passed in by run() is filled only on success. The factories return a parentless
 * object that the caller owns and must start.
 */
#include "query/isapicommandthread.h"

#include <QAuthenticator>
#include <QNetworkReply>

#include "core/logging.h"
#include "net/httprequestworker.h"
#include "query/blockingrequest.h"

namespace {

// The name appears only in log messages; any method other than PUT or POST is reported as GetData.
const char* operationName(const QByteArray& method)
{
    if (method == "PUT")
        return "PutData";
    if (method == "POST")
        return "PostData";
    return "GetData";
}

} // namespace

IsapiCommandThread* IsapiCommandThread::CreateGet(QString address, int port, QString path, QString username,
                                                  QString password, int timeout)
{
    return new IsapiCommandThread(address, port, path, username, password, IsapiCommandGet, timeout);
}

IsapiCommandThread* IsapiCommandThread::CreatePut(QString address, int port, QString path, QByteArray body,
                                                  QString username, QString password, int timeout)
{
    // The body is set after construction; the caller still has to call start().
    auto* thread = new IsapiCommandThread(address, port, path, username, password, IsapiCommandPut, timeout);
    thread->body = body;
    return thread;
}

IsapiCommandThread* IsapiCommandThread::CreatePost(QString address, int port, QString path, QByteArray body,
                                                   QString username, QString password, int timeout)
{
    auto* thread = new IsapiCommandThread(address, port, path, username, password, IsapiCommandPost, timeout);
    thread->body = body;
    return thread;
}

// The trailing parent argument is ignored, so the thread always has no Qt parent.
IsapiCommandThread::IsapiCommandThread(QString addressArg, int portArg, QString pathArg, QString usernameArg,
                                       QString passwordArg, IsapiCommandType type, int timeoutArg, QObject*)
    : QThread(nullptr)
    , address(addressArg)
    , port(portArg)
    , username(usernameArg)
    , password(passwordArg)
    , path(pathArg)
    , commandType(type)
    , timeout(timeoutArg)
{
}

IsapiCommandThread::~IsapiCommandThread()
{
    // A running request ends by its deadline; never destroy a running thread.
    if (isRunning()) {
        // wait() blocks until run() returns, which the request's deadline bounds.
        requestInterruption();
        wait();
    }
}

QUrl IsapiCommandThread::RequestUrl(const QString& addressArg, int portArg, const QString& pathArg)
{
    return YVN::DeviceRequestUrl(addressArg, portArg, pathArg);
}

void IsapiCommandThread::run()
{
    switch (commandType) {
    case IsapiCommandPost:
        PostData(address, port, path, body, postReply);
        break;
    case IsapiCommandPut:
        PutData(address, port, path, body, putReply);
        break;
    case IsapiCommandGet:
        GetData(address, port, path, getReply);
        break;
    // This is reached only for a value outside the enum, such as an integer 3 cast to
    // IsapiCommandType; no buffer is filled.
    default:
        qCWarning(lcQuery) << "IsapiCommandThread::run(), unknown request kind" << int(commandType);
        succeeded = false;
        statusCode = 0;
        break;
    }
}

bool IsapiCommandThread::GetData(QString addressArg, int portArg, QString pathArg, QByteArray& reply)
{
    return Perform("GET", addressArg, portArg, pathArg, QByteArray(), reply);
}

bool IsapiCommandThread::PutData(QString addressArg, int portArg, QString pathArg, QByteArray bodyArg, QByteArray& reply)
{
    return Perform("PUT", addressArg, portArg, pathArg, bodyArg, reply);
}

bool IsapiCommandThread::PostData(QString addressArg, int portArg, QString pathArg, QByteArray bodyArg, QByteArray& reply)
{
    return Perform("POST", addressArg, portArg, pathArg, bodyArg, reply);
}

bool IsapiCommandThread::Perform(const QByteArray& method, const QString& addressArg, int portArg,
                                 const QString& pathArg, const QByteArray& bodyArg, QByteArray& reply)
{
    // State is reset first, so an object that is reused cannot report an earlier request's result.
    reply.clear();
    succeeded = false;
    statusCode = 0;
    const char* name = operationName(method);

    const QUrl url = RequestUrl(addressArg, portArg, pathArg);
    // On an invalid URL nothing is sent, and statusCode stays 0.
    if (!url.isValid()) {
        qCWarning(lcQuery).noquote() << QStringLiteral("IsapiCommandThread::%1(), not a valid request address: host \"%2\", path \"%3\"")
                                            .arg(QLatin1String(name), YVN::MaskUrlCredentials(addressArg),
                                                 YVN::MaskUrlCredentials(pathArg));
        return false;
    }
    const QString shownUrl = YVN::MaskUrlCredentials(url.toString());
    qCDebug(lcQuery).noquote() << QStringLiteral("IsapiCommandThread::%1(), url=%2").arg(QLatin1String(name), shownUrl);
    // The timeout is checked before any worker exists; for example, a timeout of 0 returns false
    // without sending anything.
    if (timeout <= 0) {
        qCWarning(lcQuery).noquote() << "Network response timed out!" << shownUrl;
        return false;
    }

    HttpRequestWorker worker;
    worker.SetCredentials(username, password);
    worker.SetTimeout(timeout);
    HttpRequestInput input(url.toString(QUrl::FullyEncoded), QString::fromLatin1(method));
    // No form layout: the body, when there is one, is the XML document itself.
    input.bodyLayout = QueryString;
    // A GET passes an empty body, so no XML is attached to it.
    if (!bodyArg.isEmpty())
        input.add_xml(QString::fromUtf8(bodyArg));

    const bool finished = YVN::ExecuteAndWait(worker, input);

    // If the wait did not finish, the status is forced to 0, whatever the worker's field holds.
    statusCode = finished ? worker.httpStatusCode : 0;
    // A worker time-out error counts as a time-out even when the wait itself finished.
    const bool timedOut = !finished || worker.errorCode == QNetworkReply::TimeoutError;
    if (timedOut) {
        // For example, an event stream answered with 200 that delivered 1500 bytes by the deadline
        // succeeds with those 1500 bytes. Without streamWindow, the same case fails.
        if (streamWindow && statusCode == 200 && !worker.responseBody.isEmpty()) {
            qCDebug(lcQuery).noquote() << QStringLiteral("IsapiCommandThread::%1(), %2 bytes of the stream within %3 ms")
                                              .arg(QLatin1String(name))
                                              .arg(worker.responseBody.size())
                                              .arg(timeout);
            reply = worker.responseBody;
            succeeded = true;
            return true;
        }
        qCWarning(lcQuery).noquote() << "Network response timed out!" << shownUrl;
        return false;
    }
    // Both a zero error code and status 200 are required; a 200 that comes with a worker error
    // fails.
    if (worker.errorCode == 0 && statusCode == 200) {
        reply = worker.responseBody;
        succeeded = true;
        return true;
    }
    qCWarning(lcQuery).noquote() << QStringLiteral("IsapiCommandThread::%1(), %2 failed: HTTP status %3, %4")
                                        .arg(QLatin1String(name), shownUrl)
                                        .arg(statusCode)
                                        .arg(YVN::MaskUrlCredentials(worker.errorText));
    return false;
}

void IsapiCommandThread::downloadProgress(qulonglong, qulonglong)
{
}

void IsapiCommandThread::slotAuthenticationRequired(QNetworkReply*, QAuthenticator* authenticator)
{
    // This supplies the stored login to a challenge, but only when a caller connects this slot to
    // a network manager's signal.
    authenticator->setUser(username);
    authenticator->setPassword(password);
}
