#pragma once

#include <QByteArray>
#include <QCache>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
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
    // Both answer under the same nonce (or both are Basic): answers from
    // either count one nonce, so neither may start it again.
    bool SameNonce(const HttpLogin& other) const;

    // Answers carry a nonce count (Digest with quality of protection).
    bool CountsNonce() const { return kind == Scheme::Digest && digest.CountsNonce(); }
    // Puts the nonce's next count aside for a later answer (Answer's count).
    int Reserve() { return digest.Reserve(); }

    // The "Authorization" value for one request to the URL, the request
    // target as it is sent (YVN::HttpRequestTarget); empty for None. A
    // Digest answer counts the nonce once more (RFC 7616's nc), or carries
    // the count given (above 0).
    QByteArray Answer(const QString& userName, const QString& password, const QByteArray& method, const QUrl& url,
                      int count = 0);

private:
    // A user name or password as it enters a login: UTF-8 when the challenge
    // asks for it (charset=UTF-8) or when the text has characters outside
    // Latin-1 (RFC 7616), else Latin-1, as HTTP logins have always been.
    static QByteArray CredentialBytes(const QString& text, bool utf8);

    Scheme kind = Scheme::None;
    bool utf8 = false;
    YVN::DigestLogin digest;
};

// The login state of the devices one thread talks to, so that requests to a
// device take their answers from one place: a request to a device that
// accepted its credentials carries the answer at once instead of going out
// twice (once without a login, 401, once more with the answer), and the
// Digest counts of one nonce are never sent twice. One store per thread
// (ForThisThread), like the thread's network manager: used from that thread
// only, no lock.
//
// A device is known by the URL's scheme, host, effective port (the scheme's
// default when the URL names none) and user name. Its state holds the newest
// challenge it gave (realm, nonce, opaque) with the next count of that nonce
// - every answer of the thread to the device is made from it - and whether
// it accepted an answer, with a salted hash of the credentials that made it
// (SHA-256 over a random salt of the process, the user name and the
// password): never the password itself. Only a request whose own
// credentials hash to the accepted ones is answered ahead of a challenge, so
// a password the device never accepted is never sent before the device asks,
// and no login goes to another host, port, scheme or user.
//
// Counts in turn: some devices take a count only above every count they
// took before from the same client, and requests on several connections
// reach them in any order. So the answers that carry counts go to a device
// one at a time (each once the one before it was answered) until the device
// showed it takes a count after a higher one: in the first burst of
// requests, one answer skips a count and the next one carries the count
// skipped. Taken, the device's answers go out side by side from then on;
// refused (that request costs one more; two, where the refusal is marked
// stale), they stay in turn.
//
// A 401 to a request (Challenged) is answered again, from the state, when:
// - the request went without an answer (the first 401 of a device makes its
//   state; later ones replace it only when they are newer: their request
//   went out after the state was made, with another nonce);
// - the challenge is stale (the answer was right, its nonce had run out; the
//   fresh nonce it brings replaces the state's);
// - a request with the same credentials was accepted after this answer was
//   made (the credentials are right; the count came out of turn);
// - the answer was sent ahead (from an accepted login): once, from the
//   fresh challenge (a nonce the device dropped, or a password changed);
// and it waits while requests with the same credentials made after it are
// still on their way, to be decided when they are. Otherwise the
// credentials are refused: the device's acceptance of them goes. A request
// goes out at most MaxSends times. So a wrong password costs at most two
// requests a query, and a right one is refused only when the device refuses
// it twice with nothing accepted between.
//
// At most MaxLogins devices; beyond, the one used longest ago goes.
class HttpLoginStore
{
public:
    static constexpr int MaxLogins = 4096;
    // Times one request goes out: without an answer or ahead, then answered.
    static constexpr int MaxSends = 3;
    // How long an answer of a device that takes counts in turn holds back
    // the next one: one that takes longer (a device that hangs on one
    // request) lets the next go beside it.
    static constexpr int TurnWaitMs = 1000;

    // What the store keeps of one request: the device it goes to, the
    // credentials it answers with, and what its last answer was made from.
    // The request's own value; hand it to every call about the request, and
    // to Ended when it is over.
    class Ticket
    {
    public:
        int Sends() const { return sends; }
        // After Wait for the device's turn: when to ask again at the latest
        // (the answer on its way is overdue then); 0 for other waits.
        int TurnWaitMs() const { return waiting == Waiting::Turn ? turnWaitMs : 0; }
        // The store holds something of the request (an answer on its way,
        // or a wait): Ended must be called.
        bool Busy() const { return id != 0 || waiting != Waiting::No; }

