/*
 * Turns a socket's bytes into HTTP requests, passes each to the handler and writes the answers
 * back, using timers for every delay. slot_readyRead appends to a buffer, and processBuffer cuts
 * one complete request at a time from it. The answer goes through send, after its delayMs if it
 * has one, and on a shaped link through transmit and writePiece. sent then closes the connection,
 * starts the endless parts, or clears busy so pipelined requests go on. The busy flag allows only
 * one answer in flight at a time, and closed stops all further writes. The connection owns its
 * socket and deletes itself when the socket disconnects.
 */
#include "httpconnection.h"

#include <QDateTime>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
// A header block that passes this size without its blank line is refused with 431.
constexpr int MaxHeaderBytes = 64 * 1024;
// A larger Content-Length is refused with 413 before any of the body is awaited.
constexpr qint64 MaxBodyBytes = 64 * 1024 * 1024;
} // namespace

// Returns the first match, compared without regard to case; a missing header gives an empty array,
// the same as an empty value.
QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

HttpConnection::HttpConnection(QTcpSocket* socketArg, HttpHandler* handlerArg, const LinkShape& linkArg, QObject* parent)
    : QObject(parent)
    , socket(socketArg)
    , handler(handlerArg)
    , link(linkArg)
{
    // As a child, the socket is destroyed together with the connection.
    socket->setParent(this);
    // Without it the kernel would gather the small pieces into one segment.
    if (link.pieceBytes > 0)
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::slot_readyRead);
    // closed stops timers that are still pending from writing to the socket; deleteLater lets the
    // current events finish before the object goes.
    connect(socket, &QTcpSocket::disconnected, this, [this]() {
        closed = true;
        deleteLater();
    });
}

// Any status not listed gets the generic phrase, so 302 goes out as "HTTP/1.1 302 Status".
QByteArray HttpConnection::ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

void HttpConnection::slot_readyRead()
{
    lastReadMs = QDateTime::currentMSecsSinceEpoch();
    // The first-byte time is only taken when the buffer was empty, so a request that arrives over
    // several reads keeps the time of its first piece.
    if (buffer.isEmpty())
        bufferStartMs = lastReadMs;
    buffer.append(socket->readAll());
    processBuffer();
}

void HttpConnection::fail(int status)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = ReasonPhrase(status) + "\n";
    // keepAlive false: the connection closes once the error text is out.
    send(response, false);
}

void HttpConnection::processBuffer()
{
    // Handles pipelined requests one after another and stops while an answer is pending.
    while (!busy && !closed) {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // No blank line yet: wait for more bytes, unless 70000 bytes without one have already
            // arrived, which is answered with 431.
            if (buffer.size() > MaxHeaderBytes)
                fail(431);
            return;
        }
        if (headerEnd > MaxHeaderBytes) {
            fail(431);
            return;
        }

        HttpRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        // Exactly three space-separated parts are required: "GET /a HTTP/1.1" passes, while a
        // doubled space makes four parts and gets a 400.
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/")) {
            fail(400);
            return;
        }
        request.method = requestLine[0];
        request.target = requestLine[1];
        request.version = requestLine[2];
        for (int i = 1; i < lines.size(); ++i) {
            QByteArray line = lines[i];
            if (line.endsWith('\r'))
                line.chop(1);
            const int colon = line.indexOf(':');
            // A line with no colon, or one that starts with a colon, makes the whole request a
            // 400; names are kept as sent and values are trimmed.
            if (colon <= 0) {
                fail(400);
                return;
            }
            request.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
        }

        // Chunked or other transfer codings are not parsed, so any Transfer-Encoding gets a 501.
        if (!request.header("Transfer-Encoding").isEmpty()) {
            fail(501);
            return;
        }
        qint64 length = 0;
        const QByteArray lengthText = request.header("Content-Length");
        if (!lengthText.isEmpty()) {
            bool ok = false;
            length = lengthText.toLongLong(&ok);
            if (!ok || length < 0) {
                fail(400);
                return;
            }
            if (length > MaxBodyBytes) {
                fail(413);
                return;
            }
        }
        // For example, a header end at 100 and a Content-Length of 50 need at least 154 buffered
        // bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return; // wait for the rest of the body
        ++requests;
        // requests counts from 1, so with dropEvery 3 the 3rd, 6th, 9th... are dropped, and the
        // first request is never dropped.
        if (link.dropEvery >= 2 && requests % link.dropEvery == 0) {
            // The device gave up the kept connection as this request came:
            // no answer, no log entry, the connection closes.
            closed = true;
            buffer.clear();
            socket->disconnectFromHost();
            return;
        }
        // The int casts hold because length was capped at MaxBodyBytes.
        request.body = buffer.mid(headerEnd + 4, int(length));
        buffer.remove(0, headerEnd + 4 + int(length));
        request.firstByteMs = bufferStartMs;
        // What is left came with the latest read.
        bufferStartMs = lastReadMs;

        const int q = request.target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(q < 0 ? request.target : request.target.left(q));
        request.query = q < 0 ? QString() : QString::fromUtf8(request.target.mid(q + 1));

        const QByteArray connectionHeader = request.header("Connection").toLower();
        // HTTP/1.0 stays open only with an explicit keep-alive; any other version stays open
        // unless the client sends "close".
        const bool keepAlive = request.version == "HTTP/1.0" ? connectionHeader == "keep-alive" : connectionHeader != "close";

        HttpResponse response = handler->Handle(request);
        if (request.method == "HEAD") {
            // The length of the body that a GET would get, and no body.
            response.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(response.body.size())));
            response.body.clear();
            response.omitLength = true;
        }
        // Set before the answer is sent, even when sending is delayed, so that later buffered
        // requests wait for it.
        busy = true;
        if (response.delayMs > 0) {
            QPointer<HttpConnection> self(this);
            QTimer::singleShot(response.delayMs, this, [self, response, keepAlive]() {
                if (self)
                    self->send(response, keepAlive);
            });
        } else {
            send(response, keepAlive);
        }
    }
}

