#pragma once

#include <QByteArray>
#include <QCache>
#include <QString>

#include "core/digest.h"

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

// The logins the devices of one thread accepted, so that the next request
// to the same device carries its answer at once instead of going out twice
// (once without a login, 401, once more with the answer). One store per
// thread (ForThisThread), like the thread's network manager: used from that
// thread only, no lock.
//
// An entry is keyed by the URL's scheme, host, effective port (the scheme's
// default when the URL names none) and user name, and holds the login of the
// challenge whose answer the device accepted, with a salted hash of the
// credentials that answered it (SHA-256 over a random salt of the process,
// the user name and the password): never the password itself. A request is
// answered from an entry only when its own credentials hash to the stored
// hash, so a password that the device never accepted is never sent ahead of
// a challenge, and no login goes to another host, port, scheme or user.
//
// Digest answers from an entry count its nonce on (nc 2, 3, ...); requests
// on several connections may reach the device out of order, which RFC 7616
// allows. Basic answers are the credentials, sent at once.
//
// At most MaxLogins entries; beyond, the one used longest ago goes.
class HttpLoginStore
{
public:
    static constexpr int MaxLogins = 4096;

    // The calling thread's store, made on first use and released with the
    // thread.
    static HttpLoginStore& ForThisThread();

    // The "Authorization" value for a request to the URL with these
    // credentials from the login its device accepted last, or empty when
    // there is none for them.
    QByteArray Answer(const QUrl& url, const QString& userName, const QString& password, const QByteArray& method);

    // The device accepted the answer of this login (its request ended with
    // a status other than 401): later requests with the same credentials
    // are answered from it. It replaces the login kept for the key.
    void Accepted(const QUrl& url, const QString& userName, const QString& password, const HttpLogin& login);

    // The device refused these credentials also after a fresh challenge:
    // the login kept for them goes (one kept for other credentials stays).
    void Refused(const QUrl& url, const QString& userName, const QString& password);

    // Every login of this thread goes; the next request to each device
    // starts from a challenge again.
    void Clear();

    int Count() const { return logins.size(); }

private:
    struct Entry
    {
        QByteArray credentials; // salted hash of user name and password
        HttpLogin login;
    };

    static QByteArray Key(const QUrl& url, const QString& userName);
    static QByteArray CredentialHash(const QString& userName, const QString& password);

    QCache<QByteArray, Entry> logins{MaxLogins};
};