    private:
        friend class HttpLoginStore;
        enum class Waiting { No, Turn, Verdict };
        QByteArray key;         // the device; empty until looked up
        QByteArray credentials; // their salted hash; empty until looked up
        quint64 serial = 0;     // the request, for the device's line of turns
        quint64 id = 0;         // the answer on its way; 0 when none
        quint64 madeAt = 0;     // the store's clock when the last answer was made
        quint64 generation = 0; // of the device's state when the request last went out
        int sends = 0;
        int turnWaitMs = 0;
        bool carried = false;   // the last send carried an answer
        bool ahead = false;     // ... made before this request met a challenge
        bool setter = false;    // ... skipped a count for the next one
        bool probe = false;     // ... carries the count skipped
        Waiting waiting = Waiting::No;
        HttpLogin login;        // what made the last answer
    };

    enum class Verdict {
        Answer,      // send (again) with the answer given (Ahead: maybe none)
        Wait,        // not now: WakeOnChange, then ask again (Ahead or Reconsider)
        Refused,     // the device refused these credentials
        NoChallenge, // no Basic or Digest challenge to answer
        TooMany      // MaxSends reached
    };

    // The calling thread's store, made on first use and released with the
    // thread.
    static HttpLoginStore& ForThisThread();

    // A request goes out (the first time): Answer with the "Authorization"
    // value from its device's state when the device accepted these
    // credentials (else empty), or Wait for the device's turn.
    Verdict Ahead(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                  Ticket& ticket, QByteArray* authorization);

    // The request's answer was a 401 with this challenge: what to do, and
    // for Answer the "Authorization" value to send.
    Verdict Challenged(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                       const QByteArray& wwwAuthenticate, Ticket& ticket, QByteArray* authorization);
    // After Wait on a 401, once woken: the same question again.
    Verdict Reconsider(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method,
                       Ticket& ticket, QByteArray* authorization);
    // `wake` runs once, queued on `context`'s thread (not at all when the
    // context goes first), when something the waiting request depends on
    // changed: one of the device's answers was answered or ended.
    void WakeOnChange(const Ticket& ticket, QObject* context, std::function<void()> wake);

    // The request's answer began: its status, known from the head. An answer
    // other than 401 to a request that carried an answer is the device
    // accepting the credentials.
    void Answered(Ticket& ticket, int status);
    // The request is over, or its worker goes: it leaves the store's books.
    void Ended(Ticket& ticket);

    // Every device state of this thread goes; the next request to each
    // device starts from a challenge again.
    void Clear();

    int Count() const { return logins.size(); }

private:
    enum class Order { Unknown, InTurn, AnyOrder };
    struct Waiter
    {
        QPointer<QObject> context;
        std::function<void()> wake;
    };
    struct Flight
    {
        QByteArray credentials;
        quint64 madeAt;
        qint64 sentMs; // on `uptime`
    };
    struct Entry
    {
        ~Entry();
        HttpLogin login;
        quint64 generation = 1;
        QByteArray acceptedCredentials; // empty: none accepted
        quint64 acceptedAt = 0;
        Order order = Order::Unknown;
        int skipped = 0;           // a count put aside for the next answer
        bool skipTaken = false;    // ... once the answer that skipped it was taken
        int probesRefused = 0;     // skipped counts refused with a stale challenge
        QHash<quint64, Flight> inFlight; // answers on their way, by ticket id
        QSet<quint64> turns;       // requests waiting for their turn, by serial
        QList<Waiter> waiters;
        void Wake();
    };

    static QByteArray Key(const QUrl& url, const QString& userName);
    static QByteArray CredentialHash(const QString& userName, const QString& password);
    // The ticket's key and credentials, looked up once.
    void Identify(const QUrl& url, const QString& userName, const QString& password, Ticket& ticket);
    // The answer from the entry's state, when it is the device's turn; the
    // ticket is marked in flight with it.
    Verdict Stamp(Entry* entry, const QUrl& url, const QString& userName, const QString& password,
                  const QByteArray& method, Ticket& ticket, bool ahead, QByteArray* authorization);
    // The ticket's answer is no longer on its way.
    void Land(Ticket& ticket);
    void LeaveTurns(Ticket& ticket);
    // The decision once nothing tells the challenge's story: answer again
    // when the credentials were accepted since, wait for the requests made
    // after it, else refused.
    Verdict Judge(Entry* entry, const QUrl& url, const QString& userName, const QString& password,
                  const QByteArray& method, Ticket& ticket, QByteArray* authorization);
    Verdict AnswerFrom(Entry* entry, const QUrl& url, const QString& userName, const QString& password,
                       const QByteArray& method, Ticket& ticket, QByteArray* authorization);
    // The entry takes a newer challenge.
    static void Replace(Entry* entry, const HttpLogin& login);

    HttpLoginStore() { uptime.start(); }

    QCache<QByteArray, Entry> logins{MaxLogins};
    QElapsedTimer uptime;
    quint64 clock = 0;
    quint64 lastId = 0;
};
