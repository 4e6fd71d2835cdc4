#include "net/httplogin.h"

#include "core/networkutilities.h"
#include "net/curlnetworkmanager.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QObject>
#include <QRandomGenerator>
#include <QThreadStorage>
#include <QUrl>
#include <QtEndian>

namespace {

bool asksForUtf8(const YVN::AuthChallenge& challenge)
{
    return challenge.parameters.value("charset").compare("UTF-8", Qt::CaseInsensitive) == 0;
}

// The salt of the credential hashes: random, made once per process, never
// written anywhere.
const QByteArray& salt()
{
    static const QByteArray value = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    return value;
}

QThreadStorage<HttpLoginStore*> g_stores;

static_assert(HttpLoginStore::MaxFlying == CurlNetworkManager::MaxConnectionsPerHost,
              "a request waits for a state only where it would wait for a connection");

} // namespace

// ---------------------------------------------------------------------------
// HttpLogin

HttpLogin HttpLogin::FromChallenge(const QByteArray& wwwAuthenticate)
{
    const QList<YVN::AuthChallenge> challenges = YVN::ParseAuthChallenges(wwwAuthenticate);
    HttpLogin login;
    for (const YVN::AuthChallenge& offer : challenges) {
        if (login.digest.Take(offer)) {
            login.kind = Scheme::Digest;
            login.utf8 = asksForUtf8(offer);
            return login;
        }
    }
    for (const YVN::AuthChallenge& offer : challenges) {
        if (offer.scheme == "basic") {
            login.kind = Scheme::Basic;
            login.utf8 = asksForUtf8(offer);
            return login;
        }
    }
    return login;
}

bool HttpLogin::TakeNextNonce(const QByteArray& authenticationInfo)
{
    if (kind != Scheme::Digest || authenticationInfo.isEmpty())
        return false;
    return digest.TakeNextNonce(YVN::ParseAuthParameters(authenticationInfo).value("nextnonce"));
}

QByteArray HttpLogin::Answer(const QString& userName, const QString& password, const QByteArray& method, const QUrl& url)
{
    switch (kind) {
    case Scheme::Digest:
        // the request target as it is sent
        return digest.Answer(CredentialBytes(userName, utf8), CredentialBytes(password, utf8), method,
                             YVN::HttpRequestTarget(url));
    case Scheme::Basic:
        return "Basic " + CredentialBytes(userName + QLatin1Char(':') + password, utf8).toBase64();
    case Scheme::None:
        break;
    }
    return QByteArray();
}

QByteArray HttpLogin::CredentialBytes(const QString& text, bool utf8)
{
    if (!utf8) {
        bool latin1 = true;
        for (const QChar c : text)
            latin1 = latin1 && c.unicode() <= 0xff;
        if (latin1)
            return text.toLatin1();
    }
    return text.toUtf8();
}

// ---------------------------------------------------------------------------
// HttpLoginStore

HttpLoginStore& HttpLoginStore::ForThisThread()
{
    if (!g_stores.hasLocalData())
        g_stores.setLocalData(new HttpLoginStore());
    return *g_stores.localData();
}

HttpLoginStore::Way HttpLoginStore::WayOf(const HttpLogin& login)
{
    switch (login.scheme()) {
    case HttpLogin::Scheme::Basic: return Way::Basic;
    case HttpLogin::Scheme::Digest: return login.CountsNonce() ? Way::CountedDigest : Way::Digest;
    case HttpLogin::Scheme::None: break;
    }
    return Way::None;
}

quint64 HttpLoginStore::Ticket::StateSerial() const
{
    return state ? state->serial : 0;
}

HttpLoginStore::Entry::~Entry()
{
    // Requests that wait on this device go without it.
    for (const Waiter& waiter : qAsConst(waiters)) {
        if (waiter.context)
            QMetaObject::invokeMethod(waiter.context.data(), waiter.wake, Qt::QueuedConnection);
    }
}

QByteArray HttpLoginStore::Key(const QUrl& url, const QString& userName)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    // Neither a scheme, a host nor a port holds a line break; the user name
    // comes last, so no two keys run together.
    return scheme.toUtf8() + '\n' + url.host(QUrl::FullyEncoded).toLower().toUtf8() + '\n' + QByteArray::number(port)
           + '\n' + userName.toUtf8();
}

QByteArray HttpLoginStore::CredentialHash(const QString& userName, const QString& password)
{
    const QByteArray user = userName.toUtf8();
    const QByteArray secret = password.toUtf8();
    uchar length[4];
    qToBigEndian<quint32>(quint32(user.size()), length);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt());
    hash.addData(reinterpret_cast<const char*>(length), sizeof length);
    hash.addData(user);
    hash.addData(secret);
    return hash.result();
}

void HttpLoginStore::Identify(const QUrl& url, const QString& userName, const QString& password, Ticket& ticket)
{
    if (!ticket.serial)
        ticket.serial = ++lastSerial;
    if (!ticket.key.isEmpty())
        return;
    ticket.key = Key(url, userName);
    ticket.credentials = CredentialHash(userName, password);
}

