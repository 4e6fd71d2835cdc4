#include "net/curlnetworkmanager.h"

#include "core/logging.h"
#include "core/networkutilities.h"
#include "net/answerbuffer.h"

#include <curl/curl.h>

#include <QHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QVarLengthArray>
#include <QVector>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace {

constexpr int ReceiveBufferBytes = 2048;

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

// A header value as it may go on the wire: no line breaks of its own.
QByteArray oneLine(QByteArray value)
{
    return value.replace('\r', ' ').replace('\n', ' ');
}

// The curl handles of managers released at the end of the process
// (CurlNetworkManager::LeaveConnectionsToProcessEnd): held here, reachable,
// until the operating system takes them with the process. Never released.
struct LeftToProcessEnd
{
    std::mutex lock;
    QVector<CURLM*> multis;
    QVector<CURL*> easies;
    QVector<CURLSH*> caches;
    QVector<curl_slist*> lists;
};

LeftToProcessEnd& leftToProcessEnd()
{
    static auto* left = new LeftToProcessEnd();
    return *left;
}

// curl_global_init is not safe to run on two threads at once; it runs once,
// on the first manager's thread, and is never undone (the process ends with
// it).
bool curlReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
        ready = result == CURLE_OK;
        if (!ready)
            qCCritical(lcNet) << "libcurl could not be set up:" << curl_easy_strerror(result);
    });
    return ready;
}

// The URL handed to curl: scheme, host and port of the request, and the
// request target as the worker's Digest answer names it. Credentials in the
// URL are left out: curl would send them unasked.
QByteArray curlUrl(const QUrl& url, const QHostAddress& address)
{
    const QString host = url.host();
    QByteArray text = url.scheme().toLower().toLatin1() + "://";
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        text += '[' + host.toLatin1() + ']';
    else
        text += QUrl::toAce(host);
    if (url.port() != -1)
        text += ':' + QByteArray::number(url.port());
    return text + YVN::HttpRequestTarget(url);
}

// A curl header list of the lines ('\n' after each); null for none, or when
// curl could not make one.
curl_slist* headerListOf(const QByteArray& lines)
{
    curl_slist* list = nullptr;
    for (const QByteArray& line : lines.split('\n')) {
        if (line.isEmpty())
            continue;
        curl_slist* longer = curl_slist_append(list, line.constData());
        if (!longer) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return list;
}

// White space as QByteArray::trimmed sees it.
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The comma-separated elements of a header value, trimmed, empty ones left out.
QList<QByteArray> elements(const QByteArray& value)
{
    if (!value.contains(','))
        return value.trimmed().isEmpty() ? QList<QByteArray>() : QList<QByteArray>{value.trimmed()};
    QList<QByteArray> all;
    for (const QByteArray& element : value.split(',')) {
        const QByteArray trimmed = element.trimmed();
        if (!trimmed.isEmpty())
            all.append(trimmed);
    }
    return all;
}

} // namespace

class CurlReply;

// The multi handle of one manager and the watch over its sockets and time-out
// on the manager's thread. curl's callbacks only record what happened; the
// replies' signals are emitted once curl has returned (Settle), so that a
// receiver may do anything, curl calls included.
class CurlTransfers : public QObject
{
public:
    CurlTransfers();
    ~CurlTransfers() override;

    // An easy handle for a new transfer: a spare one (reset; *spare true),
    // or a new one.
    CURL* TakeEasy(bool* spare);
    // The connection cache of the URL's host and port (see `caches`).
    CURLSH* ConnectionsOf(const QUrl& url);
    // A header list for the lines ('\n' after each), kept for the life of
    // the multi handle and shared by every transfer that sends the same
    // lines; null when too many different sets were seen (the transfer
    // then makes its own).
    curl_slist* SharedHeaders(const QByteArray& lines);
    // Hands the reply's transfer to the multi handle.
    CURLMcode Add(CurlReply* reply);
    // The reply's transfer starts again, on a new connection; false when
    // curl refused a step (the transfer then ends as it was).
    bool Restart(CurlReply* reply);
    // Takes the reply's transfer out of the multi handle (its connection goes
    // back to the cache when the answer ended cleanly), keeps its easy handle
    // as a spare when the transfer ran to its end (else it is released), and
    // gives back what it held of the room for large answers.
    void Remove(CurlReply* reply);
    // The reply has something to announce once curl has returned.
    void Touch(CurlReply* reply) { touched.append(reply); }
    // Whether a large answer may take its bytes so far (`bytes`, all of the
    // answer counted) and read on (true), or waits, paused, for room (false).
    bool AdmitLarge(CurlReply* reply, qint64 bytes);
    // The destructor leaves the curl handles to the process's end.
    void LeaveToProcessEnd() { leaveToProcessEnd = true; }

private:
    // The notifiers of a socket number, kept (disabled) once curl no longer
    // watches the socket: the next connection often gets the same number.
    // Only the sockets of transfers under way are watched, not the kept
    // connections: every socket the event loop watches costs each of its
    // turns, and every change of the watch costs as many steps as there are
    // watched sockets.
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    // Easy handles kept for the next transfers (their buffers with them).
    static constexpr int MaxSpareHandles = 1024;
    // The kept connections live in several caches, each host and port always
    // in the same one: libcurl (before 8) walks the whole cache of a transfer
    // each time one is taken out of the multi handle, and with a thousand
    // devices one cache made that the largest cost of a request.
    static constexpr int ConnectionCaches = 32;

