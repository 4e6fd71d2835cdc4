/*
 * Runs one recording search on the worker's own thread. run() first fetches the address, port,
 * protocol and login through the look-up signals, checks the stop flag and the search window, then
 * hands over to one protocol path. The ISAPI path pages through HikISAPILib, guided by
 * IsapiSearchPaging, and emits all spans at once. The LAPI path sends a single GET through LapiGet
 * and lets ProcessEvents_Lapi parse the reply with the Uniview records parser, forwarding its
 * spans. Every path ends with exactly one completion or error signal.
 */
#include "query/searchmotionvideothread.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QNetworkReply>
#include <QUrl>

#include "core/logging.h"
#include "net/httprequestworker.h"
#include "net/isapirecords.h"
#include "net/jsonanswer.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "query/blockingrequest.h"
#include "query/hikisapilib.h"

SearchMotionVideoThread::SearchMotionVideoThread(QString deviceTokenArg, QString sourceTokenArg, QString protocolArg,
                                                 int gridIndexArg)
    : QThread(nullptr)
    , gridIndex(gridIndexArg)
    , deviceToken(deviceTokenArg)
    , sourceToken(sourceTokenArg)
    , protocol(protocolArg)
{
}

SearchMotionVideoThread::~SearchMotionVideoThread()
{
    // A finished or never-started worker needs no waiting.
    if (!isRunning())
        return;
    requestInterruption();
    // The search may be blocked in a look-up that this very thread answers
    // (a blocking queued call): deliver such calls while waiting.
    while (!wait(20))
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void SearchMotionVideoThread::SetLoginInfo(QString usernameArg, QString passwordArg, QString addressArg, int portArg)
{
    username = usernameArg;
    password = passwordArg;
    address = addressArg;
    port = portArg;
}

void SearchMotionVideoThread::run()
{
    QString ddnsUrl;
    // The receiver overwrites address, port, protocol and the login through the reference
    // arguments; with no receiver the values from SetLoginInfo stay in force.
    emit signal_getDeviceInfo(deviceToken, ddnsUrl, address, port, protocol);
    emit signal_getDeviceLogin(deviceToken, username, password);

    QString error;
    // A stop request is checked first so that it is reported instead of a missing address; the
    // window passes when both ends are valid and the end is not before the start, equal times
    // included.
    if (isInterruptionRequested())
        error = QStringLiteral("The search was stopped.");
    else if (address.isEmpty())
        error = QStringLiteral("No address is known for device %1.").arg(deviceToken);
    else if (!startTime.isValid() || !endTime.isValid() || endTime < startTime)
        error = QStringLiteral("The search window is not set.");
    if (!error.isEmpty()) {
        qCWarning(lcQuery).noquote() << "SearchMotionVideoThread::run(), ERROR:" << error;
        emit signal_error(error);
        return;
    }

    // The protocol is compared ignoring case, so "ISAPI" takes the ISAPI path too; any other
    // value, an empty one included, goes to run_Onvif.
    if (protocol.compare(QLatin1String("isapi"), Qt::CaseInsensitive) == 0)
        run_Isapi();
    else if (protocol.compare(QLatin1String("lapi"), Qt::CaseInsensitive) == 0)
        run_Lapi();
    else
        run_Onvif();
}

// ---------------------------------------------------------------------------
// ISAPI

void SearchMotionVideoThread::run_Isapi()
{
    HikISAPILib lib;
    lib.username = username;
    lib.password = password;
    lib.address = address;
    lib.port = port;
    lib.timeout = requestTimeout;

    // One track per run: the source's main track.
    trackIds = QStringList{sourceToken + QStringLiteral("01")};

    QList<YVN::EventTimeSpan*> spans;
    QString error;
    IsapiSearchPaging paging;
    // Each pass fetches the page at paging.Position(); Advance moves the position and says whether
    // another page is wanted, giving a reason when it stops early.
    for (;;) {
        if (isInterruptionRequested()) {
            error = QStringLiteral("The search was stopped.");
            break;
        }
        Isapi_CMSearchResult result;
        if (!lib.SearchVideoMotion(trackIds, startTime, endTime, maxResults, paging.Position(), result)) {
            error = QStringLiteral("The search page at index %1 failed.").arg(paging.Position());
            break;
        }
        QString stopReason;
        const bool more = paging.Advance(result, stopReason);
        // A page that the paging flags as repeated adds no spans.
        if (!paging.RepeatedPage())
            spans += GetSearchVideoEvents_Hik::SpansOfPage(result);
        if (!more) {
            // An end with no reason is a normal completion; with a reason it is an error, but the
            // spans already gathered are still handed over below.
            if (stopReason.isEmpty())
                qCDebug(lcQuery).noquote() << "Search complete. last result=" + result.responseStatusStrg;
            else
                error = QStringLiteral("The search ended early: %1.").arg(stopReason);
            break;
        }
        qCDebug(lcQuery).noquote() << "Next Search starting index=" + QString::number(paging.Position());
    }

    // Spans travel with the signal and belong to its receiver; when nothing is connected they are
    // deleted here so they do not leak. A failure with no spans sends no list.
    if (error.isEmpty() || !spans.isEmpty()) {
        if (isSignalConnected(QMetaMethod::fromSignal(&SearchMotionVideoThread::signal_searchResultList)))
            emit signal_searchResultList(deviceToken, sourceToken, gridIndex, spans);
        else
            qDeleteAll(spans);
    }
    if (error.isEmpty()) {
        emit signal_searchCompleted();
    } else {
        qCWarning(lcQuery).noquote() << "SearchMotionVideoThread::run_Isapi(), ERROR:" << error;
        emit signal_error(error);
    }
}

// ---------------------------------------------------------------------------
// LAPI

QString SearchMotionVideoThread::LapiPath(const QString& rest) const
{
    return YVN::LapiChannelPath(sourceToken, rest);
}

bool SearchMotionVideoThread::LapiGet(const QString& path, HttpRequestWorker& worker)
{
    // An invalid URL means nothing is sent; credentials are masked before the host is logged.
    const QUrl url = YVN::DeviceRequestUrl(address, port, path);
    if (!url.isValid()) {
        qCWarning(lcQuery).noquote() << "SearchMotionVideoThread: not a valid request address, host"
                                     << YVN::MaskUrlCredentials(address);
        return false;
    }
    qCDebug(lcQuery).noquote() << "LapiCommandThread::GetData(), url=" + YVN::MaskUrlCredentials(url.toString());
    worker.SetCredentials(username, password);
    worker.SetTimeout(requestTimeout);
    HttpRequestInput input(url.toString(QUrl::FullyEncoded), QStringLiteral("GET"));
    // A true result means only that a reply arrived; the HTTP status and error code are checked by
    // the caller.
    if (!YVN::ExecuteAndWait(worker, input)) {
        qCWarning(lcQuery) << "Network response timed out!";
        return false;
    }
    return true;
}

void SearchMotionVideoThread::run_Lapi()
{
    // Begin and End are seconds since the epoch of the window's two ends.
    const QString path = LapiPath(QStringLiteral("/Media/Video/Streams/1/Records?Begin=%1&End=%2")
                                      .arg(startTime.toSecsSinceEpoch())
                                      .arg(endTime.toSecsSinceEpoch()));
    // The reply is read here, inside the run, before the thread ends.
    HttpRequestWorker worker;
    QString error;
    // Only the error text decides the outcome; ProcessEvents_Lapi's return value is not used here.
    if (!LapiGet(path, worker))
        error = QStringLiteral("The records request could not be made.");
    else
        ProcessEvents_Lapi(worker, error);

    if (error.isEmpty()) {
        emit signal_searchCompleted();
    } else {
        qCWarning(lcQuery).noquote() << "SearchMotionVideoThread::run_Lapi(), ERROR:" << error;
        emit signal_error(error);
    }
}

bool SearchMotionVideoThread::ProcessEvents_Lapi(const HttpRequestWorker& reply, QString& error)
{
    qCDebug(lcQuery) << "bool SearchMotionVideoThread::ProcessEvents_Lapi(QNetworkReply *)";
    qCDebug(lcQuery).noquote() << "Bytes available= " + QString::number(reply.responseBody.size());
    qCDebug(lcQuery).noquote() << "Error code=" + YVN::MaskUrlCredentials(reply.errorText);
    for (auto it = reply.responseHeaders.constBegin(); it != reply.responseHeaders.constEnd(); ++it)
        qCDebug(lcQuery).noquote() << "HTTP Header {" + YVN::MaskedExcerpt(it.key(), 64) + ":" + YVN::MaskedExcerpt(it.value()) + "}";

    const int status = reply.httpStatusCode;
    // A 599 status with no error or an unknown server error goes on to be parsed like a 200; any
    // other non-200 status or network error fails, a timeout with its own message.
    if (status == 599 && (reply.errorCode == QNetworkReply::NoError || reply.errorCode == QNetworkReply::UnknownServerError)) {
        qCDebug(lcQuery) << "Code 599";
    } else if (status != 200 || reply.errorCode != QNetworkReply::NoError) {
        error = reply.errorCode == QNetworkReply::TimeoutError
                    ? QStringLiteral("Network response timed out!")
                    : QStringLiteral("The records request failed: HTTP status %1, %2").arg(status).arg(YVN::MaskUrlCredentials(reply.errorText));
        return false;
    }

    QJsonDocument document;
    QString unreadable;
    if (!ReadJsonAnswer(reply.responseBody, document, unreadable)) {
        error = unreadable;
        return false;
    }
    // A missing or non-object "Response" reads as an empty object and is rejected.
    const QJsonObject response = document.object().value(QStringLiteral("Response")).toObject();
    if (response.isEmpty()) {
        error = QStringLiteral("The records answer holds no \"Response\" envelope.");
        return false;
    }

    // The records parser of the LAPI search query makes the spans.
    GetSearchVideoEvents_Uniview parser(nullptr);
    parser.SetParameters(username, password, address, port, deviceToken, sourceToken, gridIndex, 0);
    bool handedOver = false;
    // The parser is the context object, so the connection is direct on this thread and dies with
    // the parser; handedOver is therefore set during Parse, and nothing is left pointing at a
    // stack variable.
    connect(&parser, &GetSearchVideoEvents_Uniview::signal_searchResultList, &parser,
            [this, &handedOver](QString device, QString source, int grid, QList<YVN::EventTimeSpan*> spans) {
                handedOver = true;
                if (isSignalConnected(QMetaMethod::fromSignal(&SearchMotionVideoThread::signal_searchResultList)))
                    emit signal_searchResultList(device, source, grid, spans);
                else
                    qDeleteAll(spans);
            });
    // Succeeds only when the parse succeeds and the parser actually emitted a list.
    if (!parser.Parse(response) || !handedOver) {
        error = QStringLiteral("The records answer holds no \"Data\".");
        return false;
    }
    return true;
}

bool SearchMotionVideoThread::run_Lapi_Snapshot(int time, QByteArray& reply)
{
    // The reply is emptied first, so every failure leaves it empty.
    reply.clear();
    HttpRequestWorker worker;
    // The alarm type, quotes included, is percent-encoded before it is put in the query.
    const QString path = LapiPath(QStringLiteral("/Alarm/SnapshotURL?Type=%1&Time=%2")
                                      .arg(QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("\"MotionAlarmOn\""))))
                                      .arg(time));
    if (!LapiGet(path, worker))
        return false;
    if (worker.errorCode != QNetworkReply::NoError || worker.httpStatusCode != 200) {
        qCWarning(lcQuery).noquote() << "SearchMotionVideoThread::run_Lapi_Snapshot(), HTTP status"
                                     << worker.httpStatusCode << YVN::MaskUrlCredentials(worker.errorText);
        return false;
    }
    reply = worker.responseBody;
    return true;
}

// ---------------------------------------------------------------------------

void SearchMotionVideoThread::downloadProgress(qulonglong current, qulonglong total)
{
    qCDebug(lcQuery).noquote() << QStringLiteral("Download progress: %1 of %2 received.").arg(current).arg(total);
}

void SearchMotionVideoThread::slotAuthenticationRequired(QNetworkReply*, QAuthenticator* authenticator)
{
    qCDebug(lcQuery) << "void SearchMotionVideoThread::slotAuthenticationRequired(QNetworkReply *, QAuthenticator *)";
    // Answers an authentication challenge with the stored login.
    authenticator->setUser(username);
    authenticator->setPassword(password);
}
