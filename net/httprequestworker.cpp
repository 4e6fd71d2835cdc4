#include "net/httprequestworker.h"

#include "core/logging.h"
#include "core/networkutilities.h"
#include "net/curlnetworkmanager.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <climits>

namespace {

int g_defaultTimeoutMs = 30000;

// Part of a challenge (its body, its header) that goes into the log.
constexpr int MaxLoggedChallengeBytes = 512;

// Part of the reply's error text (Qt's text with the device's reason
// phrase) that the worker keeps, masked, in errorText.
constexpr int MaxErrorTextChars = 512;

// The network manager of one thread: libcurl under a QNetworkAccessManager,
// driven by this thread's event loop, keeping the connections to each host
// and port open for the next request (CurlNetworkManager).
class ManagerPool
{
public:
    ~ManagerPool() { delete manager; }

    QNetworkAccessManager* Get()
    {
        if (!manager)
            manager = Make();
        return manager;
    }

    // The process is ending: the manager leaves its kept connections to it.
    void LeaveConnectionsToProcessEnd()
    {
        if (manager)
            manager->LeaveConnectionsToProcessEnd();
    }

private:
    static CurlNetworkManager* Make();

    CurlNetworkManager* manager = nullptr;
};

QThreadStorage<ManagerPool*> g_pools;

// The worker a reply belongs to: the originating object of its request.
HttpRequestWorker* workerOf(QNetworkReply* reply)
{
    return qobject_cast<HttpRequestWorker*>(reply->request().originatingObject());
}

CurlNetworkManager* ManagerPool::Make()
{
    auto* manager = new CurlNetworkManager(HttpRequestWorker::MaxResponseBytes);
    // Every reply reports to the worker that sent it.
    QObject::connect(manager, &QNetworkAccessManager::finished, manager, [](QNetworkReply* reply) {
        if (HttpRequestWorker* worker = workerOf(reply))
            worker->on_manager_finished(reply);
    });
    QObject::connect(manager, &QNetworkAccessManager::authenticationRequired, manager,
                     [](QNetworkReply* reply, QAuthenticator* ator) {
                         if (HttpRequestWorker* worker = workerOf(reply))
                             worker->provideAuthentication(reply, ator);
                     });
    return manager;
}

// Finished exchanges waiting to be announced. A burst of answers would hold
// the thread for as long as their receivers take; they are announced in
// slices of a few milliseconds instead, in the order they finished, and the
// event loop gets its turn between the slices.
class Announcements
{
public:
    Announcements()
    {
        timer.setSingleShot(true);
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { Announce(); });
    }

    void Add(HttpRequestWorker* worker)
    {
        waiting.append(worker);
        if (!timer.isActive())
            timer.start();
    }

private:
    void Announce()
    {
        constexpr qint64 sliceMs = 4;
        QElapsedTimer slice;
        slice.start();
        while (!waiting.isEmpty() && slice.elapsed() < sliceMs) {
            const QPointer<HttpRequestWorker> worker = waiting.takeFirst();
            if (worker)
                emit worker->on_execution_finished(worker);
        }
        if (!waiting.isEmpty())
            timer.start();
    }

    QTimer timer;
    QList<QPointer<HttpRequestWorker>> waiting;
};

QThreadStorage<Announcements*> g_announcements;

// Releases the main thread's manager and announcements while the application
// object still stands. The application object goes with the process: the
// manager's kept connections and curl handles are left to the process's end
// (closing a thousand connections one by one took tens of milliseconds).
void releaseMainThreadManagers()
{
    if (g_pools.hasLocalData()) {
        if (ManagerPool* pool = g_pools.localData())
            pool->LeaveConnectionsToProcessEnd();
        g_pools.setLocalData(nullptr);
    }
    if (g_announcements.hasLocalData())
        g_announcements.setLocalData(nullptr);
}

} // namespace

// ---------------------------------------------------------------------------
// HttpRequestInput

HttpRequestInput::HttpRequestInput()
{
    initialize();
}

HttpRequestInput::HttpRequestInput(QString urlArg, QString methodArg)
{
    initialize();
    url = urlArg;
    httpMethod = methodArg;
}

void HttpRequestInput::initialize()
{
    xmlBody = QString();
    jsonBody = QByteArray();
    url = QString();
    httpMethod = QStringLiteral("GET");
    bodyLayout = NotSet;
}

void HttpRequestInput::add_var(QString name, QString value)
{
    variables[name] = value;
}

