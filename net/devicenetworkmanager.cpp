#include "net/devicenetworkmanager.h"

#include "core/networkutilities.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Bytes read from a connection at a time (into the pool's scratch buffer,
// which stays in the cache), and at most in one pass of the event loop. The
// sockets are unbuffered: what is not read stays in the connection, and a
// device that sends faster than the thread reads is held back by it.
constexpr qint64 PieceBytes = 256 * 1024;
constexpr qint64 PassBytes = 1024 * 1024;
// A chunk size line (size and extensions) longer than this is no HTTP.
constexpr int MaxChunkSizeLine = 1024;
// A kept connection unused this long is closed, as Qt closes its own; the
// kept connections are looked at every IdleSweepMs.
constexpr qint64 KeepIdleMs = 120000;
constexpr int IdleSweepMs = 30000;

// The attribute that marks a reply cut off at the cap.
const QNetworkRequest::Attribute CutOffAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x5a1);

// Qt's error code for an HTTP status of 400 and above.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

// The comma-separated tokens of a header value, in lower case.
QList<QByteArray> tokens(const QByteArray& value)
{
    QList<QByteArray> all;
    for (const QByteArray& token : value.split(','))
        all.append(token.trimmed().toLower());
    return all;
}

// A header value as it may go on the wire: no line breaks of its own.
QByteArray oneLine(QByteArray value)
{
    return value.replace('\r', ' ').replace('\n', ' ');
}

} // namespace

class DeviceHttpReply;

// The kept and busy connections of one manager, per host and port. Owned by
// the manager; owns its sockets.
class DeviceConnectionPool : public QObject
{
public:
    explicit DeviceConnectionPool(QObject* parent)
        : QObject(parent)
    {
        clock.start();
        connect(&sweep, &QTimer::timeout, this, [this] { CloseIdle(); });
    }

    // Hands the reply a connection (DeviceHttpReply::Start) now, or once one
    // is free. fresh: a new connection, none that was kept.
    void Ask(DeviceHttpReply* reply, bool fresh);
    // A reply waiting for a connection is gone.
    void Withdraw(DeviceHttpReply* reply);
    // A connection back from a reply: kept for the next request when
    // reusable, else closed.
    void GiveBack(QTcpSocket* socket, bool reusable);
    // PieceBytes to read into, shared by the replies of the pool's thread.
    char* Scratch()
    {
        if (scratch.size() < PieceBytes)
            scratch.resize(int(PieceBytes));
        return scratch.data();
    }

private:
    struct Host
    {
        QList<QTcpSocket*> idle;
        int busy = 0;
        QList<QPointer<DeviceHttpReply>> waiting;
    };

    QTcpSocket* Open(DeviceHttpReply* reply);
    void Keep(QTcpSocket* socket);
    void Drop(QTcpSocket* socket);
    void Serve(const QString& key);
    void CloseIdle();

    QHash<QString, Host> hosts;
    QHash<QTcpSocket*, QString> keys;
    // When each kept connection was last given back.
    QHash<QTcpSocket*, qint64> idleSince;
    QElapsedTimer clock;
    QTimer sweep;
    QByteArray scratch;
};

