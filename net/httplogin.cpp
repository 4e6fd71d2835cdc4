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

HttpLoginStore::Entry::~Entry()
{
    // Requests that wait on this device decide without it.
    for (const QList<Waiter>* list : {&waiters, &judges}) {
        for (const Waiter& waiter : *list) {
            if (waiter.context)
                QMetaObject::invokeMethod(waiter.context.data(), waiter.wake, Qt::QueuedConnection);
        }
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
    ticket.epoch = epoch;
}

HttpLoginStore::Entry* HttpLoginStore::EntryOf(const Ticket& ticket, bool make)
{
    Entry* entry = logins.object(ticket.key);
    if (entry || !make)
        return entry;
    entry = new Entry();
    return logins.insert(ticket.key, entry) ? entry : nullptr;
}

HttpLoginStore::Verdict HttpLoginStore::Stamp(Entry* entry, const QSharedPointer<State>& state, bool hold,
                                              const QUrl& url, const QString& userName, const QString& password,
                                              const QByteArray& method, Ticket& ticket, bool ahead,
                                              QByteArray* authorization)
{
    *authorization = state->login.Answer(userName, password, method, url);
    if (authorization->isEmpty())
        return Verdict::NoChallenge;
    ticket.madeAt = ++clock;
    entry->answers.insert(ticket.serial, Flight{ticket.credentials, ticket.madeAt});
    ticket.state = state;
    ticket.held = hold;
    if (hold)
        state->holder = ticket.serial;
    else if (state->login.CountsNonce())
        state->shared = true;
    ticket.carried = true;
    ticket.ahead = ahead;
    // An answer sent ahead may meet a device that lost its nonces since;
    // one made after an answer beside another was refused may meet the
    // same client's newer nonce.
    ticket.fresh = !ahead && !ticket.contended && state->uses == 0;
    ++state->uses;
    return Verdict::Answer;
}

void HttpLoginStore::Drop(Entry* entry, const QSharedPointer<State>& state)
{
    if (state->dropped)
        return;
    state->dropped = true;
    entry->states.removeOne(state);
    // Kept aside with its count: a device that hands the same challenge out
    // again gets the counts after it, never one it saw before.
    entry->retired.prepend(state);
    while (entry->retired.size() > MaxRetired)
        entry->retired.removeLast();
}

void HttpLoginStore::Release(Entry* entry, Ticket& ticket, bool keep)
{
    const QSharedPointer<State> state = std::move(ticket.state);
    ticket.state.reset();
    const bool held = ticket.held;
    ticket.held = false;
    if (!state || !held || state->holder != ticket.serial)
        return;
    state->holder = 0;
    if (!entry)
        return;
    if (keep)
        GiveBack(entry, state);
    else
        Drop(entry, state);
}

void HttpLoginStore::ReleaseKept(Entry* entry, quint64 serial)
{
    for (const QSharedPointer<State>& state : qAsConst(entry->states)) {
        if (state->holder == serial) {
            const QSharedPointer<State> kept = state;
            kept->holder = 0;
            GiveBack(entry, kept);
            return;
        }
    }
}

bool HttpLoginStore::OneAtATimePerClient(const Entry* entry)
{
    // Known to count per client, or maybe so: refused an answer beside
    // another and never showed otherwise. A request that finds only states
    // of clients in use then meets a challenge of its own, which tells.
    return entry->clients == Clients::ByOpaque || (entry->clients == Clients::Unknown && entry->inOrder);
}

bool HttpLoginStore::ClientInUse(const Entry* entry, const QSharedPointer<State>& state)
{
    for (const QSharedPointer<State>& other : entry->states) {
        if (other != state && other->holder != 0 && other->login.Opaque() == state->login.Opaque())
            return true;
    }
    return false;
}

bool HttpLoginStore::ClientHeld(const Entry* entry, const QByteArray& opaque, quint64 serial)
{
    for (const QSharedPointer<State>& state : entry->states) {
        if (state->holder != 0 && state->holder != serial && state->login.Opaque() == opaque)
            return true;
    }
    return false;
}

void HttpLoginStore::GiveBack(Entry* entry, const QSharedPointer<State>& state)
{
    if (state->dropped)
        return;
    if (entry->clients == Clients::ByOpaque) {
        // The client's answer taken last: its other free states are older.
        for (int i = entry->states.size() - 1; i >= 0; --i) {
            const QSharedPointer<State> other = entry->states.at(i);
            if (other != state && other->holder == 0 && other->login.Opaque() == state->login.Opaque())
                Drop(entry, other);
        }
    }
    // The free states in the order they were freed: the newest nonce last.
    entry->states.removeOne(state);
    entry->states.append(state);
    while (!entry->waiters.isEmpty()) {
        const Waiter waiter = entry->waiters.takeFirst();
        if (!waiter.context)
            continue;
        state->holder = waiter.serial;
        entry->flying.insert(waiter.serial);
        QMetaObject::invokeMethod(waiter.context.data(), waiter.wake, Qt::QueuedConnection);
        return;
    }
    int free = 0;
    for (const QSharedPointer<State>& kept : qAsConst(entry->states))
        free += kept->holder == 0 && kept->login.CountsNonce() ? 1 : 0;
    for (int i = 0; free > MaxStates && i < entry->states.size();) {
        const QSharedPointer<State>& oldest = entry->states.at(i);
        if (oldest->holder == 0 && oldest->login.CountsNonce()) {
            entry->states.removeAt(i);
            --free;
        } else {
            ++i;
        }
    }
}

void HttpLoginStore::Land(Entry* entry, Ticket& ticket)
{
    entry->flying.remove(ticket.serial);
    Admit(entry);
}

void HttpLoginStore::Admit(Entry* entry)
{
    while (!entry->waiters.isEmpty() && entry->flying.size() < MaxFlying) {
        const Waiter waiter = entry->waiters.takeFirst();
        if (!waiter.context)
            continue;
        entry->flying.insert(waiter.serial);
        QMetaObject::invokeMethod(waiter.context.data(), waiter.wake, Qt::QueuedConnection);
    }
}

HttpLoginStore::Verdict HttpLoginStore::Ahead(const QUrl& url, const QString& userName, const QString& password,
                                              const QByteArray& method, Ticket& ticket, QByteArray* authorization)
{
    authorization->clear();
    ticket.sends = 1;
    ticket.carried = false;
    ticket.ahead = false;
    ticket.fresh = false;
    ticket.contended = false;
    ticket.judging = false;
    ticket.ownClient = false;
    // No device of this thread asked for a login: nothing to look up (the
    // key, made from the URL, costs several thousand instructions).
    if (!ticket.booked && (logins.isEmpty() || (userName.isEmpty() && password.isEmpty())))
        return Verdict::Answer;
    Identify(url, userName, password, ticket);
    Entry* entry = logins.object(ticket.key);
    ticket.booked = entry != nullptr;
    if (!entry)
        return Verdict::Answer;
    const bool admitted = entry->flying.contains(ticket.serial);
    entry->flying.insert(ticket.serial);
    if (entry->acceptedCredentials.isEmpty() || entry->acceptedCredentials != ticket.credentials) {
        // Never ahead of a challenge; a state kept for it goes to the next.
        ReleaseKept(entry, ticket.serial);
        return Verdict::Answer;
    }
    // A state kept for this request while it waited, else the one freed
    // last, else one shared by all (Basic, Digest without counts).
    QSharedPointer<State> counted;
    QSharedPointer<State> busy;
    QSharedPointer<State> shared;
    for (int i = entry->states.size() - 1; i >= 0; --i) {
        const QSharedPointer<State>& state = entry->states.at(i);
        if (!state->login.CountsNonce()) {
            if (!shared)
                shared = state;
        } else if (state->holder == ticket.serial) {
            counted = state;
        } else if (state->holder == 0) {
            if (!counted && !(OneAtATimePerClient(entry) && ClientInUse(entry, state)))
                counted = state;
        } else if (!busy) {
            busy = state;
        }
    }
    QSharedPointer<State> from = counted ? counted : shared;
    bool hold = bool(counted);
    if (!from) {
        // No state free: with the device's connections all taken, the next
        // state freed comes as soon as a connection would.
        if (!admitted && entry->flying.size() > MaxFlying) {
            entry->flying.remove(ticket.serial);
            return Verdict::Wait;
        }
        // A device that never refused a count sent beside another shares
        // the challenge in use; else the request meets its own.
        if (entry->inOrder || entry->clients == Clients::ByOpaque || !busy)
            return Verdict::Answer;
        from = busy;
        hold = false;
    }
    if (Stamp(entry, from, hold, url, userName, password, method, ticket, true, authorization) == Verdict::Answer)
        return Verdict::Answer;
    authorization->clear();
    if (hold) {
        from->holder = 0;
        GiveBack(entry, from);
    }
    return Verdict::Answer;
}

void HttpLoginStore::WakeOnChange(const Ticket& ticket, QObject* context, std::function<void()> wake)
{
    Entry* entry = logins.object(ticket.key);
    if (!entry) {
        QMetaObject::invokeMethod(context, std::move(wake), Qt::QueuedConnection);
        return;
    }
    (ticket.judging ? entry->judges : entry->waiters).append(Waiter{ticket.serial, context, std::move(wake)});
}

HttpLoginStore::Verdict HttpLoginStore::AnswerOwn(Entry* entry, const HttpLogin& offered, const QUrl& url,
                                                  const QString& userName, const QString& password,
                                                  const QByteArray& method, Ticket& ticket,
                                                  QByteArray* authorization)
{
    Verdict verdict;
    if (!offered.CountsNonce()) {
        // Basic, or Digest without counts: one state that every answer
        // shares, the newest challenge.
        QSharedPointer<State> shared;
        for (const QSharedPointer<State>& state : qAsConst(entry->states)) {
            if (!state->login.CountsNonce())
                shared = state;
        }
        if (!shared) {
            shared = QSharedPointer<State>::create(offered);
            entry->states.append(shared);
        } else if (shared->login.scheme() != offered.scheme() || offered.scheme() == HttpLogin::Scheme::Digest) {
            if (!shared->login.SameChallenge(offered)) {
                shared->login = offered;
                shared->uses = 0;
            }
        }
        verdict = Stamp(entry, shared, false, url, userName, password, method, ticket, false, authorization);
    } else {
        // A device that hands one challenge out twice counts it as one: its
        // counts go on from the state that holds it.
        QSharedPointer<State> same;
        for (const QSharedPointer<State>& state : qAsConst(entry->states)) {
            if (state->login.SameChallenge(offered))
                same = state;
        }
        for (int i = 0; !same && i < entry->retired.size(); ++i) {
            if (entry->retired.at(i)->login.SameChallenge(offered)) {
                same = entry->retired.takeAt(i);
                same->dropped = false;
                entry->states.append(same);
            }
        }
        if (!same) {
            same = QSharedPointer<State>::create(offered);
            entry->states.append(same);
        }
        const bool hold = same->holder == 0 || same->holder == ticket.serial;
        verdict = Stamp(entry, same, hold, url, userName, password, method, ticket, false, authorization);
    }
    if (verdict == Verdict::Answer)
        ++ticket.sends;
    return verdict;
}

HttpLoginStore::Verdict HttpLoginStore::Challenged(const QUrl& url, const QString& userName, const QString& password,
                                                   const QByteArray& method, const QByteArray& wwwAuthenticate,
                                                   Ticket& ticket, QByteArray* authorization)
{
    Identify(url, userName, password, ticket);
    const HttpLogin offered = HttpLogin::FromChallenge(wwwAuthenticate);
    Entry* entry = EntryOf(ticket, !offered.IsNone());
    if (!entry) {
        ticket.state.reset();
        ticket.held = false;
        return Verdict::NoChallenge;
    }
    ticket.epoch = epoch;
    ticket.booked = true;
    entry->flying.insert(ticket.serial);
    Decided(entry, ticket);
    const bool accepted = !entry->acceptedCredentials.isEmpty() && entry->acceptedCredentials == ticket.credentials;
    if (offered.IsNone()) {
        if (ticket.ahead && accepted)
            entry->acceptedCredentials.clear();
        Release(entry, ticket, false);
        return Verdict::NoChallenge;
    }
    LearnOpaque(entry, offered, ticket);
    const QSharedPointer<State>& answered = ticket.state;
    const bool carried = ticket.carried;
    const bool basic = carried && answered && answered->login.scheme() == HttpLogin::Scheme::Basic;
    if (carried && !offered.IsStaleDigest() && (ticket.fresh || (basic && offered.scheme() == HttpLogin::Scheme::Basic))) {
        // An answer to a challenge no other answer had counted (a Basic one
        // would be the same bytes again): the credentials are refused.
        Release(entry, ticket, false);
        if (accepted)
            entry->acceptedCredentials.clear();
        return Verdict::Refused;
    }
    if (carried && !offered.IsStaleDigest() && ticket.contended && ticket.held) {
        // Its own answer, after one beside another was refused: refused for
        // a client's newer nonce, or for the credentials.
        Release(entry, ticket, false);
        ticket.pending = offered;
        return Judge(entry, url, userName, password, method, ticket, authorization);
    }
    return Decide(entry, offered, url, userName, password, method, ticket, authorization);
}

HttpLoginStore::Verdict HttpLoginStore::Judge(Entry* entry, const QUrl& url, const QString& userName,
                                              const QString& password, const QByteArray& method, Ticket& ticket,
                                              QByteArray* authorization)
{
    const bool accepted = !entry->acceptedCredentials.isEmpty() && entry->acceptedCredentials == ticket.credentials;
    // Accepted since this answer was made: the credentials are right.
    if (accepted && entry->acceptedAt > ticket.madeAt)
        return Decide(entry, ticket.pending, url, userName, password, method, ticket, authorization);
    // Other answers with these credentials are on their way: they tell.
    for (auto it = entry->answers.cbegin(); it != entry->answers.cend(); ++it) {
        if (it.key() != ticket.serial && it.value().credentials == ticket.credentials) {
            ticket.judging = true;
            return Verdict::Wait;
        }
    }
    if (accepted)
        entry->acceptedCredentials.clear();
    return Verdict::Refused;
}

HttpLoginStore::Verdict HttpLoginStore::Reconsider(const QUrl& url, const QString& userName, const QString& password,
                                                   const QByteArray& method, Ticket& ticket, QByteArray* authorization)
{
    ticket.judging = false;
    // The device's state went meanwhile (Clear, or many other devices):
    // nothing tells against the credentials, and the challenge is answered.
    Entry* entry = logins.object(ticket.key);
    if (!entry) {
        entry = EntryOf(ticket, true);
        if (!entry)
            return Verdict::Refused;
        ticket.epoch = epoch;
        entry->flying.insert(ticket.serial);
        return Decide(entry, ticket.pending, url, userName, password, method, ticket, authorization);
    }
    entry->flying.insert(ticket.serial);
    return Judge(entry, url, userName, password, method, ticket, authorization);
}

HttpLoginStore::Verdict HttpLoginStore::ToOwnClient(Ticket& ticket, QByteArray* authorization)
{
    // Once more without an answer, to meet a challenge of a client of its
    // own. The store's doing: the send does not count against the request.
    ticket.ownClient = true;
    ticket.carried = false;
    ticket.fresh = false;
    authorization->clear();
    return Verdict::Answer;
}

HttpLoginStore::Verdict HttpLoginStore::Decide(Entry* entry, const HttpLogin& offered, const QUrl& url,
                                               const QString& userName, const QString& password,
                                               const QByteArray& method, Ticket& ticket, QByteArray* authorization)
{
    const bool accepted = !entry->acceptedCredentials.isEmpty() && entry->acceptedCredentials == ticket.credentials;
    const QSharedPointer<State> answered = ticket.state;
    const bool carried = ticket.carried;
    const bool held = ticket.held;
    // A request whose answer beside another was refused may meet the
    // same client's newer nonces a few times more before its own turn.
    if (ticket.sends >= MaxSends + (ticket.contended ? MaxFlying : 0)) {
        // Still refused, not for a stale nonce: the credentials may have
        // gone wrong meanwhile, and they no longer go ahead.
        Release(entry, ticket, false);
        if (accepted && carried && !offered.IsStaleDigest())
            entry->acceptedCredentials.clear();
        return Verdict::TooMany;
    }
    const bool counted = carried && answered && answered->login.CountsNonce() && offered.CountsNonce();
    // A device that counts per client takes one answer of a client at a
    // time: while another request holds a state of the challenge's client,
    // the request goes without an answer once more, to a client of its own.
    if (!ticket.ownClient && entry->clients == Clients::ByOpaque && offered.HasOpaque()
        && ClientHeld(entry, offered.Opaque(), ticket.serial)) {
        Release(entry, ticket, false);
        if (answered && counted)
            Drop(entry, answered);
        if (counted) {
            entry->inOrder = true;
            ticket.contended = true;
        }
        return ToOwnClient(ticket, authorization);
    }
    if (counted && held && !answered->dropped) {
        // A stale nonce, or a count the device did not take: the challenge
        // answers the state's client, and the state moves on to it (the same
        // challenge again keeps its count). It was answered from beside
        // this one too: the device gets its counts one at a time from now on.
        if (answered->shared) {
            entry->inOrder = true;
            ticket.contended = true;
        }
        // Another answer of the same client went since, or goes now: the
        // device may have refused this one for that answer's newer nonce
        // (a client's last nonce wins), not for its own. Such a request may
        // lose that race a few times more before its turn.
        if (offered.IsStaleDigest()
            && (entry->acceptedAt > ticket.madeAt || ClientHeld(entry, answered->login.Opaque(), ticket.serial))) {
            ticket.contended = true;
            // Where a client's answers go one at a time, the challenge
            // names the same client again, whose newer nonces the others
            // race for: once, the request meets a client of its own.
            if (!ticket.ownClient && OneAtATimePerClient(entry) && entry->clients != Clients::ByNonce
                && offered.HasOpaque()) {
                Release(entry, ticket, false);
                Drop(entry, answered);
                return ToOwnClient(ticket, authorization);
            }
        }
        if (!offered.SameChallenge(answered->login)) {
            answered->login = offered;
            answered->uses = 0;
            answered->shared = false;
        }
        ticket.state.reset();
        ticket.held = false;
        const Verdict verdict =
            Stamp(entry, answered, true, url, userName, password, method, ticket, false, authorization);
        if (verdict == Verdict::Answer)
            ++ticket.sends;
        return verdict;
    }
    Release(entry, ticket, false);
    if (counted) {
        // An answer made beside the state's holder was refused: from now on
        // the device gets its counts one at a time. The request answers the
        // challenge it brought, as answering it at once would have; the
        // refusal was this store's doing and does not count against the
        // request's sends.
        entry->inOrder = true;
        ticket.contended = true;
        --ticket.sends;
    }
    // Without an answer, or after an answer others had counted too: the
    // challenge brought is answered.
    return AnswerOwn(entry, offered, url, userName, password, method, ticket, authorization);
}

void HttpLoginStore::Decided(Entry* entry, Ticket& ticket)
{
    // The request's answer on its way, if any, is no longer: requests that
    // wait for a verdict look again.
    if (entry->answers.remove(ticket.serial) == 0)
        return;
    const QList<Waiter> judges = std::move(entry->judges);
    entry->judges.clear();
    for (const Waiter& judge : judges) {
        if (judge.context)
            QMetaObject::invokeMethod(judge.context.data(), judge.wake, Qt::QueuedConnection);
    }
}

void HttpLoginStore::LearnOpaque(Entry* entry, const HttpLogin& offered, const Ticket& ticket)
{
    // Two requests without an answer are two clients to the device: the
    // same opaque for both names no client; a device that hands out more
    // than one names its clients by it (a client's counts go on across its
    // nonces): one state per client then, none answered beside its holder.
    if (!offered.HasOpaque() || entry->clients == Clients::ByOpaque)
        return;
    if (!entry->opaqueSeen) {
        entry->opaqueSeen = true;
        entry->opaque = offered.Opaque();
        return;
    }
    if (entry->opaque == offered.Opaque()) {
        if (!ticket.carried && entry->clients == Clients::Unknown)
            entry->clients = Clients::ByNonce;
        return;
    }
    entry->clients = Clients::ByOpaque;
    // One free state per client from now on: the one freed last (a
    // client's older nonce would only be refused).
    for (int i = entry->states.size() - 1; i >= 0; --i) {
        const QSharedPointer<State> state = entry->states.at(i);
        if (state->holder != 0 || !state->login.CountsNonce())
            continue;
        for (int j = i - 1; j >= 0; --j) {
            const QSharedPointer<State> older = entry->states.at(j);
            if (older->holder == 0 && older->login.Opaque() == state->login.Opaque()) {
                Drop(entry, older);
                --i;
            }
        }
    }
}

void HttpLoginStore::Answered(Ticket& ticket, int status, const QByteArray& authenticationInfo)
{
    if (!ticket.booked || status <= 0 || status == 401)
        return;
    Entry* entry = logins.object(ticket.key);
    if (ticket.carried) {
        // Gone meanwhile (the longest unused of many devices), not cleared:
        // made again from what answered.
        if (!entry && ticket.epoch == epoch)
            entry = EntryOf(ticket, true);
        if (entry) {
            entry->acceptedCredentials = ticket.credentials;
            entry->acceptedAt = ++clock;
        }
        if (ticket.state && ticket.state->login.TakeNextNonce(authenticationInfo)) {
            ticket.state->uses = 0;
            ticket.state->shared = false;
        }
        Release(entry, ticket, true);
    }
    if (entry) {
        Decided(entry, ticket);
        Land(entry, ticket);
    }
    ticket.booked = false;
}

void HttpLoginStore::Ended(Ticket& ticket)
{
    if (ticket.booked) {
        if (Entry* entry = logins.object(ticket.key)) {
            for (QList<Waiter>* list : {&entry->waiters, &entry->judges}) {
                for (int i = 0; i < list->size(); ++i) {
                    if (list->at(i).serial == ticket.serial) {
                        list->removeAt(i);
                        break;
                    }
                }
            }
            Decided(entry, ticket);
            // A state it held: whether the device counted its answer is
            // not known, so it goes. One kept for it, unused, goes on.
            Release(entry, ticket, false);
            ReleaseKept(entry, ticket.serial);
            Land(entry, ticket);
        }
    }
    ticket.state.reset();
    ticket.held = false;
    ticket.booked = false;
}

void HttpLoginStore::Clear()
{
    ++epoch;
    logins.clear();
}