    static int OnSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMs, void* self);
    void WatchSocket(curl_socket_t fd, int what);
    // Lets curl act on the socket (or on its time-out), then announces.
    void Act(curl_socket_t fd, int mask);
    void Settle();
    // The reply of a transfer of this multi handle.
    CurlReply* ReplyOf(CURL* easy) const;
    // Announces what the touched replies have; false when a receiver
    // destroyed the manager meanwhile.
    bool AnnounceTouched();
    // The waiting large answers try again, in the order they came; one that
    // still finds no room waits on.
    void ResumeLarge();
    // The reply no longer holds room for a large answer.
    void ReleaseLarge(CurlReply* reply);

    CURLM* multi = nullptr;
    QTimer timer;
    QHash<curl_socket_t, Watch> sockets;
    QList<QPointer<CurlReply>> touched;
    QList<CurlReply*> attached;
    QVector<CURL*> spares;
    CURLSH* caches[ConnectionCaches] = {};
    static constexpr int MaxSharedHeaderLists = 32;
    QHash<QByteArray, curl_slist*> headerLists;
    // Room for large answers (see CurlNetworkManager): the one answer that
    // reads without a bound, and the bytes the others hold together.
    CurlReply* largeUnbounded = nullptr;
    qint64 largeShared = 0;
    QList<QPointer<CurlReply>> largeWaiting;
    bool resumeQueued = false;
    bool leaveToProcessEnd = false;
    bool ending = false;
};

