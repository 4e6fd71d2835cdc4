#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>

class HttpRequestWorker;

// Sends the PTZ commands of one controller one after the other: a command
// goes out only once the one before it has been answered or has failed, so
// the camera receives them in the order they were given, whichever
// connections the HTTP layer picks. Each command carries its own address and
// login, so a stop still reaches the camera of its start after the controller
// was given another device.
//
// GUI thread only. The request in flight (an HttpRequestWorker, which answers
// Basic and Digest challenges itself) is a child of the queue and is released
// when its exchange ends. A queue that its controller leaves behind
// (ReleaseWhenIdle) sends what it still holds and then deletes itself.
class PtzCommandQueue : public QObject
{
    Q_OBJECT

public:
    struct Command
    {
        QString url;
        QString username;
        QString password;
        QByteArray body;     // the JSON text, UTF-8
        QString deviceToken; // the device the command is for (Drop)
    };

    // Deadline of one exchange: a camera that never answers holds the
    // following commands (a move's stop among them) for at most this long.
    static constexpr int TimeoutMs = 5000;

    explicit PtzCommandQueue(QObject* parent = nullptr);
    ~PtzCommandQueue() override;

    // Queues a command and returns its id (never 0) for the two signals.
    quint64 Enqueue(const Command& command);
    // Takes a command that is still waiting out of the queue; false when it
    // has been sent already (or is unknown).
    bool Withdraw(quint64 id);
    // The device is gone: its commands still waiting are taken out, and its
    // command in flight is abandoned at once (the exchange is aborted, so no
    // challenge of it is answered with the login). Neither signal follows
    // for any of them; the commands of other devices go on.
    void Drop(const QString& deviceToken);
    // True when nothing is in flight and nothing waits.
    bool IsIdle() const { return !inFlight && pending.empty(); }
    // The id of the command in flight; 0 when none is.
    quint64 InFlightId() const { return inFlight ? current.id : 0; }
    // The queue finishes what it holds and then deletes itself (at once when
    // idle). For a queue without parent.
    void ReleaseWhenIdle();
    // Drop for every queue that still finishes what it holds after
    // ReleaseWhenIdle: their controllers, and with them every way to reach
    // them, are gone.
    static void DropInReleased(const QString& deviceToken);

signals:
    // The command was handed to the HTTP layer.
    void commandSent(quint64 id, QByteArray body);
    // Its exchange ended; ok when the device accepted it (HTTP 2xx and, for a
    // LAPI answer, "ResponseCode" 0). Failures are logged with the address
    // masked. Emitted before the next command is sent.
    void commandFinished(quint64 id, QByteArray body, bool ok);

private:
    struct Queued
    {
        quint64 id = 0;
        Command command;
    };

    void sendNext();
    void onFinished(HttpRequestWorker* worker);

    std::deque<Queued> pending;
    HttpRequestWorker* inFlight = nullptr; // child of the queue
    Queued current;
    quint64 lastId = 0;
    bool releaseWhenIdle = false;
};
