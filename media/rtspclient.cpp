/*
 * Runs one RTSP 1.0 session over a single non-blocking TCP socket, with control replies and
 * interleaved RTP/RTCP frames sharing one fixed receive buffer. open parses the address and
 * connects, then describeAndSetUp sends OPTIONS, DESCRIBE, SETUP and PLAY. Each request goes
 * through command, which sends with sendAll, matches the reply by CSeq via readResponse, and
 * answers a login challenge through takeChallenge and authorization. After open, readPacket pulls
 * frames of the negotiated channels from the same buffer and reads replies to its keep-alives
 * inline. fill only appends bytes and compact reclaims used space only between whole units, so
 * positions inside one unit stay valid. Every failing path records its reason through fail, which
 * failure() and failureText() report.
 */
#include "media/rtspclient.h"

#include "core/digest.h"
#include "core/logging.h"
#include "media/hostlookup.h"
#include "media/monotonicclock.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Bounds on what a server may send.
constexpr int kMaxLineBytes = 8 * 1024;        // one line of a reply
// Counted from the start of the reply to the end of its last header line, so blank lines skipped
// before the status line count too.
constexpr int kMaxHeaderBytes = 32 * 1024;     // a reply's header block
// Includes the status line.
constexpr int kMaxHeaderLines = 64;
// A body larger than any acceptable session description is refused from its Content-Length, before
// it is buffered.
constexpr int kMaxBodyBytes = SessionDescription::kMaxSize;
// The number of replies with a foreign CSeq that command skips while waiting for its own.
constexpr int kMaxSkippedReplies = 256;        // older replies (keep-alives of a long pause) before ours
constexpr int kMaxRedirects = 4;
// Also the length limit every isToken check applies, host names included.
constexpr int kMaxFieldBytes = 512;            // session id, realm, nonce, opaque
// The receive buffer: more than twice the largest unit read at once (a reply
// with its header block and body, an interleaved frame of up to 64 KiB).
constexpr size_t kInputCapacity = 256 * 1024;
// compact moves the held bytes down when less than this much room is left at the end of the
// buffer.
constexpr size_t kReadChunk = 64 * 1024;
// Bounds the wait of a keep-alive request or RTCP report so the packet reader is never held up for
// long.
constexpr int kKeepAliveSendMs = 500;

// Server text made fit for a message: printable ASCII, short.
QString printable(const QByteArray& text, int maximum = 80)
{
    QString out;
    for (char c : text.left(maximum))
        out += (c >= 0x20 && c < 0x7f) ? QLatin1Char(c) : QLatin1Char('?');
    if (text.size() > maximum)
        out += QStringLiteral("...");
    return out;
}

// Printable ASCII, with or without spaces.
bool isPrintable(const QByteArray& text, bool spaces = true)
{
    for (char c : text) {
        // Without spaces the lower bound becomes 0x21. Bytes of 0x80 and above fail one of the two
        // bounds whether char is signed or not.
        if (c < (spaces ? 0x20 : 0x21) || c >= 0x7f)
            return false;
    }
    return true;
}

bool isToken(const QByteArray& text)
{
    // Non-empty, at most kMaxFieldBytes, with no spaces or control bytes.
    return !text.isEmpty() && text.size() <= kMaxFieldBytes && isPrintable(text, false);
}

// An address as it may stand in a request line.
bool isRequestUri(const QByteArray& text)
{
    // Request URIs may come from the server (Content-Base, control attributes, Location), hence
    // the length cap and the printable check.
    return !text.isEmpty() && text.size() <= 4096 && isPrintable(text, false);
}

bool startsWithNoCase(const QByteArray& text, const char* prefix)
{
    const int n = int(qstrlen(prefix));
    // Case-insensitive; text shorter than the prefix never matches.
    return text.size() >= n && qstrnicmp(text.constData(), prefix, uint(n)) == 0;
}

} // namespace

// An "rtsp://" address split into what the session needs; the login is
// percent-decoded and never part of url.
struct RtspClient::Address
{
    // Rebuilt from the parsed parts, so it carries the host and port exactly as written but never
    // the login.
    QByteArray url;  // "rtsp://host[:port]/path?query"
    QByteArray host; // lower case, without IPv6 brackets
    // Kept when the address names no port or an empty one.
    QByteArray port = "554";
    QByteArray user;
    QByteArray password;

