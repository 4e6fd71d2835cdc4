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
    // from either count one nonce of one client.
    bool SameChallenge(const HttpLogin& other) const
    {
        return kind == Scheme::Digest && other.kind == Scheme::Digest && digest.SameChallenge(other.digest);
    }

    // The Digest challenge's opaque, and whether it has one.
    bool HasOpaque() const { return kind == Scheme::Digest && digest.HasOpaque(); }
    QByteArray Opaque() const { return kind == Scheme::Digest ? digest.Opaque() : QByteArray(); }

    // Answers carry a nonce count (Digest with quality of protection).
    bool CountsNonce() const { return kind == Scheme::Digest && digest.CountsNonce(); }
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
// default when the URL names none) and user name. The store keeps of it
// whether it accepted an answer, as a salted hash of the credentials that
// made it (SHA-256 over a random salt of the process, the user name and the
// password; never the password itself), and the challenges its answers are
// made from. Only a request whose own credentials hash to the accepted ones
// is answered ahead of a challenge, so a password the device never accepted
// is never sent before the device asks, and no login goes to another host,
// port, scheme or user.
//
// Digest with nonce counts: servers may take a nonce's counts only in the
// order they were sent, only as the last one + 1, or each nonce only once,
// or count per client (the opaque), and requests on several connections
// reach them in any order. A challenge (a state: nonce, opaque, the next
// count) is held by one request at a time, from the answer made from it
// until that answer's head came back, so that its counts reach the device
// one after the other, none skipped, none twice. A device has a small pool
// of states (at most MaxStates free ones), each made from a 401 of its own.
// A request that finds no state free:
// - waits for the next one freed (first come, first served) when MaxFlying
//   requests of the device are on their way: it would wait for a connection
//   anyway;
// - else answers from a state in use beside its holder, as long as the
//   device never refused such an answer and never handed out two opaques
//   (most devices take a nonce's counts in any order: a burst then costs no
//   more requests than answers);
// - else goes without an answer and answers its own challenge.
// An answer beside the holder that the device refuses costs its request the
// answer to the challenge it brought (as answering each challenge at once
// would), and from then on the device's answers go one per state. A device
// that hands out more than one opaque names its clients by it (and counts
// per client, across the client's nonces): one request at a time answers
// for a client, and a request whose challenge names a client in use goes
// once more without an answer, to a client of its own. Until a device
// showed whether it does (two requests without an answer met the same
// opaque, or two opaques came), a device that refused an answer beside
// another is taken to: a request that finds only states of clients in use
// meets a challenge of its own, which tells. A state
// whose request ended without an answer's head is dropped: whether the
// device counted it is not known. An "Authentication-Info" with a
// "nextnonce" moves the state on to that nonce.
//
// Basic, and Digest without counts, keep one state that any number of
// requests answer from at once.
//
// A 401 to a request:
// - that went without an answer: answered from the challenge it brought
//   (a new state, or the one of the same nonce and opaque, whose counts go
//   on);
// - marked stale, or to an answer from a challenge others had counted (a
//   state of the pool, one in use beside it): answered again, from the
//   state's next challenge when the request held it, else from the
//   challenge brought;
// - to an answer from a challenge no other answer had counted, not stale:
//   the device refused the credentials, and its acceptance of them goes;
// - to a request whose answer beside another was refused before, on its
//   own answer: answered again when the credentials were accepted since,
//   judged when the other answers with them on their way have come back
//   (Wait), else refused.
// A request goes out at most MaxSends times (MaxFlying more after an answer
// beside another was refused, or a held one refused stale while another
// answer of its client went, and once more to a client of its own). So a wrong password costs at most two
// requests a query (none of them ahead), and a right one is never judged
// refused for a count or a client another request used.
//
// At most MaxLogins devices; beyond, the one used longest ago goes (the
// states requests hold stay theirs until they are over).
class HttpLoginStore
{
public:
    static constexpr int MaxLogins = 4096;
    // Times one request goes out: without an answer or ahead, then answered,
    // then once more after a stale nonce.
    static constexpr int MaxSends = 3;
    // Requests of one device on their way at once (from their send to their
    // answer's head) before the next waits for a state: the connections the
    // thread's manager keeps to one host (CurlNetworkManager).
    static constexpr int MaxFlying = 6;
    // Free Digest states kept per device.
    static constexpr int MaxStates = MaxFlying;
    // States dropped, kept aside with their counts, per device.
    static constexpr int MaxRetired = 2 * MaxStates;

