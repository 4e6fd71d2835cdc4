#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QList>

namespace YVN {

// One challenge of an authentication header: its scheme in lower case
// ("digest", "basic" ...) and its parameters, names in lower case, quoted
// values without their quotes and escapes.
struct AuthChallenge
{
    QByteArray scheme;
    QHash<QByteArray, QByteArray> parameters;
};

// Splits the value of a WWW-Authenticate header, which may hold several
// challenges (the HTTP layer joins repeated headers with ", "), into its
// challenges, in order. A parameter before any scheme is dropped; a
// parameter named twice keeps its later value.
QList<AuthChallenge> ParseAuthChallenges(const QByteArray& value);

// The parameters of a header that holds only a parameter list, such as
// Authentication-Info (RFC 7616 3.5): names in lower case, quoted values
// without their quotes and escapes.
QHash<QByteArray, QByteArray> ParseAuthParameters(const QByteArray& value);

// A Digest login (RFC 7616, which keeps RFC 2617's MD5 answers) as HTTP and
// RTSP share it: the server's challenge and the answer to each request
// under it. Algorithms MD5, SHA-256 and their "-sess" forms; quality of
// protection "auth", or none when the server names none ("auth-int" is not
// answered: the body is not hashed). A plain value, used on one thread.
class DigestLogin
{
public:
    // Takes a "digest" challenge; false, and the login unchanged, when it
    // cannot be answered: no nonce, another algorithm, a "qop" list without
    // "auth", or a "-sess" algorithm without "qop". Taking a challenge starts
    // the nonce count again.
    bool Take(const AuthChallenge& challenge);

    // The Authorization value for one request, "Digest username=..., ...",
    // the user name and the texts in quotes escaped. Each answer counts the
    // nonce once more (nc), so a login kept after its first answer answers
    // the server's later requests without a new challenge. Without a client
    // nonce a fresh random one is used; under a "-sess" algorithm the first
    // one made stays for every later answer, as the session key was made
    // with it (RFC 7616 3.4.2).
    QByteArray Answer(const QByteArray& user, const QByteArray& password, const QByteArray& method,
                      const QByteArray& uri, const QByteArray& clientNonce = QByteArray());
    // The server's next nonce (an Authentication-Info "nextnonce", RFC 7616
    // 3.5): later answers go under it, counted from 1; the rest of the
    // challenge stays. A "-sess" login starts a new session key with it.
    // False, and the login unchanged, for an empty nonce.
    bool TakeNextNonce(const QByteArray& nextNonce);
    // Answers carry a nonce count (quality of protection "auth").
    bool CountsNonce() const { return qopAuth; }

    // The "response" value of an answer with the given nonce count and
    // client nonce.
    QByteArray Response(const QByteArray& user, const QByteArray& password, const QByteArray& method,
                        const QByteArray& uri, int nonceCount, const QByteArray& clientNonce) const;

    // Both hold the same challenge (realm, nonce, algorithm, quality of
    // protection): answers from either count the same nonce.
    bool SameNonce(const DigestLogin& other) const
    {
        return nonce == other.nonce && realm == other.realm && hash == other.hash && session == other.session
               && qopAuth == other.qopAuth;
    }

    // The same challenge as far as a server can tell (the nonce's as above,
    // and the opaque): answers from either count the same nonce of the same
    // client.
    bool SameChallenge(const DigestLogin& other) const
    {
        return SameNonce(other) && opaque == other.opaque && hasOpaque == other.hasOpaque;
    }

    bool HasOpaque() const { return hasOpaque; }
    const QByteArray& Opaque() const { return opaque; }

    // The server marked its challenge stale: the login was right, only the
    // nonce had run out.
    bool IsStale() const { return stale; }
    // Answers given under the current nonce.
    int NonceCount() const { return nonceCount; }

private:
    QByteArray Hash(const QByteArray& text) const;

    QByteArray realm;
    QByteArray nonce;
    QByteArray opaque;
    bool hasOpaque = false;
    QByteArray algorithm; // as the server named it; empty when it named none (MD5)
    QCryptographicHash::Algorithm hash = QCryptographicHash::Md5;
    bool session = false;
    bool qopAuth = false;
    bool stale = false;
    int nonceCount = 0;
    QByteArray sessionClientNonce; // "-sess": the client nonce of the session key
};

} // namespace YVN