    static bool parse(const QByteArray& text, Address& out)
    {
        if (!startsWithNoCase(text, "rtsp://"))
            return false;
        const QByteArray rest = text.mid(7);
        int authorityEnd = rest.size();
        for (char c : {'/', '?', '#'}) {
            const int at = rest.indexOf(c);
            if (at >= 0)
                authorityEnd = qMin(authorityEnd, at);
        }
        const QByteArray authority = rest.left(authorityEnd);
        QByteArray path = rest.mid(authorityEnd);
        // The fragment is never sent to the server.
        const int fragment = path.indexOf('#');
        if (fragment >= 0)
            path.truncate(fragment);
        // lastIndexOf, so an unencoded '@' inside the login stays part of the login and not of the
        // host.
        const int at = authority.lastIndexOf('@');
        const QByteArray userInfo = at >= 0 ? authority.left(at) : QByteArray();
        // With no '@', at is -1 and the whole authority is host and port.
        const QByteArray hostPort = authority.mid(at + 1);
        if (!userInfo.isEmpty()) {
            const int colon = userInfo.indexOf(':');
            out.user = QByteArray::fromPercentEncoding(userInfo.left(colon));
            out.password = colon < 0 ? QByteArray() : QByteArray::fromPercentEncoding(userInfo.mid(colon + 1));
        }
        QByteArray portText;
        // "[::1]:8554" gives host "::1" and port "8554". Anything after the ']' other than ':' and
        // a port rejects the address.
        if (hostPort.startsWith('[')) {
            const int close = hostPort.indexOf(']');
            if (close < 0)
                return false;
            out.host = hostPort.mid(1, close - 1);
            if (hostPort.size() > close + 1) {
                if (hostPort.at(close + 1) != ':')
                    return false;
                portText = hostPort.mid(close + 2);
            }
        } else {
            // lastIndexOf: for an unbracketed host, only the text after the final ':' is taken as
            // the port.
            const int colon = hostPort.lastIndexOf(':');
            out.host = colon < 0 ? hostPort : hostPort.left(colon);
            if (colon >= 0)
                portText = hostPort.mid(colon + 1);
        }
        // Lower case, so open's same-host test for redirects does not depend on letter case.
        out.host = out.host.toLower();
        if (!isToken(out.host) || (!path.isEmpty() && !isRequestUri(path)))
            return false;
        // The number is rewritten as parsed, so "0554" becomes "554".
        if (!portText.isEmpty()) {
            bool ok = false;
            const int port = portText.toInt(&ok);
            if (!ok || port <= 0 || port > 65535)
                return false;
            out.port = QByteArray::number(port);
        }
        // The scheme is always written in lower case here, whatever case the input used.
        out.url = "rtsp://" + hostPort + path;
        return true;
    }
};

struct RtspClient::Response
{
    // Stays 0 for a request from the server, which has no status line.
    int status = 0;
    QByteArray reason;
    // -1 means the reply had no CSeq header; command accepts such a reply as the answer to its own
    // request.
    int cseq = -1;
    QByteArray contentBase;
    QByteArray contentLocation;
    QByteArray location;
    QByteArray session;
    QByteArray transport;
    QByteArray publicMethods;
    // One entry per WWW-Authenticate line, in the order received. Every other header keeps only
    // its last value.
    QList<QByteArray> challenges;
    QByteArray body;

    QString describe() const { return QStringLiteral("%1 %2").arg(status).arg(printable(reason.trimmed())); }
};

// The buffer is allocated once at full capacity; fill and compact never resize it.
RtspClient::RtspClient(const AbortFlag& abortArg)
    : abort(abortArg)
    , input(kInputCapacity)
{
}

RtspClient::~RtspClient()
{
    // Only closes the socket; a TEARDOWN is sent only by teardown().
    disconnect();
}

bool RtspClient::handles(const QByteArray& url)
{
    return startsWithNoCase(url, "rtsp://");
}

bool RtspClient::fail(Failure failure, const QString& text)
{
    // Always returns false, so callers can write return fail(...).
    lastFailure = failure;
    lastText = text;
    return false;
}

// ---------------------------------------------------------------------------
// The connection