// One exchange: a curl easy handle, what its callbacks saw of the answer, and
// the body until the caller reads it.
class CurlReply : public QNetworkReply
{
public:
    CurlReply(CurlTransfers* transfers, qint64 cap, QNetworkAccessManager::Operation op, const QNetworkRequest& request,
              const QByteArray& verb, QObject* parent)
        : QNetworkReply(parent)
        , transfers(transfers)
        , cap(cap)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        if (op == QNetworkAccessManager::CustomOperation)
            setAttribute(QNetworkRequest::CustomVerbAttribute, verb);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        errorBuffer[0] = 0;
    }

    ~CurlReply() override
    {
        Leave();
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    // Sets up the transfer and hands it to the multi handle; curl starts it
    // from the event loop.
    void Start(const QByteArray& verb, const QByteArray& body, bool hasBody)
    {
        const QNetworkRequest& asked = request();
        const QNetworkAccessManager::Operation op = operation();
        requestBody = body;

        bool hasType = false;
        bool hasAgent = false;
        qint64 statedLength = -1;
        // The header lines, one a line; the same set is often sent again.
        QByteArray lines;
        lines.reserve(256);
        for (const QByteArray& name : asked.rawHeaderList()) {
            const QByteArray lower = name.toLower();
            if (lower == "host" || lower == "connection" || lower == "expect")
                continue;
            if (lower == "content-length") {
                bool ok = false;
                statedLength = asked.rawHeader(name).trimmed().toLongLong(&ok);
                if (!ok)
                    statedLength = -1;
                continue;
            }
            hasType = hasType || lower == "content-type";
            hasAgent = hasAgent || lower == "user-agent";
            ownHeaders = ownHeaders || lower == "authorization";
            const QByteArray value = oneLine(asked.rawHeader(name));
            // "Name;" is curl's way of sending a field with an empty value.
            lines += oneLine(name) + (value.isEmpty() ? QByteArray(";") : ": " + value) + '\n';
        }
        if (!hasAgent)
            lines += "User-Agent: Mozilla/5.0\n";
        // curl would add "Accept: */*", "Expect: 100-continue" for a large
        // body, and a form Content-Type for any body; only a POST keeps the
        // latter, as Qt does.
        lines += "Accept:\nExpect:\n";
        if (hasBody && !hasType && op != QNetworkAccessManager::PostOperation)
            lines += "Content-Type:\n";
        lines += "Connection: Keep-Alive\n";
        // A stated length shorter than the body sends only that much.
        if (statedLength >= 0 && statedLength < requestBody.size())
            requestBody.truncate(int(statedLength));
        if (op != QNetworkAccessManager::GetOperation && op != QNetworkAccessManager::HeadOperation
            && op != QNetworkAccessManager::PostOperation)
            customVerb = oneLine(verb);

        curl_slist* headers = transfers ? HeaderList(lines) : nullptr;
        bool spare = false;
        easy = transfers && headers ? transfers->TakeEasy(&spare) : nullptr;
        if (!easy) {
            FailLater(QNetworkReply::UnknownNetworkError, QStringLiteral("libcurl could not be set up"));
            return;
        }
        Refusal refusal = SetUp(headers, hasBody);
        if (refusal.code != CURLE_OK && spare) {
            // A kept handle that refuses what a fresh one takes is not used
            // again; the transfer gets a fresh one.
            qCDebug(lcNet) << Q_FUNC_INFO << ", a kept curl handle refused" << refusal.option << "- a fresh one is used";
            curl_easy_cleanup(easy);
            easy = curl_easy_init();
            refusal = easy ? SetUp(headers, hasBody) : Refusal{CURLE_OUT_OF_MEMORY, "curl_easy_init"};
        }
        if (refusal.code != CURLE_OK) {
            if (easy)
                curl_easy_cleanup(easy);
            easy = nullptr;
            const QString text = QStringLiteral("The request could not be set up: libcurl refused %1 (%2).")
                                     .arg(QLatin1String(refusal.option), QLatin1String(curl_easy_strerror(refusal.code)));
            qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR:" << text << "for" << YVN::MaskedExcerpt(url().toString());
            FailLater(QNetworkReply::UnknownNetworkError, text);
            return;
        }

        const CURLMcode added = transfers->Add(this);
        if (added == CURLM_OK) {
            inMulti = true;
        } else {
            curl_easy_cleanup(easy);
            easy = nullptr;
            const QString text = QStringLiteral("libcurl could not take the request (%1)").arg(curl_multi_strerror(added));
            qCWarning(lcNet) << Q_FUNC_INFO << ", ERROR:" << text;
            FailLater(QNetworkReply::UnknownNetworkError, text);
        }
    }

    // The first option curl refused, if any.
    struct Refusal
    {
        CURLcode code = CURLE_OK;
        const char* option = "";
    };

    // Hands the request to the easy handle, every option checked: curl may
    // refuse one (a text beyond its limits, a handle in a state that no
    // longer takes it), and a transfer must not run on a half-set handle.
    Refusal SetUp(curl_slist* headers, bool hasBody)
    {
        Refusal refusal;
#define VELMORA_SETOPT(option, value)                                                                   \
    if (refusal.code == CURLE_OK) {                                                                    \
        const CURLcode result = curl_easy_setopt(easy, option, value);                                \
        if (result != CURLE_OK)                                                                        \
            refusal = Refusal{result, #option};                                                        \
    }
        const QUrl& where = url();
        const QHostAddress address(where.host());
        const QByteArray target = curlUrl(where, address);
        VELMORA_SETOPT(CURLOPT_SHARE, transfers->ConnectionsOf(where));
        VELMORA_SETOPT(CURLOPT_PRIVATE, this);
        VELMORA_SETOPT(CURLOPT_ERRORBUFFER, errorBuffer);
        VELMORA_SETOPT(CURLOPT_URL, target.constData());
        VELMORA_SETOPT(CURLOPT_PATH_AS_IS, 1L);
        VELMORA_SETOPT(CURLOPT_NOSIGNAL, 1L);
        VELMORA_SETOPT(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        VELMORA_SETOPT(CURLOPT_PROXY, "");
        VELMORA_SETOPT(CURLOPT_FOLLOWLOCATION, 0L);
        VELMORA_SETOPT(CURLOPT_HTTP_CONTENT_DECODING, 0L);
        VELMORA_SETOPT(CURLOPT_TCP_KEEPALIVE, 1L);
        // The receive buffer of a transfer: device answers are a few KiB,
        // and every page a transfer touches first costs a page fault (with
        // hundreds of transfers at once, curl's 16 KiB made the faults of
        // fresh memory a fifth of the time of a request). curl holds it from
        // the connect to the end of the transfer; 2 KiB took a few percent
        // less time than 4 KiB (and 1 KiB) for the LAPI and ISAPI queries of
        // hundreds of devices, a larger answer being read in more calls.
        // curl refuses the size on a handle that still holds a buffer: that
        // handle must not be used, as curl would read its full default size
        // into the smaller buffer.
        VELMORA_SETOPT(CURLOPT_BUFFERSIZE, long(ReceiveBufferBytes));
        // An address needs no look-up, and its entry in curl's name cache
        // (a few slots, one entry per address and port, walked at every new
        // connection) only costs: a thousand devices made it a tenth of the
        // time of a request.
        if (!address.isNull())
            VELMORA_SETOPT(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
        // The announced length counts against the cap; a HEAD announces the
        // length of a body that never comes.
        if (operation() != QNetworkAccessManager::HeadOperation)
            VELMORA_SETOPT(CURLOPT_MAXFILESIZE_LARGE, curl_off_t(cap));
        VELMORA_SETOPT(CURLOPT_HTTPHEADER, headers);
        VELMORA_SETOPT(CURLOPT_HEADERFUNCTION, &CurlReply::OnHeader);
        VELMORA_SETOPT(CURLOPT_HEADERDATA, this);
        VELMORA_SETOPT(CURLOPT_WRITEFUNCTION, &CurlReply::OnWrite);
        VELMORA_SETOPT(CURLOPT_WRITEDATA, this);
        // The answer's bytes as they come off the connection, before its
        // chunks are taken apart, reach the debug function only: they are
        // counted there, so that the framing counts against the cap too.
        VELMORA_SETOPT(CURLOPT_DEBUGFUNCTION, &CurlReply::OnDebug);
        VELMORA_SETOPT(CURLOPT_DEBUGDATA, this);
        VELMORA_SETOPT(CURLOPT_VERBOSE, 1L);

        switch (operation()) {
        case QNetworkAccessManager::GetOperation:
            VELMORA_SETOPT(CURLOPT_HTTPGET, 1L);
            break;
        case QNetworkAccessManager::HeadOperation:
            VELMORA_SETOPT(CURLOPT_NOBODY, 1L);
            break;
        case QNetworkAccessManager::PostOperation:
            VELMORA_SETOPT(CURLOPT_POST, 1L);
            VELMORA_SETOPT(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(requestBody.size()));
            VELMORA_SETOPT(CURLOPT_POSTFIELDS, requestBody.constData());
            break;
        default:
            VELMORA_SETOPT(CURLOPT_CUSTOMREQUEST, customVerb.constData());
            if (hasBody) {
                VELMORA_SETOPT(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(requestBody.size()));
                VELMORA_SETOPT(CURLOPT_POSTFIELDS, requestBody.constData());
            }
            break;
        }
#undef VELMORA_SETOPT
        return refusal;
    }

    CURL* Easy() const { return easy; }
    // curl ran the transfer to its end (whatever the answer).
    bool Completed() const { return completed; }
    // The system error curl recorded on the easy handle (0: none).
    long OsErrorAtEnd() const { return osErrorAtEnd; }
    qint64 HeldBackMs() const { return heldMs + (heldSince.isValid() ? heldSince.elapsed() : 0); }

    // What the reply holds of the room for large answers; kept by
    // CurlTransfers (AdmitLarge, ReleaseLarge).
    bool unbounded = false;
    qint64 sharedBytes = 0;

    // A failure found where no signal may be emitted (inside a curl call, or
    // while the multi handle's replies are walked): announced with the rest.
    void FailSoon(QNetworkReply::NetworkError code, const QString& text)
    {
        if (done || failPending)
            return;
        failPending = true;
        failCode = code;
        failText = text;
        Touch();
    }

    // The head and the body that came since the last call, announced.
    void Announce()
    {
        const QPointer<CurlReply> self(this);
        touchPending = false;
        if (done)
            return;
        if (failPending) {
            Stop();
            Fail(failCode, failText);
            return;
        }
        if (overCap) {
            // Framing alone went past the cap: no write of the body ends it.
            CutOff();
            return;
        }
        if (headPending) {
            headPending = false;
            emit metaDataChanged();
            if (!self || done)
                return;
        }
        if (bodyPending) {
            bodyPending = false;
            emit readyRead();
        }
    }

    // curl has ended the transfer.
    void Done(CURLcode result)
    {
        const QPointer<CurlReply> self(this);
        Announce();
        if (!self || done)
            return;
        // curl sends a request once more when a kept connection turns out
        // dead before any byte of the answer, but takes the next kept one
        // for it, and gives up after five: a device that let all its kept
        // connections go at once fails the request that way. Then it goes
        // once more, on a connection of its own.
        if (result == CURLE_SEND_ERROR && !freshTried && headBytes == 0 && rawBodyBytes == 0
            && qstrncmp(errorBuffer, "Connection died", 15) == 0) {
            freshTried = true;
            if (transfers->Restart(this)) {
                errorBuffer[0] = 0;
                return;
            }
        }
        long osError = 0;
        if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError) != CURLE_OK)
            osError = 0;
        completed = true;
        osErrorAtEnd = osError;
        Leave();
        if (result == CURLE_OK && !overCap)
            Finish();
        else
            Failed(result, int(osError));
    }

    // The manager goes: the transfer is dropped without a signal.
    void Detach()
    {
        Leave();
        transfers = nullptr;
        done = true;
    }

    // As Qt's HTTP replies: the transfer ends at once (its connection is
    // closed), nothing more is read, and the reply finishes with
    // OperationCanceledError; a finished reply stays as it is.
    void abort() override { close(); }

    void close() override
    {
        if (done)
            return;
        Stop();
        QNetworkReply::close();
        Fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    }

    qint64 bytesAvailable() const override { return received.size() + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = received.read(data, maxSize);
        if (n <= 0)
            return done ? -1 : 0;
        return n;
    }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        return static_cast<CurlReply*>(self)->Header(data, size * count);
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* self)
    {
        return static_cast<CurlReply*>(self)->Write(data, size * count);
    }

    static int OnDebug(CURL*, curl_infotype type, char*, size_t size, void* self)
    {
        if (type == CURLINFO_DATA_IN)
            static_cast<CurlReply*>(self)->Raw(qint64(size));
        return 0;
    }

    qint64 AnswerBytes() const { return headBytes + qMax(rawBodyBytes, bodyBytes); }

    void Touch()
    {
        if (!touchPending && transfers) {
            touchPending = true;
            transfers->Touch(this);
        }
    }

    void Raw(qint64 size)
    {
        rawBodyBytes += size;
        if (AnswerBytes() > cap && !overCap) {
            overCap = true;
            Touch();
        }
    }

    // One line of a head (status line, header field, the empty line that ends
    // it), of an interim 1xx answer too, or a trailer after a chunked body.
    size_t Header(const char* data, size_t size)
    {
        headBytes += qint64(size);
        if (AnswerBytes() > cap) {
            overCap = true;
            return 0;
        }
        if (headEnded)
            return size; // a trailer: counted, not kept
        // Read where curl holds it; what is kept is copied out.
        int length = int(size);
        while (length > 0 && (data[length - 1] == '\n' || data[length - 1] == '\r'))
            --length;
        if (!inHead) {
            const QByteArray line = QByteArray::fromRawData(data, length);
            // curl has checked the status line: "HTTP/x[.y] nnn reason"
            int at = line.indexOf(' ');
            while (at >= 0 && at < line.size() && line.at(at) == ' ')
                ++at;
            statusCode = at < 0 ? 0 : line.mid(at, 3).toInt();
            const int reasonAt = at < 0 ? -1 : at + 4;
            reasonPhrase = reasonAt > 0 && reasonAt < line.size() ? line.mid(reasonAt) : QByteArray();
            inHead = true;
            fields.clear();
            fields.reserve(16);
            return size;
        }
        if (length > 0) {
            if (data[0] == ' ' || data[0] == '\t') {
                // the value goes on from the line before
                if (!fields.isEmpty())
                    fields.last().second += ' ' + QByteArray::fromRawData(data, length).trimmed();
            } else if (const char* colon = static_cast<const char*>(memchr(data, ':', size_t(length)));
                       colon && colon != data) {
                // The name as it came, the value without the white space
                // around it (as QByteArray::trimmed), copied once each.
                const char* value = colon + 1;
                const char* end = data + length;
                while (value < end && isAsciiSpace(*value))
                    ++value;
                while (end > value && isAsciiSpace(end[-1]))
                    --end;
                fields.append({QByteArray(data, int(colon - data)), QByteArray(value, int(end - value))});
            }
            return size;
        }
        inHead = false;
        if (statusCode >= 100 && statusCode < 200)
            return size; // an interim answer: the real one follows
        headEnded = true;
        if (!EndOfHead())
            return 0;
        headPending = true;
        Touch();
        return size;
    }

    size_t Write(const char* data, size_t size)
    {
        if (done || overCap)
            return 0;
        const qint64 after = headBytes + qMax(rawBodyBytes, bodyBytes + qint64(size));
        if (after > CurlNetworkManager::LargeAnswerBytes && !unbounded) {
            if (!transfers->AdmitLarge(this, after)) {
                if (!heldSince.isValid())
                    heldSince.start();
                return CURL_WRITEFUNC_PAUSE; // curl keeps these bytes and hands them over again
            }
            GoOn();
        }
        bodyBytes += qint64(size);
        if (AnswerBytes() > cap) {
            overCap = true;
            return 0;
        }
        received.append(data, qint64(size));
        bodyPending = true;
        Touch();
        return size;
    }

    // The head is complete: it becomes the reply's meta data. False when it
    // frames the body in a way that cannot be trusted.
    bool EndOfHead()
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, statusCode);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(reasonPhrase));

        // As Qt does: the values of a name sent more than once joined, the
        // name at the place of its last line; of "Location" only the last.
        // A head has a handful of fields; a long one is matched by a hash.
        const int count = fields.size();
        QVarLengthArray<bool, 32> superseded(count);
        std::fill(superseded.begin(), superseded.end(), false);
        QHash<QByteArray, int> at;
        const bool hashed = count > 16;
        QByteArray length;
        int codings = 0;
        bool chunked = false;
        for (int i = 0; i < count; ++i) {
            auto& field = fields[i];
            // The framing, named as curl reads it: no white space before the colon.
            if (qstricmp(field.first.constData(), "content-length") == 0) {
                for (const QByteArray& element : elements(field.second)) {
                    if (length.isEmpty()) {
                        length = element;
                    } else if (element != length) {
                        brokenText = QStringLiteral("Content-Length fields that disagree (%1, %2)")
                                         .arg(QString::fromLatin1(length.left(24)), QString::fromLatin1(element.left(24)));
                        return false;
                    }
                }
            } else if (qstricmp(field.first.constData(), "transfer-encoding") == 0) {
                for (const QByteArray& coding : elements(field.second)) {
                    if (qstricmp(coding.constData(), "identity") == 0)
                        continue;
                    ++codings;
                    chunked = qstricmp(coding.constData(), "chunked") == 0;
                    if (codings > 1 || !chunked) {
                        brokenText = QStringLiteral("a Transfer-Encoding of \"%1\", which was not asked for")
                                         .arg(QString::fromLatin1(field.second.left(64)));
                        return false;
                    }
                }
            }
            field.first = field.first.trimmed();
            int earlier = -1;
            if (hashed) {
                const QByteArray lower = field.first.toLower();
                earlier = at.value(lower, -1);
                at.insert(lower, i);
            } else {
                for (int j = 0; j < i && earlier < 0; ++j) {
                    if (!superseded[j] && qstricmp(fields[j].first.constData(), field.first.constData()) == 0)
                        earlier = j;
                }
            }
            if (earlier >= 0) {
                const QByteArray& before = fields[earlier].second;
                const bool location = qstricmp(field.first.constData(), "location") == 0;
                if (!location && !before.isEmpty()) {
                    const bool cookie = qstricmp(field.first.constData(), "set-cookie") == 0;
                    field.second = before + (cookie ? "\n" : ", ") + field.second;
                }
                superseded[earlier] = true;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (!superseded[i])
                setRawHeader(fields[i].first, fields[i].second);
        }
        fields.clear();
        return true;
    }

    // No longer held back for room.
    void GoOn()
    {
        if (heldSince.isValid()) {
            heldMs += heldSince.elapsed();
            heldSince.invalidate();
        }
    }

    // Out of the multi handle (a no-op once out); the easy handle goes back
    // to the multi's spares or is released.
    void Leave()
    {
        GoOn();
        if (inMulti) {
            inMulti = false;
            transfers->Remove(this);
            easy = nullptr;
        }
    }

    // The transfer ends before its time: out of the multi handle, and what
    // came of the body is dropped.
    void Stop()
    {
        Leave();
        received.clear();
    }

    void Finish()
    {
        done = true;
        if (statusCode >= 400) {
            const QNetworkReply::NetworkError code = errorForStatus(statusCode);
            QString text;
            if (code == QNetworkReply::AuthenticationRequiredError)
                text = QStringLiteral("Host requires authentication");
            else if (code == QNetworkReply::ProxyAuthenticationRequiredError)
                text = QStringLiteral("Proxy requires authentication");
            else
                text = QStringLiteral("Error transferring %1 - server replied: %2")
                           .arg(url().toString(), QString::fromLatin1(reasonPhrase));
            setError(code, text);
            emit errorOccurred(code);
        }
        setFinished(true);
        emit finished();
    }

    // curl's own words for the failure.
    QString Detail(CURLcode result) const
    {
        return QString::fromLatin1(errorBuffer[0] ? errorBuffer : curl_easy_strerror(result)).trimmed();
    }

    void Failed(CURLcode result, int osError)
    {
        if (overCap || result == CURLE_FILESIZE_EXCEEDED) {
            CutOff();
            return;
        }
        if (!brokenText.isEmpty()) {
            Broken(brokenText);
            return;
        }
        switch (result) {
        case CURLE_COULDNT_RESOLVE_HOST:
            Fail(QNetworkReply::HostNotFoundError, QStringLiteral("Host %1 not found").arg(url().host()));
            break;
        case CURLE_COULDNT_CONNECT:
            if (osError == ECONNREFUSED)
                Fail(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"));
            else
                Fail(QNetworkReply::UnknownNetworkError, Detail(result));
            break;
        case CURLE_OPERATION_TIMEDOUT:
            Fail(QNetworkReply::TimeoutError, QStringLiteral("Socket operation timed out"));
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            Fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
            break;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            if (osError == ECONNRESET || osError == EPIPE || osError == ECONNABORTED)
                Fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
            else if (result == CURLE_RECV_ERROR)
                Broken(Detail(result));
            else
                Fail(QNetworkReply::UnknownNetworkError, Detail(result));
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL: // an answer without status line (HTTP/0.9)
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_OUT_OF_MEMORY: // curl's limit of a head line
            Broken(Detail(result));
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            Fail(QNetworkReply::SslHandshakeFailedError, QStringLiteral("SSL handshake failed: %1").arg(Detail(result)));
            break;
        default:
            Fail(QNetworkReply::UnknownNetworkError, Detail(result));
            break;
        }
    }

    void Broken(const QString& what)
    {
        Fail(QNetworkReply::ProtocolFailure, QStringLiteral("The answer breaks HTTP: %1.").arg(what));
    }

    void CutOff()
    {
        Stop();
        setAttribute(CutOffAttribute, true);
        Fail(QNetworkReply::UnknownContentError, CurlNetworkManager::TooLargeText(cap));
    }

    // A failure found before the transfer could start is announced from the
    // event loop, after the call that made the reply has returned.
    void FailLater(QNetworkReply::NetworkError code, const QString& text)
    {
        QMetaObject::invokeMethod(this, [this, code, text] { Fail(code, text); }, Qt::QueuedConnection);
    }

    void Fail(QNetworkReply::NetworkError code, const QString& text)
    {
        if (done)
            return;
        done = true;
        setError(code, text);
        emit errorOccurred(code);
        setFinished(true);
        emit finished();
    }

    CurlTransfers* transfers; // the manager's; used only while the transfer is in its multi handle
    const qint64 cap;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr; // owned; null when the list is the multi's
    bool ownHeaders = false;
    QByteArray requestBody;
    QByteArray customVerb;
    char errorBuffer[CURL_ERROR_SIZE];

    // What the answer has cost so far: its head lines (trailers included),
    // its bytes off the connection after the head, and its body.
    qint64 headBytes = 0;
    qint64 rawBodyBytes = 0;
    qint64 bodyBytes = 0;
    bool overCap = false;
    bool inMulti = false;
    bool completed = false;
    // Sent once more on a fresh connection after curl gave up on kept ones.
    bool freshTried = false;
    long osErrorAtEnd = 0;
    // Time held back for room for large answers: ended waits, and the start
    // of one under way.
    qint64 heldMs = 0;
    QElapsedTimer heldSince;
    bool failPending = false;
    QNetworkReply::NetworkError failCode = QNetworkReply::NoError;
    QString failText;

    bool inHead = false;
    bool headEnded = false;
    int statusCode = 0;
    QByteArray reasonPhrase;
    QVector<QPair<QByteArray, QByteArray>> fields;
    QString brokenText;

    // The body that came and the reader has not taken yet.
    AnswerBuffer received;
    bool headPending = false;
    bool bodyPending = false;
    bool touchPending = false;
    bool done = false;

    // The header list of the lines: the multi's shared one for a set it has
    // seen, else the reply's own. A login is never kept beyond its request.
    curl_slist* HeaderList(const QByteArray& lines)
    {
        if (!ownHeaders) {
            if (curl_slist* shared = transfers->SharedHeaders(lines))
                return shared;
        }
        headerList = headerListOf(lines);
        return headerList;
    }
};

