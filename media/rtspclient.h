#pragma once

#include "core/digest.h"
#include "media/abortflag.h"
#include "media/sessiondescription.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

// The player's side of one RTSP session (RTSP 1.0 over TCP, the video inside
// the same connection as interleaved RTP): connection, login, description,
// set-up, play, pause, keep-alive and teardown. FFmpeg only depacketizes and
// decodes what this class hands it, because everything a server says is
// outside input and FFmpeg's own RTSP layer lets a server decide how much it
// allocates and where the login goes.
//
// Bounds: a reply's header block, each of its lines, its body and the session
// description are limited (see kMax* in the source); a larger one ends the
// session. A redirect is followed a few times at most; one to another host is
// followed without the login, so credentials only ever reach the host of the
// address they came with. A wait (the host name's look-up included) ends at
// the given deadline, when nothing has arrived for the idle time-out, or as
// soon as the abort flag is set (at once, through the flag's descriptor;
// without one, within a few tens of milliseconds).
//
// Threads: one object belongs to one thread (the player's worker); only the
// abort flag it watches is set from elsewhere.
class RtspClient
{
public:
    // Why the latest call failed.
    enum class Failure {
        None,
        Aborted,   // the abort flag was set
        Deadline,  // the caller's deadline passed
        Idle,      // nothing arrived for the idle time-out
        Closed,    // the server closed or reset the connection
        Connect,   // no connection (refused, unreachable, unknown host, no answer in time)
        Login,     // the login was refused (401, or 403 to a request that carried it)
        Answer,    // an answer other than success (failureText() names it)
        Redirects, // too many redirects
        Protocol,  // the server broke the protocol or a bound
    };

    explicit RtspClient(const AbortFlag& abort);
    ~RtspClient();
    RtspClient(const RtspClient&) = delete;
    RtspClient& operator=(const RtspClient&) = delete;

    // True for the addresses this class serves ("rtsp://...").
    static bool handles(const QByteArray& url);

    // Connects, logs in with the address's login (Basic or Digest), fetches
    // the description, sets up its first video stream and starts it, all
    // before deadlineMs (a time of monotonicMs(), media/monotonicclock.h).
    bool open(const QByteArray& url, qint64 deadlineMs);
    const SessionDescription& description() const { return sdp; }

    // The next RTP or RTCP packet of the video stream, copied into buffer:
    // its size (> 0), or AVERROR_EOF when the server closed the connection,
    // AVERROR_EXIT on abort, deadline or idle time-out, AVERROR_INVALIDDATA
    // when the server broke the protocol; failure() tells which.
    // Sends the keep-alive requests the session needs on the way.
    int readPacket(uint8_t* buffer, int size, int idleTimeoutMs, qint64 deadlineMs);
    // Sends an RTCP packet (receiver reports) to the server, if it can be sent at once.
    void sendRtcp(const uint8_t* data, int size);

    // PAUSE and PLAY again; false when the server does not agree.
    bool pause(qint64 deadlineMs);
    bool resume(qint64 deadlineMs);
    // The keep-alive request, when one is due (for a paused session).
    void keepAlive();
    // Asks the server to end the session, without waiting, and closes.
    void teardown();

    Failure failure() const { return lastFailure; }
    // What went wrong, in words, without credentials (server text is reduced
    // to short printable fragments).
    QString failureText() const { return lastText; }

private:
    struct Address;
    struct Response;

    bool connectTo(const Address& address, qint64 deadlineMs);
    void disconnect();
    bool fail(Failure failure, const QString& text);

    bool sendAll(const QByteArray& data, qint64 deadlineMs);
    void compact();
    bool fill(qint64 deadlineMs, int idleTimeoutMs);
    bool readResponse(Response& response, qint64 deadlineMs, int idleTimeoutMs);
    bool skipInterleaved(qint64 deadlineMs, int idleTimeoutMs);
    QByteArray requestText(const QByteArray& method, const QByteArray& uri, const QByteArray& headers);
    bool command(const QByteArray& method, const QByteArray& uri, const QByteArray& headers, Response& response,
                 qint64 deadlineMs);
    QByteArray authorization(const QByteArray& method, const QByteArray& uri);
    bool takeChallenge(const Response& response);
    bool describeAndSetUp(qint64 deadlineMs, QByteArray& redirect);

    const AbortFlag& abort;
    int fd = -1;
    std::vector<uint8_t> input; // fixed size; received, not yet used: [inputStart, inputEnd)
    size_t inputStart = 0;
    size_t inputEnd = 0;
    qint64 lastProgressMs = 0;
    qint64 lastRequestMs = 0;
    int cseq = 0;

    QByteArray user;      // decoded login of the current address; empty: none
    QByteArray password;
    QByteArray requestUrl; // the current address without its login
    QByteArray host;       // of the current address, lower case
    QByteArray controlUrl; // where SETUP went, then the session's URL
    QByteArray sessionId;
    int sessionTimeoutS = 60;
    bool getParameter = false;
    int rtpChannel = 0;
    int rtcpChannel = 1;

    // Login state: the scheme the server asked for and its parameters.
    enum class Scheme { None, Basic, Digest } scheme = Scheme::None;
    YVN::DigestLogin digest;

    SessionDescription sdp;
    Failure lastFailure = Failure::None;
    QString lastText;
};
