#include "net/httplogin.h"

#include "core/networkutilities.h"

#include <QCryptographicHash>
#include <QMetaObject>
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

bool HttpLogin::SameNonce(const HttpLogin& other) const
{
    if (kind != other.kind)
        return false;
    return kind != Scheme::Digest || digest.SameNonce(other.digest);
}

QByteArray HttpLogin::Answer(const QString& userName, const QString& password, const QByteArray& method, const QUrl& url,
                             int count)
{
    switch (kind) {
    case Scheme::Digest:
        // the request target as it is sent
        return digest.Answer(CredentialBytes(userName, utf8), CredentialBytes(password, utf8), method,
                             YVN::HttpRequestTarget(url), QByteArray(), count);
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

HttpLoginStore::Entry::~Entry()
{
    // Requests that wait on this device decide without it.
    Wake();
}

void HttpLoginStore::Entry::Wake()
{
    const QList<Waiter> all = std::move(waiters);
    waiters.clear();
    for (const Waiter& waiter : all) {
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
        ticket.serial = ++lastId;
    if (!ticket.key.isEmpty())
        return;
    ticket.key = Key(url, userName);
    ticket.credentials = CredentialHash(userName, password);
}

void HttpLoginStore::Replace(Entry* entry, const HttpLogin& login)
{
    entry->login = login;
    ++entry->generation;
    entry->skipped = 0;
    entry->skipTaken = false;
}

HttpLoginStore::Verdict HttpLoginStore::Stamp(Entry* entry, const QUrl& url, const QString& userName,
                                              const QString& password, const QByteArray& method, Ticket& ticket,
                                              bool ahead, QByteArray* authorization)
{
    const bool counted = entry->login.CountsNonce();
    const qint64 now = uptime.elapsed();
    // A device not known to take counts out of turn gets one answer at a
    // time, but for answers that are overdue.
    if (counted && entry->order != Order::AnyOrder) {
        qint64 wait = 0;
        for (const Flight& flight : qAsConst(entry->inFlight))
            wait = qMax(wait, TurnWaitMs - (now - flight.sentMs));
        if (wait > 0) {
            ticket.waiting = Ticket::Waiting::Turn;
            ticket.turnWaitMs = int(wait);
            entry->turns.insert(ticket.serial);
            return Verdict::Wait;
        }
    }
    entry->turns.remove(ticket.serial);
    ticket.waiting = Ticket::Waiting::No;
    ticket.setter = false;
    ticket.probe = false;
    int count = 0;
    if (counted && entry->order == Order::Unknown) {
        // Requests wait their turn: one answer skips a count, and once the
        // device took it, the next carries the count skipped.
        if (entry->skipped && entry->skipTaken) {
            count = entry->skipped;
            entry->skipped = 0;
            entry->skipTaken = false;
            ticket.probe = true;
        } else if (!entry->skipped && !entry->turns.isEmpty() && entry->acceptedCredentials == ticket.credentials) {
            entry->skipped = entry->login.Reserve();
            entry->skipTaken = false;
            ticket.setter = true;
        }
    }
    *authorization = entry->login.Answer(userName, password, method, url, count);
    if (authorization->isEmpty())
        return Verdict::NoChallenge;
    ticket.id = ++lastId;
    ticket.madeAt = ++clock;
    ticket.generation = entry->generation;
    ticket.carried = true;
    ticket.ahead = ahead;
    ticket.login = entry->login;
    entry->inFlight.insert(ticket.id, Flight{ticket.credentials, ticket.madeAt, now});
    return Verdict::Answer;
}

void HttpLoginStore::Land(Ticket& ticket)
{
    if (!ticket.id)
        return;
    if (Entry* entry = logins.object(ticket.key)) {
        entry->inFlight.remove(ticket.id);
        // A count skipped for an answer the device did not take is not
        // carried by another.
        if (ticket.setter && !entry->skipTaken)
            entry->skipped = 0;
        entry->Wake();
    }
    ticket.id = 0;
}

void HttpLoginStore::LeaveTurns(Ticket& ticket)
{
    if (ticket.waiting == Ticket::Waiting::Turn) {
        if (Entry* entry = logins.object(ticket.key))
            entry->turns.remove(ticket.serial);
    }
    ticket.waiting = Ticket::Waiting::No;
}

HttpLoginStore::Verdict HttpLoginStore::Ahead(const QUrl& url, const QString& userName, const QString& password,
                                              const QByteArray& method, Ticket& ticket, QByteArray* authorization)
{
    authorization->clear();
    ticket.sends = 1;
    ticket.carried = false;
    ticket.ahead = false;
    // No device of this thread asked for a login: nothing to look up (the
    // key, made from the URL, costs several thousand instructions).
    if (logins.isEmpty() || (userName.isEmpty() && password.isEmpty()))
        return Verdict::Answer;
    Identify(url, userName, password, ticket);
    Entry* entry = logins.object(ticket.key);
    if (!entry)
        return Verdict::Answer;
    ticket.generation = entry->generation;
    if (entry->acceptedCredentials.isEmpty() || entry->acceptedCredentials != ticket.credentials) {
        LeaveTurns(ticket);
        return Verdict::Answer;
    }
    const Verdict verdict = Stamp(entry, url, userName, password, method, ticket, true, authorization);
    if (verdict == Verdict::NoChallenge)
        return Verdict::Answer;
    return verdict;
}

HttpLoginStore::Verdict HttpLoginStore::AnswerFrom(Entry* entry, const QUrl& url, const QString& userName,
                                                   const QString& password, const QByteArray& method, Ticket& ticket,
                                                   QByteArray* authorization)
{
    if (ticket.sends >= MaxSends)
        return Verdict::TooMany;
    const Verdict verdict = Stamp(entry, url, userName, password, method, ticket, false, authorization);
    if (verdict == Verdict::Answer)
        ++ticket.sends;
    return verdict;
}

HttpLoginStore::Verdict HttpLoginStore::Judge(Entry* entry, const QUrl& url, const QString& userName,
                                              const QString& password, const QByteArray& method, Ticket& ticket,
                                              QByteArray* authorization)
{
    // Accepted since this answer was made: the credentials are right, the
    // answer reached the device out of turn.
    if (entry->acceptedCredentials == ticket.credentials && entry->acceptedAt > ticket.madeAt)
        return AnswerFrom(entry, url, userName, password, method, ticket, authorization);
    // Answers made after this one with the same credentials are on their
    // way: one the device took first may have put this one out of turn.
    for (const Flight& flight : qAsConst(entry->inFlight)) {
        if (flight.credentials == ticket.credentials && flight.madeAt > ticket.madeAt) {
            ticket.waiting = Ticket::Waiting::Verdict;
            return Verdict::Wait;
        }
    }
    if (entry->acceptedCredentials == ticket.credentials)
        entry->acceptedCredentials.clear();
    return Verdict::Refused;
}

HttpLoginStore::Verdict HttpLoginStore::Challenged(const QUrl& url, const QString& userName, const QString& password,
                                                   const QByteArray& method, const QByteArray& wwwAuthenticate,
                                                   Ticket& ticket, QByteArray* authorization)
{
    Land(ticket);
    LeaveTurns(ticket);
    Identify(url, userName, password, ticket);
    const HttpLogin offered = HttpLogin::FromChallenge(wwwAuthenticate);
    Entry* entry = logins.object(ticket.key);
    if (offered.IsNone()) {
        if (ticket.ahead && entry && entry->acceptedCredentials == ticket.credentials)
            entry->acceptedCredentials.clear();
        return Verdict::NoChallenge;
    }
    if (!entry) {
        entry = new Entry();
        entry->login = offered;
        if (!logins.insert(ticket.key, entry))
            return Verdict::NoChallenge;
    } else {
        // The count skipped was refused after a higher one was taken: this
        // device takes counts in turn only. Some mark that refusal stale
        // (with a newer nonce), as they mark a nonce that ran out: one that
        // ran out just between the two is not likely twice.
        if (ticket.probe && (!offered.IsStaleDigest() || ++entry->probesRefused >= 2))
            entry->order = Order::InTurn;
        // The request went out after the state was made: its challenge is
        // newer; and a stale challenge brings a nonce the device made just
        // now, where the state's may be used up already. One under the same
        // nonce is the same challenge; its count goes on.
        if ((ticket.generation == entry->generation || offered.IsStaleDigest()) && !offered.SameNonce(entry->login))
            Replace(entry, offered);
    }
    if (!ticket.carried || offered.IsStaleDigest())
        return AnswerFrom(entry, url, userName, password, method, ticket, authorization);
    if (ticket.ahead) {
        // An answer sent ahead and refused: the device may have dropped its
        // nonce, or the password changed; answered once from the state the
        // fresh challenge left. A Basic answer would be the same bytes.
        if (entry->login.scheme() == HttpLogin::Scheme::Basic && ticket.login.scheme() == HttpLogin::Scheme::Basic) {
            if (entry->acceptedCredentials == ticket.credentials)
                entry->acceptedCredentials.clear();
            return Verdict::Refused;
        }
        return AnswerFrom(entry, url, userName, password, method, ticket, authorization);
    }
    return Judge(entry, url, userName, password, method, ticket, authorization);
}

HttpLoginStore::Verdict HttpLoginStore::Reconsider(const QUrl& url, const QString& userName, const QString& password,
                                                   const QByteArray& method, Ticket& ticket, QByteArray* authorization)
{
    const Ticket::Waiting was = ticket.waiting;
    ticket.waiting = Ticket::Waiting::No;
    Entry* entry = logins.object(ticket.key);
    if (!entry)
        return Verdict::Refused;
    if (was == Ticket::Waiting::Turn)
        return AnswerFrom(entry, url, userName, password, method, ticket, authorization);
    return Judge(entry, url, userName, password, method, ticket, authorization);
}

void HttpLoginStore::WakeOnChange(const Ticket& ticket, QObject* context, std::function<void()> wake)
{
    Entry* entry = logins.object(ticket.key);
    if (!entry) {
        QMetaObject::invokeMethod(context, std::move(wake), Qt::QueuedConnection);
        return;
    }
    entry->waiters.append(Waiter{context, std::move(wake)});
}

void HttpLoginStore::Answered(Ticket& ticket, int status)
{
    if (!ticket.id)
        return;
    if (status > 0 && status != 401 && ticket.carried) {
        Entry* entry = logins.object(ticket.key);
        if (!entry) {
            // Gone meanwhile (the longest unused of many devices): made
            // again from what answered.
            entry = new Entry();
            entry->login = ticket.login;
            if (!logins.insert(ticket.key, entry))
                entry = nullptr;
        }
        if (entry) {
            entry->acceptedCredentials = ticket.credentials;
            entry->acceptedAt = ++clock;
            if (ticket.setter && entry->skipped)
                entry->skipTaken = true;
            // A count taken after a higher one.
            if (ticket.probe)
                entry->order = Order::AnyOrder;
        }
    }
    Land(ticket);
}

void HttpLoginStore::Ended(Ticket& ticket)
{
    Land(ticket);
    LeaveTurns(ticket);
}

void HttpLoginStore::Clear()
{
    logins.clear();
}
