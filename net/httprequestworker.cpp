#include "net/httprequestworker.h"

#include <QAuthenticator>
#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace {

int g_defaultTimeoutMs = 30000;

// Part of a challenge body that goes into the log.
constexpr int MaxLoggedChallengeBytes = 512;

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

// ---------------------------------------------------------------------------
// HttpRequestWorker

HttpRequestWorker::HttpRequestWorker(QObject* parent)
    : QObject(parent)
    , timeoutMs(g_defaultTimeoutMs)
{
    manager = new QNetworkAccessManager(this);
    connect(manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(on_manager_finished(QNetworkReply*)));
    connect(manager, SIGNAL(authenticationRequired(QNetworkReply*, QAuthenticator*)),
            this, SLOT(provideAuthentication(QNetworkReply*, QAuthenticator*)));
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

QString HttpRequestWorker::MaskCredentials(QString text)
{
    // scheme://user[:password]@host -> scheme://***@host; a password may hold "@" itself
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s]*@"));
    return text.replace(userInfo, QStringLiteral("\\1***@"));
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
    errorText.clear();
    errorCode = 0;
    httpStatusCode = 0;
    responseHeaders.clear();
    responseHeaderNames.clear();
    abortReason = Abort::None;
    authenticationAnswered = false;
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
        if (input->bodyLayout == QueryString) {
            input->url += QStringLiteral("?") + QString::fromLatin1(requestContent);
            requestContent.clear();
        }
    }

    // 5. the request
    QNetworkRequest request(QUrl(input->url, QUrl::TolerantMode));
    request.setRawHeader("User-Agent", "Agent name goes here");

    // 6. XML body
    if (!input->xmlBody.isEmpty()) {
        const QByteArray xml = input->xmlBody.toUtf8();
        request.setRawHeader("Content-Length", QByteArray::number(xml.size()));
        request.setRawHeader("Content-Type", "application/xml");
        requestContent.append(xml);
    }

    // 7. content type of the form layouts
    if (input->bodyLayout == MultipartForm)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data; boundary=") + boundary);
    else if (input->bodyLayout == UrlEncodedForm)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    // 8. send
    sendBuffer = requestContent;
    const QString& method = input->httpMethod;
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
    connect(reply, &QNetworkReply::readyRead, this, &HttpRequestWorker::slot_ready_read);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxResponseBytes && abortReason == Abort::None) {
            abortReason = Abort::TooLarge;
            reply->abort();
        }
    });

    if (timeoutMs > 0) {
        if (!deadline) {
            deadline = new QTimer(this);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, this, &HttpRequestWorker::slot_timeout);
        }
        deadline->start(timeoutMs);
    }
}

void HttpRequestWorker::slot_ready_read()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || abortReason != Abort::None)
        return;
    responseBody.append(reply->readAll());
    if (responseBody.size() > MaxResponseBytes) {
        abortReason = Abort::TooLarge;
        responseBody.clear();
        responseBody.squeeze();
        reply->abort();
    }
}

void HttpRequestWorker::slot_timeout()
{
    if (currentReply && !finished && abortReason == Abort::None) {
        abortReason = Abort::TimedOut;
        currentReply->abort();
    }
}

void HttpRequestWorker::on_manager_finished(QNetworkReply* reply)
{
    if (finished)
        return;
    finished = true;
    if (deadline)
        deadline->stop();
    currentReply = nullptr;

    errorCode = reply->error();
    if (abortReason == Abort::None) {
        responseBody.append(reply->readAll());
        if (responseBody.size() > MaxResponseBytes) {
            abortReason = Abort::TooLarge;
            responseBody.clear();
        }
    }
    errorText = MaskCredentials(reply->errorString());

    if (abortReason == Abort::TooLarge) {
        errorCode = QNetworkReply::UnknownContentError;
        errorText = QStringLiteral("The answer is larger than %1 bytes; it was not read.").arg(MaxResponseBytes);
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

    reply->deleteLater();
    sendBuffer.clear();
    emit on_execution_finished(this);
}

void HttpRequestWorker::provideAuthentication(QNetworkReply* reply, QAuthenticator* ator)
{
    QByteArray challengeBody = responseBody + reply->readAll();
    responseBody.clear();
    if (challengeBody.size() > MaxLoggedChallengeBytes)
        challengeBody = challengeBody.left(MaxLoggedChallengeBytes) + "...";
    qDebug() << Q_FUNC_INFO << ", challenge from" << MaskCredentials(reply->url().toString()) << challengeBody;

    // The stored pair is offered once; when the server refuses it the request
    // ends with an authentication error instead of asking again.
    if (authenticationAnswered) {
        qDebug() << Q_FUNC_INFO << ", credentials refused by" << MaskCredentials(reply->url().toString());
        return;
    }
    authenticationAnswered = true;
    ator->setUser(userName);
    ator->setPassword(password);
}
