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

class HttpConnection;

// Whoever answers the requests of a connection.
class HttpHandler
{
public:
    virtual ~HttpHandler() = default;
    virtual HttpResponse Handle(const HttpRequest& request) = 0;
};

// One HTTP/1.1 client connection: reads requests one after the other (keep-alive)
// and writes the handler's answers, each after its delay.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    HttpConnection(QTcpSocket* socket, HttpHandler* handler, QObject* parent);

    static QByteArray ReasonPhrase(int status);

private slots:
    void slot_readyRead();

private:
    void processBuffer();
    void send(const HttpResponse& response, bool keepAlive);
    void fail(int status);

    QTcpSocket* socket;
    HttpHandler* handler;
    QByteArray buffer;
    qint64 bufferStartMs = 0; // arrival of the buffer's first bytes
    qint64 lastReadMs = 0;
    bool busy = false;
    bool closed = false;
};
