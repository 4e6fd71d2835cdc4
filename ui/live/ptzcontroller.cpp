#include "ui/live/ptzcontroller.h"

#include "core/logging.h"

#include <QAuthenticator>
#include <QTimer>
#include <QUrl>

PTZController::PTZController(QObject* parent)
    : QObject(parent)
{
    stopTimer = new QTimer(this);
    stopTimer->setSingleShot(true);
    stopTimer->setTimerType(Qt::PreciseTimer);
    connect(stopTimer, &QTimer::timeout, this, &PTZController::slot_stopTimer);

    queue = new PtzCommandQueue(this);
    connect(queue, &PtzCommandQueue::commandSent, this, [this](quint64 id, QByteArray body) {
        // The move time runs from the start's departure.
        if (moveRunning && id == moveStartId)
            stopTimer->start(moveDurationMs);
        emit signal_command_sent(body);
    });
    connect(queue, &PtzCommandQueue::commandFinished, this, [this](quint64, QByteArray body, bool ok) {
        slot_finished();
        emit signal_command_finished(body, ok);
    });
}

PTZController::~PTZController()
{
    // A cell may go mid-move (a full-screen copy closed): the camera still
    // gets its stop, after its start, from the queue left behind.
    if (moveRunning)
        endMove();
    if (!queue->IsIdle()) {
        queue->setParent(nullptr);
        queue->ReleaseWhenIdle();
    }
}

void PTZController::SetInfo(QString deviceTokenArg, QString videoSourceTokenArg, QString ipAddressArg, int portArg,
                            QString usernameArg, QString passwordArg)
{
    const QString previousUrl = commandUrl;
    deviceToken = deviceTokenArg;
    videoSourceToken = videoSourceTokenArg;
    ipAddress = ipAddressArg;
    port = portArg;
    username = usernameArg;
    password = passwordArg;
    UpdateUrl();
    if (moveRunning && (commandUrl != previousUrl || username != moveStop.username || password != moveStop.password))
        endMove();
}

void PTZController::Reset()
{
    if (moveRunning)
        endMove();
    SetInfo(QString(), QString(), QString(), 0, QString(), QString());
    stopCommand = 0;
}

void PTZController::ForgetDevice(const QString& deviceTokenArg)
{
    if (deviceTokenArg.isEmpty())
        return;
    if (deviceToken == deviceTokenArg) {
        // The move's stop is the device's: it goes with the queue's commands.
        stopTimer->stop();
        moveRunning = false;
        moveStartId = 0;
        moveStop = PtzCommandQueue::Command();
        SetInfo(QString(), QString(), QString(), 0, QString(), QString());
        stopCommand = 0;
    }
    queue->Drop(deviceTokenArg);
    // Queues that controllers gone mid-move left behind hold the device's
    // stops as well.
    PtzCommandQueue::DropInReleased(deviceTokenArg);
}

void PTZController::UpdateUrl()
{
    commandUrl.clear();
    if (ipAddress.isEmpty() || videoSourceToken.isEmpty())
        return;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ipAddress, QUrl::StrictMode);
    // A device stored without a port is reached, like its queries, on the
    // HTTP default; the port is written either way.
    url.setPort(port > 0 && port <= 65535 ? port : 80);
    // The channel token comes from the device: encoded, it stays one path segment.
    url.setPath("/LAPI/V1.0/Channels/" + QString::fromLatin1(QUrl::toPercentEncoding(videoSourceToken)) + "/PTZ/PTZCtrl",
                QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: no usable device address" << YVN::MaskUrlCredentials(ipAddress);
        return;
    }
    commandUrl = url.toString(QUrl::FullyEncoded);
}

QByteArray PTZController::MakeCommandBody(unsigned command, int value1, int value2, bool paraKeys)
{
    const QByteArray key = paraKeys ? "\"Para" : "\"Param";
    return "{\"PTZCmd\":" + QByteArray::number(command) + "," + key + "1\":" + QByteArray::number(value1) + "," + key
           + "2\":" + QByteArray::number(value2) + "," + key + "3\":0}";
}

quint64 PTZController::send(unsigned command, int value1, int value2, bool paraKeys)
{
    if (commandUrl.isEmpty()) {
        qCWarning(lcUi).nospace() << "void PTZController::RunNetCommand(unsigned int, int, int, bool, unsigned int)"
                                  << ", ERROR: no device address or channel (device '" << deviceToken << "', channel '"
                                  << videoSourceToken << "'); PTZ command " << command << " not sent";
        return 0;
    }
    PtzCommandQueue::Command queued;
    queued.url = commandUrl;
    queued.username = username;
    queued.password = password;
    queued.body = MakeCommandBody(command, value1, value2, paraKeys);
    queued.deviceToken = deviceToken;
    return queue->Enqueue(queued);
}

