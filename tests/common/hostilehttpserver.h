#pragma once

// A hostile HTTP server on loopback for the tests and benchmarks of the HTTP
// layer: every connection gets the same fixed head, then (when endless) body
// bytes as fast as the socket takes them, until the peer goes. The body
// repeats `unit` ("x" bytes when none is given), so that it can be framed
// too, for example as endless small chunks. It runs on threads of its own,
// so it keeps sending while the thread under test is busy. Header-only.
//
//   HostileHttpServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true);
//   HostileHttpServer chunks("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true,
//                            "4\r\nxxxx\r\n");
//   QVERIFY(server.port());
//   ... request http://127.0.0.1:<port>/ ...
//
// With a Script it plays an embedded web server on a real network instead:
// every request gets the same fixed answer, written whole or in pieces with
// gaps, and what the connection does after each answer is the script's
// (closed without saying so, at once or a moment later, reset, or kept for
// the next request, of which every dropAt-th is dropped unanswered).
//
//   HostileHttpServer::Script script;
//   script.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
//   script.after = HostileHttpServer::After::KeepOpen;
//   script.dropAt = 2;
//   HostileHttpServer device(script);

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

class HostileHttpServer
{
public:
    // What a connection does after an answer.
    enum class After {
        Close,   // closed (FIN) without a "Connection: close"
        Reset,   // reset (RST) at once
        KeepOpen // kept for the next request
    };

    struct Script
    {
        QByteArray answer;
        After after = After::KeepOpen;
        // On a kept connection, every dropAt-th request is not answered: the
        // connection is closed as it arrives (0: never).
        int dropAt = 0;
        // The answer written in pieces of this many bytes, pieceGapMs apart
        // (0: whole).
        int pieceBytes = 0;
        int pieceGapMs = 0;
        // Close and Reset come this long after the answer (a device that
        // closes lazily, or a network's latency).
        int closeDelayMs = 0;
        // Only this many bytes of the answer are sent, then the device falls
        // silent with the connection open, until the peer goes (0: whole).
        int stallAfterBytes = 0;
    };

    HostileHttpServer(const QByteArray& head, bool endlessBody, const QByteArray& unit = QByteArray())
        : head(head)
        , endless(endlessBody)
        , block(repeated(unit.isEmpty() ? QByteArray("x") : unit))
    {
        listen();
    }

    explicit HostileHttpServer(const Script& script)
        : endless(false)
        , scripted(true)
        , script(script)
    {
        listen();
    }