    struct State;

    // What the store keeps of one request: the device it goes to, the
    // credentials it answers with, and the state its last answer was made
    // from. The request's own value; hand it to every call about the
    // request, and to Ended when it is over.
    class Ticket
    {
    public:
        int Sends() const { return sends; }
        // The store holds something of the request (an answer on its way,
        // a state, a wait): Ended must be called.
        bool Busy() const { return booked; }

    private:
        friend class HttpLoginStore;
        QByteArray key;         // the device; empty until looked up
        QByteArray credentials; // their salted hash; empty until looked up
        quint64 serial = 0;     // the request, in the device's books
        quint64 epoch = 0;      // of the store when looked up (Clear)
        QSharedPointer<State> state; // what the last answer was made from
        int sends = 0;
        bool booked = false;    // in the device's books: on its way or waiting
        bool held = false;      // the state is this request's alone until its answer's head
        bool carried = false;   // the last send carried an answer
        bool ahead = false;     // ... made before this request met a challenge
        bool fresh = false;     // ... from a challenge no other answer had counted
        bool contended = false; // an answer of it beside another's was refused
        bool judging = false;   // waits for the verdict of other answers
        bool ownClient = false; // went once more without an answer, to a client of its own
        quint64 madeAt = 0;     // the store's clock when its last answer was made
        HttpLogin pending;      // the challenge that waits for the verdict
    };

    enum class Verdict {
        Answer,      // send (again) with the answer given (Ahead: maybe none)
        Wait,        // not now: WakeOnChange, then Ahead again (Reconsider after Challenged)
        Refused,     // the device refused these credentials
        NoChallenge, // no Basic or Digest challenge to answer
        TooMany      // MaxSends reached
    };

    // The calling thread's store, made on first use and released with the
    // thread.
    static HttpLoginStore& ForThisThread();

    // A request goes out (the first time): Answer with the "Authorization"
    // value made from one of its device's states when the device accepted
    // these credentials (else empty: it meets its own challenge), or Wait
    // for a state.
    Verdict Ahead(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                  Ticket& ticket, QByteArray* authorization);
    // After Wait: `wake` runs once, queued on `context`'s thread (not at all
    // when the context goes first), when the request's turn came (a state
    // was freed for it, or fewer of the device's requests are on their way)
    // or the device's state went; then ask Ahead again.
    void WakeOnChange(const Ticket& ticket, QObject* context, std::function<void()> wake);

    // The request's answer was a 401 with this challenge: what to do, and
    // for Answer the "Authorization" value to send.
    Verdict Challenged(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                       const QByteArray& wwwAuthenticate, Ticket& ticket, QByteArray* authorization);

    // After Wait on a 401, once woken: the same question again.
    Verdict Reconsider(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                       Ticket& ticket, QByteArray* authorization);

    // The request's answer began: its status and its Authentication-Info,
    // known from the head. An answer other than 401 to a request that
    // carried an answer is the device accepting the credentials; the state
    // it was made from is free for the next request.
    void Answered(Ticket& ticket, int status, const QByteArray& authenticationInfo);
    // The request is over, or its worker goes: it leaves the store's books.
    void Ended(Ticket& ticket);

    // Every device state of this thread goes; the next request to each
    // device starts from a challenge again.
    void Clear();