// ---------------------------------------------------------------------------
// CurlTransfers

CurlTransfers::CurlTransfers()
{
    // Named, so that a profile of the thread tells its timers apart.
    timer.setObjectName(QStringLiteral("curlTimeout"));
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    if (!curlReady() || !(multi = curl_multi_init()))
        return;
    CURLMcode result = CURLM_OK;
    const auto check = [&result](CURLMcode each) {
        if (result == CURLM_OK)
            result = each;
    };
    check(curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlTransfers::OnSocket));
    check(curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this));
    check(curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlTransfers::OnTimer));
    check(curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this));
    check(curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, long(CurlNetworkManager::MaxConnectionsPerHost)));
    // curl applies the limit to each connection cache.
    check(curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, long(CurlNetworkManager::MaxKeptConnections / ConnectionCaches)));
    if (result != CURLM_OK) {
        // Without its callbacks the multi handle would never be driven:
        // every request fails at once instead.
        qCCritical(lcNet) << "libcurl refused to set up its multi handle:" << curl_multi_strerror(result);
        const CURLMcode released = curl_multi_cleanup(multi);
        if (released != CURLM_OK)
            qCWarning(lcNet) << "libcurl could not release its multi handle:" << curl_multi_strerror(released);
        multi = nullptr;
    }
}