// One exchange over a connection of the pool: writes the request and reads
// the answer, counting every byte of it.
class DeviceHttpReply : public QNetworkReply
{
public:
    DeviceHttpReply(DeviceConnectionPool* pool, qint64 cap, QNetworkAccessManager::Operation op,
                    const QNetworkRequest& request, const QByteArray& verb, const QByteArray& wire, QObject* parent)
        : QNetworkReply(parent)
        , pool(pool)
        , cap(cap)
        , headOnly(op == QNetworkAccessManager::HeadOperation)
        , wire(wire)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        if (op == QNetworkAccessManager::CustomOperation)
            setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        host = request.url().host();
        port = quint16(request.url().port(80));
        key = host + QLatin1Char(':') + QString::number(port);
    }

    ~DeviceHttpReply() override { Release(false); }

    QString Key() const { return key; }

    // The connection for this exchange, from the pool. The work starts from
    // the event loop, so that nothing is emitted inside the caller's call.
    void Start(QTcpSocket* socketArg, bool freshArg)
    {
        socket = socketArg;
        fresh = freshArg;
        waiting = false;
        QMetaObject::invokeMethod(this, [this] { Begin(); }, Qt::QueuedConnection);
    }

    void Queue()
    {
        waiting = true;
    }

    void abort() override
    {
        if (done)
            return;
        QNetworkReply::close();
        Fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    }

    qint64 bytesAvailable() const override { return body.size() - bodyRead + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

    void setReadBufferSize(qint64 size) override
    {
        QNetworkReply::setReadBufferSize(size);
        Resume();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin<qint64>(maxSize, body.size() - bodyRead);
        if (n <= 0)
            return done ? -1 : 0;
        memcpy(data, body.constData() + bodyRead, size_t(n));
        bodyRead += n;
        if (bodyRead == body.size()) {
            body.clear();
            bodyRead = 0;
        } else if (bodyRead >= PieceBytes) {
            body.remove(0, int(bodyRead));
            bodyRead = 0;
        }
        Resume();
        return n;
    }

private:
    enum class Phase { StatusLine, Headers, LengthBody, ChunkSize, ChunkData, ChunkEnd, Trailers, CloseBody, Done };

    void Begin()
    {
        if (done || !socket)
            return;
        connect(socket, &QTcpSocket::readyRead, this, [this] { Pump(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            peerClosed = true;
            Pump();
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError) {
                peerClosed = true;
                Pump();
            } else {
                SocketFailed(error);
            }
        });
        if (socket->state() == QAbstractSocket::ConnectedState) {
            // Bytes that came while the connection was kept: not ours to read.
            if (socket->bytesAvailable() > 0)
                SocketFailed(QAbstractSocket::UnknownSocketError);
            else
                Write();
            return;
        }
        connect(socket, &QTcpSocket::connected, this, [this] {
            socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            Write();
        });
        // Unbuffered: the request goes to the connection as it is written
        // (what does not fit waits in the socket), the answer is read from
        // the connection by Pump, and Qt keeps no copy of either.
        socket->connectToHost(host, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    void Write()
    {
        if (socket->write(wire) < 0)
            SocketFailed(socket->error());
    }

    bool Paused() const { return readBufferSize() > 0 && body.size() - bodyRead >= readBufferSize(); }

    // Reading goes on once the caller has taken enough of a paused answer.
    void Resume()
    {
        if (stalled && !done && socket && !Paused() && !resumeQueued) {
            resumeQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                resumeQueued = false;
                Pump();
            }, Qt::QueuedConnection);
        }
    }

    // Reads what the connection holds, as far as the caller's buffer allows,
    // and parses it.
    void Pump()
    {
        const QPointer<DeviceHttpReply> self(this);
        stalled = false;
        bool more = true;
        qint64 passBytes = 0;
        while (!done && socket) {
            const qint64 before = body.size();
            const bool metaData = Parse();
            if (!self || done)
                return;
            if (metaData) {
                emit metaDataChanged();
                if (!self || done)
                    return;
                continue; // the body may be here already
            }
            if (body.size() > before) {
                emit readyRead();
                if (!self || done)
                    return;
            }
            if (phase == Phase::Done) {
                Finish();
                return;
            }
            if (Paused()) {
                stalled = true;
                return;
            }
            if (!more || !pool)
                break;
            // What the connection holds, a piece at a time. With nothing
            // announced, one byte is asked for: the read tells whether the
            // connection has ended.
            const qint64 want = qMin(qMax<qint64>(socket->bytesAvailable(), 1), qMin(PieceBytes, cap - answerBytes + 1));
            const qint64 got = socket->read(pool->Scratch(), want);
            if (got < 0) {
                const QAbstractSocket::SocketError error = socket->error();
                if (error != QAbstractSocket::RemoteHostClosedError) {
                    SocketFailed(error);
                    return;
                }
                peerClosed = true;
                more = false;
                continue; // what was read before is parsed first
            }
            answerBytes += got;
            if (answerBytes > cap) {
                CutOff();
                return;
            }
            if (parsePos > 0) {
                pending.remove(0, parsePos);
                lineScan -= parsePos;
                parsePos = 0;
            }
            pending.append(pool->Scratch(), int(got));
            // A full piece may have more behind it; the rest of a pass's
            // worth comes with the next notification of the connection.
            passBytes += got;
            more = got == PieceBytes && passBytes < PassBytes;
        }
        if (!done && socket && peerClosed && !Paused())
            ConnectionEnded();
    }

    // Parses the pending bytes as far as they go; true when the head of the
    // answer has just been read.
    bool Parse()
    {
        while (phase != Phase::Done) {
            if (phase == Phase::LengthBody || phase == Phase::ChunkData || phase == Phase::CloseBody) {
                qint64 n = pending.size() - parsePos;
                if (phase != Phase::CloseBody)
                    n = qMin(n, remaining);
                if (n <= 0)
                    return false;
                body.append(pending.constData() + parsePos, int(n));
                parsePos += int(n);
                if (phase == Phase::CloseBody)
                    continue;
                remaining -= n;
                if (remaining == 0)
                    phase = phase == Phase::LengthBody ? Phase::Done : Phase::ChunkEnd;
                continue;
            }

            lineScan = qMax(lineScan, parsePos);
            const int lineEnd = pending.indexOf('\n', lineScan);
            if (lineEnd < 0) {
                lineScan = pending.size();
                if ((phase == Phase::ChunkSize || phase == Phase::ChunkEnd) && pending.size() - parsePos > MaxChunkSizeLine)
                    Broken(QStringLiteral("a chunk size line longer than %1 bytes").arg(MaxChunkSizeLine));
                return false;
            }
            QByteArray line = pending.mid(parsePos, lineEnd - parsePos);
            parsePos = lineScan = lineEnd + 1;
            if (line.endsWith('\r'))
                line.chop(1);

            switch (phase) {
            case Phase::StatusLine:
                if (!line.isEmpty() && !ReadStatus(line))
                    return false;
                break;
            case Phase::Headers:
                if (!line.isEmpty()) {
                    if (!ReadHeader(line))
                        return false;
                    break;
                }
                if (statusCode >= 100 && statusCode < 200) {
                    // an interim answer: the real one follows
                    phase = Phase::StatusLine;
                    fields.clear();
                    break;
                }
                return EndOfHead();
            case Phase::ChunkSize: {
                const int extension = line.indexOf(';');
                QByteArray digits = (extension < 0 ? line : line.left(extension)).trimmed();
                bool ok = !digits.isEmpty();
                for (const char c : qAsConst(digits))
                    ok = ok && isxdigit(uchar(c));
                if (!ok) {
                    Broken(QStringLiteral("a chunk size that is no hexadecimal number"));
                    return false;
                }
                while (digits.size() > 1 && digits.at(0) == '0')
                    digits.remove(0, 1);
                // More than 15 digits is more than any cap.
                const qint64 size = digits.size() <= 15 ? digits.toLongLong(nullptr, 16) : cap + 1;
                if (size > cap - answerBytes + (pending.size() - parsePos)) {
                    CutOff();
                    return false;
                }
                remaining = size;
                phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
                break;
            }
            case Phase::ChunkEnd:
                if (!line.isEmpty()) {
                    Broken(QStringLiteral("a chunk longer than its size"));
                    return false;
                }
                phase = Phase::ChunkSize;
                break;
            case Phase::Trailers:
                if (line.isEmpty())
                    phase = Phase::Done;
                break;
            default:
                break;
            }
        }
        return false;
    }

    bool ReadStatus(const QByteArray& line)
    {
        // "HTTP/n.n xxx Reason"
        if (line.size() < 12 || !line.startsWith("HTTP/") || line.at(6) != '.' || line.at(8) != ' '
            || !isdigit(uchar(line.at(5))) || !isdigit(uchar(line.at(7)))) {
            Broken(QStringLiteral("no HTTP status line"));
            return false;
        }
        const int space = line.indexOf(' ', 9);
        bool ok = false;
        statusCode = line.mid(9, space < 0 ? -1 : space - 9).toInt(&ok);
        if (!ok || statusCode < 100 || statusCode > 999) {
            Broken(QStringLiteral("no HTTP status code"));
            return false;
        }
        version = line.mid(5, 3);
        reasonPhrase = space < 0 ? QString() : QString::fromLatin1(line.constData() + space + 1, line.size() - space - 1);
        phase = Phase::Headers;
        return true;
    }

    bool ReadHeader(const QByteArray& line)
    {
        if (line.at(0) == ' ' || line.at(0) == '\t') {
            // the value goes on from the line before
            if (!fields.isEmpty())
                fields.last().second += ' ' + line.trimmed();
            return true;
        }
        const int colon = line.indexOf(':');
        if (colon <= 0)
            return true;
        if (fields.size() >= DeviceNetworkManager::MaxHeaderFields) {
            Broken(QStringLiteral("more than %1 header fields").arg(DeviceNetworkManager::MaxHeaderFields));
            return false;
        }
        fields.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        return true;
    }

    // The head is complete: it becomes the reply's meta data, and the
    // framing of the body follows from it.
    bool EndOfHead()
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, statusCode);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reasonPhrase);

        // As Qt does: the values of a name sent more than once joined, the
        // name at the place of its last line; of "Location" only the last.
        QList<QPair<QByteArray, QByteArray>> joined;
        QHash<QByteArray, int> at;
        for (const auto& field : qAsConst(fields)) {
            const QByteArray name = field.first.toLower();
            QByteArray value = field.second;
            const auto earlier = at.constFind(name);
            if (earlier != at.constEnd()) {
                const QByteArray before = joined.at(*earlier).second;
                if (name != "location" && !before.isEmpty())
                    value = before + (name == "set-cookie" ? "\n" : ", ") + value;
                joined[*earlier].first.clear();
            }
            at.insert(name, joined.size());
            joined.append({field.first, value});
        }
        QByteArray transferEncoding, contentLength, connection;
        for (const auto& field : qAsConst(joined)) {
            if (field.first.isEmpty())
                continue;
            setRawHeader(field.first, field.second);
            const QByteArray name = field.first.toLower();
            if (name == "transfer-encoding")
                transferEncoding = field.second;
            else if (name == "content-length")
                contentLength = field.second;
            else if (name == "connection")
                connection = field.second;
        }
        fields.clear();

        keepAlive = version == "1.1" ? !tokens(connection).contains("close") : tokens(connection).contains("keep-alive");
        bool lengthOk = false;
        const qint64 length = contentLength.toLongLong(&lengthOk);
        if (headOnly || statusCode == 204 || statusCode == 304) {
            phase = Phase::Done;
        } else if (transferEncoding.toLower().contains("chunked")) {
            phase = Phase::ChunkSize;
        } else if (lengthOk && length >= 0) {
            if (length > cap - answerBytes + (pending.size() - parsePos)) {
                CutOff();
                return false;
            }
            remaining = length;
            phase = length == 0 ? Phase::Done : Phase::LengthBody;
        } else {
            phase = Phase::CloseBody;
        }
        return true;
    }

    // The device closed the connection and everything it sent is parsed.
    void ConnectionEnded()
    {
        if (phase == Phase::CloseBody) {
            phase = Phase::Done;
            keepAlive = false;
            Finish();
        } else if (CanRetry()) {
            Retry();
        } else {
            Fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
        }
    }

    void SocketFailed(QAbstractSocket::SocketError error)
    {
        if (done)
            return;
        if (CanRetry()) {
            Retry();
            return;
        }
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            Fail(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
            break;
        case QAbstractSocket::HostNotFoundError:
            Fail(QNetworkReply::HostNotFoundError, QStringLiteral("Host %1 not found").arg(host));
            break;
        case QAbstractSocket::SocketTimeoutError:
            Fail(QNetworkReply::TimeoutError, QStringLiteral("Socket operation timed out"));
            break;
        default:
            Fail(QNetworkReply::UnknownNetworkError, socket ? socket->errorString() : QStringLiteral("Unknown error"));
            break;
        }
    }

    // A kept connection that failed before any byte of the answer: the
    // device may have closed it while it waited.
    bool CanRetry() const { return !fresh && !retried && answerBytes == 0; }

    void Retry()
    {
        retried = true;
        Release(false);
        if (pool) {
            waiting = true;
            pool->Ask(this, true);
        }
    }

    void Broken(const QString& what)
    {
        Fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer breaks HTTP: %1.").arg(what));
    }

    void CutOff()
    {
        body.clear();
        bodyRead = 0;
        setAttribute(CutOffAttribute, true);
        Fail(QNetworkReply::UnknownContentError, DeviceNetworkManager::TooLargeText(cap));
    }

    // The connection goes back to the pool; kept only when the answer ended
    // cleanly where the device said it would.
    void Release(bool reusable)
    {
        if (waiting && pool)
            pool->Withdraw(this);
        waiting = false;
        if (!socket)
            return;
        QTcpSocket* connection = socket;
        socket = nullptr;
        disconnect(connection, nullptr, this, nullptr);
        reusable = reusable && parsePos == pending.size() && connection->bytesAvailable() == 0
                   && connection->bytesToWrite() == 0 && connection->state() == QAbstractSocket::ConnectedState;
        if (pool)
            pool->GiveBack(connection, reusable);
    }

    void Finish()
    {
        done = true;
        Release(keepAlive);
        pending.clear();
        if (statusCode >= 400) {
            QNetworkReply::NetworkError code = errorForStatus(statusCode);
            QString text;
            if (code == QNetworkReply::AuthenticationRequiredError)
                text = QStringLiteral("Host requires authentication");
            else if (code == QNetworkReply::ProxyAuthenticationRequiredError)
                text = QStringLiteral("Proxy requires authentication");
            else
                text = QStringLiteral("Error transferring %1 - server replied: %2").arg(url().toString(), reasonPhrase);
            setError(code, text);
            emit errorOccurred(code);
        }
        setFinished(true);
        emit finished();
    }

    void Fail(QNetworkReply::NetworkError code, const QString& text)
    {
        if (done)
            return;
        done = true;
        phase = Phase::Done;
        pending.clear();
        Release(false);
        setError(code, text);
        emit errorOccurred(code);
        setFinished(true);
        emit finished();
    }

    QPointer<DeviceConnectionPool> pool;
    const qint64 cap;
    const bool headOnly;
    const QByteArray wire;
    QString host;
    quint16 port = 80;
    QString key;

    QPointer<QTcpSocket> socket;
    bool fresh = true;
    bool retried = false;
    bool waiting = false;
    bool peerClosed = false;
    bool resumeQueued = false;
    // Pump stopped because the caller had not taken enough of the answer.
    bool stalled = false;
    bool done = false;

    Phase phase = Phase::StatusLine;
    qint64 answerBytes = 0;
    QByteArray pending;
    int parsePos = 0;
    int lineScan = 0;
    qint64 remaining = 0;

    QByteArray version;
    int statusCode = 0;
    QString reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> fields;
    bool keepAlive = false;

    QByteArray body;
    qint64 bodyRead = 0;
};