void HttpRequestInput::add_file(QString fieldName, QString localFilePath, QString uploadFileName, QString contentType)
{
    HttpRequestFilePart part;
    part.fieldName = fieldName;
    part.localFilePath = localFilePath;
    part.uploadFileName = uploadFileName;
    part.contentType = contentType;
    files.append(part);
}

void HttpRequestInput::add_xml(QString xml)
{
    xmlBody = xml;
}

void HttpRequestInput::add_json(QString json)
{
    jsonBody = json.toUtf8();
    bodyLayout = JsonBody;
}

// ---------------------------------------------------------------------------
// HttpRequestWorker

HttpRequestWorker::HttpRequestWorker(QObject* parent)
    : QObject(parent)
    , timeoutMs(g_defaultTimeoutMs)
{
}

HttpRequestWorker::~HttpRequestWorker()
{
    if (QNetworkReply* reply = currentReply) {
        currentReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // The login store is this thread's; a worker released on another
    // thread (after its own ended) has nothing left in it.
    if (!finished && thread() == QThread::currentThread()) {
        finished = true;
        if (ticket.Busy())
            HttpLoginStore::ForThisThread().Ended(ticket);
    }
}

QNetworkAccessManager* HttpRequestWorker::SharedManager()
{
    if (!g_pools.hasLocalData() || !g_pools.localData()) {
        g_pools.setLocalData(new ManagerPool());
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread())
            qAddPostRoutine(releaseMainThreadManagers);
    }
    return g_pools.localData()->Get();
}

void HttpRequestWorker::ForgetLogins()
{
    HttpLoginStore::ForThisThread().Clear();
}

void HttpRequestWorker::SetCredentials(QString userNameArg, QString passwordArg)
{
    userName = userNameArg;
    password = passwordArg;
}

void HttpRequestWorker::SetTimeout(int ms)
{
    timeoutMs = qMax(0, ms);
}

void HttpRequestWorker::SetDefaultTimeout(int ms)
{
    g_defaultTimeoutMs = qMax(0, ms);
}

int HttpRequestWorker::DefaultTimeout()
{
    return g_defaultTimeoutMs;
}

QString HttpRequestWorker::http_attribute_encode(QString attributeName, QString value)
{
    const QByteArray bytes = value.toUtf8();
    QString quoted;
    bool needsExtended = false;
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x80 || c == 0x7F || c == '/' || c == '\\') {
            needsExtended = true;
            continue;
        }
        if (c == '"')
            quoted += QStringLiteral("\\\"");
        else
            quoted += QChar(c);
    }

    if (!needsExtended && !quoted.isEmpty())
        return QStringLiteral("%1=\"%2\"").arg(attributeName, quoted);

    QString percent;
    for (const char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            percent += QChar(c);
        else
            percent += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("%1=\"%2\"; %1*=utf-8''%3").arg(attributeName, quoted, percent);
}