CurlTransfers::~CurlTransfers()
{
    ending = true;
    for (CurlReply* reply : QList<CurlReply*>(attached))
        reply->Detach();
    if (leaveToProcessEnd) {
        // Nothing calls curl on these again; the process's end closes the
        // connections. The notifiers (children) go, the sockets stay open.
        timer.stop();
        LeftToProcessEnd& left = leftToProcessEnd();
        const std::lock_guard<std::mutex> hold(left.lock);
        if (multi)
            left.multis.append(multi);
        left.easies += spares;
        for (curl_slist* list : qAsConst(headerLists))
            left.lists.append(list);
        for (CURLSH* cache : caches) {
            if (cache)
                left.caches.append(cache);
        }
        return;
    }
    if (multi) {
        // Closes the kept connections.
        const CURLMcode result = curl_multi_cleanup(multi);
        if (result != CURLM_OK)
            qCWarning(lcNet) << "libcurl could not release its multi handle:" << curl_multi_strerror(result);
    }
    for (CURL* easy : qAsConst(spares))
        curl_easy_cleanup(easy);
    for (curl_slist* list : qAsConst(headerLists))
        curl_slist_free_all(list);
    // Last: no easy handle uses them any more. They close their connections.
    for (CURLSH* cache : caches) {
        if (cache) {
            const CURLSHcode result = curl_share_cleanup(cache);
            if (result != CURLSHE_OK)
                qCWarning(lcNet) << "libcurl kept a connection cache:" << curl_share_strerror(result);
        }
    }
    timer.stop();
    // The notifiers are children of this object.
}