HttpLoginStore::Entry* HttpLoginStore::EntryOf(const Ticket& ticket, bool make)
{
    Entry* entry = logins.object(ticket.key);
    if (entry || !make)
        return entry;
    entry = new Entry();
    return logins.insert(ticket.key, entry) ? entry : nullptr;
}

void HttpLoginStore::Book(Entry* entry, Ticket& ticket)
{
    entry->flying.insert(ticket.serial);
    ticket.booked = true;
    ticket.epoch = epoch;
}

bool HttpLoginStore::Accepted(const Entry* entry, const Ticket& ticket)
{
    return !entry->accepted.isEmpty() && entry->accepted == ticket.credentials;
}

bool HttpLoginStore::Stamp(const QSharedPointer<State>& state, bool ahead, const QUrl& url, const QString& userName,
                           const QString& password, const QByteArray& method, Ticket& ticket,
                           QByteArray* authorization)
{
    *authorization = state->login.Answer(userName, password, method, url);
    if (authorization->isEmpty())
        return false;
    ticket.state = state;
    ticket.carried = true;
    ticket.ahead = ahead;
    return true;
}

quint64 HttpLoginStore::WakeNext(Entry* entry)
{
    while (!entry->waiters.isEmpty()) {
        const Waiter waiter = entry->waiters.takeFirst();
        if (!waiter.context)
            continue;
        entry->flying.insert(waiter.serial);
        QMetaObject::invokeMethod(waiter.context.data(), waiter.wake, Qt::QueuedConnection);
        return waiter.serial;
    }
    return 0;
}

void HttpLoginStore::Free(Entry* entry, const QSharedPointer<State>& state)
{
    // Made before the device asked another way: the request that freed it
    // lands, and a waiter goes on the place it leaves.
    if (WayOf(state->login) != entry->asks)
        return;
    if (const quint64 serial = WakeNext(entry)) {
        entry->handed.insert(serial, state);
        return;
    }
    // One free state per challenge: the one that counted further (the
    // other's next counts were sent already).
    for (int i = 0; i < entry->free.size(); ++i) {
        const QSharedPointer<State>& other = entry->free.at(i);
        if (other->login.SameChallenge(state->login)) {
            if (other->login.NonceCount() >= state->login.NonceCount())
                return;
            entry->free.removeAt(i);
            break;
        }
    }
    entry->free.append(state);
    while (entry->free.size() > MaxStates)
        entry->free.removeFirst();
}

void HttpLoginStore::Asks(Entry* entry, const HttpLogin& offered)
{
    entry->asks = WayOf(offered);
    if (entry->asks != Way::CountedDigest)
        entry->free.clear();
    // (One of the same way under a new challenge is replaced where the
    // request answers it; a refusal leaves it to the right password.)
    if (entry->shared && WayOf(entry->shared->login) != entry->asks)
        entry->shared.reset();
}

void HttpLoginStore::Land(Entry* entry, const Ticket& ticket)
{
    entry->flying.remove(ticket.serial);
    while (entry->flying.size() < MaxFlying && WakeNext(entry))
        continue;
}

HttpLoginStore::Verdict HttpLoginStore::Ahead(const QUrl& url, const QString& userName, const QString& password,
                                              const QByteArray& method, Ticket& ticket, QByteArray* authorization)
{
    authorization->clear();
    ticket.sends = 1;
    ticket.carried = false;
    ticket.ahead = false;
    ticket.state.reset();
    // No device of this thread asked for a login: nothing to look up (the
    // key, made from the URL, costs several thousand instructions).
    if (!ticket.booked && (logins.isEmpty() || (userName.isEmpty() && password.isEmpty())))
        return Verdict::Answer;
    Identify(url, userName, password, ticket);
    Entry* entry = logins.object(ticket.key);
    if (!entry) {
        ticket.booked = false;
        return Verdict::Answer;
    }
    // Woken with a place kept among the device's requests on their way.
    const bool admitted = ticket.booked && ticket.epoch == epoch && entry->flying.contains(ticket.serial);
    Book(entry, ticket);
    QSharedPointer<State> from = entry->handed.take(ticket.serial);
    if (!Accepted(entry, ticket)) {
        // Never ahead of a challenge; a state freed for it goes on.
        if (from)
            Free(entry, from);
        return Verdict::Answer;
    }
    // Freed for it before the device asked another way.
    if (from && WayOf(from->login) != entry->asks)
        from.reset();
    // With the device's connections all taken, a place comes as soon as a
    // connection would; the answer is made then, from what the device asked
    // for last.
    if (!from && !admitted && entry->flying.size() > MaxFlying) {
        entry->flying.remove(ticket.serial);
        return Verdict::Wait;
    }
    if (!from && !entry->free.isEmpty())
        from = entry->free.takeLast();
    if (!from)
        from = entry->shared;
    if (!from)
        return Verdict::Answer;
    if (!Stamp(from, true, url, userName, password, method, ticket, authorization) && from->login.CountsNonce())
        Free(entry, from);
    return Verdict::Answer;
}