void HttpRequestWorker::execute(HttpRequestInput* input)
{
    // 1. reset the result
    responseBody.clear();
    bodyRead.clear();
    errorText.clear();
    errorCode = 0;
    httpStatusCode = 0;
    responseHeaders.clear();
    responseHeaderNames.clear();
    abortReason = Abort::None;
    if (ticket.Busy())
        HttpLoginStore::ForThisThread().Ended(ticket);
    ticket = HttpLoginStore::Ticket();
    finished = false;
    QByteArray requestContent;

    // 2. body layout
    if (!input->files.isEmpty()) {
        input->bodyLayout = MultipartForm;
    } else if (input->bodyLayout == NotSet) {
        if (input->httpMethod == QLatin1String("GET") || input->httpMethod == QLatin1String("HEAD"))
            input->bodyLayout = QueryString;
        else
            input->bodyLayout = UrlEncodedForm;
    }

    QString boundary;
    if (input->bodyLayout == MultipartForm) {
        // 3. boundary and multipart body
        boundary = QStringLiteral("__-----------------------")
                   + QString::number(static_cast<quint64>(QDateTime::currentSecsSinceEpoch()))
                   + QString::number(QRandomGenerator::global()->bounded(RAND_MAX));
        const QByteArray delimiter("--");
        const QByteArray newLine("\r\n");
        const QByteArray boundaryBytes = boundary.toUtf8();

        for (auto it = input->variables.constBegin(); it != input->variables.constEnd(); ++it) {
            requestContent.append(delimiter).append(boundaryBytes).append(newLine);
            requestContent.append(QByteArrayLiteral("Content-Disposition: form-data; "))
                .append(http_attribute_encode(QStringLiteral("name"), it.key()).toUtf8())
                .append(newLine);
            requestContent.append(QByteArrayLiteral("Content-Type: text/plain")).append(newLine);
            requestContent.append(newLine);
            requestContent.append(it.value().toUtf8());
            requestContent.append(newLine);
        }

        for (HttpRequestFilePart& part : input->files) {
            if (part.localFilePath.isEmpty() || part.fieldName.isEmpty())
                continue;
            const QFileInfo info(part.localFilePath);
            if (!info.exists() || !info.isFile() || !info.isReadable())
                continue;
            QFile file(part.localFilePath);
            if (!file.open(QIODevice::ReadOnly))
                continue;

            if (part.uploadFileName.isEmpty()) {
                part.uploadFileName = info.fileName();
                if (part.uploadFileName.isEmpty())
                    part.uploadFileName = QStringLiteral("file");
            }

            requestContent.append(delimiter).append(boundaryBytes).append(newLine);
            requestContent.append(QStringLiteral("Content-Disposition: form-data; %1; %2")
                                      .arg(http_attribute_encode(QStringLiteral("name"), part.fieldName),
                                           http_attribute_encode(QStringLiteral("filename"), part.uploadFileName))
                                      .toUtf8())
                .append(newLine);
            if (!part.contentType.isEmpty())
                requestContent.append(QByteArrayLiteral("Content-Type: ")).append(part.contentType.toUtf8()).append(newLine);
            requestContent.append(QByteArrayLiteral("Content-Transfer-Encoding: binary")).append(newLine);
            requestContent.append(newLine);
            requestContent.append(file.readAll());
            requestContent.append(newLine);
            file.close();
        }

        requestContent.append(delimiter).append(boundaryBytes).append(delimiter);
    } else if (!input->variables.isEmpty()) {
        // 4. URL-encoded variables
        bool first = true;
        for (auto it = input->variables.constBegin(); it != input->variables.constEnd(); ++it) {
            if (!first)
                requestContent.append('&');
            first = false;
            requestContent.append(QUrl::toPercentEncoding(it.key()));
            requestContent.append('=');
            requestContent.append(QUrl::toPercentEncoding(it.value()));
        }
        if (input->bodyLayout == QueryString || input->bodyLayout == JsonBody) {
            input->url += QStringLiteral("?") + QString::fromLatin1(requestContent);
            requestContent.clear();
        }
    }

    // 5. the request
    QNetworkRequest request(QUrl(input->url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Agent name goes here");
    // The worker answers challenges itself (see the class comment), and the reply reports to it.
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setOriginatingObject(this);

    // 6. XML body
    if (!input->xmlBody.isEmpty()) {
        const QByteArray xml = input->xmlBody.toUtf8();
        request.setRawHeader("Content-Length", QByteArray::number(xml.size()));
        request.setRawHeader("Content-Type", "application/xml");
        requestContent.append(xml);
    }

    // 6b. JSON body
    if (input->bodyLayout == JsonBody) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        requestContent.append(input->jsonBody);
    }

    // 7. content type of the form layouts
    if (input->bodyLayout == MultipartForm)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data; boundary=") + boundary);
    else if (input->bodyLayout == UrlEncodedForm)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    // 8. send
    manager = SharedManager();
    sendBuffer = requestContent;
    sentMethod = input->httpMethod;
    sentRequest = request;
    if (timeoutMs > 0) {
        if (!deadline) {
            deadline = new QTimer(this);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, this, &HttpRequestWorker::slot_timeout);
        }
        deadline->start(timeoutMs);
    }
    SendFirst();
}

void HttpRequestWorker::SendFirst()
{
    if (finished || currentReply)
        return;
    // A device that accepted these credentials before gets their answer at
    // once, made from one of its challenges.
    HttpLoginStore& logins = HttpLoginStore::ForThisThread();
    QByteArray authorization;
    if (logins.Ahead(sentRequest.url(), userName, password, sentMethod.toLatin1(), ticket, &authorization)
        == HttpLoginStore::Verdict::Wait) {
        logins.WakeOnChange(ticket, this, [this] { SendFirst(); });
        return;
    }
    if (authorization.isEmpty()) {
        Send(sentRequest);
        return;
    }
    QNetworkRequest request = sentRequest;
    request.setRawHeader("Authorization", authorization);
    Send(request);
}

