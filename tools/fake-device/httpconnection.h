#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpSocket;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method;
    QByteArray target;   // as on the request line
    QByteArray version;
    QString path;        // target without the query, percent-decoded
    QString query;       // text after "?", as sent
    HeaderList headers;  // in arrival order, names as sent
    QByteArray body;
    qint64 firstByteMs = 0; // when its first bytes arrived (ms since 1970 UTC)

    QByteArray header(const QByteArray& name) const;
};

struct HttpResponse
{
    // Endless: the head and body, then nextPart(1), nextPart(2), ... every
    // partIntervalMs until the client goes away (an event stream).
    enum class Action { Send, Hang, Close, Cut, Stream, Endless };

    int status = 200;
    QByteArray contentType;
    HeaderList headers;
    QByteArray body;
    Action action = Action::Send;
    int delayMs = 0;
    bool omitLength = false; // the headers already carry Content-Length
    std::function<QByteArray(int)> nextPart;
    int partIntervalMs = 0;
    // Called once the answer's head and body were handed to the socket
    // (after any delay); not for Hang and Close.
    std::function<void()> onSent;
};

// How the connections of a device behave on the wire. Everything is off by
// default, which is loopback: an answer leaves in one write the moment it is
// ready, and a kept connection stays open until the client closes it. The
// options make loopback look like a real network and a real embedded web
// server; they change only how the bytes travel, never what they say.
struct LinkShape
{
    // Above 0: every answer is written in pieces of at most this many bytes
    // (one TCP segment on a real link), each flushed on its own with
    // TCP_NODELAY, pieceGapMs apart.
    int pieceBytes = 0;
    int pieceGapMs = 2;
    // Before the first byte of every answer (after any delay of the answer).
    int latencyMs = 0;
    // The connection is closed after every answer without saying so: no
    // "Connection: close", HTTP/1.1 keep-alive implied, Content-Length sent.
    bool closeAfterAnswer = false;
    // 2 or more: the Nth, 2Nth ... request of a kept connection is dropped as
    // it arrives (the device's idle time-out racing the request): the
    // connection is closed without an answer. The first request of a fresh
    // connection is always answered.
    int dropEvery = 0;

    bool IsLoopback() const { return pieceBytes <= 0 && latencyMs <= 0; }
};

class HttpConnection;

// Whoever answers the requests of a connection.
class HttpHandler
{
public:
    virtual ~HttpHandler() = default;
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
};

// One HTTP/1.1 client connection: reads requests one after the other (keep-alive)
// and writes the handler's answers, each after its delay, shaped by the link.
// Every wait is a timer: one process serves many devices and never blocks.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    HttpConnection(QTcpSocket* socket, HttpHandler* handler, const LinkShape& link, QObject* parent);

    static QByteArray ReasonPhrase(int status);

private slots:
    void slot_readyRead();

private:
    void processBuffer();
    void send(const HttpResponse& response, bool keepAlive);
    // After the answer's last byte went out: the endless parts, the close or
    // the next request.
    void sent(const HttpResponse& response, bool keepAlive, bool endless);
    void fail(int status);
    // Hands bytes to the socket: at once on loopback, else after waitMs and
    // in pieces; done runs once they are all written.
    void transmit(const QByteArray& data, int waitMs, std::function<void()> done);
    void writePiece();

    QTcpSocket* socket;
    HttpHandler* handler;
    LinkShape link;
    QByteArray buffer;
    // Bytes not yet written by writePiece, from outgoingAt on.
    QByteArray outgoing;
    int outgoingAt = 0;
    bool pumping = false;
    std::function<void()> afterOutgoing;
    int requests = 0; // requests that arrived on this connection
    qint64 bufferStartMs = 0; // arrival of the buffer's first bytes
    qint64 lastReadMs = 0;
    bool busy = false;
    bool closed = false;
};