void HttpLoginStore::WakeOnChange(const Ticket& ticket, QObject* context, std::function<void()> wake)
{
    Entry* entry = ticket.booked && ticket.epoch == epoch ? logins.object(ticket.key) : nullptr;
    if (!entry) {
        QMetaObject::invokeMethod(context, std::move(wake), Qt::QueuedConnection);
        return;
    }
    entry->waiters.append(Waiter{ticket.serial, context, std::move(wake)});
}

HttpLoginStore::Verdict HttpLoginStore::Challenged(const QUrl& url, const QString& userName, const QString& password,
                                                   const QByteArray& method, const QByteArray& wwwAuthenticate,
                                                   Ticket& ticket, QByteArray* authorization)
{
    authorization->clear();
    Identify(url, userName, password, ticket);
    // The state the refused answer was made from is spent: its nonce
    // refused, or counted by the device as far as anyone can tell.
    const QSharedPointer<State> answered = std::move(ticket.state);
    const bool carried = ticket.carried;
    const HttpLogin offered = HttpLogin::FromChallenge(wwwAuthenticate);
    // A Basic answer made ahead is the answer to a Basic challenge as well.
    const bool ahead = ticket.ahead
                       && !(answered && answered->login.scheme() == HttpLogin::Scheme::Basic
                            && answered->login.SameChallenge(offered));
    ticket.carried = false;
    ticket.ahead = false;
    Entry* entry = EntryOf(ticket, !offered.IsNone());
    if (entry) {
        Book(entry, ticket);
        Asks(entry, offered);
    }
    if (offered.IsNone() || !entry)
        return Verdict::NoChallenge;
    if (carried && !ahead && !offered.IsStaleDigest()) {
        // Its answer to the challenge it brought itself, refused not for
        // its nonce: the credentials are.
        if (Accepted(entry, ticket))
            entry->accepted.clear();
        return Verdict::Refused;
    }
    if (ticket.sends >= MaxSends)
        return Verdict::TooMany;

    QSharedPointer<State> state;
    if (offered.CountsNonce()) {
        // A device that hands a free state's challenge out again gets its
        // counts after the ones it saw; a challenge held by another request
        // gets a state of its own.
        for (int i = 0; i < entry->free.size() && !state; ++i) {
            if (entry->free.at(i)->login.SameChallenge(offered))
                state = entry->free.takeAt(i);
        }
        if (!state)
            state = QSharedPointer<State>::create(offered, ++lastState);
    } else {
        if (!entry->shared || !entry->shared->login.SameChallenge(offered))
            entry->shared = QSharedPointer<State>::create(offered, ++lastState);
        state = entry->shared;
    }
    if (!Stamp(state, false, url, userName, password, method, ticket, authorization))
        return Verdict::NoChallenge;
    ticket.sends = qMax(ticket.sends, 1) + 1;
    return Verdict::Answer;
}

void HttpLoginStore::Answered(Ticket& ticket, int status, const QByteArray& authenticationInfo)
{
    if (!ticket.booked || status <= 0 || status == 401)
        return;
    const bool current = ticket.epoch == epoch;
    Entry* entry = current ? logins.object(ticket.key) : nullptr;
    const QSharedPointer<State> state = std::move(ticket.state);
    if (ticket.carried && current) {
        // Gone meanwhile (the longest unused of many devices), not cleared:
        // made again from what answered.
        if (!entry) {
            entry = EntryOf(ticket, true);
            if (entry && state)
                entry->asks = WayOf(state->login);
        }
        if (entry) {
            entry->accepted = ticket.credentials;
            if (state) {
                state->login.TakeNextNonce(authenticationInfo);
                if (state->login.CountsNonce())
                    Free(entry, state);
            }
        }
    }
    ticket.carried = false;
    ticket.ahead = false;
    if (entry)
        Land(entry, ticket);
    ticket.booked = false;
}

void HttpLoginStore::Ended(Ticket& ticket)
{
    if (ticket.booked && ticket.epoch == epoch) {
        if (Entry* entry = logins.object(ticket.key)) {
            for (int i = 0; i < entry->waiters.size(); ++i) {
                if (entry->waiters.at(i).serial == ticket.serial) {
                    entry->waiters.removeAt(i);
                    break;
                }
            }
            // A state freed for it that it never took goes on.
            if (const QSharedPointer<State> kept = entry->handed.take(ticket.serial))
                Free(entry, kept);
            Land(entry, ticket);
        }
    }
    // A state it still holds goes with it: whether the device counted its
    // answer is not known.
    ticket.state.reset();
    ticket.booked = false;
    ticket.carried = false;
    ticket.ahead = false;
}

void HttpLoginStore::Clear()
{
    ++epoch;
    logins.clear();
}