void HttpRequestWorker::Send(const QNetworkRequest& request)
{
    const QString& method = sentMethod;
    QNetworkReply* reply = nullptr;
    if (method == QLatin1String("GET")) {
        reply = manager->get(request);
    } else if (method == QLatin1String("POST")) {
        reply = manager->post(request, sendBuffer);
    } else if (method == QLatin1String("PUT")) {
        reply = manager->put(request, sendBuffer);
    } else if (method == QLatin1String("HEAD")) {
        reply = manager->head(request);
    } else if (method == QLatin1String("DELETE")) {
        reply = manager->deleteResource(request);
    } else {
        auto* buffer = new QBuffer(this);
        buffer->setData(sendBuffer);
        buffer->open(QIODevice::ReadOnly);
        reply = manager->sendCustomRequest(request, method.toLatin1(), buffer);
        connect(reply, &QObject::destroyed, buffer, &QObject::deleteLater);
    }

    currentReply = reply;
    heldCredited = 0;
    // The body is counted as it comes; an announced length beyond the cap
    // the manager ends at once (CurlNetworkManager::CutOffAtCap).
    connect(reply, &QNetworkReply::readyRead, this, &HttpRequestWorker::slot_ready_read);
    // A request in the login store's books tells it at its answer's head
    // whether the device took the answer it carried.
    if (ticket.Busy())
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpRequestWorker::slot_meta_data);
}

void HttpRequestWorker::slot_meta_data()
{
    // The answer's head: a status other than 401 is the device taking the
    // answer the request carried, and the challenge it was made from is free
    // for the next request before this one's body has come.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply && reply == currentReply)
        HttpLoginStore::ForThisThread().Answered(ticket,
                                                 reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                                                 reply->rawHeader("Authentication-Info"));
}

void HttpRequestWorker::slot_ready_read()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || abortReason != Abort::None)
        return;
    // The bytes are counted as they arrive: what is read never goes beyond
    // the cap by more than one read.
    const qint64 room = MaxResponseBytes - bodyRead.size();
    bodyRead.appendFrom(reply, qMin(room + 1, reply->bytesAvailable()));
    if (bodyRead.size() > MaxResponseBytes) {
        abortReason = Abort::TooLarge;
        bodyRead.clear();
        reply->abort();
    }
}

void HttpRequestWorker::slot_timeout()
{
    if (finished || abortReason != Abort::None)
        return;
    if (!currentReply) {
        // Waiting for one of its device's challenges: nothing on its way.
        abortReason = Abort::TimedOut;
        Finish(currentReply);
        return;
    }
    // The time the manager held the answer back, so that large answers of
    // other devices could be read first, is not the device's: the deadline
    // moves on by that much (and again while it is still held back).
    const qint64 held = CurlNetworkManager::HeldBackMs(currentReply);
    if (held > heldCredited) {
        deadline->start(int(qMin<qint64>(held - heldCredited, INT_MAX)));
        heldCredited = held;
        return;
    }
    abortReason = Abort::TimedOut;
    currentReply->abort();
}

void HttpRequestWorker::on_manager_finished(QNetworkReply* reply)
{
    if (finished || reply != currentReply)
        return;
    if (abortReason == Abort::None && CurlNetworkManager::CutOffAtCap(reply))
        abortReason = Abort::TooLarge;
    // An answer cut off at the cap is dropped, never put together.
    if (abortReason == Abort::TooLarge)
        bodyRead.clear();
    else
        responseBody = bodyRead.take();
    if (abortReason == Abort::None && reply->error() == QNetworkReply::AuthenticationRequiredError
        && AnswerChallenge(reply))
        return;
    Finish(reply);
}

