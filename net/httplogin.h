#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <functional>

#include "core/digest.h"

class QObject;
class QUrl;

// The login that answers one WWW-Authenticate challenge: Digest (MD5,
// SHA-256 or their -sess forms; RFC 7616) when the challenge offers one the
// login can answer, else Basic when it offers that, else none. A plain value;
// it holds the challenge, never a password: each Answer takes the
// credentials of the request it answers.
class HttpLogin
{
public:
    enum class Scheme { None, Basic, Digest };

    static HttpLogin FromChallenge(const QByteArray& wwwAuthenticate);

    Scheme scheme() const { return kind; }
    bool IsNone() const { return kind == Scheme::None; }
    // A Digest challenge marked stale: the last answer was right, only its
    // nonce had run out.
    bool IsStaleDigest() const { return kind == Scheme::Digest && digest.IsStale(); }
    // Both are Digest under the same challenge (nonce and opaque): answers
    // from either count one nonce of one client; or both Basic in the same
    // charset: their answers are the same bytes.
    bool SameChallenge(const HttpLogin& other) const
    {
        if (kind != other.kind)
            return false;
        if (kind == Scheme::Basic)
            return utf8 == other.utf8;
        return kind == Scheme::Digest && digest.SameChallenge(other.digest);
    }

    // Answers carry a nonce count (Digest with quality of protection).
    bool CountsNonce() const { return kind == Scheme::Digest && digest.CountsNonce(); }
    // Answers made under the current nonce.
    int NonceCount() const { return kind == Scheme::Digest ? digest.NonceCount() : 0; }
    // A Digest login takes the server's next nonce (Authentication-Info
    // "nextnonce"); false when there is none to take.
    bool TakeNextNonce(const QByteArray& authenticationInfo);

    // The "Authorization" value for one request to the URL, the request
    // target as it is sent (YVN::HttpRequestTarget); empty for None. A
    // Digest answer counts the nonce once more (RFC 7616's nc).
    QByteArray Answer(const QString& userName, const QString& password, const QByteArray& method, const QUrl& url);

private:
    // A user name or password as it enters a login: UTF-8 when the challenge
    // asks for it (charset=UTF-8) or when the text has characters outside
    // Latin-1 (RFC 7616), else Latin-1, as HTTP logins have always been.
    static QByteArray CredentialBytes(const QString& text, bool utf8);

    Scheme kind = Scheme::None;
    bool utf8 = false;
    YVN::DigestLogin digest;
};

// The login state of the devices one thread talks to, so that a request to
// a device that accepted its credentials carries its answer at once instead
// of going out twice (once without a login, 401, once more with the
// answer). One store per thread (ForThisThread), like the thread's network
// manager: used from that thread only, no lock.
//
// A device is known by the URL's scheme, host, effective port (the scheme's
// default when the URL names none) and user name. The store keeps of it the
// credentials it accepted last, as a salted hash (SHA-256 over a random
// salt of the process, the user name and the password; never the password
// itself), and the challenges answers are made from. Only a request whose
// own credentials hash to the accepted ones is answered ahead of a
// challenge: a password the device never accepted is never sent before the
// device asks, and no login goes to another host, port, scheme or user.
//
// Digest with nonce counts: a state (a challenge and its next count) is
// held by one request at a time, from the send of the answer made from it
// until that answer's head, and nobody answers from it meanwhile; so its
// counts reach the device one after the other, rising by one, none skipped,
// none twice, over any connection (as curl keeps a state per transfer and Qt
// one per connection). A head other than 401 frees the state (moved on to
// the "nextnonce" of an Authentication-Info when one came) into the
// device's pool of free states, at most MaxStates, or straight to the
// request that waits longest for one. A 401 spends it; a request that ends
// without a head drops it (whether the device counted its answer is not
// known). A request that finds no free state goes without an answer and
// answers the challenge it meets. Basic, and Digest without counts: one
// state that any number of requests answer from at once.
//
// A request of accepted credentials that finds MaxFlying of the device's
// requests on their way waits for a place among them (a state freed for it,
// or a request landed), as it would wait for a connection anyway: its answer
// is made when it goes, not queued behind a connection with an answer made
// from what the device asked for before. Answers ahead go only in the way
// the device's latest challenge asked for (Basic, Digest without counts,
// Digest with counts): a 401 that asks another way takes the states of
// every other way with it, and a state freed or handed on later is dropped.
// So a device whose owner moved its login from Basic to Digest receives no
// Basic answer made after its first Digest challenge came back.
//
// A request goes out at most MaxSends times, every send counted:
// 1. ahead, from a free state of accepted credentials, or without an answer;
// 2. after a 401, with the answer to the challenge it brought (from a free
//    state of the same challenge, whose counts go on, else from a state of
//    its own counting from 1: the way a client that keeps no state would);
// 3. once more, only when the 401 to that answer was marked stale.
// A 401 not marked stale to an answer made from the challenge the request
// brought itself is the device refusing the credentials (Refused), and they
// are no longer accepted; a 401 to an answer made ahead never is (but for
// Basic, whose answer to the new challenge would be the same bytes). So a wrong
// password costs exactly two requests a query, and a right one is never
// judged by a count or a challenge another request used.
//
// At most MaxLogins devices; beyond, the one used longest ago goes (the
// states requests hold stay theirs until their answers' heads).
class HttpLoginStore
{
public:
    static constexpr int MaxLogins = 4096;
    // Times one request goes out: ahead or without an answer, then answered,
    // then once more after a stale nonce.
    static constexpr int MaxSends = 3;
    // Requests of one device on their way at once (from their first send to
    // their answer's head) before the next waits for a free state: the
    // connections the thread's manager keeps to one host
    // (CurlNetworkManager).
    static constexpr int MaxFlying = 6;
    // Free Digest states kept per device.
    static constexpr int MaxStates = MaxFlying;