// ---------------------------------------------------------------------------
// DeviceConnectionPool

void DeviceConnectionPool::Ask(DeviceHttpReply* reply, bool fresh)
{
    Host& entry = hosts[reply->Key()];
    if (!fresh && !entry.idle.isEmpty()) {
        QTcpSocket* socket = entry.idle.takeLast();
        disconnect(socket, nullptr, this, nullptr);
        idleSince.remove(socket);
        ++entry.busy;
        reply->Start(socket, false);
    } else if (entry.busy < DeviceNetworkManager::MaxConnectionsPerHost) {
        ++entry.busy;
        reply->Start(Open(reply), true);
    } else {
        reply->Queue();
        entry.waiting.append(reply);
    }
}

void DeviceConnectionPool::Withdraw(DeviceHttpReply* reply)
{
    const auto found = hosts.find(reply->Key());
    if (found != hosts.end())
        found->waiting.removeAll(reply);
}

QTcpSocket* DeviceConnectionPool::Open(DeviceHttpReply* reply)
{
    auto* socket = new QTcpSocket(this);
    // Devices are reached directly, never through a proxy.
    socket->setProxy(QNetworkProxy::NoProxy);
    keys.insert(socket, reply->Key());
    return socket;
}

void DeviceConnectionPool::GiveBack(QTcpSocket* socket, bool reusable)
{
    const QString key = keys.value(socket);
    Host& entry = hosts[key];
    --entry.busy;
    if (reusable)
        Keep(socket);
    else
        Drop(socket);
    Serve(key);
}