void HttpRequestWorker::Finish(QNetworkReply* reply)
{
    finished = true;
    if (deadline)
        deadline->stop();
    currentReply = nullptr;
    HttpLoginStore& logins = HttpLoginStore::ForThisThread();
    if (!reply) {
        // Ended before it went out (only the deadline does that).
        logins.Ended(ticket);
        errorCode = QNetworkReply::TimeoutError;
        errorText = QStringLiteral("No complete answer within %1 ms.").arg(timeoutMs);
        responseBody.clear();
        Announce();
        return;
    }

    errorCode = reply->error();
    if (abortReason == Abort::None) {
        const qint64 room = MaxResponseBytes - responseBody.size();
        const QByteArray rest = reply->read(qMin(room + 1, reply->bytesAvailable()));
        if (rest.size() > room) {
            abortReason = Abort::TooLarge;
            responseBody.clear();
        } else {
            responseBody.append(rest);
        }
    }
    // The text carries the device's reason phrase, as long as curl lets a
    // head line be (100 KiB).
    errorText = YVN::MaskedExcerpt(reply->errorString(), MaxErrorTextChars);

    if (abortReason == Abort::TooLarge) {
        errorCode = QNetworkReply::UnknownContentError;
        errorText = CurlNetworkManager::TooLargeText(MaxResponseBytes);
        responseBody.clear();
    } else if (abortReason == Abort::TimedOut) {
        errorCode = QNetworkReply::TimeoutError;
        errorText = QStringLiteral("No complete answer within %1 ms.").arg(timeoutMs);
    }

    responseHeaderNames.clear();
    responseHeaderNames = reply->rawHeaderList();
    httpStatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const QByteArray& name : qAsConst(responseHeaderNames)) {
        QString key = QString::fromUtf8(name);
        key.truncate(key.indexOf(QChar(0)) < 0 ? key.size() : key.indexOf(QChar(0)));
        QString value = QString::fromUtf8(reply->rawHeader(name));
        value.truncate(value.indexOf(QChar(0)) < 0 ? value.size() : value.indexOf(QChar(0)));
        responseHeaders[key] = value;
    }

    // An answer whose head the manager never announced still tells its status.
    if (abortReason == Abort::None)
        logins.Answered(ticket, httpStatusCode, reply->rawHeader("Authentication-Info"));
    logins.Ended(ticket);

    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    Announce();
}

void HttpRequestWorker::Announce()
{
    sendBuffer.clear();
    if (!g_announcements.hasLocalData())
        g_announcements.setLocalData(new Announcements());
    g_announcements.localData()->Add(this);
}

void HttpRequestWorker::provideAuthentication(QNetworkReply* reply, QAuthenticator* ator)
{
    // Only Qt's own handling asks here (see the header); its authenticator
    // stays empty, so no stored login answers. The realm is the device's
    // text: an excerpt.
    qCDebug(lcNet) << Q_FUNC_INFO << ", challenge from" << YVN::MaskUrlCredentials(reply->url().toString()) << "realm"
                   << YVN::LogExcerpt(ator->realm().toUtf8(), MaxLoggedChallengeBytes);
}

bool HttpRequestWorker::AnswerChallenge(QNetworkReply* reply)
{
    responseBody.append(reply->read(qMax<qint64>(0, MaxResponseBytes - responseBody.size())));
    const QString where = YVN::MaskUrlCredentials(reply->url().toString());
    qCDebug(lcNet) << Q_FUNC_INFO << ", challenge from" << where
                   << YVN::LogExcerpt(responseBody, MaxLoggedChallengeBytes);
    if (userName.isEmpty() && password.isEmpty())
        return false;
    const QByteArray challenge = reply->rawHeader("WWW-Authenticate");
    QByteArray authorization;
    const HttpLoginStore::Verdict verdict = HttpLoginStore::ForThisThread().Challenged(
        sentRequest.url(), userName, password, sentMethod.toLatin1(), challenge, ticket, &authorization);
    if (verdict == HttpLoginStore::Verdict::NoChallenge) {
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: no Basic or Digest challenge to answer from" << where
                         << YVN::LogExcerpt(challenge, MaxLoggedChallengeBytes);
        return false;
    }
    return Follow(verdict, authorization, where);
}

bool HttpRequestWorker::Follow(HttpLoginStore::Verdict verdict, const QByteArray& authorization, const QString& where)
{
    switch (verdict) {
    case HttpLoginStore::Verdict::Answer:
        SendAgain(authorization);
        return true;
    case HttpLoginStore::Verdict::TooMany:
        qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR: still asked for a login after" << ticket.Sends()
                         << "requests by" << where;
        return false;
    case HttpLoginStore::Verdict::Wait: // only ever an answer to Ahead
    case HttpLoginStore::Verdict::Refused:
    case HttpLoginStore::Verdict::NoChallenge:
        break;
    }
    qCWarning(lcNet) << Q_FUNC_INFO << ", credentials refused by" << where
                     << YVN::LogExcerpt(responseBody, MaxLoggedChallengeBytes);
    return false;
}

void HttpRequestWorker::SendAgain(const QByteArray& authorization)
{
    if (QNetworkReply* reply = currentReply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
    currentReply = nullptr;
    responseBody.clear();
    if (authorization.isEmpty()) {
        // Once more without an answer, to meet a challenge of its own.
        Send(sentRequest);
        return;
    }
    QNetworkRequest answer = sentRequest;
    answer.setRawHeader("Authorization", authorization);
    Send(answer);
}
