#include "net/httplogin.h"

#include "core/networkutilities.h"

#include <QCryptographicHash>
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

QByteArray HttpLoginStore::Answer(const QUrl& url, const QString& userName, const QString& password,
                                  const QByteArray& method)
{
    // No device of this thread accepted a login: nothing to look up (the
    // key, made from the URL, costs several thousand instructions).
    if (logins.isEmpty() || (userName.isEmpty() && password.isEmpty()))
        return QByteArray();
    Entry* entry = logins.object(Key(url, userName));
    if (!entry || entry->credentials != CredentialHash(userName, password))
        return QByteArray();
    return entry->login.Answer(userName, password, method, url);
}

void HttpLoginStore::Accepted(const QUrl& url, const QString& userName, const QString& password, const HttpLogin& login)
{
    if (login.IsNone() || (userName.isEmpty() && password.isEmpty()))
        return;
    logins.insert(Key(url, userName), new Entry{CredentialHash(userName, password), login});
}

void HttpLoginStore::Refused(const QUrl& url, const QString& userName, const QString& password)
{
    const QByteArray key = Key(url, userName);
    const Entry* entry = logins.object(key);
    if (entry && entry->credentials == CredentialHash(userName, password))
        logins.remove(key);
}

void HttpLoginStore::Clear()
{
    logins.clear();
}
