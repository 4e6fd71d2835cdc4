/*
 * Runs one HTTP query against a device and reports its outcome as one signal. SetParameters stores
 * the login, address, port and token; run() has the subclass compose url through BuildUrl, and
 * Send starts a worker whose finished signal reaches handle_result. Only the worker held in
 * requestInFlight counts: a newer Send drops the older one. handle_result hands the body to
 * HandleAnswer or the failure to HandleFailure, then sends again after AskAgain, stops on success,
 * or emits signal_error with the recorded or default reason.
 */
#include "net/restapi_base.h"

#include "core/logging.h"
#include "net/httprequestworker.h"
#include "net/queryerrors.h"

RESTApi_Base::RESTApi_Base(QObject* parent)
    : QObject(parent)
{
}

RESTApi_Base::~RESTApi_Base() = default;

void RESTApi_Base::SetParameters(QString userNameArg, QString passwordArg, QString addressArg, int portArg,
                                 QString deviceTokenArg)
{
    userName = userNameArg;
    password = passwordArg;
    address = addressArg;
    port = portArg;
    deviceToken = deviceTokenArg;
}

QString RESTApi_Base::GetDeviceToken()
{
    return deviceToken;
}

QString RESTApi_Base::HostUrl() const
{
    QString text = QStringLiteral("http://") + address;
    if (port > 0)
        text += QStringLiteral(":") + QString::number(port);
    return text;
}

bool RESTApi_Base::Fail(int code, QString text)
{
    failureCode = code;
    failureText = text;
    return false;
}

void RESTApi_Base::run()
{
    SendGet();
}

void RESTApi_Base::SendGet()
{
    BuildUrl();
    HttpRequestInput input(url, QStringLiteral("GET"));
    Send(input);
}

bool RESTApi_Base::HandleFailure(int errorCode, const QString& errorText, int)
{
    return Fail(errorCode, errorText);
}

void RESTApi_Base::Send(HttpRequestInput& input)
{
    if (requestInFlight) {
        // Its answer may come from an old address or login: only the new one counts.
        qCDebug(lcNet) << Q_FUNC_INFO << ", dropping the earlier request still on its way for" << deviceToken;
        // Disconnecting first keeps the dropped worker's finished signal from ever reaching
        // handle_result, even if it fires before deleteLater runs.
        disconnect(requestInFlight, nullptr, this, nullptr);
        requestInFlight->deleteLater();
    }
    auto* worker = new HttpRequestWorker(this);
    connect(worker, &HttpRequestWorker::on_execution_finished, this, &RESTApi_Base::handle_result);
    worker->SetCredentials(userName, password);
    requestInFlight = worker;
    worker->execute(&input);
}

void RESTApi_Base::handle_result(HttpRequestWorker* worker)
{
    // The worker is done once its result is read.
    worker->deleteLater();
    // deleteLater comes before this check, so a stale worker is freed on this early return as
    // well.
    if (worker != requestInFlight) {
        qCDebug(lcNet) << Q_FUNC_INFO << ", dropping the answer of an earlier request for" << deviceToken;
        return;
    }
    requestInFlight = nullptr;

    // Cleared before each handler so that a code, text or AskAgain left by an earlier answer
    // cannot leak into this one.
    failureCode = 0;
    failureText.clear();
    askAgain = false;
    const bool answered = worker->errorCode == 0
                              ? HandleAnswer(worker->responseBody)
                              : HandleFailure(worker->errorCode, worker->errorText, worker->httpStatusCode);
    if (askAgain) {
        askAgain = false;
        SendGet();
        return;
    }
    if (answered)
        return;

    // A handler that returned false without calling Fail is still reported, as missing content.
    const int code = failureCode != 0 ? failureCode : YVN::QueryErrorMissingContent;
    const QString text = failureText.isEmpty() ? QStringLiteral("The answer lacks the expected content.") : failureText;
    qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR:" << deviceToken << YVN::MaskUrlCredentials(url) << code
                     << YVN::MaskUrlCredentials(text);
    emit signal_error(deviceToken, code, text);
}

int RESTApi_Base::PictureSide(double value, const QString& what, const QString& streamToken)
{
    // Written as a negation so that NaN, for which both comparisons are false, also falls to 0;
    // 1920.7 becomes 1920 by truncation, and 70000 becomes 0.
    if (!(value >= 0 && value <= MaxPictureSide)) {
        qCWarning(lcNet) << "ERROR: stream" << YVN::LogExcerpt(streamToken.toUtf8(), 64) << "reports" << what
                         << QString::number(value, 'f', 0) << "- taken as 0";
        return 0;
    }
    return int(value);
}
