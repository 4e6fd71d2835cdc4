#pragma once

#include <QNetworkAccessManager>

class CurlTransfers;

// A network manager whose "http" and "https" requests are carried out by
// libcurl, on the thread that owns the manager: one curl multi handle per
// manager, driven by that thread's event loop (curl tells which sockets to
// watch and when its next time-out is due; a QSocketNotifier per socket and
// one single-shot QTimer hand the events back to it). No thread of its own,
// no polling. Every other scheme goes to Qt's own handling.
//
// What curl does for us: the framing of answers (status line, header fields,
// Content-Length, chunks, a body that ends with the connection), its header
// size limits, the connections kept per host and port (at most
// MaxConnectionsPerHost at a time, further requests wait for one), a request
// sent once more when a kept connection turns out dead before any byte of
// the answer (curl takes the next kept one for it; when it gives up after
// five, this manager sends it once more on a connection of its own).
// HTTP/1.1 only; interim 1xx answers are skipped; redirects are not
// followed; no proxy, whatever the environment says
// (devices are reached directly); no decoding of content codings (a "gzip"
// body is handed over as it came); curl's own authentication is off (the
// caller answers challenges: a 401 answer finishes with
// QNetworkReply::AuthenticationRequiredError, its body and headers readable).
//
// What this manager adds:
// - The cap: every byte of an answer counts against it, from its status line
//   to the end of its body, chunk framing and trailers included, and the
//   answer is cut off as soon as it goes past it (error
//   QNetworkReply::UnknownContentError, TooLargeText, nothing of the body left
//   to read). An announced Content-Length beyond the cap ends it at once
//   (not for a HEAD, after which no body comes).
// - Strictness where curl is lenient: Content-Length fields that disagree,
//   and a Transfer-Encoding other than "chunked" (none is asked for), make
//   the answer a QNetworkReply::ProtocolFailure.
// - Memory against many endless answers at once, without one slow or
//   stalled device holding back the others: an answer that has brought more
//   than LargeAnswerBytes reads on while it is the one large answer of the
//   manager that reads without a bound (up to the cap), or while the other
//   large answers together hold no more than LargeAnswersSharedBytes. When
//   neither has room it waits, paused (its device held back by TCP), until a
//   large answer has ended; HeldBackMs tells how long, so that a caller's
//   deadline need not count it (the answer that holds the room runs into its
//   own deadline when its device stalls). At most cap +
//   LargeAnswersSharedBytes + LargeAnswerBytes per other answer are held.
//   What a reply holds until its reader takes it lies in blocks of one size
//   (AnswerBuffer, as the worker's body does), never in an array grown by
//   reallocation: the heap that answers growing side by side leave behind
//   fits the next ones, so nothing has to hand pages back to the system.
//   Nothing here costs more with the rest of the process's heap, nor holds
//   another thread's allocations (a malloc_trim, for one, walks and locks
//   every heap of the process, the video decoders' too).
// - Every libcurl call is checked: an option curl refuses fails the request
//   (QNetworkReply::UnknownNetworkError, "The request could not be set
//   up: ..."), and only a curl handle whose transfer ran to its end is used
//   again (one that ended early - aborted, closed, timed out, deleted while
//   waiting for a connection - may still hold its transfer's state).
//
// A reply offers what Qt's HTTP replies offer the application: the status
// code and reason phrase attributes, the raw headers (a name sent more than
// once holds its values joined with ", "), the body through read() as it
// arrives, readyRead(), metaDataChanged(), the error codes and texts that Qt
// gives for HTTP statuses and socket failures, finished(), and the manager's
// finished(reply). abort() and close() end the transfer at once, as Qt's
// do: nothing more is read, the reply finishes with OperationCanceledError. No signal is emitted before the call that made the reply
// has returned, and none from inside a curl call. The request goes out with
// the caller's headers (no "Expect" or "Accept" of curl's), "Host",
// "Connection: Keep-Alive" and, for a body, "Content-Length"; credentials in
// the URL are not sent.
//
// Ownership: the manager owns its replies (Qt's rule: the caller releases
// each with deleteLater) and, through its multi handle, its connections;
// everything is released with the manager, on its thread.
class CurlNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    // answerCap: the most bytes one answer may take, everything from its
    // status line to the end of its body counted.
    explicit CurlNetworkManager(qint64 answerCap, QObject* parent = nullptr);
    ~CurlNetworkManager() override;

    static constexpr int MaxConnectionsPerHost = 6;
    // Kept connections of one manager, all hosts together (spread over its
    // connection caches); beyond, the oldest unused one is closed.
    static constexpr int MaxKeptConnections = 4096;
    static constexpr qint64 LargeAnswerBytes = 256 * 1024;
    static constexpr qint64 LargeAnswersSharedBytes = 2 * 1024 * 1024;

    // The once-per-process set-up that the first manager of the process
    // would otherwise do on its thread, in its first request: libcurl's
    // global set-up (OpenSSL's with it) and Qt's network configuration
    // manager, which loads the bearer plugins (tens of milliseconds
    // together). Safe on any thread and at any time; a manager made meanwhile
    // waits for what it needs of it.
    static void PrepareProcess();

    // The process is ending (its application object goes): the destructor
    // then drops the replies without a signal as always, but leaves the kept
    // connections and libcurl's memory to the operating system, which closes
    // and frees them with the process, instead of closing them one by one
    // (with a thousand kept connections that took about a tenth of a short
    // process's time). The handles stay reachable, so leak checkers do not
    // count them; the connections stay open until the process ends. Call it
    // only for a manager released at the end of the process.
    void LeaveConnectionsToProcessEnd();

    // True when the reply was cut off at the cap (error
    // QNetworkReply::UnknownContentError, nothing of it left to read).
    static bool CutOffAtCap(const QNetworkReply* reply);
    // The error text of an answer cut off at the cap.
    static QString TooLargeText(qint64 cap);
    // How long the manager has held the reply's answer back, waiting for
    // room for large answers, so far (a wait under way included); 0 for a
    // reply of another manager.
    static qint64 HeldBackMs(const QNetworkReply* reply);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    const qint64 cap;
    CurlTransfers* transfers; // owned; released in the destructor, before the replies
};
