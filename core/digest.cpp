/*
 * Parses authentication header values into challenges and answers Digest challenges with
 * Authorization values. ParseAuthChallenges scans the value once, splitting scheme tokens from
 * name=value parameters, and ParseAuthParameters reuses it under a placeholder scheme. A
 * DigestLogin must first accept a challenge through Take. Each Answer then counts the nonce and
 * builds the header around Response, which hashes with the algorithm chosen in Take. TakeNextNonce
 * swaps the nonce and resets the count and the session client nonce that Answer keeps.
 */
#include "core/digest.h"

#include <QRandomGenerator>

namespace YVN {

namespace {

QByteArray quoted(QByteArray text)
{
    // Backslashes are escaped before quotes; in the other order, the backslash added before each
    // quote would be doubled as well. Example: a"b becomes "a\"b".
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

} // namespace

QHash<QByteArray, QByteArray> ParseAuthParameters(const QByteArray& value)
{
    // A parameter list is a challenge without its scheme.
    const QList<AuthChallenge> challenges = ParseAuthChallenges("x " + value);
    // The placeholder token "x" becomes the scheme, so every parameter of the value attaches to
    // that first challenge.
    return challenges.isEmpty() ? QHash<QByteArray, QByteArray>() : challenges.first().parameters;
}

QList<AuthChallenge> ParseAuthChallenges(const QByteArray& value)
{
    QList<AuthChallenge> challenges;
    const int n = value.size();
    int pos = 0;
    auto blank = [&value](int at) { return value.at(at) == ' ' || value.at(at) == '\t'; };
    auto skipBlanks = [&]() {
        while (pos < n && blank(pos))
            ++pos;
    };
    while (pos < n) {
        // Separating commas and blanks are skipped, so empty list items such as ", ," produce
        // nothing.
        while (pos < n && (blank(pos) || value.at(pos) == ','))
            ++pos;
        const int start = pos;
        // The token stops at "=", so realm="a" splits into the name realm and its value.
        while (pos < n && !blank(pos) && value.at(pos) != ',' && value.at(pos) != '=')
            ++pos;
        const QByteArray token = value.mid(start, pos - start);
        skipBlanks();
        // A token followed by "=" names a parameter of the last challenge; any other token starts
        // a new challenge. Example: Digest realm="a b", nonce=x gives scheme digest with realm "a
        // b" and nonce x.
        if (pos < n && value.at(pos) == '=') {
            ++pos;
            skipBlanks();
            QByteArray parameter;
            if (pos < n && value.at(pos) == '"') {
                for (++pos; pos < n && value.at(pos) != '"'; ++pos) {
                    // A backslash makes the next character literal; a backslash that is the last
                    // character is kept as it is.
                    if (value.at(pos) == '\\' && pos + 1 < n)
                        ++pos;
                    parameter += value.at(pos);
                }
                // For an unterminated quote this moves pos past n, which still ends the outer
                // loop.
                ++pos; // the closing quote
            } else {
                while (pos < n && !blank(pos) && value.at(pos) != ',')
                    parameter += value.at(pos++);
            }
            // a parameter before any scheme (or a token68's padding) is not one we answer
            if (!challenges.isEmpty() && !token.isEmpty())
                challenges.last().parameters.insert(token.toLower(), parameter);
        } else if (!token.isEmpty()) {
            challenges.append(AuthChallenge{token.toLower(), {}});
        }
    }
    return challenges;
}

bool DigestLogin::Take(const AuthChallenge& challenge)
{
    if (challenge.scheme != "digest")
        return false;
    const QHash<QByteArray, QByteArray>& parameters = challenge.parameters;
    const QByteArray named = parameters.value("algorithm");
    const QByteArray name = named.isEmpty() ? QByteArray("md5") : named.toLower();
    const bool sessionForm = name.endsWith("-sess");
    // Drops the five characters of "-sess": "SHA-256-sess" becomes "sha-256".
    const QByteArray base = sessionForm ? name.left(name.size() - 5) : name;
    QCryptographicHash::Algorithm newHash;
    if (base == "md5")
        newHash = QCryptographicHash::Md5;
    else if (base == "sha-256")
        newHash = QCryptographicHash::Sha256;
    else
        return false;

    bool auth = false;
    if (parameters.contains("qop")) {
        // Each item of the qop list is trimmed and compared case-insensitively, so "auth-int,
        // auth" is accepted.
        for (const QByteArray& option : parameters.value("qop").split(',')) {
            if (option.trimmed().compare("auth", Qt::CaseInsensitive) == 0)
                auth = true;
        }
        if (!auth)
            return false;
    }
    // A "-sess" session key takes the client nonce, which an answer names
    // only with a quality of protection: without one the server could never
    // check the answer.
    if (sessionForm && !auth)
        return false;
    const QByteArray newNonce = parameters.value("nonce");
    if (newNonce.isEmpty())
        return false;

    // Every check comes before the first assignment, so a rejected challenge leaves the login
    // unchanged.
    realm = parameters.value("realm");
    nonce = newNonce;
    hasOpaque = parameters.contains("opaque");
    opaque = parameters.value("opaque");
    algorithm = named;
    hash = newHash;
    session = sessionForm;
    qopAuth = auth;
    stale = parameters.value("stale").compare("true", Qt::CaseInsensitive) == 0;
    nonceCount = 0;
    sessionClientNonce.clear();
    return true;
}

bool DigestLogin::TakeNextNonce(const QByteArray& nextNonce)
{
    if (nextNonce.isEmpty())
        return false;
    nonce = nextNonce;
    nonceCount = 0;
    stale = false;
    sessionClientNonce.clear();
    return true;
}

QByteArray DigestLogin::Hash(const QByteArray& text) const
{
    return QCryptographicHash::hash(text, hash).toHex();
}

QByteArray DigestLogin::Response(const QByteArray& user, const QByteArray& password, const QByteArray& method,
                                 const QByteArray& uri, int count, const QByteArray& clientNonce) const
{
    // HA1 is H(user:realm:password); under "-sess" it is hashed again with the nonce and the
    // client nonce.
    QByteArray ha1 = Hash(user + ':' + realm + ':' + password);
    if (session)
        ha1 = Hash(ha1 + ':' + nonce + ':' + clientNonce);
    const QByteArray ha2 = Hash(method + ':' + uri);
    if (!qopAuth)
        return Hash(ha1 + ':' + nonce + ':' + ha2);
    // nc is the count in eight hex digits: 1 gives 00000001, 26 gives 0000001a.
    const QByteArray nc = QByteArray::number(count, 16).rightJustified(8, '0');
    return Hash(ha1 + ':' + nonce + ':' + nc + ':' + clientNonce + ":auth:" + ha2);
}

QByteArray DigestLogin::Answer(const QByteArray& user, const QByteArray& password, const QByteArray& method,
                               const QByteArray& uri, const QByteArray& clientNonce)
{
    QByteArray cnonce = clientNonce;
    if (cnonce.isEmpty() && session)
        cnonce = sessionClientNonce;
    if (cnonce.isEmpty())
        cnonce = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    if (session && sessionClientNonce.isEmpty())
        sessionClientNonce = cnonce;
    // The count is incremented before use, so the first answer under a nonce carries nc 1.
    const int count = ++nonceCount;
    QByteArray answer = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce)
                        + ", uri=" + quoted(uri)
                        + ", response=" + quoted(Response(user, password, method, uri, count, cnonce));
    if (hasOpaque)
        answer += ", opaque=" + quoted(opaque);
    // The algorithm is echoed without quotes, exactly as the server spelled it, and only when the
    // server named one.
    if (!algorithm.isEmpty())
        answer += ", algorithm=" + algorithm;
    if (qopAuth)
        answer += ", qop=auth, nc=" + QByteArray::number(count, 16).rightJustified(8, '0') + ", cnonce=" + quoted(cnonce);
    return answer;
}

} // namespace YVN