bool RtspClient::connectTo(const Address& address, qint64 deadlineMs)
{
    // Any earlier connection is closed and its buffered bytes are dropped first.
    disconnect();
    HostLookup lookup;
    // The name lookup is bounded by the same deadline and abort flag as the connect.
    switch (lookup.resolve(address.host, address.port, abort, deadlineMs)) {
    case HostLookup::Result::Found:
        break;
    case HostLookup::Result::Aborted:
        return fail(Failure::Aborted, QString());
    case HostLookup::Result::Failed:
    case HostLookup::Result::Deadline:
        // A name server that never answers leaves the host unreached, as one
        // that knows no such name does.
        return fail(Failure::Connect, QStringLiteral("cannot resolve the host name"));
    }
    // Reported when no candidate address even yields a socket.
    int error = ECONNREFUSED;
    // Candidates are tried in lookup order until one connects.
    for (const addrinfo* candidate = lookup.addresses(); candidate && fd < 0; candidate = candidate->ai_next) {
        const int socket = ::socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (socket < 0)
            continue;
        // A non-blocking connect may still succeed at once, for example to a local address.
        if (::connect(socket, candidate->ai_addr, candidate->ai_addrlen) == 0) {
            fd = socket;
            break;
        }
        error = errno;
        // While the connect is pending, waits for writability and then reads the outcome from
        // SO_ERROR. A nonzero result ends this candidate and keeps its error for the final
        // message; an unfinished wait loops back to the abort and deadline checks.
        while (error == EINPROGRESS) {
            if (abort) {
                ::close(socket);
                return fail(Failure::Aborted, QString());
            }
            const qint64 left = deadlineMs - monotonicMs();
            if (left <= 0) {
                // The host never answered: it is not reached, as when it refuses.
                ::close(socket);
                return fail(Failure::Connect, QString::fromLocal8Bit(std::strerror(ETIMEDOUT)));
            }
            if (abort.waitFor(socket, POLLOUT, left)) {
                socklen_t length = sizeof(error);
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error == 0)
                    fd = socket;
            }
        }
        if (fd < 0)
            ::close(socket);
    }
    if (fd < 0)
        return fail(Failure::Connect, QString::fromLocal8Bit(std::strerror(error)));
    // Requests are small and each must go out at once instead of waiting to be coalesced.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof(yes));
    // A new connection starts with an empty buffer and a fresh idle clock.
    inputStart = inputEnd = 0;
    lastProgressMs = monotonicMs();
    return true;
}

void RtspClient::disconnect()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    inputStart = inputEnd = 0;
}