void HttpConnection::send(const HttpResponse& response, bool keepAlive)
{
    // Nothing is written after a disconnect or a drop.
    if (closed)
        return;
    switch (response.action) {
    case HttpResponse::Action::Hang:
        // busy stays set, so later requests pile up in the buffer unanswered.
        return; // stays busy: this connection never answers again
    case HttpResponse::Action::Close:
        closed = true;
        socket->abort();
        deleteLater();
        return;
    default:
        break;
    }

    // Endless without a nextPart falls through as an ordinary answer with a Content-Length.
    const bool endless = response.action == HttpResponse::Action::Endless && response.nextPart;
    const bool stream = response.action == HttpResponse::Action::Stream || endless;
    const bool cut = response.action == HttpResponse::Action::Cut;
    // A stream has no length, so only the close marks its end; a cut answer has to close after its
    // half body.
    if (stream || cut)
        keepAlive = false;
    // An embedded server that closes after every answer does not say so.
    const bool silentClose = keepAlive && link.closeAfterAnswer;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
    head += "Server: fake-device\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    if (!stream && !response.omitLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (!silentClose)
        head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";

    // For example, a body of 1001 bytes declares Content-Length 1001 but only 500 bytes are
    // written, and the connection then closes.
    const QByteArray body = cut ? response.body.left(response.body.size() / 2) : response.body;
    // silentClose ends the connection in sent even though the head promised keep-alive.
    keepAlive = keepAlive && !silentClose;
    if (link.IsLoopback()) {
        // Head and body written apart: a download's body is not copied once more.
        socket->write(head);
        socket->write(body);
        socket->flush();
        sent(response, keepAlive, endless);
        return;
    }
    // On a shaped link, head and body travel as one buffer, and the first piece waits latencyMs.
    transmit(head + body, link.latencyMs, [this, response, keepAlive, endless]() { sent(response, keepAlive, endless); });
}

void HttpConnection::sent(const HttpResponse& response, bool keepAlive, bool endless)
{
    if (response.onSent)
        response.onSent();

    if (endless) {
        auto* timer = new QTimer(this);
        auto count = std::make_shared<int>(0);
        const auto nextPart = response.nextPart;
        connect(timer, &QTimer::timeout, this, [this, count, nextPart]() {
            if (!closed)
                transmit(nextPart(++*count), 0, nullptr);
        });
        // Parts are numbered 1, 2, 3... and each goes out with no extra wait; an interval of 0 is
        // raised to 1 ms.
        timer->start(qMax(1, response.partIntervalMs));
        return; // stays busy until the client closes the connection
    }
    if (!keepAlive) {
        closed = true;
        // disconnectFromHost closes only after the pending writes have gone out.
        socket->disconnectFromHost();
        return;
    }
    busy = false;
    if (!buffer.isEmpty())
        QTimer::singleShot(0, this, &HttpConnection::processBuffer);
}

void HttpConnection::transmit(const QByteArray& data, int waitMs, std::function<void()> done)
{
    // While pieces are still being pumped, new data joins the queue even on loopback, so the byte
    // order is kept.
    if (link.IsLoopback() && !pumping) {
        socket->write(data);
        socket->flush();
        if (done)
            done();
        return;
    }
    outgoing += data;
    if (done)
        afterOutgoing = std::move(done);
    if (pumping)
        return; // the pieces already on their way take these along
    pumping = true;
    // PreciseTimer keeps the latency and the gaps close to the configured milliseconds.
    QTimer::singleShot(qMax(0, waitMs), Qt::PreciseTimer, this, &HttpConnection::writePiece);
}

void HttpConnection::writePiece()
{
    if (closed)
        return;
    const int left = outgoing.size() - outgoingAt;
    // With pieceBytes 1460, 3000 bytes go out as 1460, 1460 and 80, each pieceGapMs apart.
    const int n = link.pieceBytes > 0 ? qMin(left, link.pieceBytes) : left;
    socket->write(outgoing.constData() + outgoingAt, n);
    socket->flush();
    outgoingAt += n;
    if (outgoingAt < outgoing.size()) {
        QTimer::singleShot(qMax(0, link.pieceGapMs), Qt::PreciseTimer, this, &HttpConnection::writePiece);
        return;
    }
    outgoing.clear();
    outgoingAt = 0;
    pumping = false;
    if (afterOutgoing) {
        // Moved out and cleared before the call, so a callback that transmits again starts with an
        // empty slot.
        const std::function<void()> done = std::move(afterOutgoing);
        afterOutgoing = nullptr;
        done();
    }
}