    ~HostileHttpServer()
    {
        stopping = true;
        if (listener >= 0) {
            ::shutdown(listener, SHUT_RDWR);
            ::close(listener);
        }
        if (acceptor.joinable())
            acceptor.join();
        // The senders see `stopping` within their socket time-outs.
        while (active.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    HostileHttpServer(const HostileHttpServer&) = delete;
    HostileHttpServer& operator=(const HostileHttpServer&) = delete;

    quint16 port() const { return listeningPort; }
    // Body bytes sent so far, all connections together.
    qint64 bodyBytesSent() const { return sent.load(); }
    // Sends that waited their whole time-out with nothing taken: the peer
    // has stopped reading and the socket buffers are full.
    qint64 stalledSends() const { return stalls.load(); }
    // Endless (or stalled) answers that ended because the peer closed the
    // connection.
    qint64 answersRefused() const { return refused.load(); }
    // Scripted: connections accepted and requests received, all together.
    int connections() const { return accepted.load(); }
    int requests() const { return received.load(); }
    // Scripted: answer bytes sent, and answers that fell silent, all together.
    qint64 answerBytesSent() const { return sent.load(); }
    int stalledAnswers() const { return silent.load(); }

private:
    void listen()
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0)
            return;
        const int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener, 64) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        listeningPort = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    void acceptLoop()
    {
        while (!stopping) {
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd < 0)
                return;
            // Blocking calls return at least every 100 ms, so that a sender
            // notices the end of the server.
            const timeval tick{0, 100 * 1000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tick, sizeof tick);
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
            // One detached thread per connection, counted: a long run makes
            // many connections, and a finished one leaves nothing behind.
            ++active;
            ++accepted;
            std::thread([this, fd] {
                if (scripted)
                    play(fd);
                else
                    serve(fd);
                --active;
            }).detach();
        }
    }

    void serve(int fd)
    {
        // The request head, whatever it holds.
        QByteArray request;
        char buffer[4096];
        while (!stopping && !request.contains("\r\n\r\n") && request.size() < 65536) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                break;
            if (n > 0)
                request.append(buffer, int(n));
        }
        sendAll(fd, head.constData(), head.size());
        if (endless) {
            while (!stopping && sendAll(fd, block.constData(), block.size()))
                sent += block.size();
            if (!stopping)
                ++refused;
        }
        ::shutdown(fd, SHUT_WR);
        while (!stopping && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }

    // Reads one request (its head, and a body of the length it states);
    // false when the peer closed the connection or the server ends.
    bool readRequest(int fd, QByteArray& pending)
    {
        char buffer[4096];
        qint64 need = -1;
        while (!stopping) {
            const int end = pending.indexOf("\r\n\r\n");
            if (end >= 0 && need < 0) {
                need = end + 4;
                for (const QByteArray& line : pending.left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        need += line.mid(15).trimmed().toLongLong();
                }
            }
            if (need >= 0 && pending.size() >= need) {
                pending.remove(0, int(need));
                return true;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            if (n > 0)
                pending.append(buffer, int(n));
        }
        return false;
    }

    void play(int fd)
    {
        QByteArray pending;
        int onThisConnection = 0;
        bool closed = false;
        while (!stopping && readRequest(fd, pending)) {
            ++received;
            ++onThisConnection;
            if (script.dropAt > 0 && onThisConnection % script.dropAt == 0)
                break; // dropped as it arrives
            const QByteArray& answer = script.answer;
            const int length = script.stallAfterBytes > 0 ? qMin(script.stallAfterBytes, answer.size()) : answer.size();
            const int piece = script.pieceBytes > 0 ? script.pieceBytes : length;
            for (int at = 0; at < length && !closed; at += piece) {
                if (at > 0 && script.pieceGapMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(script.pieceGapMs));
                const int n = qMin(piece, length - at);
                closed = !sendAll(fd, answer.constData() + at, n);
                if (!closed)
                    sent += n;
            }
            if (!closed && length < answer.size()) {
                // Silent until the peer closes the connection.
                ++silent;
                char buffer[4096];
                while (!stopping) {
                    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                        ++refused;
                        break;
                    }
                }
                closed = true;
            }
            if (closed || script.after != After::KeepOpen)
                break;
        }
        if (script.closeDelayMs > 0 && !stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(script.closeDelayMs));
        if (script.after == After::Reset) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
            return;
        }
        ::shutdown(fd, SHUT_WR);
        char buffer[4096];
        while (!stopping && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    }

    // The unit repeated to a block of at least 64 KiB, sent with one call.
    static QByteArray repeated(const QByteArray& unit)
    {
        QByteArray all;
        all.reserve(64 * 1024 + unit.size());
        while (all.size() < 64 * 1024)
            all += unit;
        return all;
    }

    // False when the peer has gone or the server ends.
    bool sendAll(int fd, const char* data, qint64 size)
    {
        while (size > 0) {
            if (stopping)
                return false;
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                ++stalls;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    const QByteArray head;
    const bool endless;
    const QByteArray block;
    const bool scripted = false;
    const Script script;
    std::atomic<int> accepted{0};
    std::atomic<int> received{0};
    int listener = -1;
    quint16 listeningPort = 0;
    std::atomic<bool> stopping{false};
    std::atomic<qint64> sent{0};
    std::atomic<qint64> stalls{0};
    std::atomic<qint64> refused{0};
    std::atomic<int> silent{0};
    std::thread acceptor;
    std::atomic<int> active{0};
};