bool RtspClient::sendAll(const QByteArray& data, qint64 deadlineMs)
{
    // Loops over partial sends. MSG_NOSIGNAL makes a vanished peer an error return instead of a
    // signal. EAGAIN, EINTR and a zero return wait for writability until the deadline.
    int done = 0;
    while (done < data.size()) {
        if (abort)
            return fail(Failure::Aborted, QString());
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return fail(Failure::Closed, QStringLiteral("the connection broke: %1")
                                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        const qint64 left = deadlineMs - monotonicMs();
        if (left <= 0)
            return fail(Failure::Deadline, QString());
        abort.waitFor(fd, POLLOUT, left);
    }
    // Updated only when the whole request went out; keepAlive measures its interval from here.
    lastRequestMs = monotonicMs();
    return true;
}

// Drops the bytes already used; callers keep no positions across it.
void RtspClient::compact()
{
    // Moves only when half or more of the held range is already used, or when less than kReadChunk
    // of room remains. With inputStart 100 and inputEnd 150, 200 >= 150, so the 50 unused bytes
    // move to the front.
    if (inputStart > 0 && (inputStart * 2 >= inputEnd || input.size() - inputEnd < kReadChunk)) {
        std::memmove(input.data(), input.data() + inputStart, inputEnd - inputStart);
        inputEnd -= inputStart;
        inputStart = 0;
    }
}

// Waits for more bytes and appends them (never moving those held, so a
// reader's positions stay valid); false, with the reason, when none come in time.
bool RtspClient::fill(qint64 deadlineMs, int idleTimeoutMs)
{
    // A deadline of 0 or less means none, and so does an idle time-out of 0. Idle time runs from
    // lastProgressMs, which received bytes, a new connection, PLAY and resume reset.
    for (;;) {
        if (abort)
            return fail(Failure::Aborted, QString());
        const qint64 now = monotonicMs();
        // One slice at most (AbortFlag::waitFor): only the deadline and the
        // idle time-out end the wait, and a long one wakes now and then anyway.
        qint64 wait = AbortFlag::LongSliceMs;
        if (deadlineMs > 0) {
            if (now >= deadlineMs)
                return fail(Failure::Deadline, QString());
            wait = qMin(wait, deadlineMs - now);
        }
        if (idleTimeoutMs > 0) {
            const qint64 idleEnd = lastProgressMs + idleTimeoutMs;
            if (now >= idleEnd)
                return fail(Failure::Idle, QString());
            wait = qMin(wait, idleEnd - now);
        }
        // False means the slice ran out or the abort flag was set; the loop checks both again.
        if (!abort.waitFor(fd, POLLIN, wait))
            continue;
        // The buffer is full with an unfinished unit, which happens only when the unit is larger
        // than the room compact could free.
        if (inputEnd == input.size())
            return fail(Failure::Protocol, QStringLiteral("the server's answer does not fit"));
        // Takes whatever one recv gives and returns. Callers loop until they hold the whole unit
        // they need.
        const ssize_t n = ::recv(fd, input.data() + inputEnd, input.size() - inputEnd, 0);
        if (n > 0) {
            inputEnd += size_t(n);
            lastProgressMs = monotonicMs();
            return true;
        }
        if (n == 0)
            return fail(Failure::Closed, QStringLiteral("the server closed the connection"));
        if (errno == EAGAIN || errno == EINTR)
            continue;
        if (errno == ECONNRESET)
            return fail(Failure::Closed, QStringLiteral("the server reset the connection"));
        return fail(Failure::Closed, QStringLiteral("the connection broke: %1")
                                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
}

// ---------------------------------------------------------------------------
// Replies

// Skips one interleaved frame at the front of the input.
bool RtspClient::skipInterleaved(qint64 deadlineMs, int idleTimeoutMs)
{
    while (inputEnd - inputStart < 4) {
        if (!fill(deadlineMs, idleTimeoutMs))
            return false;
    }
    // A frame is '$', a channel byte and a 16-bit big-endian payload length: length bytes 0x01
    // 0x00 mean 256 payload bytes, 260 in all. The largest frame (65539 bytes) fits the buffer.
    const size_t length = 4 + ((size_t(input[inputStart + 2]) << 8) | input[inputStart + 3]);
    while (inputEnd - inputStart < length) {
        if (!fill(deadlineMs, idleTimeoutMs))
            return false;
    }
    inputStart += length;
    return true;
}

// Reads one reply (skipping interleaved frames and requests from the server
// before it) within the bounds.
bool RtspClient::readResponse(Response& response, qint64 deadlineMs, int idleTimeoutMs)
{
    for (;;) {
        // Reset on every round, so a skipped server request leaves no fields behind.
        response = Response();
        compact();
        while (inputEnd == inputStart) {
            if (!fill(deadlineMs, idleTimeoutMs))
                return false;
        }
        // A '$' byte where a message would start begins an interleaved frame, which is skipped
        // while a reply is awaited.
        if (input[inputStart] == '$') {
            if (!skipInterleaved(deadlineMs, idleTimeoutMs))
                return false;
            continue;
        }
        // The header block, line by line.
        QList<QByteArray> lines;
        // scan is where the newline search resumes after a fill, so bytes already searched are not
        // searched again.
        size_t scan = inputStart;
        size_t lineStart = inputStart;
        for (;;) {
            const auto end = input.begin() + long(inputEnd);
            const auto newline = std::find(input.begin() + long(scan), end, uint8_t('\n'));
            if (newline == end) {
                // Even an unfinished line fails as soon as it passes the limit, without waiting
                // for its newline.
                if (inputEnd - lineStart > size_t(kMaxLineBytes))
                    return fail(Failure::Protocol, QStringLiteral("a line of the server's answer is longer than %1 bytes")
                                                       .arg(kMaxLineBytes));
                scan = inputEnd;
                if (!fill(deadlineMs, idleTimeoutMs))
                    return false;
                continue;
            }
            const size_t lineEnd = size_t(newline - input.begin());
            if (lineEnd - lineStart > size_t(kMaxLineBytes))
                return fail(Failure::Protocol, QStringLiteral("a line of the server's answer is longer than %1 bytes")
                                                   .arg(kMaxLineBytes));
            // The trailing CR is dropped, so both CRLF and bare LF line endings are accepted.
            QByteArray line(reinterpret_cast<const char*>(input.data() + lineStart), int(lineEnd - lineStart));
            if (line.endsWith('\r'))
                line.chop(1);
            scan = lineStart = lineEnd + 1;
            // Blank lines before the first line are skipped. The first blank line after it ends
            // the block, so lines is never empty after the loop.
            if (line.isEmpty()) {
                if (lines.isEmpty())
                    continue; // a stray line break between messages
                break;
            }
            lines.append(line);
            // Measured from inputStart, so blank lines skipped before the status line count
            // against the header limit.
            if (lines.size() > kMaxHeaderLines || lineStart - inputStart > size_t(kMaxHeaderBytes))
                return fail(Failure::Protocol, QStringLiteral("the server's answer has too many header lines"));
        }
        // The header block is consumed here; the body, if any, starts at inputStart.
        inputStart = lineStart;

        const QByteArray& first = lines.constFirst();
        // A reply starts with "RTSP/" and a request from the server ends with " RTSP/1.0".
        // Anything else ends the session.
        const bool isResponse = first.startsWith("RTSP/");
        if (!isResponse && !first.endsWith(" RTSP/1.0"))
            return fail(Failure::Protocol, QStringLiteral("the server sent something other than RTSP"));
        if (isResponse) {
            // "RTSP/1.0 401 Unauthorized": words[1] is "401", and the reason starts after 8 + 3 +
            // 2 = 13 characters, giving "Unauthorized".
            const QList<QByteArray> words = first.split(' ');
            bool ok = false;
            response.status = words.value(1).toInt(&ok);
            if (!ok || response.status < 100 || response.status > 999)
                return fail(Failure::Protocol, QStringLiteral("the server's answer has no status"));
            response.reason = first.mid(words.value(0).size() + words.value(1).size() + 2);
        }
        qint64 contentLength = 0;
        // Header names are matched case-insensitively. A line without a name before a ':' is
        // ignored.
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                contentLength = value.toLongLong(&ok);
                if (!ok || contentLength < 0 || contentLength > kMaxBodyBytes)
                    return fail(Failure::Protocol, QStringLiteral("the server announced an answer of %1 bytes")
                                                       .arg(printable(value, 24)));
            } else if (name == "cseq") {
                // A CSeq that is not a number becomes 0, which no request of this client carries,
                // since requestText starts counting at 1.
                response.cseq = value.toInt();
            } else if (name == "content-base") {
                response.contentBase = value;
            } else if (name == "content-location") {
                response.contentLocation = value;
            } else if (name == "location") {
                response.location = value;
            } else if (name == "session") {
                response.session = value;
            } else if (name == "transport") {
                response.transport = value;
            } else if (name == "public") {
                response.publicMethods = value;
            } else if (name == "www-authenticate") {
                response.challenges.append(value);
            }
        }
        // The body is awaited whole inside the buffer; the Content-Length bound keeps it within
        // the buffer.
        while (inputEnd - inputStart < size_t(contentLength)) {
            if (!fill(deadlineMs, idleTimeoutMs))
                return false;
        }
        response.body = QByteArray(reinterpret_cast<const char*>(input.data() + inputStart), int(contentLength));
        inputStart += size_t(contentLength);
        // A request from the server is read whole, body included, and then dropped, and the loop
        // reads on.
        if (isResponse)
            return true;
        // A request from the server (ANNOUNCE, a keep-alive of its own): not for us.
    }
}

QByteArray RtspClient::requestText(const QByteArray& method, const QByteArray& uri, const QByteArray& headers)
{
    // cseq is incremented before use; command reads it back afterwards as the number to expect.
    QByteArray text = method + ' ' + uri + " RTSP/1.0\r\nCSeq: " + QByteArray::number(++cseq)
                      + "\r\nUser-Agent: Velmora CMS\r\n";
    if (!sessionId.isEmpty())
        text += "Session: " + sessionId + "\r\n";
    // Computed for each request, because a Digest answer covers the method and URI of that
    // request.
    text += authorization(method, uri);
    return text + headers + "\r\n";
}

// Sends a request and reads its reply, answering one login challenge (or a
// stale nonce) on the way.
bool RtspClient::command(const QByteArray& method, const QByteArray& uri, const QByteArray& headers,
                         Response& response, qint64 deadlineMs)
{
    // The URI may come from the server, and it goes into the request line as it stands.
    if (!isRequestUri(uri))
        return fail(Failure::Protocol, QStringLiteral("the server gave an address that cannot be requested"));
    // Three attempts: the plain request, the answer to a challenge, and one more after a stale
    // nonce.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!sendAll(requestText(method, uri, headers), deadlineMs))
            return false;
        const int expected = cseq;
        int skipped = 0;
        // Replies with another CSeq, such as late answers to keep-alives, are skipped up to
        // kMaxSkippedReplies. A reply without CSeq ends the wait.
        do {
            if (!readResponse(response, deadlineMs, 0))
                return false;
        } while (response.cseq >= 0 && response.cseq != expected && ++skipped < kMaxSkippedReplies);
        if (response.cseq >= 0 && response.cseq != expected)
            return fail(Failure::Protocol, QStringLiteral("the server answers other requests"));
        // Any status other than 401 is returned to the caller. A 401 that brings nothing new to
        // try is returned too, and the caller reports the refusal.
        if (response.status != 401 || !takeChallenge(response))
            return true;
    }
    // After the third attempt the last reply is returned, whatever its status.
    return true;
}

