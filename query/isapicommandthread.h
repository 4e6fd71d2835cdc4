#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>

class QAuthenticator;
class QNetworkReply;

// The kind of request an IsapiCommandThread performs.
enum IsapiCommandType : int {
    IsapiCommandGet = 0,  // HTTP GET
    IsapiCommandPut = 1,  // HTTP PUT with a body
    IsapiCommandPost = 2  // HTTP POST with a body
};

// Performs exactly one ISAPI request (GET, PUT or POST) on a thread of its own
// and leaves the answer body in the buffer of its kind (getReply, putReply,
// postReply), for its creator to read once the thread has finished.
//
// Transport: the request goes through the shared HTTP layer
// (HttpRequestWorker) inside the running thread, so the network manager it
// uses belongs to that thread and is released (its curl handles and kept
// connections closed) before wait() returns. The login never
// travels in the URL: the worker answers the device's Basic or Digest
// challenge. Every request, whatever its kind, ends by its deadline
// (`timeout` ms) and is aborted there; an answer is capped at
// HttpRequestWorker::MaxResponseBytes.
//
// Outcome: a reply buffer holds the body only when the request finished with
// HTTP status 200; for any other status, a transport error, a time-out or an
// answer over the cap it stays empty and Succeeded() is false. The one
// exception is a GET with `streamWindow` set (an event stream that never
// ends by itself): at the deadline the bytes a 200 answer delivered so far
// are the result.
//
// Ownership and threads: the object has no Qt parent; its creator owns it and
// reads the buffers only after isFinished() (or wait()) — the running thread
// writes them. The destructor waits for a running thread (it ends by its
// deadline), so deleting the object never kills a running request.
class IsapiCommandThread : public QThread
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeoutMs = 10000;

    static IsapiCommandThread* CreateGet(QString address, int port, QString path, QString username, QString password,
                                         int timeout);
    static IsapiCommandThread* CreatePut(QString address, int port, QString path, QByteArray body, QString username,
                                         QString password, int timeout);
    static IsapiCommandThread* CreatePost(QString address, int port, QString path, QByteArray body, QString username,
                                          QString password, int timeout);

    // The parent argument is not passed on: the object never has a Qt parent.
    IsapiCommandThread(QString address, int port, QString path, QString username, QString password,
                       IsapiCommandType type, int timeout, QObject* parent = nullptr);
    ~IsapiCommandThread() override;

    // The request operations; each blocks the calling thread (processing its
    // events) until the answer or the deadline, clears and fills `reply`, and
    // returns true for a finished 200 answer. run() calls the one of
    // `commandType` on the new thread.
    bool GetData(QString address, int port, QString path, QByteArray& reply);
    bool PutData(QString address, int port, QString path, QByteArray body, QByteArray& reply);
    bool PostData(QString address, int port, QString path, QByteArray body, QByteArray& reply);

    // "http://" + address, ":" + port only when the port is above 0, then the
    // path (which may carry a query). Never any user-info; invalid when the
    // address is no plain host name or IP address, or the path does not start
    // with "/".
    static QUrl RequestUrl(const QString& address, int port, const QString& path);

    // Valid once the thread has finished: whether the last request finished
    // with status 200 (see the class comment), and its HTTP status (0: none).
    bool Succeeded() const { return succeeded; }
    int StatusCode() const { return statusCode; }

    QString address;
    int port = 0;
    QString username;
    QString password;
    QByteArray body;          // body of a PUT or POST; empty for a GET
    QString path;             // request path with any query
    QByteArray putReply;
    QByteArray postReply;
    QByteArray getReply;
    IsapiCommandType commandType = IsapiCommandGet;
    int timeout = DefaultTimeoutMs; // deadline of the whole request, ms; at most 0: nothing is sent
    bool streamWindow = false;      // a GET of an endless stream: see the class comment

public slots:
    // Kept for callers that connect a network manager of their own; the
    // thread's requests answer challenges through the shared HTTP layer.
    void downloadProgress(qulonglong current_position, qulonglong total_size);
    void slotAuthenticationRequired(QNetworkReply*, QAuthenticator* authenticator);

protected:
    void run() override;

private:
    bool Perform(const QByteArray& method, const QString& address, int port, const QString& path,
                 const QByteArray& body, QByteArray& reply);

    bool succeeded = false;
    int statusCode = 0;
};
