/*
 * Sends one controller's PTZ commands strictly one at a time. Enqueue appends to the pending
 * deque. sendNext moves the front command into current and PUTs its JSON through an
 * HttpRequestWorker that is a child of the queue. onFinished judges the answer, emits
 * commandFinished, then sends the next command. Drop removes a device's waiting commands and
 * abandons its command in flight. A queue whose controller let it go with work left is kept in a
 * static list so DropInReleased can still reach it; its destructor takes it out again.
 */
#include "ui/live/ptzcommandqueue.h"

#include "core/logging.h"
#include "net/httprequestworker.h"
#include "net/jsonanswer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// The LAPI envelope's "ResponseCode", or 0 when the answer carries none. An
// answer that repeats a key is not read (Qt's reader leaks on it).
int lapiResponseCode(const QByteArray& body)
{
    QString key;
    // An answer with a repeated key returns 0, so onFinished judges it by its HTTP status alone.
    // So does a body that is not JSON: fromJson gives an empty object, and toInt(0) yields 0.
    if (FindRepeatedJsonKey(body, &key)) {
        qCWarning(lcUi) << "PTZ answer repeats the key" << YVN::LogExcerpt(key.toUtf8(), 64) << "- not read";
        return 0;
    }
    const QJsonObject response = QJsonDocument::fromJson(body).object().value(QStringLiteral("Response")).toObject();
    return response.value(QStringLiteral("ResponseCode")).toInt(0);
}

// The queues released while they still held commands, until they go.
QList<PtzCommandQueue*>& releasedQueues()
{
    // Built on first use and shared by every queue.
    static QList<PtzCommandQueue*> queues;
    return queues;
}

} // namespace

PtzCommandQueue::PtzCommandQueue(QObject* parent)
    : QObject(parent)
{
}

PtzCommandQueue::~PtzCommandQueue()
{
    // Keeps the list from holding this queue after deleteLater has run.
    releasedQueues().removeOne(this);
}

void PtzCommandQueue::DropInReleased(const QString& deviceToken)
{
    // A queue that Drop leaves idle goes later (deleteLater).
    const QList<PtzCommandQueue*> queues = releasedQueues();
    for (PtzCommandQueue* queue : queues)
        queue->Drop(deviceToken);
}

quint64 PtzCommandQueue::Enqueue(const Command& command)
{
    Queued queued;
    // Pre-increment makes the first id 1, so 0 keeps meaning "none" for InFlightId.
    queued.id = ++lastId;
    queued.command = command;
    pending.push_back(queued);
    // While a request is out, the command waits until onFinished calls sendNext.
    if (!inFlight)
        sendNext();
    return queued.id;
}

bool PtzCommandQueue::Withdraw(quint64 id)
{
    // Only waiting commands are searched: sendNext already popped the one in flight, so it yields
    // false.
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->id == id) {
            pending.erase(it);
            return true;
        }
    }
    return false;
}

void PtzCommandQueue::Drop(const QString& deviceToken)
{
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const Queued& queued) { return queued.command.deviceToken == deviceToken; }),
                  pending.end());
    if (inFlight && current.command.deviceToken == deviceToken) {
        qCDebug(lcUi).noquote() << "PTZ" << current.command.body << "to a removed device abandoned";
        // inFlight is cleared before the delete, so a late finish from this worker fails the check
        // in onFinished. Resetting current means commandFinished is never emitted for it.
        HttpRequestWorker* abandoned = inFlight;
        inFlight = nullptr;
        current = Queued();
        delete abandoned;
        // The next command, now of another device, goes out at once.
        sendNext();
    }
    if (releaseWhenIdle && IsIdle())
        deleteLater();
}

void PtzCommandQueue::ReleaseWhenIdle()
{
    releaseWhenIdle = true;
    if (IsIdle())
        deleteLater();
    else if (!releasedQueues().contains(this))
        releasedQueues().append(this);
}

void PtzCommandQueue::sendNext()
{
    if (inFlight || pending.empty())
        return;
    current = pending.front();
    pending.pop_front();

    // The queue is the worker's parent, so a queue deleted mid-exchange takes its worker with it.
    inFlight = new HttpRequestWorker(this);
    inFlight->SetCredentials(current.command.username, current.command.password);
    inFlight->SetTimeout(TimeoutMs);
    connect(inFlight, &HttpRequestWorker::on_execution_finished, this, &PtzCommandQueue::onFinished);
    HttpRequestInput input(current.command.url, QStringLiteral("PUT"));
    input.add_json(QString::fromUtf8(current.command.body));
    qCDebug(lcUi).noquote() << "PTZ" << current.command.body << "->" << YVN::MaskUrlCredentials(current.command.url);
    inFlight->execute(&input);
    emit commandSent(current.id, current.command.body);
}

void PtzCommandQueue::onFinished(HttpRequestWorker* worker)
{
    if (worker != inFlight)
        return;
    inFlight = nullptr;
    // deleteLater rather than delete, because the worker's fields are still read below and this
    // runs inside its own signal.
    worker->deleteLater();

    const int responseCode = worker->errorCode == 0 ? lapiResponseCode(worker->responseBody) : 0;
    // For example, HTTP 200 with ResponseCode 5 gives ok false, and the log line ends with
    // "ResponseCode 5".
    const bool ok = worker->errorCode == 0 && worker->httpStatusCode >= 200 && worker->httpStatusCode < 300
                    && responseCode == 0;
    if (!ok) {
        // A refused login ends here too (the worker offers the stored pair
        // once): the move is lost, so it must show in the log.
        qCWarning(lcUi).noquote().nospace()
            << "PTZ command " << current.command.body << " to " << YVN::MaskUrlCredentials(current.command.url)
            << " failed: HTTP " << worker->httpStatusCode << ", error " << worker->errorCode << " ("
            << worker->errorText << "), ResponseCode " << responseCode;
    }
    const Queued finished = current;
    current = Queued();
    // A handler that enqueues here sends at once, since inFlight is already null. Order holds
    // because sendNext always takes the front.
    emit commandFinished(finished.id, finished.command.body, ok);

    sendNext();
    if (releaseWhenIdle && IsIdle())
        deleteLater();
}