// ---------------------------------------------------------------------------
// Login

// Takes the server's challenge; false when there is nothing (more) to try.
bool RtspClient::takeChallenge(const Response& response)
{
    // Without a login there is nothing to answer a challenge with.
    if (user.isEmpty() && password.isEmpty())
        return false;
    bool basic = false;
    for (const QByteArray& line : response.challenges) {
        // Challenges are tried in the order the server sent them, across all WWW-Authenticate
        // lines.
        for (YVN::AuthChallenge challenge : YVN::ParseAuthChallenges(line)) {
            if (challenge.scheme == "basic")
                basic = true;
            if (challenge.scheme != "digest")
                continue;
            // Every value goes back into a header line.
            for (auto it = challenge.parameters.begin(); it != challenge.parameters.end();) {
                if (it.value().size() > kMaxFieldBytes || !isPrintable(it.value()))
                    it = challenge.parameters.erase(it);
                else
                    ++it;
            }
            // The first Digest challenge this client can answer; a server
            // may offer an algorithm it does not know first.
            YVN::DigestLogin login;
            // A Digest challenge that cannot be answered, for example one with an unknown
            // algorithm, is passed over for the next one.
            if (!login.Take(challenge))
                continue;
            // A second challenge for the same login means it was refused,
            // unless only the nonce went stale.
            if (scheme == Scheme::Digest && !login.IsStale())
                return false;
            // The user name goes unencoded into the Digest answer, so a control byte in it ends
            // the login.
            for (char c : user) {
                if (uchar(c) < 0x20 || c == 0x7f)
                    return false; // it would not fit into the header line
            }
            scheme = Scheme::Digest;
            digest = login;
            return true;
        }
    }
    // Basic is used only when no Digest challenge could be answered and nothing was tried before.
    // A second 401 under Basic gives false.
    if (basic && scheme == Scheme::None) {
        scheme = Scheme::Basic;
        return true;
    }
    return false;
}

