#pragma once

#include "ui/live/ptzcommandqueue.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QAuthenticator;
class QNetworkReply;
class QTimer;

// Moves a pan-tilt-zoom camera over Uniview LAPI. A move is a start command
// with a speed and, after the move time, the matching stop command, each an
// HTTP PUT of a small JSON object to the channel's "PTZCtrl" resource:
// "http://<ip>:<port>/LAPI/V1.0/Channels/<source token>/PTZ/PTZCtrl".
//
// What follows what:
// - the move time runs from the moment the start is handed to the HTTP layer
//   (stopTimer), never from a nested wait;
// - the stop goes out when the time is up, and never before the start has
//   been answered: the commands travel one after the other (PtzCommandQueue),
//   so the camera always receives a start before its stop;
// - a new move while one runs ends the running one first (its stop, then the
//   new start): the latest press wins; a start that has not left yet (the
//   camera is still answering an earlier command) is dropped with its stop,
//   so a burst of presses sends only the last one;
// - changing the device (SetInfo with another camera or channel, Reset) and
//   destroying the controller end a running move on its own camera: a started
//   move is always stopped, unless the device was removed (ForgetDevice),
//   which it is not asked anything any more.
// Commands without a device address or channel are refused and logged.
//
// GUI thread only. The video cell owns its controller (Qt parent). The queue
// is the controller's child; when the controller goes while commands are
// still on their way, the queue finishes them on its own and then deletes
// itself.
class PTZController : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultMoveMs = 1000;

    // LAPI PTZ command codes.
    enum Code : unsigned {
        CodeStop = 0x0901,
        CodeZoomInStop = 0x0301,
        CodeZoomIn = 0x0302,
        CodeZoomOutStop = 0x0303,
        CodeZoomOut = 0x0304,
        CodeTurnUp = 0x0402,
        CodeTurnDown = 0x0404,
        CodeTurnRight = 0x0502,
        CodeTurnLeft = 0x0504,
        CodeTurnUpLeft = 0x0702,
        CodeTurnDownLeft = 0x0704,
        CodeTurnUpRight = 0x0802,
        CodeTurnDownRight = 0x0804,
    };

    explicit PTZController(QObject* parent = nullptr);
    ~PTZController() override;

    // The device and channel of the following commands. A running move on
    // another camera or channel is stopped first.
    void SetInfo(QString deviceTokenArg, QString videoSourceTokenArg, QString ipAddressArg, int portArg,
                 QString usernameArg, QString passwordArg);
    // Stops a running move and forgets the device.
    void Reset();
    // The device was removed: nothing more reaches it. Its commands still
    // waiting in the queue (a running move's stop among them) are dropped,
    // one in flight is abandoned, and a controller serving it forgets it
    // without stopping the move. Commands for other devices go on.
    void ForgetDevice(const QString& deviceTokenArg);
    // Rebuilds commandUrl from the address, port and channel; empty when
    // either of address and channel is missing or the address is no host.
    void UpdateUrl();
    // Sends one command to commandUrl as it stands (it is not rebuilt) and
    // remembers stopCode in stopCommand. paraKeys selects "Para1".."Para3",
    // else "Param1".."Param3".
    void RunNetCommand(unsigned command, int value1, int value2, bool paraKeys, unsigned stopCode);

    // The JSON text of a command: {"PTZCmd":<code>,"Para1":<v1>,"Para2":<v2>,"Para3":0}
    // (or the "Param" keys), compact, numbers in decimal.
    static QByteArray MakeCommandBody(unsigned command, int value1, int value2, bool paraKeys);

    // Single commands without a move (no timing, no stop of their own).
    void TurnUp_Start(int speed);
    void TurnDown_Start(int speed);
    void Stop();
    void RunStopCommand(unsigned command);

    QString GetCommandUrl() const { return commandUrl; }
    QString GetDeviceToken() const { return deviceToken; }
    QString GetVideoSourceToken() const { return videoSourceToken; }
    int GetPort() const { return port; }
    unsigned GetStopCommand() const { return stopCommand; }
    // True from a move's start until its stop has been queued.
    bool IsMoving() const { return moveRunning; }

signals:
    // A command was handed to the HTTP layer, and its exchange ended (ok: the
    // device accepted it). For whoever watches the camera's traffic.
    void signal_command_sent(QByteArray bodyArg);
    void signal_command_finished(QByteArray bodyArg, bool okArg);

public slots:
    void slot_TurnUp(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnDown(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnLeft(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnRight(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnUpLeft(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnUpRight(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnDownLeft(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_TurnDownRight(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_ZoomIn(int speedArg, int durationInMSArg = DefaultMoveMs);
    void slot_ZoomOut(int speedArg, int durationInMSArg = DefaultMoveMs);

    // The move time is up: the running move's stop is queued behind its start.
    void slot_stopTimer();
    void slot_authenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void slot_downloadProgress(qulonglong current_position, qulonglong total_size);
    void slot_finished();

private:
    void move(unsigned startCode, int value1, int value2, bool paraKeys, unsigned stopCode, int durationMs);
    // Queues the running move's stop now.
    void endMove();
    // The command for commandUrl with the current login; 0 and a log line
    // when there is no address or channel.
    quint64 send(unsigned command, int value1, int value2, bool paraKeys);

    QTimer* stopTimer = nullptr; // child; times the running move
    QString deviceToken;
    QString videoSourceToken;
    QString ipAddress;
    int port = 0;
    QString username;
    QString password;
    QString commandUrl;
    unsigned stopCommand = 0;

    PtzCommandQueue* queue = nullptr; // child, see the class comment
    bool moveRunning = false;
    quint64 moveStartId = 0;
    int moveDurationMs = 0;
    PtzCommandQueue::Command moveStop; // the running move's stop, for its own camera
};