void DeviceConnectionPool::Keep(QTcpSocket* socket)
{
    const QString key = keys.value(socket);
    hosts[key].idle.append(socket);
    idleSince.insert(socket, clock.elapsed());
    if (!sweep.isActive())
        sweep.start(IdleSweepMs);
    // A kept connection that the device closes, or that brings bytes
    // nobody asked for, is dropped.
    auto forget = [this, socket] {
        const QString key = keys.value(socket);
        if (hosts[key].idle.removeAll(socket) > 0)
            Drop(socket);
        Serve(key);
    };
    connect(socket, &QTcpSocket::disconnected, this, forget);
    connect(socket, &QTcpSocket::readyRead, this, forget);
    connect(socket, &QTcpSocket::errorOccurred, this, forget);
}

void DeviceConnectionPool::Drop(QTcpSocket* socket)
{
    disconnect(socket, nullptr, this, nullptr);
    keys.remove(socket);
    idleSince.remove(socket);
    socket->abort();
    socket->deleteLater();
}

void DeviceConnectionPool::Serve(const QString& key)
{
    Host& entry = hosts[key];
    while (!entry.waiting.isEmpty() && (!entry.idle.isEmpty() || entry.busy < DeviceNetworkManager::MaxConnectionsPerHost)) {
        const QPointer<DeviceHttpReply> next = entry.waiting.takeFirst();
        if (next)
            Ask(next, false);
    }
    if (entry.idle.isEmpty() && entry.busy == 0 && entry.waiting.isEmpty())
        hosts.remove(key);
}