QByteArray RtspClient::authorization(const QByteArray& method, const QByteArray& uri)
{
    // Basic sends base64 of "user:password". Under Scheme::None no Authorization line is sent.
    if (scheme == Scheme::Basic)
        return "Authorization: Basic " + (user + ':' + password).toBase64() + "\r\n";
    if (scheme != Scheme::Digest)
        return QByteArray();
    return "Authorization: " + digest.Answer(user, password, method, uri) + "\r\n";
}

// ---------------------------------------------------------------------------
// The session

bool RtspClient::open(const QByteArray& url, qint64 deadlineMs)
{
    // The failure state is cleared here only; later calls overwrite it as they fail.
    lastFailure = Failure::None;
    lastText.clear();
    Address address;
    if (!Address::parse(url, address))
        return fail(Failure::Protocol, QStringLiteral("the address is no valid RTSP address"));
    // Each round starts from the current address with a fresh login state, no session and a new
    // connection.
    for (int redirects = 0;; ++redirects) {
        requestUrl = address.url;
        host = address.host;
        user = address.user;
        password = address.password;
        scheme = Scheme::None;
        sessionId.clear();
        if (!connectTo(address, deadlineMs))
            return false;
        QByteArray location;
        // describeAndSetUp sets location only for a redirect; an empty one means a plain failure
        // already recorded by fail.
        if (describeAndSetUp(deadlineMs, location))
            return true;
        if (location.isEmpty())
            return false;

        // A redirect: the login goes along only to the same host.
        if (redirects >= kMaxRedirects)
            return fail(Failure::Redirects, QStringLiteral("redirected more than %1 times").arg(kMaxRedirects));
        Address next;
        if (!Address::parse(location, next))
            return fail(Failure::Protocol, QStringLiteral("redirected to an address that is no RTSP address"));
        // Hosts are compared in lower case and ports are ignored. On the same host the original
        // login replaces any login in the Location; on another host no login is sent, even one in
        // the Location itself.
        if (next.host == address.host) {
            next.user = address.user;
            next.password = address.password;
        } else {
            next.user.clear();
            next.password.clear();
        }
        qCDebug(lcMedia).noquote() << "RtspClient: redirected to"
                                   << YVN::MaskUrlCredentials(QString::fromLatin1(next.url))
                                   << (next.host == address.host ? "" : "(another host: without the login)");
        address = next;
    }
}