    // One challenge answers come from, with its nonce's count.
    struct State
    {
        explicit State(const HttpLogin& from) : login(from) {}
        HttpLogin login;
        quint64 holder = 0;   // the request it is held by or kept for; 0: free
        int uses = 0;         // answers made under its current nonce
        bool shared = false;  // ... one of them beside the holder's
        bool dropped = false; // no longer the device's: never given back
    };

private:
    enum class Clients {
        Unknown,
        ByNonce, // two requests without an answer met the same opaque
        ByOpaque // the device handed out more than one opaque
    };
    struct Flight
    {
        QByteArray credentials;
        quint64 madeAt;
    };
    struct Waiter
    {
        quint64 serial;
        QPointer<QObject> context;
        std::function<void()> wake;
    };
    struct Entry
    {
        ~Entry();
        QByteArray acceptedCredentials; // empty: none accepted
        // Digest with counts: held and free (the free ones in the order
        // they were freed); else at most one, shared.
        QList<QSharedPointer<State>> states;
        QList<QSharedPointer<State>> retired; // dropped, newest first
        QSet<quint64> flying;   // requests on their way, by serial
        QList<Waiter> waiters;  // requests waiting for a state, first come first
        QList<Waiter> judges;   // requests waiting for the verdict of answers on their way
        QHash<quint64, Flight> answers; // answers on their way, by serial
        quint64 acceptedAt = 0; // the store's clock when the credentials were last accepted
        bool inOrder = false;   // refused a count sent beside another
        // Whether the device names its clients by the opaque.
        Clients clients = Clients::Unknown;
        bool opaqueSeen = false;
        QByteArray opaque;      // the first it handed out
    };

    static QByteArray Key(const QUrl& url, const QString& userName);
    static QByteArray CredentialHash(const QString& userName, const QString& password);
    // The ticket's key and credentials, looked up once.
    void Identify(const QUrl& url, const QString& userName, const QString& password, Ticket& ticket);
    // The entry of the ticket's device, made when missing and `make`.
    Entry* EntryOf(const Ticket& ticket, bool make);
    // An answer made from the state, which the ticket holds or shares.
    Verdict Stamp(Entry* entry, const QSharedPointer<State>& state, bool hold, const QUrl& url,
                  const QString& userName, const QString& password, const QByteArray& method, Ticket& ticket,
                  bool ahead, QByteArray* authorization);
    // What follows a 401 that is no verdict on the credentials.
    Verdict Decide(Entry* entry, const HttpLogin& offered, const QUrl& url, const QString& userName,
                   const QString& password, const QByteArray& method, Ticket& ticket, QByteArray* authorization);
    // The verdict on a refused answer of a request whose answer beside
    // another was refused before: answered again when the credentials were
    // accepted since, Wait while other answers with them are on their way,
    // else refused.
    Verdict Judge(Entry* entry, const QUrl& url, const QString& userName, const QString& password,
                  const QByteArray& method, Ticket& ticket, QByteArray* authorization);
    // The request's answer on its way was answered or went.
    void Decided(Entry* entry, Ticket& ticket);
    // The answer to a challenge the request brought: from the state of the
    // same challenge when there is one, else from a new one.
    Verdict AnswerOwn(Entry* entry, const HttpLogin& offered, const QUrl& url, const QString& userName,
                      const QString& password, const QByteArray& method, Ticket& ticket,
                      QByteArray* authorization);
    // The ticket lets go of its state: back to the pool (or to the first
    // waiter) when `keep`, else dropped.
    void Release(Entry* entry, Ticket& ticket, bool keep);
    // A state held for a waiter that never took it goes to the next.
    void ReleaseKept(Entry* entry, quint64 serial);
    void GiveBack(Entry* entry, const QSharedPointer<State>& state);
    // The request is no longer on its way: the next waiter may go.
    void Land(Entry* entry, Ticket& ticket);
    void Admit(Entry* entry);
    static void Drop(Entry* entry, const QSharedPointer<State>& state);
    static void LearnOpaque(Entry* entry, const HttpLogin& offered, const Ticket& ticket);
    // The device's requests answer one at a time per client (opaque).
    Verdict ToOwnClient(Ticket& ticket, QByteArray* authorization);
    static bool OneAtATimePerClient(const Entry* entry);
    // Another state of the same client (opaque) is held by a request.
    static bool ClientInUse(const Entry* entry, const QSharedPointer<State>& state);
    // A state of the client (opaque) is held by another request.
    static bool ClientHeld(const Entry* entry, const QByteArray& opaque, quint64 serial);

    HttpLoginStore() = default;

    QCache<QByteArray, Entry> logins{MaxLogins};
    quint64 lastSerial = 0;
    quint64 epoch = 1;
    quint64 clock = 0;
};
