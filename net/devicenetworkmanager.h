#pragma once

#include <QNetworkAccessManager>

class QNetworkReply;
class DeviceConnectionPool;

// A network manager that reads the answers of devices itself, on its own
// thread, over plain sockets, instead of handing them to Qt's HTTP thread.
// Every byte of an answer is counted as it arrives, whatever its framing
// (status line, headers, chunk size lines, chunks, body), and the answer is
// cut off at the cap. Qt's own reader keeps a status line, a header or a
// chunk size line that never ends in memory until the request's deadline,
// reads a chunk of any announced size in one go for as long as the socket
// has bytes, and no signal tells its caller how much it holds. With this
// manager a device's answer never costs more than the cap, and a thread that
// is busy reads nothing meanwhile.
//
// Only "http" URLs take this road; every other scheme goes to Qt's own
// handling. A reply offers what Qt's HTTP replies offer the application:
// the status code and reason phrase attributes, the raw headers (a name sent
// more than once holds its values joined with ", "), the body through
// read() as it arrives, readyRead(), metaDataChanged(), the error codes and
// texts that Qt gives for HTTP statuses and socket failures, finished(), and
// the manager's finished(reply). No signal is emitted before the call that
// made the reply has returned. Authentication challenges and redirects are
// left to the caller: a 401 answer finishes with
// QNetworkReply::AuthenticationRequiredError, its body and headers readable.
// The request goes out with the caller's headers, "Host", "Connection:
// Keep-Alive" and, for a body, "Content-Length".
//
// Connections stay open for the next request to the same host and port, at
// most MaxConnectionsPerHost at a time; further requests wait for one. A
// request whose kept connection the device closed before answering is sent
// once more on a new connection. The manager owns its replies (Qt's rule:
// the caller releases each with deleteLater) and its connections.
class DeviceNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    // answerCap: the most bytes one answer may take, everything from its
    // status line to the end of its body counted.
    explicit DeviceNetworkManager(qint64 answerCap, QObject* parent = nullptr);
    ~DeviceNetworkManager() override;

    static constexpr int MaxConnectionsPerHost = 6;
    // Header fields of one answer; an answer with more is refused.
    static constexpr int MaxHeaderFields = 256;

    // True when the reply was cut off at the cap (error
    // QNetworkReply::UnknownContentError, nothing of it left to read).
    static bool CutOffAtCap(const QNetworkReply* reply);
    // The error text of an answer cut off at the cap.
    static QString TooLargeText(qint64 cap);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    const qint64 cap;
    DeviceConnectionPool* pool; // child of the manager
};