void DeviceConnectionPool::CloseIdle()
{
    const qint64 now = clock.elapsed();
    const QList<QTcpSocket*> kept = idleSince.keys();
    for (QTcpSocket* socket : kept) {
        if (now - idleSince.value(socket) < KeepIdleMs)
            continue;
        const QString key = keys.value(socket);
        hosts[key].idle.removeAll(socket);
        Drop(socket);
        Serve(key);
    }
    if (idleSince.isEmpty())
        sweep.stop();
}

// ---------------------------------------------------------------------------
// DeviceNetworkManager

DeviceNetworkManager::DeviceNetworkManager(qint64 answerCap, QObject* parent)
    : QNetworkAccessManager(parent)
    , cap(answerCap)
    , pool(new DeviceConnectionPool(this))
{
}

DeviceNetworkManager::~DeviceNetworkManager() = default;

bool DeviceNetworkManager::CutOffAtCap(const QNetworkReply* reply)
{
    return reply && reply->attribute(CutOffAttribute).toBool();
}

QString DeviceNetworkManager::TooLargeText(qint64 capArg)
{
    return QStringLiteral("The answer is larger than %1 bytes; it was not read.").arg(capArg);
}

QNetworkReply* DeviceNetworkManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    const QUrl url = request.url();
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return QNetworkAccessManager::createRequest(op, request, outgoingData);

    QByteArray verb;
    switch (op) {
    case GetOperation:
        verb = "GET";
        break;
    case HeadOperation:
        verb = "HEAD";
        break;
    case PostOperation:
        verb = "POST";
        break;
    case PutOperation:
        verb = "PUT";
        break;
    case DeleteOperation:
        verb = "DELETE";
        break;
    default:
        verb = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        break;
    }
    QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();

    QByteArray hostField = QHostAddress(url.host()).protocol() == QAbstractSocket::IPv6Protocol
                               ? '[' + url.host().toLatin1() + ']'
                               : QUrl::toAce(url.host());
    if (url.port() != -1)
        hostField += ':' + QByteArray::number(url.port());

    QByteArray wire = oneLine(verb) + ' ' + YVN::HttpRequestTarget(url) + " HTTP/1.1\r\nHost: " + hostField + "\r\n";
    bool hasType = false;
    bool hasAgent = false;
    qint64 statedLength = -1;
    for (const QByteArray& name : request.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        if (lower == "host" || lower == "connection")
            continue;
        if (lower == "content-length") {
            bool ok = false;
            statedLength = request.rawHeader(name).trimmed().toLongLong(&ok);
            if (!ok)
                statedLength = -1;
            continue;
        }
        hasType = hasType || lower == "content-type";
        hasAgent = hasAgent || lower == "user-agent";
        wire += oneLine(name) + ": " + oneLine(request.rawHeader(name)) + "\r\n";
    }
    if (outgoingData || !body.isEmpty()) {
        // A stated length shorter than the body sends only that much.
        if (statedLength >= 0 && statedLength < body.size())
            body.truncate(int(statedLength));
        wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        if (!hasType && op == PostOperation)
            wire += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    if (!hasAgent)
        wire += "User-Agent: Mozilla/5.0\r\n";
    wire += "Connection: Keep-Alive\r\n\r\n" + body;

    auto* reply = new DeviceHttpReply(pool, cap, op, request, verb, wire, this);
    pool->Ask(reply, false);
    return reply;
}