void PTZController::RunNetCommand(unsigned command, int value1, int value2, bool paraKeys, unsigned stopCode)
{
    stopCommand = stopCode;
    send(command, value1, value2, paraKeys);
}

void PTZController::move(unsigned startCode, int value1, int value2, bool paraKeys, unsigned stopCode, int durationMs)
{
    UpdateUrl();
    if (moveRunning)
        endMove();
    stopCommand = stopCode;
    const quint64 id = send(startCode, value1, value2, paraKeys);
    if (id == 0)
        return;
    moveRunning = true;
    moveStartId = id;
    moveDurationMs = qMax(0, durationMs);
    moveStop.url = commandUrl;
    moveStop.username = username;
    moveStop.password = password;
    moveStop.body = MakeCommandBody(stopCode, 0, 0, true);
    moveStop.deviceToken = deviceToken;
    // On an idle queue the start left within send(): its time runs from now.
    // Otherwise it runs from commandSent.
    if (queue->InFlightId() == id)
        stopTimer->start(moveDurationMs);
}

void PTZController::endMove()
{
    stopTimer->stop();
    moveRunning = false;
    // A start that is still waiting behind a slow camera's answer never
    // leaves, and needs no stop: presses in a burst do not pile up.
    if (!queue->Withdraw(moveStartId))
        queue->Enqueue(moveStop);
    moveStartId = 0;
}

void PTZController::slot_stopTimer()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    stopTimer->stop();
    if (moveRunning)
        endMove();
}

void PTZController::slot_TurnUp(int speedArg, int durationInMSArg)
{
    move(CodeTurnUp, 0, speedArg, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnDown(int speedArg, int durationInMSArg)
{
    move(CodeTurnDown, 0, speedArg, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnLeft(int speedArg, int durationInMSArg)
{
    move(CodeTurnLeft, speedArg, 0, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnRight(int speedArg, int durationInMSArg)
{
    move(CodeTurnRight, speedArg, 0, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnUpLeft(int speedArg, int durationInMSArg)
{
    move(CodeTurnUpLeft, speedArg, speedArg, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnUpRight(int speedArg, int durationInMSArg)
{
    move(CodeTurnUpRight, speedArg, speedArg, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnDownLeft(int speedArg, int durationInMSArg)
{
    move(CodeTurnDownLeft, speedArg, speedArg, true, CodeStop, durationInMSArg);
}

void PTZController::slot_TurnDownRight(int speedArg, int durationInMSArg)
{
    move(CodeTurnDownRight, speedArg, speedArg, true, CodeStop, durationInMSArg);
}

void PTZController::slot_ZoomIn(int speedArg, int durationInMSArg)
{
    move(CodeZoomIn, 0, speedArg, false, CodeZoomInStop, durationInMSArg);
}

void PTZController::slot_ZoomOut(int speedArg, int durationInMSArg)
{
    move(CodeZoomOut, 0, speedArg, false, CodeZoomOutStop, durationInMSArg);
}

void PTZController::TurnUp_Start(int speed)
{
    RunNetCommand(CodeTurnUp, 0, speed, true, 0);
}

void PTZController::TurnDown_Start(int speed)
{
    RunNetCommand(CodeTurnDown, 0, speed, true, 0);
}

void PTZController::Stop()
{
    RunNetCommand(CodeStop, 0, 0, true, 0);
}

void PTZController::RunStopCommand(unsigned command)
{
    // Through the same queue and login as every command, so it cannot
    // overtake a start still on its way.
    send(command, 0, 0, false);
}

void PTZController::slot_authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    // Not connected: the HTTP layer answers Basic and Digest challenges with
    // the login each command carries. Kept for callers with a manager of their own.
    Q_UNUSED(reply)
    authenticator->setUser(username);
    authenticator->setPassword(password);
}

void PTZController::slot_downloadProgress(qulonglong current_position, qulonglong total_size)
{
    // Nothing to do: the answers are small and read whole by the HTTP layer.
    Q_UNUSED(current_position)
    Q_UNUSED(total_size)
}

void PTZController::slot_finished()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
}