bool RtspClient::describeAndSetUp(qint64 deadlineMs, QByteArray& redirect)
{
    // 401 after the challenge was answered (or with no login to answer it
    // with), and 403 to a request that carried the login, refuse the login.
    auto refused = [this](const char* method, const Response& response) {
        // A 401 always counts as a refused login; a 403 counts only when a login was sent.
        if (response.status == 401 || (response.status == 403 && scheme != Scheme::None))
            return fail(Failure::Login, QStringLiteral("the server refused the login (%1)").arg(response.describe()));
        return fail(Failure::Answer, QStringLiteral("the server answered %1 to %2").arg(response.describe(), method));
    };
    // Only 301, 302, 303, 307 and 308 with a non-empty Location count; a 3xx without one is
    // reported as an unexpected answer.
    auto redirected = [&redirect](const Response& response) {
        const int s = response.status;
        if ((s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && !response.location.isEmpty()) {
            redirect = response.location;
            return true;
        }
        return false;
    };

    Response response;
    if (!command("OPTIONS", requestUrl, QByteArray(), response, deadlineMs))
        return false;
    if (redirected(response))
        return false;
    if (response.status != 200)
        return refused("OPTIONS", response);
    // The Public list decides whether keepAlive uses GET_PARAMETER or OPTIONS.
    getParameter = response.publicMethods.contains("GET_PARAMETER");

    if (!command("DESCRIBE", requestUrl, "Accept: application/sdp\r\n", response, deadlineMs))
        return false;
    if (redirected(response))
        return false;
    if (response.status != 200)
        return refused("DESCRIBE", response);
    QString why;
    if (!sdp.parse(response.body, &why))
        return fail(Failure::Protocol, why);

    // Where the session's and the stream's requests go.
    QByteArray base = requestUrl;
    if (startsWithNoCase(response.contentBase, "rtsp://"))
        base = response.contentBase;
    else if (startsWithNoCase(response.contentLocation, "rtsp://"))
        base = response.contentLocation;
    if (startsWithNoCase(sdp.sessionControl(), "rtsp://"))
        base = sdp.sessionControl();
    QByteArray setupUrl = base;
    const QByteArray control = sdp.mediaControl();
    if (startsWithNoCase(control, "rtsp://"))
        setupUrl = control;
    else if (!control.isEmpty() && control != "*")
        setupUrl = base + (base.endsWith('/') ? "" : "/") + control;
    // PLAY, PAUSE, keep-alives and TEARDOWN all go to the base, not to the SETUP URL.
    controlUrl = base;

    // Asks for RTP and RTCP on interleaved channels 0 and 1 of this connection.
    if (!command("SETUP", setupUrl, "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n", response, deadlineMs))
        return false;
    if (response.status != 200)
        return refused("SETUP", response);
    // "abc123;timeout=30" gives session id "abc123".
    const QByteArray id = response.session.split(';').value(0).trimmed();
    if (!isToken(id))
        return fail(Failure::Protocol, QStringLiteral("the server set up no usable session"));
    sessionId = id;
    for (const QByteArray& part : response.session.split(';').mid(1)) {
        const QByteArray p = part.trimmed();
        // Bounded to 10..3600 seconds; without a timeout parameter the previous value stays (60 at
        // first).
        if (startsWithNoCase(p, "timeout="))
            sessionTimeoutS = qBound(10, p.mid(8).toInt(), 3600);
    }
    const QByteArray transport = response.transport.toLower();
    // An empty Transport header is accepted, and the requested channels 0 and 1 stay in use.
    if (!transport.isEmpty() && !transport.contains("/tcp") && !transport.contains("interleaved="))
        return fail(Failure::Answer, QStringLiteral("the server offers no video over the RTSP connection"));
    const int interleaved = transport.indexOf("interleaved=");
    if (interleaved >= 0) {
        // 12 is the length of "interleaved=". "interleaved=2-3" gives RTP 2 and RTCP 3; a single
        // number puts RTCP on the next channel.
        const QList<QByteArray> channels = transport.mid(interleaved + 12).split(';').value(0).split('-');
        rtpChannel = qBound(0, channels.value(0).toInt(), 255);
        rtcpChannel = channels.size() > 1 ? qBound(0, channels.value(1).toInt(), 255) : rtpChannel + 1;
    }

    if (!command("PLAY", controlUrl, "Range: npt=0.000-\r\n", response, deadlineMs))
        return false;
    if (response.status != 200)
        return refused("PLAY", response);
    // The idle time-out of readPacket counts from the start of play.
    lastProgressMs = monotonicMs();
    return true;
}

int RtspClient::readPacket(uint8_t* buffer, int size, int idleTimeoutMs, qint64 deadlineMs)
{
    // Closed maps to end of stream and Protocol to invalid data; every other failure maps to
    // AVERROR_EXIT.
    auto failed = [this] {
        switch (lastFailure) {
        case Failure::Closed:
            return AVERROR_EOF;
        case Failure::Protocol:
            return AVERROR_INVALIDDATA;
        default:
            return AVERROR_EXIT;
        }
    };
    for (;;) {
        // Runs on every pass, so keep-alives go out while packets are being read.
        keepAlive();
        compact();
        if (abort) {
            fail(Failure::Aborted, QString());
            return AVERROR_EXIT;
        }
        if (deadlineMs > 0 && monotonicMs() >= deadlineMs) {
            fail(Failure::Deadline, QString());
            return AVERROR_EXIT;
        }
        while (inputEnd == inputStart) {
            if (!fill(deadlineMs, idleTimeoutMs))
                return failed();
        }
        const uint8_t first = input[inputStart];
        if (first != '$') {
            // A message starts with an upper-case letter ("RTSP/" or a method name); any other
            // byte here is neither a message nor a frame.
            if (first < 'A' || first > 'Z') {
                fail(Failure::Protocol, QStringLiteral("the server sent data that is neither RTSP nor video"));
                return AVERROR_INVALIDDATA;
            }
            Response reply; // to a keep-alive request
            // Usually the reply to a keep-alive, read with the same bounds as packets and then
            // dropped.
            if (!readResponse(reply, deadlineMs, idleTimeoutMs))
                return failed();
            continue;
        }
        while (inputEnd - inputStart < 4) {
            if (!fill(deadlineMs, idleTimeoutMs))
                return failed();
        }
        const int channel = input[inputStart + 1];
        const int length = (int(input[inputStart + 2]) << 8) | input[inputStart + 3];
        // Empty frames, frames of other channels and frames larger than the caller's buffer are
        // skipped whole.
        if (length == 0 || (channel != rtpChannel && channel != rtcpChannel) || length > size) {
            if (!skipInterleaved(deadlineMs, idleTimeoutMs))
                return failed();
            continue;
        }
        while (inputEnd - inputStart < size_t(4 + length)) {
            if (!fill(deadlineMs, idleTimeoutMs))
                return failed();
        }
        // Only the payload is copied; the 4-byte frame header is consumed with it.
        std::memcpy(buffer, input.data() + inputStart + 4, size_t(length));
        inputStart += size_t(4 + length);
        return length;
    }
}

void RtspClient::sendRtcp(const uint8_t* data, int size)
{
    // The frame length field has 16 bits, so larger reports are not sent.
    if (fd < 0 || size <= 0 || size > 0xffff)
        return;
    QByteArray frame(4, '\0');
    frame[0] = '$';
    frame[1] = char(rtcpChannel);
    frame[2] = char(size >> 8);
    frame[3] = char(size & 0xff);
    frame.append(reinterpret_cast<const char*>(data), size);
    // The send may fail without ending the stream, so the recorded failure is saved here and
    // restored after it.
    const Failure failure = lastFailure;
    const QString text = lastText;
    sendAll(frame, monotonicMs() + kKeepAliveSendMs);
    lastFailure = failure; // a report that does not go out is no failure of the stream
    lastText = text;
}

void RtspClient::keepAlive()
{
    // Due at half the session timeout, but no sooner than 5 s: 60 s gives a request every 30 s.
    // The interval runs from the last request sent in full, command's included.
    if (fd < 0 || sessionId.isEmpty() || monotonicMs() - lastRequestMs < qMax(5, sessionTimeoutS / 2) * 1000LL)
        return;
    const Failure failure = lastFailure;
    const QString text = lastText;
    // The reply is not awaited here; readPacket or a later command reads it and drops it.
    sendAll(requestText(getParameter ? "GET_PARAMETER" : "OPTIONS", controlUrl, QByteArray()),
            monotonicMs() + kKeepAliveSendMs);
    lastFailure = failure; // the reply, or the lack of one, shows in the reading
    lastText = text;
}

bool RtspClient::pause(qint64 deadlineMs)
{
    Response response;
    // False when there is no connection, the exchange fails, or the server answers other than 200.
    return fd >= 0 && command("PAUSE", controlUrl, QByteArray(), response, deadlineMs) && response.status == 200;
}

bool RtspClient::resume(qint64 deadlineMs)
{
    Response response;
    if (fd < 0 || !command("PLAY", controlUrl, QByteArray(), response, deadlineMs) || response.status != 200)
        return false;
    // The idle clock restarts, so time spent paused does not count as idle.
    lastProgressMs = monotonicMs();
    return true;
}

void RtspClient::teardown()
{
    // One non-blocking send whose result is ignored; only a set-up session gets a TEARDOWN.
    if (fd >= 0 && !sessionId.isEmpty()) {
        const QByteArray text = requestText("TEARDOWN", controlUrl, QByteArray());
        ::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    sessionId.clear();
    disconnect();
}