CURL* CurlTransfers::TakeEasy(bool* spare)
{
    *spare = false;
    if (!multi)
        return nullptr;
    if (!spares.isEmpty()) {
        *spare = true;
        return spares.takeLast();
    }
    return curl_easy_init();
}

CURLSH* CurlTransfers::ConnectionsOf(const QUrl& url)
{
    CURLSH*& cache = caches[(qHash(url.host()) ^ uint(url.port())) % ConnectionCaches];
    if (!cache && (cache = curl_share_init())) {
        const CURLSHcode result = curl_share_setopt(cache, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        if (result != CURLSHE_OK) {
            // The transfer then keeps its connections in the multi handle's
            // own cache.
            qCWarning(lcNet) << "libcurl refused a connection cache:" << curl_share_strerror(result);
            curl_share_cleanup(cache);
            cache = nullptr;
        }
    }
    return cache;
}

curl_slist* CurlTransfers::SharedHeaders(const QByteArray& lines)
{
    const auto found = headerLists.constFind(lines);
    if (found != headerLists.constEnd())
        return *found;
    if (headerLists.size() >= MaxSharedHeaderLists)
        return nullptr;
    curl_slist* list = headerListOf(lines);
    if (list)
        headerLists.insert(lines, list);
    return list;
}

CURLMcode CurlTransfers::Add(CurlReply* reply)
{
    if (!multi)
        return CURLM_BAD_HANDLE;
    const CURLMcode result = curl_multi_add_handle(multi, reply->Easy());
    if (result == CURLM_OK)
        attached.append(reply);
    return result;
}

bool CurlTransfers::Restart(CurlReply* reply)
{
    CURL* easy = reply->Easy();
    const CURLMcode removed = curl_multi_remove_handle(multi, easy);
    if (removed != CURLM_OK) {
        qCWarning(lcNet) << "libcurl could not take a transfer out:" << curl_multi_strerror(removed);
        return false;
    }
    const CURLcode fresh = curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    const CURLMcode added = fresh == CURLE_OK ? curl_multi_add_handle(multi, easy) : CURLM_OK;
    if (fresh != CURLE_OK || added != CURLM_OK) {
        // The reply ends as it would have; Remove finds it out already.
        qCWarning(lcNet) << "libcurl could not start a transfer again:"
                         << (fresh != CURLE_OK ? curl_easy_strerror(fresh) : curl_multi_strerror(added));
        return false;
    }
    return true;
}

void CurlTransfers::Remove(CurlReply* reply)
{
    if (!attached.removeOne(reply))
        return;
    CURL* easy = reply->Easy();
    const CURLMcode removed = curl_multi_remove_handle(multi, easy);
    if (removed != CURLM_OK)
        qCWarning(lcNet) << "libcurl could not take a transfer out:" << curl_multi_strerror(removed);
    // Only a handle whose transfer curl ran to its end is used again. One
    // that ended early may still hold state of its transfer: a transfer that
    // waited for a connection keeps the receive buffer curl gave it, and the
    // next transfer on that handle would be read into it at curl's default
    // size, whatever size it asked for. Nor is one that recorded a system
    // error: curl_easy_reset keeps it, and a later transfer that fails for
    // a reason of its own would be read as failed by that error (a broken
    // answer after a reset taken for a connection closed).
    if (removed == CURLM_OK && reply->Completed() && reply->OsErrorAtEnd() == 0 && spares.size() < MaxSpareHandles) {
        curl_easy_reset(easy);
        spares.append(easy);
    } else {
        curl_easy_cleanup(easy);
    }
    ReleaseLarge(reply);
}

bool CurlTransfers::AdmitLarge(CurlReply* reply, qint64 bytes)
{
    if (reply->unbounded)
        return true;
    if (!largeUnbounded) {
        largeShared -= reply->sharedBytes;
        reply->sharedBytes = 0;
        reply->unbounded = true;
        largeUnbounded = reply;
        return true;
    }
    const qint64 more = bytes - reply->sharedBytes;
    if (largeShared + more <= CurlNetworkManager::LargeAnswersSharedBytes) {
        largeShared += more;
        reply->sharedBytes = bytes;
        return true;
    }
    if (!largeWaiting.contains(reply))
        largeWaiting.append(reply);
    return false;
}

void CurlTransfers::ReleaseLarge(CurlReply* reply)
{
    const bool freed = reply->unbounded || reply->sharedBytes > 0;
    if (reply->unbounded)
        largeUnbounded = nullptr;
    reply->unbounded = false;
    largeShared -= reply->sharedBytes;
    reply->sharedBytes = 0;
    largeWaiting.removeAll(reply);
    if (ending)
        return;
    if (freed && !largeWaiting.isEmpty() && !resumeQueued) {
        resumeQueued = true;
        QMetaObject::invokeMethod(this, [this] { ResumeLarge(); }, Qt::QueuedConnection);
    }
}

void CurlTransfers::ResumeLarge()
{
    resumeQueued = false;
    // Each tries again; one that finds no room puts itself back in line
    // (AdmitLarge, from inside curl_easy_pause).
    const QList<QPointer<CurlReply>> waiting = largeWaiting;
    largeWaiting.clear();
    bool resumed = false;
    for (const QPointer<CurlReply>& next : waiting) {
        if (!next || !attached.contains(next))
            continue;
        // curl hands the bytes it kept to the write function at once.
        const CURLcode result = curl_easy_pause(next->Easy(), CURLPAUSE_CONT);
        if (result != CURLE_OK) {
            qCWarning(lcNet) << "libcurl could not resume a transfer:" << curl_easy_strerror(result);
            next->FailSoon(QNetworkReply::UnknownNetworkError,
                           QStringLiteral("libcurl could not resume the transfer (%1)").arg(curl_easy_strerror(result)));
        }
        resumed = true;
    }
    if (resumed)
        Settle();
}

int CurlTransfers::OnSocket(CURL*, curl_socket_t fd, int what, void* self, void*)
{
    static_cast<CurlTransfers*>(self)->WatchSocket(fd, what);
    return 0;
}

int CurlTransfers::OnTimer(CURLM*, long timeoutMs, void* self)
{
    QTimer& timer = static_cast<CurlTransfers*>(self)->timer;
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(int(qMin<long>(timeoutMs, INT_MAX)));
    return 0;
}

void CurlTransfers::WatchSocket(curl_socket_t fd, int what)
{
    // Disabled, a notifier no longer watches its socket, which curl may close
    // after CURL_POLL_REMOVE (and open again under the same number). Never
    // deleted here: it may be the one being handled.
    Watch& watch = sockets[fd];
    const bool in = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool out = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (in && !watch.read) {
        watch.read = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(watch.read, &QSocketNotifier::activated, this, [this, fd] { Act(fd, CURL_CSELECT_IN); });
    }
    if (out && !watch.write) {
        watch.write = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
        connect(watch.write, &QSocketNotifier::activated, this, [this, fd] { Act(fd, CURL_CSELECT_OUT); });
    }
    if (watch.read && watch.read->isEnabled() != in)
        watch.read->setEnabled(in);
    if (watch.write && watch.write->isEnabled() != out)
        watch.write->setEnabled(out);
}

void CurlTransfers::Act(curl_socket_t fd, int mask)
{
    if (!multi)
        return;
    int running = 0;
    const CURLMcode result = curl_multi_socket_action(multi, fd, mask, &running);
    // A socket curl has just let go of may still report once: nothing to do.
    if (result != CURLM_OK && result != CURLM_BAD_SOCKET)
        qCWarning(lcNet) << "libcurl failed to act on its transfers:" << curl_multi_strerror(result);
    Settle();
}

bool CurlTransfers::AnnounceTouched()
{
    const QPointer<CurlTransfers> self(this);
    while (!touched.isEmpty()) {
        const QPointer<CurlReply> reply = touched.takeFirst();
        if (reply)
            reply->Announce();
        if (!self)
            return false;
    }
    return true;
}

CurlReply* CurlTransfers::ReplyOf(CURL* easy) const
{
    char* owner = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner) == CURLE_OK && owner)
        return reinterpret_cast<CurlReply*>(owner);
    for (CurlReply* reply : attached) {
        if (reply->Easy() == easy)
            return reply;
    }
    return nullptr;
}