    struct State;

    // What the store keeps of one request: the device it goes to, the
    // credentials it answers with, its sends, and the state its last answer
    // was made from. The request's own value; hand it to every call about
    // the request, and to Ended when it is over.
    class Ticket
    {
    public:
        int Sends() const { return sends; }
        // The store holds something of the request (a place among the
        // device's requests on their way, a wait, a state): Ended must be
        // called.
        bool Busy() const { return booked || state; }
        // The state its last answer was made from, by serial (0: none), for
        // checks of the store's books.
        quint64 StateSerial() const;

    private:
        friend class HttpLoginStore;
        QByteArray key;         // the device; empty until looked up
        QByteArray credentials; // their salted hash; empty until looked up
        quint64 serial = 0;     // the request, in the device's books
        quint64 epoch = 0;      // of the store when it last entered the books (Clear)
        QSharedPointer<State> state; // held (counted) or shared
        int sends = 0;
        bool booked = false;    // in the device's books: on its way or waiting
        bool carried = false;   // the last send carried an answer
        bool ahead = false;     // ... made before the request met a challenge
    };

    enum class Verdict {
        Answer,      // send with the answer given (Ahead: maybe none)
        Wait,        // Ahead only: WakeOnChange, then Ahead again
        Refused,     // the device refused these credentials
        NoChallenge, // no Basic or Digest challenge to answer
        TooMany      // MaxSends reached
    };

    // The calling thread's store, made on first use and released with the
    // thread.
    static HttpLoginStore& ForThisThread();

    // A request goes out (the first time): Answer with the "Authorization"
    // value made from a free state of its device when the device accepted
    // these credentials (else empty: it meets its own challenge), or Wait
    // for a place among the device's requests on their way.
    Verdict Ahead(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                  Ticket& ticket, QByteArray* authorization);
    // After Wait: `wake` runs once, queued on `context`'s thread (not at all
    // when the context goes first), when a state was freed for the request,
    // fewer of the device's requests are on their way, or the device's books
    // went; then ask Ahead again.
    void WakeOnChange(const Ticket& ticket, QObject* context, std::function<void()> wake);

    // The request's answer was a 401 with this challenge: what to do, and
    // for Answer the "Authorization" value to send.
    Verdict Challenged(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                       const QByteArray& wwwAuthenticate, Ticket& ticket, QByteArray* authorization);

    // The request's answer began: its status and its Authentication-Info,
    // known from the head. An answer other than 401 to a request that
    // carried an answer is the device accepting the credentials; the state
    // it was made from is free for the next request.
    void Answered(Ticket& ticket, int status, const QByteArray& authenticationInfo);
    // The request is over, or its worker goes: it leaves the store's books,
    // and a state it still holds is dropped.
    void Ended(Ticket& ticket);

    // Every device's books go; the next request to each device starts from
    // a challenge again. States held by requests go with them.
    void Clear();

    // One challenge answers are made from, with its nonce's count.
    struct State
    {
        State(const HttpLogin& from, quint64 number) : login(from), serial(number) {}
        HttpLogin login;
        const quint64 serial;
    };

private:
    // How the answers to a challenge are made; a device's answers ahead are
    // made only in the way its latest challenge asked for.
    enum class Way : quint8 { None, Basic, Digest, CountedDigest };
    static Way WayOf(const HttpLogin& login);

    struct Waiter
    {
        quint64 serial;
        QPointer<QObject> context;
        std::function<void()> wake;
    };
    struct Entry
    {
        ~Entry();
        QByteArray accepted; // the credentials' hash; empty: none accepted
        Way asks = Way::None; // the way of the device's latest challenge
        // Free Digest states with counts, the one freed last at the end.
        QList<QSharedPointer<State>> free;
        // Basic, or Digest without counts: answered from by any request.
        QSharedPointer<State> shared;
        // States freed for waiters that have not taken them yet, by serial.
        QHash<quint64, QSharedPointer<State>> handed;
        QSet<quint64> flying;  // requests on their way, by serial
        QList<Waiter> waiters; // requests waiting for a state, first come first
    };

    static QByteArray Key(const QUrl& url, const QString& userName);
    static QByteArray CredentialHash(const QString& userName, const QString& password);
    // The ticket's serial, key and credentials, looked up once.
    void Identify(const QUrl& url, const QString& userName, const QString& password, Ticket& ticket);
    // The entry of the ticket's device, made when missing and `make`.
    Entry* EntryOf(const Ticket& ticket, bool make);
    // The ticket enters the entry's books as on its way.
    void Book(Entry* entry, Ticket& ticket);
    static bool Accepted(const Entry* entry, const Ticket& ticket);
    // The answer made from the state, which the ticket takes; false when
    // the state makes none.
    static bool Stamp(const QSharedPointer<State>& state, bool ahead, const QUrl& url, const QString& userName,
                      const QString& password, const QByteArray& method, Ticket& ticket, QByteArray* authorization);
    // The first waiter still there leaves the line for the device's
    // requests on their way, woken; its serial, 0 when none waits.
    static quint64 WakeNext(Entry* entry);
    // A state freed: to the first waiter, else to the pool; dropped when
    // the device asks another way now.
    static void Free(Entry* entry, const QSharedPointer<State>& state);
    // The device's latest challenge: the states of any other way go.
    static void Asks(Entry* entry, const HttpLogin& offered);
    // The request is no longer on its way: the next waiter may go.
    static void Land(Entry* entry, const Ticket& ticket);

    HttpLoginStore() = default;

    QCache<QByteArray, Entry> logins{MaxLogins};
    quint64 lastSerial = 0;
    quint64 lastState = 0;
    quint64 epoch = 1;
};