void CurlTransfers::Settle()
{
    const QPointer<CurlTransfers> self(this);
    // What came (heads, bodies) first, in the order it came; then the ends.
    if (!AnnounceTouched())
        return;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message is gone once its transfer is removed: copied first.
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        if (CurlReply* reply = ReplyOf(easy))
            reply->Done(result);
        if (!self)
            return;
        // A receiver may have started or resumed transfers meanwhile.
        if (!AnnounceTouched())
            return;
    }
}

// ---------------------------------------------------------------------------
// CurlNetworkManager

void CurlNetworkManager::PrepareProcess()
{
    curlReady();
    // Qt's configuration manager is made (once per process, guarded by its
    // own lock) with the first network access manager of any thread.
    QNetworkAccessManager first;
}

CurlNetworkManager::CurlNetworkManager(qint64 answerCap, QObject* parent)
    : QNetworkAccessManager(parent)
    , cap(answerCap)
    , transfers(new CurlTransfers())
{
}

CurlNetworkManager::~CurlNetworkManager()
{
    delete transfers;
}

void CurlNetworkManager::LeaveConnectionsToProcessEnd()
{
    transfers->LeaveToProcessEnd();
}

bool CurlNetworkManager::CutOffAtCap(const QNetworkReply* reply)
{
    return reply && reply->attribute(CutOffAttribute).toBool();
}

qint64 CurlNetworkManager::HeldBackMs(const QNetworkReply* reply)
{
    const auto* ours = dynamic_cast<const CurlReply*>(reply);
    return ours ? ours->HeldBackMs() : 0;
}

QString CurlNetworkManager::TooLargeText(qint64 capArg)
{
    return QStringLiteral("The answer is larger than %1 bytes; it was not read.").arg(capArg);
}

QNetworkReply* CurlNetworkManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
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
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    auto* reply = new CurlReply(transfers, cap, op, request, verb, this);
    reply->Start(verb, body, outgoingData != nullptr || !body.isEmpty());
    return reply;
}
