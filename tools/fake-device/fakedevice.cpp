/*
 * Simulates one networked video device over HTTP: each FakeDevice listens on a TCP port, passes
 * accepted sockets to HttpConnection, and answers every request through Handle. Handle checks the
 * login (none, Basic, several Digest modes, or a WS-Security token through the ONVIF service),
 * then applies the first matching configured fault or routes the request to LAPI JSON, ISAPI XML
 * or ONVIF handlers. Digest state lives in the device object and is changed by both the challenge
 * builders and the check functions, so a client's challenge and its answers must meet the same
 * object. This state covers issued nonces, per-client counts, nonce serials and the realm
 * generation. Paths under /__fake/ bypass login, counting and logging, and read device info and
 * PTZ logs or replace the fault list. Every other request is written to the optional RequestLog,
 * with Basic credentials and XML Password text masked.
 */
#include "fakedevice.h"

#include <chrono>
#include <functional>

#include <QCryptographicHash>
#include <QDomDocument>
#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextCodec>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include "requestlog.h"

namespace {

// The T and Z are quoted literal text in this pattern, so no zone conversion happens in it; search
// parsing and result printing both use it.
const QString IsapiTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
// Filler size of the huge and hugestream faults: 20 * 1024 * 1024 = 20971520 bytes of 'x', wrapped
// in a small XML or JSON shell.
constexpr int HugeBodyBytes = 20 * 1024 * 1024;

// toHex gives lower-case hex, the form Digest digests are compared in; checkDigest lower-cases the
// client's response before comparing to match it.
QByteArray md5Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

// key="value", key=value pairs of an Authorization header's parameter list.
QMap<QByteArray, QByteArray> parseAuthParams(const QByteArray& text)
{
    // Keys are trimmed and lower-cased, so NONCE= and nonce= land on the same key; QMap::insert
    // replaces, so with a repeated key the last one wins.
    QMap<QByteArray, QByteArray> params;
    int i = 0;
    const int n = text.size();
    // Single pass: skip spaces and commas, take the key up to '=', then a quoted value or a bare
    // one up to the next comma. Example: the text a="x,y", nc=01 gives a -> x,y and nc -> 01,
    // because the comma inside the quotes belongs to the value.
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == ','))
            ++i;
        // With no further '=', any trailing text is dropped and parsing ends.
        const int eq = text.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray key = text.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray value;
        if (i < n && text[i] == '"') {
            ++i;
            while (i < n && text[i] != '"') {
                // A backslash makes the next byte literal, so an escaped quote does not end the
                // value; a lone backslash as the very last byte is kept as itself.
                if (text[i] == '\\' && i + 1 < n)
                    ++i;
                value += text[i++];
            }
            // Steps over the closing quote; if the quote never closes, i just ends past n, which
            // also ends the outer loop.
            ++i;
        } else {
            while (i < n && text[i] != ',')
                value += text[i++];
            // Bare values are trimmed, quoted values keep their spaces exactly.
            value = value.trimmed();
        }
        params.insert(key, value);
    }
    return params;
}

// The nonce count of an answer with quality of protection: eight hex digits,
// above 0; 0 for none or a malformed one.
quint32 nonceCount(const QMap<QByteArray, QByteArray>& p)
{
    // nc is read as hex: 00000001 is 1 and 0000000a is 10.
    bool ok = false;
    const QByteArray nc = p.value("nc");
    const quint32 count = nc.toUInt(&ok, 16);
    // A count is returned only when qop is present and nc has exactly eight characters that parse;
    // 0000001 (seven digits), 00000000, or an nc without qop all give 0, which every caller
    // refuses as a bad count.
    return p.contains("qop") && ok && nc.size() == 8 ? count : 0;
}

} // namespace

// The callback writes the root element and its content between the XML declaration and the end of
// the document; the buffer holds the finished text once this returns.
QByteArray FakeDevice::xmlDocument(const std::function<void(QXmlStreamWriter&)>& body)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    body(w);
    w.writeEndDocument();
    return out;
}

// Opens the root element with version 2.0 and, when configured, a default namespace; the caller
// writes the content and closes the element with writeEndElement.
void FakeDevice::isapiRoot(QXmlStreamWriter& w, const QString& name) const
{
    w.writeStartElement(name);
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    if (!config.isapiNamespace.isEmpty())
        w.writeDefaultNamespace(config.isapiNamespace);
}

namespace {

// Pads to at least two digits for channel names: 3 gives 03, 12 stays 12, 123 stays 123.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Works on its own copy of the config, so the identity changes below and later runtime changes
// (scheme switches, fault counters) touch only this device.
FakeDevice::FakeDevice(int indexArg, const DeviceConfig& configArg, RequestLog* logArg, QObject* parent)
    : QObject(parent)
    , index(indexArg)
    , config(configArg)
    , log(logArg)
    , server(new QTcpServer(this))
    , onvif(config, indexArg)
{
    // Nonces of an earlier run of this device are not its own.
    nonceSecret = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Devices made from one config with count > 1 get distinct identities from their index.
    // Example, index 5: name gets " 6", serial gets "-0005", the last two MAC octets become 00 and
    // 05, the last four deviceId characters become 0005, and id grows by 5. Index 300 gives MAC
    // octets 01 and 2c and deviceId ending 012c.
    if (config.count > 1) {
        config.deviceName += QStringLiteral(" %1").arg(index + 1);
        config.serialNumber += QStringLiteral("-%1").arg(index, 4, 10, QLatin1Char('0'));
        QStringList mac = config.macAddress.split(QLatin1Char(':'));
        // A MAC that does not split into six colon-separated parts keeps its configured value.
        if (mac.size() == 6) {
            mac[4] = QStringLiteral("%1").arg((index >> 8) & 0xff, 2, 16, QLatin1Char('0'));
            mac[5] = QStringLiteral("%1").arg(index & 0xff, 2, 16, QLatin1Char('0'));
            config.macAddress = mac.join(QLatin1Char(':'));
        }
        config.deviceId = config.deviceId.left(config.deviceId.size() - 4)
                          + QStringLiteral("%1").arg(index, 4, 16, QLatin1Char('0'));
        config.id += index;
    }
    // One newConnection signal may stand for several waiting sockets, so the loop drains every
    // pending one and gives each its own HttpConnection.
    connect(server, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket* socket = server->nextPendingConnection())
            new HttpConnection(socket, this, config.link, this);
    });
}

bool FakeDevice::Listen(int port, QString& error)
{
    // Port 0 lets the system choose; on failure the reason text goes to error and nothing else
    // changes.
    if (!server->listen(QHostAddress(config.host), quint16(port))) {
        error = QStringLiteral("cannot listen on %1:%2: %3").arg(config.host).arg(port).arg(server->errorString());
        return false;
    }
    // The ONVIF service is told the port actually bound, which differs from the argument when that
    // was 0.
    onvif.SetPort(server->serverPort());
    return true;
}

quint16 FakeDevice::Port() const
{
    return server->serverPort();
}

// A camera has exactly one channel, id 1 under ISAPI and 0 otherwise; a recorder lists 1 to
// channels, and the list is empty when channels is 0 or less.
QList<int> FakeDevice::channelIds() const
{
    QList<int> ids;
    if (config.IsCamera()) {
        ids.append(config.IsIsapi() ? 1 : 0);
        return ids;
    }
    for (int c = 1; c <= config.channels; ++c)
        ids.append(c);
    return ids;
}

StreamSettings FakeDevice::stream(int streamIndex) const
{
    return config.Stream(streamIndex);
}

QString FakeDevice::lapiRtspUrl(int channel, int streamId) const
{
    return QStringLiteral("rtsp://%1:%2/unicast/c%3/s%4/").arg(config.rtspHost).arg(config.rtspPort).arg(channel).arg(streamId);
}

QString FakeDevice::isapiRtspUrl(int streamId) const
{
    // streamId is the combined ISAPI id channel * 100 + stream + 1, e.g. 102 for channel 1's
    // second stream.
    return QStringLiteral("rtsp://%1:%2/Streaming/channels/%3").arg(config.rtspHost).arg(config.rtspPort).arg(streamId);
}

QString FakeDevice::realm() const
{
    return realmOf(realmGeneration);
}

// Any generation of 1 or less gives the plain text; higher ones append " #n", so generation 3 of
// LAPI M is "LAPI M #3". The opaque uses generation 1 so it stays the same while the realm moves
// on.
QString FakeDevice::realmOf(int generation) const
{
    QString text;
    if (!config.realm.isEmpty())
        text = config.realm;
    else if (config.IsOnvif())
        text = QStringLiteral("ONVIF %1").arg(config.model);
    else
        text = config.IsIsapi() ? QStringLiteral("IP Camera(%1)").arg(config.serialNumber.right(8))
                                : QStringLiteral("LAPI %1").arg(config.model);
    // The first generation is the realm every client has always seen.
    return generation > 1 ? text + QStringLiteral(" #%1").arg(generation) : text;
}

// Snapshot for the /__fake/info control path: identity after the per-index changes, each channel
// with two streams and their RTSP URLs, and the request and reboot counters.
QJsonObject FakeDevice::Info() const
{
    QJsonArray channels;
    for (int c : channelIds()) {
        QJsonArray streams;
        // Two streams per channel, matching the ISAPI streaming list: LAPI ids 0 and 1, ISAPI ids
        // c * 100 + 1 and c * 100 + 2.
        for (int s = 0; s < 2; ++s) {
            QJsonObject stream;
            if (config.IsIsapi()) {
                const int id = c * 100 + s + 1;
                stream.insert(QStringLiteral("id"), QString::number(id));
                stream.insert(QStringLiteral("rtsp"), isapiRtspUrl(id));
            } else {
                stream.insert(QStringLiteral("id"), QString::number(s));
                stream.insert(QStringLiteral("rtsp"), lapiRtspUrl(c, s));
            }
            streams.append(stream);
        }
        QJsonObject channel;
        channel.insert(QStringLiteral("id"), QString::number(c));
        channel.insert(QStringLiteral("name"), QStringLiteral("Camera %1").arg(twoDigits(c)));
        channel.insert(QStringLiteral("ptz"), config.ptzChannels.contains(c));
        channel.insert(QStringLiteral("streams"), streams);
        channels.append(channel);
    }
    QJsonObject info;
    info.insert(QStringLiteral("index"), index);
    info.insert(QStringLiteral("port"), int(Port()));
    info.insert(QStringLiteral("protocol"), config.protocol);
    info.insert(QStringLiteral("kind"), config.kind);
    info.insert(QStringLiteral("deviceName"), config.deviceName);
    info.insert(QStringLiteral("serialNumber"), config.serialNumber);
    info.insert(QStringLiteral("macAddress"), config.macAddress);
    info.insert(QStringLiteral("model"), config.model);
    info.insert(QStringLiteral("channels"), channels);
    info.insert(QStringLiteral("recordDate"), config.recordDate.toString(Qt::ISODate));
    info.insert(QStringLiteral("recordCount"), config.recordCount);
    // JSON numbers are doubles, so the counter stays exact up to 2^53.
    info.insert(QStringLiteral("requests"), double(requestCount));
    info.insert(QStringLiteral("reboots"), reboots);
    return info;
}

// ---------------------------------------------------------------------------
// request handling

FakeDevice::AuthResult FakeDevice::authenticate(const HttpRequest& request, QString& detail)
{
    // Scheme none skips every check, ONVIF included.
    if (config.authScheme == QLatin1String("none"))
        return AuthResult::NotNeeded;
    // ONVIF leaves public operations open; with scheme wsse the SOAP UsernameToken alone decides,
    // and no HTTP header is read. Other schemes on ONVIF fall through to the header checks below.
    if (config.IsOnvif()) {
        if (OnvifService::IsPublic(request))
            return AuthResult::NotNeeded;
        if (config.authScheme == QLatin1String("wsse")) {
            switch (onvif.CheckUsernameToken(request, detail)) {
            case OnvifService::Verdict::Accepted: return AuthResult::Accepted;
            case OnvifService::Verdict::Missing: return AuthResult::Missing;
            default: return AuthResult::Refused;
            }
        }
    }
    // An absent or empty Authorization header is Missing, which earns a first challenge and no
    // refusal delay in Handle.
    const QByteArray header = request.header("Authorization");
    if (header.isEmpty())
        return AuthResult::Missing;

    if (config.authScheme == QLatin1String("basic")) {
        // The prefix match is case sensitive, so "basic " is refused as not basic.
        if (!header.startsWith("Basic ")) {
            detail = QStringLiteral("not basic");
            return AuthResult::Refused;
        }
        // Compares the decoded bytes with user:password in UTF-8, e.g. admin and pw expect exactly
        // admin:pw.
        const QByteArray pair = QByteArray::fromBase64(header.mid(6).trimmed());
        const bool ok = pair == (config.user + QLatin1Char(':') + config.password).toUtf8();
        if (!ok)
            detail = QStringLiteral("wrong basic credentials");
        return ok ? AuthResult::Accepted : AuthResult::Refused;
    }
    // Any other scheme value, digest included, is checked as Digest.
    return checkDigest(request, detail);
}

// As a careful device checks a Digest answer (RFC 7616): the nonce must be
// one it handed out and still good, and each nonce count is taken once per
// nonce (in any order: requests on several connections overtake each other).
// A right answer under a nonce used up (auth.nonceUses) or forgotten is
// stale: the client knows the password and gets a fresh nonce (a used-up
// one's 401 is plain with auth.nonceEnds "plain"). An answer is checked
// against the realm its nonce was handed out with (auth.realmAnswers moves
// the realm on); a nonce answered before the realm moved on is refused,
// plainly, for any further answer: its client holds a realm that is gone.
// With auth.nextNonce an answer taken supersedes its nonce: a right answer
// under a superseded nonce is stale.
FakeDevice::AuthResult FakeDevice::checkDigest(const HttpRequest& request, QString& detail)
{
    const QByteArray header = request.header("Authorization");
    // Case-sensitive prefix: "digest " is refused as not digest.
    if (!header.startsWith("Digest ")) {
        detail = QStringLiteral("not digest");
        return AuthResult::Refused;
    }
    // mid(7) drops "Digest ", leaving only the parameter list.
    const QMap<QByteArray, QByteArray> p = parseAuthParams(header.mid(7));
    if (p.value("username") != config.user.toUtf8()) {
        detail = QStringLiteral("unknown user");
        return AuthResult::Refused;
    }
    const QByteArray nonce = p.value("nonce");
    // The realm of the nonce when the device holds it, else the current one.
    const auto issued = nonce.isEmpty() ? nonces.end() : nonces.find(nonce);
    // A remembered nonce is checked against the realm it was issued under, not today's: with
    // realmGeneration 2, a nonce from generation 1 expects the plain realm.
    const QByteArray answerRealm = (issued != nonces.end() ? realmOf(issued->realmGeneration) : realm()).toUtf8();
    if (p.value("realm") != answerRealm || nonce.isEmpty()) {
        detail = QStringLiteral("realm or nonce mismatch");
        return AuthResult::Refused;
    }
    const QByteArray uri = p.value("uri");
    // pathPart is the target without its query: for /a?b=1 the uri may be /a?b=1 or /a; a target
    // with no '?' is taken whole.
    const QByteArray pathPart = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                                     : request.target.indexOf('?'));
    if (uri != request.target && uri != pathPart) {
        detail = QStringLiteral("uri mismatch");
        return AuthResult::Refused;
    }
    const bool withQop = p.contains("qop");
    if (withQop && !config.digestQop) {
        // The challenge offered none: a qop in the answer is one the device
        // never agreed to, whatever the digest says.
        detail = QStringLiteral("qop not offered");
        return AuthResult::Refused;
    }
    // HA1 is built with the realm matched above, so an answer under an older generation's nonce
    // still verifies against that generation's realm.
    const QByteArray ha1 = md5Hex(config.user.toUtf8() + ':' + answerRealm + ':' + config.password.toUtf8());
    const QByteArray ha2 = md5Hex(request.method + ':' + uri);
    QByteArray expected;
    // With qop the digest covers nc, cnonce and qop exactly as the client sent them; without qop
    // only the nonce and HA2.
    if (withQop)
        expected = md5Hex(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ':' + p.value("qop") + ':' + ha2);
    else
        expected = md5Hex(ha1 + ':' + nonce + ':' + ha2);
    const bool right = p.value("response").toLower() == expected;
    // The counted and strict modes take over from here with their own nonce rules, and the
    // issued-nonce table below serves only the default mode; ncCheck wins if both are set.
    if (config.ncCheck)
        return checkCountedDigest(p, right, detail);
    if (config.StrictCounts())
        return checkStrictDigest(p, right, detail);

    // An unknown nonce (never issued, or evicted beyond MaxIssuedNonces) is stale only with a
    // right digest, so a client that knows the password retries, while a wrong password stays
    // refused.
    if (issued == nonces.end()) {
        detail = right ? QStringLiteral("stale nonce") : QStringLiteral("unknown nonce");
        return right ? AuthResult::Stale : AuthResult::Refused;
    }
    if (!right) {
        detail = QStringLiteral("wrong digest response");
        return AuthResult::Refused;
    }
    // A challenge handed out just before the realm moved on is answered as
    // it was made; once answered, its nonce is as old as its realm.
    if (issued->realmGeneration < realmGeneration && issued->uses > 0) {
        detail = QStringLiteral("realm changed");
        return AuthResult::Refused;
    }
    if (issued->superseded) {
        detail = QStringLiteral("nonce superseded");
        return AuthResult::Stale;
    }
    // nonceUses caps answers per nonce: with 2, the third right answer ends it. By default the
    // nonce is then forgotten and answered stale, so later answers under it fall into the
    // unknown-nonce branch above, also stale.
    if (config.nonceUses > 0 && issued->uses >= config.nonceUses) {
        if (config.nonceEnds == QLatin1String("plain")) {
            // Kept, so that every later answer under it ends the same way.
            detail = QStringLiteral("nonce ended");
            return AuthResult::Refused;
        }
        // Removing from both keeps nonceOrder matching the table, so eviction by age still removes
        // live entries.
        nonces.erase(issued);
        nonceOrder.removeOne(nonce);
        detail = QStringLiteral("stale nonce");
        return AuthResult::Stale;
    }
    // Counts are kept as a set per nonce, so counts arriving out of order (3, then 2) are both
    // taken, while a second 2 is a replay.
    if (withQop) {
        const quint32 count = nonceCount(p);
        if (count == 0) {
            detail = QStringLiteral("bad nonce count");
            return AuthResult::Refused;
        }
        if (issued->counts.contains(count)) {
            detail = QStringLiteral("nonce count replayed");
            return AuthResult::Refused;
        }
        issued->counts.insert(count);
    }
    // uses counts every taken answer, with or without qop; it feeds the nonceUses cap and the
    // realm-changed check above.
    ++issued->uses;
    if (config.nextNonce) {
        // Marked before the next nonce is made: making it may rehash the
        // table `issued` points into.
        issued->superseded = true;
        // Authentication-Info carries the fresh nonce; Handle clears it at the start of each
        // request and attaches it to any non-challenge response.
        authenticationInfo = answerInfo(p, ha1, issueNonce());
    }
    // The answer that completes a generation is still the old realm's; the
    // challenges after it carry the next.
    if (config.realmAnswers > 0 && ++realmTaken >= config.realmAnswers) {
        // Example with realmAnswers 3: the first two accepted answers only count; the third raises
        // realmGeneration from 1 to 2 and resets the tally, so the next challenge names the realm
        // with " #2".
        ++realmGeneration;
        realmTaken = 0;
    }
    return AuthResult::Accepted;
}

// As a web server that checks nonce counts strictly: nonces carry the time
// they were made (every challenge of one window carries the same one, or with
// no window each its own), one count per client, known by the opaque its
// challenge gave it. An answer is taken under a nonce newer than the one the
// client last used, or under that one with a count above the highest it
// sent; any other is refused, and the new challenge keeps the client (stale
// when config.ncRefusedStale). A right answer under a nonce past its
// lifetime, or from a client this device no longer knows, is stale.
FakeDevice::AuthResult FakeDevice::checkCountedDigest(const QMap<QByteArray, QByteArray>& p, bool right, QString& detail)
{
    // Clients are known by the opaque their challenge gave them; a known one is kept in
    // challengeOpaque, so any challenge this request triggers reuses that opaque and the client's
    // record with it.
    const QByteArray opaque = p.value("opaque");
    const auto client = clients.find(opaque);
    if (client != clients.end())
        challengeOpaque = opaque;
    qint64 madeUs = 0;
    // Counted nonces are not stored: one is valid when its time value carries this device's
    // signature, so a nonce from another device object or an altered one fails.
    if (!readSignedNonce(p.value("nonce"), madeUs)) {
        detail = right ? QStringLiteral("stale nonce") : QStringLiteral("unknown nonce");
        return right ? AuthResult::Stale : AuthResult::Refused;
    }
    if (!right) {
        detail = QStringLiteral("wrong digest response");
        return AuthResult::Refused;
    }
    // An unknown opaque (never given, or evicted beyond MaxClients) with a right digest is stale;
    // challengeOpaque stayed empty, so the challenge creates a new client.
    if (client == clients.end()) {
        detail = QStringLiteral("unknown client");
        return AuthResult::Stale;
    }
    // Age is measured on the steady clock from the nonce's time, which with a window is the
    // window's start. nonceLifetimeMs 30000 makes a nonce stale 30,000,000 µs after that time; a
    // lifetime of 0 makes every nonce stale.
    if (nonceClockUs() - madeUs >= qint64(config.nonceLifetimeMs) * 1000) {
        detail = QStringLiteral("stale nonce");
        return AuthResult::Stale;
    }
    const quint32 count = nonceCount(p);
    if (count == 0) {
        detail = QStringLiteral("bad nonce count");
        return AuthResult::Refused;
    }
    // With ncRefusedStale the order refusals below come back stale, giving the client a new nonce
    // under the same opaque.
    const AuthResult refused = config.ncRefusedStale ? AuthResult::Stale : AuthResult::Refused;
    // Example: a client whose last nonce time is T with highest 5: under T, nc 6 is taken and nc 5
    // refused; under a newer T2, nc 1 is taken and becomes the highest; anything older than T is
    // refused.
    if (madeUs < client->nonceUs) {
        detail = QStringLiteral("nonce older than the client's last");
        return refused;
    }
    if (madeUs == client->nonceUs && count <= client->highest) {
        detail = QStringLiteral("nonce count not above the highest");
        return refused;
    }
    // Only an accepted answer moves the client's record forward.
    client->nonceUs = madeUs;
    client->highest = count;
    return AuthResult::Accepted;
}

// As the strictest servers the standard allows count: the nonce must be one
// this device made (its serial signed), the response right, and then, by
// mode, the count the next under that nonce ("exact"), the nonce unused and
// the count 1 ("once"), or the nonce the newest made and the count above the
// highest taken under it ("newest"). A right answer refused for its count or
// its nonce (forgotten, used, not the newest) is stale when
// config.refusedStale; a refusal changes nothing the device holds.
FakeDevice::AuthResult FakeDevice::checkStrictDigest(const QMap<QByteArray, QByteArray>& p, bool right, QString& detail)
{
    const QByteArray nonce = p.value("nonce");
    qint64 serial = 0;
    // Unsigned or malformed nonces are refused outright here, never answered stale, unlike the
    // default mode.
    if (!readSignedNonce(nonce, serial)) {
        detail = QStringLiteral("unknown nonce");
        return AuthResult::Refused;
    }
    if (!right) {
        detail = QStringLiteral("wrong digest response");
        return AuthResult::Refused;
    }
    const quint32 count = nonceCount(p);
    if (count == 0) {
        detail = QStringLiteral("bad nonce count");
        return AuthResult::Refused;
    }
    // With refusedStale every order or nonce refusal below is stale, so the client retries under
    // the next challenge's nonce.
    const AuthResult refused = config.refusedStale ? AuthResult::Stale : AuthResult::Refused;
    const bool newest = config.digestCounts == QLatin1String("newest");
    // In newest mode the serial is compared before the table lookup, so even a still-remembered
    // older nonce is refused.
    if (newest && serial != nonceSerial) {
        detail = QStringLiteral("nonce not the newest");
        return refused;
    }
    // A signed nonce evicted beyond MaxIssuedNonces counts as forgotten.
    const auto issued = nonces.find(nonce);
    if (issued == nonces.end()) {
        detail = QStringLiteral("nonce forgotten");
        return refused;
    }
    // Example in exact mode: after counts 1 and 2 were taken, highest is 2 and only 3 passes; a
    // skip to 4 or a repeat of 2 is refused.
    if (config.digestCounts == QLatin1String("exact") && count != issued->highest + 1) {
        detail = QStringLiteral("nonce count not the next");
        return refused;
    }
    if (config.digestCounts == QLatin1String("once")) {
        if (issued->highest > 0) {
            detail = QStringLiteral("nonce already used");
            return refused;
        }
        if (count != 1) {
            detail = QStringLiteral("nonce count not the first");
            return refused;
        }
    }
    if (newest && count <= issued->highest) {
        detail = QStringLiteral("nonce count not above the highest");
        return refused;
    }
    // Reached only once every check passed, so a refused answer leaves the table untouched.
    issued->highest = count;
    if (newest) {
        // Strict nonces record no realm generation, so HA1 here uses the current realm.
        const QByteArray ha1 = md5Hex(config.user.toUtf8() + ':' + realm().toUtf8() + ':' + config.password.toUtf8());
        // Each taken answer in newest mode issues the next serial nonce in Authentication-Info,
        // which at once makes the nonce just answered no longer the newest.
        authenticationInfo = answerInfo(p, ha1, issueSerialNonce());
    }
    return AuthResult::Accepted;
}

// The response authentication of RFC 7616 3.5 (RFC 2617 3.2.3 for answers
// without qop): the answer's own digest over ":" and the uri alone, so a
// client can tell the answer came from a device that knows the password.
QByteArray FakeDevice::answerInfo(const QMap<QByteArray, QByteArray>& p, const QByteArray& ha1, const QByteArray& nextNonce)
{
    // Unlike the request digest, HA2 here leaves out the method: only ':' and the uri.
    const QByteArray ha2 = md5Hex(':' + p.value("uri"));
    // Without qop only nextnonce and rspauth are sent.
    if (!p.contains("qop"))
        return "nextnonce=\"" + nextNonce + "\", rspauth=\"" + md5Hex(ha1 + ':' + p.value("nonce") + ':' + ha2) + "\"";
    const QByteArray rspauth = md5Hex(ha1 + ':' + p.value("nonce") + ':' + p.value("nc") + ':' + p.value("cnonce") + ':'
                                      + p.value("qop") + ':' + ha2);
    QByteArray cnonce = p.value("cnonce");
    // cnonce is echoed inside quotes, so its backslashes and quotes are escaped; nc is echoed bare
    // as the client sent it, and qop is always written as auth.
    cnonce.replace('\\', "\\\\").replace('"', "\\\"");
    return "nextnonce=\"" + nextNonce + "\", qop=auth, rspauth=\"" + rspauth + "\", cnonce=\"" + cnonce + "\", nc="
           + p.value("nc");
}

QByteArray FakeDevice::signedNonce(qint64 value) const
{
    // Form: hex value, a dash, then MD5 of secret:hex value; e.g. 255 gives ff- followed by 32 hex
    // digits. The secret is random per device object.
    const QByteArray number = QByteArray::number(value, 16);
    return number + '-' + md5Hex(nonceSecret + ':' + number);
}

// The time counted nonces carry, in microseconds: a steady clock, so that a
// step of the wall clock neither ages every nonce at once nor makes a new one
// older than the last.
qint64 FakeDevice::nonceClockUs()
{
    using namespace std::chrono;
    // The +1 keeps the value above 0, since readSignedNonce rejects values of 0 or less.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

qint64 FakeDevice::nextNonceTime()
{
    // With a window every challenge in the same window gets the window's start: a 10000 ms window
    // at 123456 ms gives 120000 ms, i.e. 120000000 µs, so the client keeps one nonce and counts up
    // under it.
    const qint64 nowMs = nonceClockUs() / 1000;
    if (config.nonceWindowMs > 0)
        return nowMs / config.nonceWindowMs * config.nonceWindowMs * 1000;
    // A nonce a challenge, each newer than the one before.
    lastNonceUs = qMax(nowMs * 1000, lastNonceUs + 1);
    return lastNonceUs;
}

bool FakeDevice::readSignedNonce(const QByteArray& nonce, qint64& value) const
{
    // With no dash indexOf gives -1, and left(-1) takes the whole text; the dash > 0 test below
    // rejects that case and an empty number.
    const int dash = nonce.indexOf('-');
    bool ok = false;
    value = nonce.left(dash).toLongLong(&ok, 16);
    // The signature is recomputed from the parsed value, so a number written with leading zeros or
    // upper-case hex does not match the canonical text and fails. value is set even on failure;
    // callers ignore it then.
    return dash > 0 && ok && value > 0 && signedNonce(value) == nonce;
}

namespace {

// A fresh random token in hex, kept in `known` (its value made anew) with the
// oldest forgotten beyond `most`.
template <typename Value>
QByteArray remember(QHash<QByteArray, Value>& known, QList<QByteArray>& order, int most, int bytes)
{
    // Each byte comes from the global generator; the hex text is twice as long as bytes, e.g. 16
    // bytes give 32 characters.
    QByteArray random(bytes, Qt::Uninitialized);
    for (char& c : random)
        c = char(QRandomGenerator::global()->bounded(256));
    const QByteArray token = random.toHex();
    known.insert(token, Value());
    order.append(token);
    // Eviction follows issue order, oldest first: with most 3, the fourth token drops the first
    // from both lists.
    while (order.size() > most)
        known.remove(order.takeFirst());
    return token;
}

} // namespace

QByteArray FakeDevice::newClient()
{
    // Client opaques are 8 random bytes, 16 hex characters.
    return remember(clients, clientOrder, MaxClients, 8);
}

QByteArray FakeDevice::issueNonce()
{
    // remember returns only the token, so the new entry is looked up again to stamp it.
    const QByteArray nonce = remember(nonces, nonceOrder, MaxIssuedNonces, 16);
    // Its answers are checked against the realm of now, whenever they come.
    const auto issued = nonces.find(nonce);
    // The entry is missing only when MaxIssuedNonces is below 1 and the new nonce was evicted at
    // once.
    if (issued != nonces.end())
        issued->realmGeneration = realmGeneration;
    return nonce;
}

QByteArray FakeDevice::issueSerialNonce()
{
    // Pre-increment gives every nonce a new serial, and nonceSerial always holds the newest, which
    // newest mode compares against.
    const QByteArray nonce = signedNonce(++nonceSerial);
    // Stored with a default entry so the strict check can tell a live nonce from a forgotten one
    // and track its highest count.
    nonces.insert(nonce, IssuedNonce());
    nonceOrder.append(nonce);
    // Same oldest-first eviction as remember, sharing nonceOrder and the MaxIssuedNonces cap.
    while (nonceOrder.size() > MaxIssuedNonces)
        nonces.remove(nonceOrder.takeFirst());
    return nonce;
}

// Each Digest challenge issues a nonce, and in counted mode may create a client, so building a
// challenge changes device state.
HttpResponse FakeDevice::challenge(bool stale)
{
    HttpResponse response;
    response.status = 401;
    response.contentType = "text/html";
    response.body = "<!DOCTYPE html><html><head><title>Document Error: Unauthorized</title></head>"
                    "<body><h2>Access Error: 401 -- Unauthorized</h2></body></html>";
    QByteArray value;
    if (config.authScheme == QLatin1String("basic")) {
        value = "Basic realm=\"" + realm().toUtf8() + "\"";
    } else {
        QByteArray nonce;
        QByteArray opaque;
        // Counted mode: the nonce carries a time and the opaque names the client; a refused known
        // client keeps its opaque through challengeOpaque, any other request gets a new client
        // record.
        if (config.ncCheck) {
            nonce = signedNonce(nextNonceTime());
            opaque = challengeOpaque.isEmpty() ? newClient() : challengeOpaque;
        } else if (config.StrictCounts()) {
            nonce = issueSerialNonce();
            // Strict mode uses a fixed opaque from the generation 1 realm, like the default mode
            // below.
            opaque = md5Hex(realmOf(1).toUtf8());
        } else {
            // The opaque stays when the realm moves on: only the realm tells
            // a client that its password digest is no longer the right one.
            nonce = issueNonce();
            opaque = md5Hex(realmOf(1).toUtf8());
        }
        // The qop offer follows digestQop; checkDigest refuses a qop answer when none was offered.
        const QByteArray qopOffer = config.digestQop ? QByteArrayLiteral("qop=\"auth\", ") : QByteArray();
        // stale=TRUE tells the client its password digest was right and only the nonce has to
        // change.
        value = "Digest realm=\"" + realm().toUtf8() + "\", " + qopOffer + "nonce=\"" + nonce + "\", opaque=\"" + opaque
                + "\", algorithm=MD5, stale=" + (stale ? "TRUE" : "FALSE");
    }
    response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), value));
    return response;
}

HttpResponse FakeDevice::Handle(const HttpRequest& request)
{
    // Control paths skip the request count, login, faults, delays and the log.
    if (request.path.startsWith(QLatin1String("/__fake/")))
        return control(request);

    ++requestCount;
    // Both are written by the auth checks during this request; clearing them first keeps one
    // request's opaque or next nonce out of the next request's reply.
    challengeOpaque.clear();
    authenticationInfo.clear();
    QString detail;
    const AuthResult auth = authenticate(request, detail);
    // schemeTaken is never reset and the test is ==, so the scheme flips only once. Example with
    // schemeAnswers 2: the second accepted request switches basic to digest, and later accepted
    // requests leave it.
    if (auth == AuthResult::Accepted && config.schemeAnswers > 0 && ++schemeTaken == config.schemeAnswers) {
        // The owner switched the login: the next challenge asks the other way.
        config.authScheme = config.authScheme == QLatin1String("basic") ? QStringLiteral("digest")
                                                                        : QStringLiteral("basic");
    }
    QString authText;
    switch (auth) {
    case AuthResult::NotNeeded: authText = QStringLiteral("none"); break;
    case AuthResult::Missing: authText = QStringLiteral("missing"); break;
    case AuthResult::Refused:
    case AuthResult::Stale: authText = QStringLiteral("refused: ") + detail; break;
    case AuthResult::Accepted: authText = QStringLiteral("accepted"); break;
    }

    HttpResponse response;
    QString faultMode;
    // Missing, Refused and Stale all answer with a challenge, or a SOAP not-authorized reply for
    // ONVIF with wsse; only Stale sets stale=TRUE.
    if (auth == AuthResult::Missing || auth == AuthResult::Refused || auth == AuthResult::Stale) {
        response = config.IsOnvif() && config.authScheme == QLatin1String("wsse") ? onvif.NotAuthorized()
                                                                                  : challenge(auth == AuthResult::Stale);
    } else {
        bool faulted = false;
        QString operation;
        bool operationRead = false;
        // The SOAP operation is parsed from the body on first call only, and only when a fault's
        // matching calls it.
        const auto requestOperation = [&] {
            if (!operationRead) {
                operation = OnvifService::Operation(request.body);
                operationRead = true;
            }
            return operation;
        };
        // Faults are tried in order and the first match wins; the reference lets the times
        // countdown persist in this device's config.
        for (Fault& fault : config.faults) {
            if (fault.Matches(QString::fromLatin1(request.method), request.path, requestOperation)) {
                // A positive times counts down; zero or negative leaves it unchanged.
                if (fault.times > 0)
                    --fault.times;
                response = applyFault(fault, request);
                faultMode = fault.mode;
                faulted = true;
                break;
            }
        }
        if (!faulted)
            response = route(request);
        // Authentication-Info is attached to fault responses too.
        if (!authenticationInfo.isEmpty())
            response.headers.append(qMakePair(QByteArray("Authentication-Info"), authenticationInfo));
    }
    // A refused login, not a first challenge, is held back (timer based, in
    // the connection: it holds neither the device's other connections nor a
    // connection closed meanwhile).
    const bool loginHeader = config.authScheme == QLatin1String("basic") || config.authScheme == QLatin1String("digest");
    // Only refusals of a client that sent credentials under Basic or Digest are held back; a
    // Missing first challenge and wsse refusals are not.
    if ((auth == AuthResult::Refused || auth == AuthResult::Stale) && loginHeader
        && !request.header("Authorization").isEmpty())
        response.delayMs += config.refusalDelayMs;
    // The general delay adds on top: a refused answer under a delay fault's route waits
    // refusalDelayMs plus delayMs, and a fault's own delayMs was already added in applyFault.
    response.delayMs += config.delayMs;
    // Logged when the response is built, before anything is sent.
    logRequest(request, authText, response, faultMode);
    return response;
}

void FakeDevice::logRequest(const HttpRequest& request, const QString& auth, const HttpResponse& response, const QString& fault)
{
    // No log, or one not open, makes logging a no-op.
    if (!log || !log->IsOpen())
        return;
    QJsonArray headers;
    for (const auto& h : request.headers) {
        QByteArray value = h.second;
        // Only Basic credentials are masked in headers, since their base64 decodes straight to
        // user:password; other Authorization values are logged as received.
        if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0 && value.startsWith("Basic "))
            value = "Basic ***";
        headers.append(QJsonArray{QString::fromUtf8(h.first), QString::fromUtf8(value)});
    }
    QJsonObject entry;
    entry.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    entry.insert(QStringLiteral("firstByteMs"), double(request.firstByteMs));
    entry.insert(QStringLiteral("device"), index);
    entry.insert(QStringLiteral("port"), int(Port()));
    entry.insert(QStringLiteral("method"), QString::fromLatin1(request.method));
    entry.insert(QStringLiteral("target"), QString::fromUtf8(request.target));
    entry.insert(QStringLiteral("path"), request.path);
    entry.insert(QStringLiteral("query"), request.query);
    entry.insert(QStringLiteral("version"), QString::fromLatin1(request.version));
    entry.insert(QStringLiteral("headers"), headers);
    // No password reaches the log: WS-Security passwords and digests are
    // masked (on the bytes, which Latin-1 keeps one to one).
    static const QRegularExpression password(QStringLiteral("(<(?:[A-Za-z_][\\w.-]*:)?Password\\b[^>]*>)[^<]*"));
    // Latin-1 widens each byte to one character and narrows it back unchanged, so only the matched
    // text changes: the Password start tag, with any prefix and attributes, is kept and its text
    // becomes ***.
    const QByteArray raw = QString::fromLatin1(request.body.constData(), request.body.size()).replace(password, QStringLiteral("\\1***")).toLatin1();
    QTextCodec::ConverterState state;
    // The body field is added only when the masked bytes are valid UTF-8; otherwise only
    // bodyBase64 holds them.
    const QString body = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars == 0)
        entry.insert(QStringLiteral("body"), body);
    entry.insert(QStringLiteral("bodyBase64"), QString::fromLatin1(raw.toBase64()));
    entry.insert(QStringLiteral("auth"), auth);
    // Any action other than Send logs status 0.
    entry.insert(QStringLiteral("status"), response.action == HttpResponse::Action::Send ? response.status : 0);
    if (!fault.isEmpty())
        entry.insert(QStringLiteral("fault"), fault);
    log->Write(entry);
}

HttpResponse FakeDevice::control(const HttpRequest& request)
{
    HttpResponse response;
    response.contentType = "application/json";
    // mid(8) drops "/__fake/", leaving e.g. info or faults.
    const QString what = request.path.mid(8);
    if (what == QLatin1String("info")) {
        response.body = QJsonDocument(Info()).toJson(QJsonDocument::Compact);
    } else if (what == QLatin1String("faults") && (request.method == "POST" || request.method == "PUT")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        QJsonArray list;
        if (doc.isArray())
            list = doc.array();
        else if (doc.isObject())
            list.append(doc.object());
        else if (!request.body.trimmed().isEmpty()) {
            response.status = 400;
            response.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), error.errorString()}}).toJson(QJsonDocument::Compact);
            return response;
        }
        QList<Fault> faults;
        for (const QJsonValue& v : list) {
            Fault fault;
            QString text;
            if (!Fault::FromJson(v.toObject(), fault, text)) {
                response.status = 400;
                response.body = QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
                return response;
            }
            faults.append(fault);
        }
        // Assigned only after every entry parsed, so a bad entry leaves the earlier list in force.
        config.faults = faults;
        response.body = QJsonDocument(QJsonObject{{QStringLiteral("faults"), faults.size()}}).toJson(QJsonDocument::Compact);
    } else if (what == QLatin1String("ptz")) {
        // The PTZ log, where answeredMs appears once each command's response has been sent.
        response.body = QJsonDocument(ptzCommands).toJson(QJsonDocument::Compact);
    } else if (isapiControl(what, response)) {
        // answered by the ISAPI command section
    } else {
        // Unknown control paths, and a GET on faults, answer 404 with an empty JSON object.
        response.status = 404;
        response.body = "{}";
    }
    return response;
}

HttpResponse FakeDevice::applyFault(Fault& fault, const HttpRequest& request)
{
    HttpResponse response;
    // Status mode builds the protocol's own error shape; for LAPI a status of 200 becomes
    // ResponseCode 1 so the envelope still reports failure.
    if (fault.mode == QLatin1String("status")) {
        if (config.IsOnvif())
            response = onvif.Fault(fault.status, fault.code, fault.subcodes, fault.reason);
        else if (config.IsIsapi())
            response = isapiStatus(fault.status, 4, QStringLiteral("Invalid Operation"), QStringLiteral("notSupport"), request.path);
        else
            response = lapiError(fault.status == 200 ? 1 : fault.status, request.path);
        // The HTTP status is forced to the fault's whatever the builder set.
        response.status = fault.status;
    } else if (fault.mode == QLatin1String("envelope")) {
        // Envelope mode keeps the LAPI envelope's HTTP status and carries the configured
        // ResponseCode inside.
        response = lapiError(fault.responseCode, request.path);
    } else if (fault.mode == QLatin1String("body")) {
        response.status = fault.status;
        response.contentType = config.IsIsapi() ? "application/xml" : "application/json";
        response.body = fault.body;
    } else if (fault.mode == QLatin1String("delay")) {
        // Delay mode answers normally; only fault.delayMs below makes it differ.
        response = route(request);
    } else {
        // Any other mode names a malformed answer; an unmatched mode name yields a default
        // response with no body. The fault's status replaces the result's unless it is 200.
        response = malformed(fault.mode, request, fault.status);
        if (fault.status != 200)
            response.status = fault.status;
    }
    // Content type and extra headers from the fault override or add to whatever mode produced.
    if (!fault.contentType.isEmpty())
        response.contentType = fault.contentType.toUtf8();
    for (auto it = fault.headers.constBegin(); it != fault.headers.constEnd(); ++it)
        response.headers.append(qMakePair(it.key(), it.value()));
    // Adds to any delay the response already carries.
    response.delayMs += fault.delayMs;
    return response;
}

HttpResponse FakeDevice::malformed(const QString& mode, const HttpRequest& request, int status)
{
    HttpResponse response;
    if (mode == QLatin1String("html")) {
        // The page of a web server in front of the device: the error page of
        // the fault's status (a 401 page, say), or a busy page sent with 200.
        const int shown = status >= 400 ? status : 503;
        const QByteArray phrase = HttpConnection::ReasonPhrase(shown);
        response.contentType = "text/html";
        response.body = "<!DOCTYPE html>\n<html><head><title>" + QByteArray::number(shown) + ' ' + phrase
                        + "</title></head><body><h1>" + phrase + "</h1><p>The device is busy.</p><br></body></html>\n";
    } else if (mode == QLatin1String("truncated")) {
        response = route(request);
        // Keeps half the bytes, rounded down: 1001 bytes become 500; the cut can fall inside a
        // multi-byte character.
        response.body.truncate(response.body.size() / 2);
    } else if (mode == QLatin1String("cut")) {
        response = route(request);
        // The normal response is built, and the Cut action then decides how much of it leaves.
        response.action = HttpResponse::Action::Cut;
    } else if (mode == QLatin1String("notjson")) {
        response.contentType = "text/plain";
        response.body = "this is neither {JSON nor <XML";
    } else if (mode == QLatin1String("wrongtypes")) {
        if (config.IsIsapi()) {
            response = isapiStatus(200, 1, QStringLiteral("OK"), QStringLiteral("ok"), request.path);
        } else {
            response.contentType = "application/json";
            // LAPI field names with values of the wrong types: ResponseCode as a string,
            // StatusCode as an array, Data as a mixed array.
            response.body = R"({"Response":{"ResponseURL":"x","ResponseCode":"0","StatusCode":[],"Data":[1,"two",{"three":3}]}})";
        }
    } else if (mode == QLatin1String("huge") || mode == QLatin1String("hugestream")) {
        QByteArray filler(HugeBodyBytes, 'x');
        if (config.IsIsapi()) {
            response.contentType = "application/xml";
            response.body = "<DeviceInfo><deviceName>" + filler + "</deviceName></DeviceInfo>";
        } else {
            response.contentType = "application/json";
            response.body = R"({"Response":{"ResponseCode":0,"Data":{"DeviceName":")" + filler + "\"}}}";
        }
        // huge and hugestream carry the same body; only the action differs.
        if (mode == QLatin1String("hugestream"))
            response.action = HttpResponse::Action::Stream;
    } else if (mode == QLatin1String("nonutf8")) {
        response = route(request);
        // Latin-1 bytes that are no valid UTF-8, placed inside the first text value.
        const QByteArray bad("Caf\xE9 \xFF\xFE");
        // ISAPI inserts before the first closing tag; LAPI looks for the first quote-colon-quote
        // sequence, and when neither is found the bytes are appended.
        const int at = config.IsIsapi() ? response.body.indexOf("</") : response.body.indexOf("\":\"");
        if (at >= 0)
            response.body.insert(config.IsIsapi() ? at : at + 3, bad);
        else
            response.body.append(bad);
    } else if (mode == QLatin1String("empty")) {
        // Only a content type is set; the body stays empty.
        response.contentType = config.IsIsapi() ? "application/xml" : "application/json";
    } else if (mode == QLatin1String("hang")) {
        response.action = HttpResponse::Action::Hang;
    } else if (mode == QLatin1String("close")) {
        response.action = HttpResponse::Action::Close;
    }
    return response;
}

HttpResponse FakeDevice::route(const HttpRequest& request)
{
    // ONVIF devices answer every non-fault request through the ONVIF service.
    if (config.IsOnvif())
        return onvif.Handle(request);
    const QString& path = request.path;
    const QByteArray& method = request.method;
    static const QRegularExpression lapiChannel(QStringLiteral("^/LAPI/V1\\.0/Channels/(\\d+)/(.*)$"));
    static const QRegularExpression isapiPtzPath(QStringLiteral("^/ISAPI/PTZCtrl/channels/(\\d+)/continuous$"));

    // LAPI paths are served only by non-ISAPI devices; an unmatched LAPI path falls through to the
    // HTML 404 at the end.
    if (!config.IsIsapi() && path.startsWith(QLatin1String("/LAPI/"))) {
        HttpResponse workerAnswer;
        // lapiWorkerRoute gets first try at every LAPI path, so it can answer paths the built-in
        // handlers below also know.
        if (lapiWorkerRoute(request, workerAnswer))
            return workerAnswer;
        if (path == QLatin1String("/LAPI/V1.0/System/DeviceInfo") && method == "GET")
            return lapiDeviceInfo(request);
        // Cameras don't list channels; the request falls through to the HTML 404.
        if (path == QLatin1String("/LAPI/V1.0/Channels/System/ChannelDetailInfos") && method == "GET" && !config.IsCamera())
            return lapiChannels(request);
        const QRegularExpressionMatch m = lapiChannel.match(path);
        if (m.hasMatch()) {
            const int channel = m.captured(1).toInt();
            const QString rest = m.captured(2);
            // An unknown channel gets ResponseCode 4 in an envelope, e.g. channel 3 of a
            // two-channel recorder, or channel 1 of a LAPI camera whose only id is 0.
            if (!channelIds().contains(channel))
                return lapiError(4, path);
            if (rest == QLatin1String("Media/Video/Streams/DetailInfos") && method == "GET")
                return lapiStreams(request, channel);
            // Records match any stream segment between Streams/ and /Records.
            if (rest.startsWith(QLatin1String("Media/Video/Streams/")) && rest.endsWith(QLatin1String("/Records")) && method == "GET")
                return lapiRecords(request, channel);
            if (rest == QLatin1String("PTZ/PTZCtrl") && method == "PUT")
                return lapiPtz(request, channel);
        }
    }

    if (config.IsIsapi() && path.startsWith(QLatin1String("/ISAPI/"))) {
        if (path == QLatin1String("/ISAPI/System/deviceInfo") && method == "GET")
            return isapiDeviceInfo();
        const bool inputProxy = path == QLatin1String("/ISAPI/ContentMgmt/InputProxy/channels");
        const bool streamingProxy = path == QLatin1String("/ISAPI/ContentMgmt/StreamingProxy/channels");
        // A camera has no proxy channels: it refuses their addresses, or lists none there.
        if ((inputProxy || streamingProxy) && method == "GET" && config.IsCamera()
            && config.cameraProxy != QLatin1String("empty"))
            return isapiStatus(config.cameraProxy.toInt(), 4, QStringLiteral("Invalid Operation"),
                               QStringLiteral("notSupport"), path);
        if (inputProxy && method == "GET")
            return isapiInputChannels();
        // /ISAPI/Streaming/channels always lists the device's channels; the proxy path lists them
        // too except on a camera.
        if ((streamingProxy || path == QLatin1String("/ISAPI/Streaming/channels")) && method == "GET")
            return isapiStreamingChannels(streamingProxy && config.IsCamera() ? QList<int>() : channelIds());
        // The search path is accepted with or without a trailing slash.
        if ((path == QLatin1String("/ISAPI/ContentMgmt/search") || path == QLatin1String("/ISAPI/ContentMgmt/search/")) && method == "POST")
            return isapiSearch(request);
        const QRegularExpressionMatch m = isapiPtzPath.match(path);
        if (m.hasMatch() && method == "PUT")
            return isapiPtz(request, m.captured(1).toInt());
        HttpResponse command;
        // isapiCommand gets every remaining ISAPI path before the ISAPI-shaped 404.
        if (isapiCommand(request, command))
            return command;
        return isapiStatus(404, 4, QStringLiteral("Invalid Operation"), QStringLiteral("notSupport"), path);
    }

    // Anything else, or a protocol's path on the wrong device type, gets a plain HTML 404.
    HttpResponse notFound;
    notFound.status = 404;
    notFound.contentType = "text/html";
    notFound.body = "<html><body><h1>404 Not Found</h1></body></html>";
    return notFound;
}

// ---------------------------------------------------------------------------
// LAPI

HttpResponse FakeDevice::lapiAnswer(const QJsonObject& data, const QString& url) const
{
    // Success envelope: all codes 0 and CreatedID -1; Data is added only when non-empty, so an
    // empty object, as in PTZ, leaves it out.
    QJsonObject envelope{{QStringLiteral("ResponseURL"), url},
                         {QStringLiteral("CreatedID"), -1},
                         {QStringLiteral("ResponseCode"), 0},
                         {QStringLiteral("SubResponseCode"), 0},
                         {QStringLiteral("ResponseString"), QStringLiteral("Succeed")},
                         {QStringLiteral("StatusCode"), 0},
                         {QStringLiteral("StatusString"), QStringLiteral("Succeed")}};
    if (!data.isEmpty())
        envelope.insert(QStringLiteral("Data"), data);
    HttpResponse response;
    response.contentType = "application/json";
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("Response"), envelope}}).toJson(QJsonDocument::Indented);
    return response;
}

HttpResponse FakeDevice::lapiError(int responseCode, const QString& url) const
{
    // Failure envelope: ResponseCode and StatusCode both carry the code, and no HTTP status is set
    // here.
    const QJsonObject envelope{{QStringLiteral("ResponseURL"), url},
                               {QStringLiteral("CreatedID"), -1},
                               {QStringLiteral("ResponseCode"), responseCode},
                               {QStringLiteral("SubResponseCode"), 0},
                               {QStringLiteral("ResponseString"), QStringLiteral("Failed")},
                               {QStringLiteral("StatusCode"), responseCode},
                               {QStringLiteral("StatusString"), QStringLiteral("Failed")}};
    HttpResponse response;
    response.contentType = "application/json";
    response.body = QJsonDocument(QJsonObject{{QStringLiteral("Response"), envelope}}).toJson(QJsonDocument::Indented);
    return response;
}

HttpResponse FakeDevice::lapiDeviceInfo(const HttpRequest& request) const
{
    // Identity fields after the constructor's per-index changes; BuildDate is split into numeric
    // parts.
    const QJsonObject data{
        {QStringLiteral("DeviceName"), config.deviceName},
        {QStringLiteral("DeviceModel"), config.model},
        {QStringLiteral("SerialNumber"), config.serialNumber},
        {QStringLiteral("FirmwareVersion"), config.firmwareVersion},
        {QStringLiteral("HardwareID"), config.hardwareId},
        {QStringLiteral("UbootVersion"), config.bootVersion},
        {QStringLiteral("DeviceCode"), config.deviceCode},
        {QStringLiteral("ID"), config.id},
        {QStringLiteral("Manufacturer"), QStringLiteral("Fake")},
        {QStringLiteral("BuildDate"), QJsonObject{{QStringLiteral("Year"), config.buildDate.year()},
                                                  {QStringLiteral("Month"), config.buildDate.month()},
                                                  {QStringLiteral("Day"), config.buildDate.day()}}}};
    return lapiAnswer(data, request.path);
}

HttpResponse FakeDevice::lapiChannels(const HttpRequest& request) const
{
    QJsonArray list;
    for (int c : channelIds()) {
        // DeviceModel is FC- plus 100 + c, e.g. channel 7 gives FC-107; DeviceType 1 marks a PTZ
        // channel.
        list.append(QJsonObject{{QStringLiteral("ID"), c},
                                {QStringLiteral("Name"), QStringLiteral("Camera %1").arg(twoDigits(c))},
                                {QStringLiteral("DeviceModel"), QStringLiteral("FC-%1").arg(100 + c)},
                                {QStringLiteral("Status"), 1},
                                {QStringLiteral("OffReason"), 1},
                                {QStringLiteral("DeviceType"), config.ptzChannels.contains(c) ? 1 : 0},
                                {QStringLiteral("AccessProtocol"), 1},
                                {QStringLiteral("AddType"), 0},
                                {QStringLiteral("IsPoEPort"), 0},
                                {QStringLiteral("Manufacturer"), QStringLiteral("Fake")},
                                {QStringLiteral("StreamNums"), 2}});
    }
    return lapiAnswer(QJsonObject{{QStringLiteral("Nums"), list.size()}, {QStringLiteral("DetailInfos"), list}}, request.path);
}

HttpResponse FakeDevice::lapiStreams(const HttpRequest& request, int channel, bool withStreamType) const
{
    QJsonArray list;
    // lapiStreamIds decides which stream ids appear; each id's settings come from config.Stream.
    for (int s : lapiStreamIds()) {
        const StreamSettings settings = stream(s);
        int format = 1;
        // EncodeFormat: MJPEG 0, H.265 2, any other codec 1.
        if (settings.codec == QLatin1String("MJPEG"))
            format = 0;
        else if (settings.codec == QLatin1String("H.265"))
            format = 2;
        // IFrameInterval is twice the frame rate, e.g. 25 fps gives 50.
        QJsonObject entry{
            {QStringLiteral("ID"), s},
            {QStringLiteral("Enabled"), 1},
            {QStringLiteral("RTSPURL"), lapiRtspUrl(channel, s)},
            {QStringLiteral("VideoEncodeInfo"),
             QJsonObject{{QStringLiteral("EncodeFormat"), format},
                         {QStringLiteral("Resolution"), QJsonObject{{QStringLiteral("Width"), settings.width},
                                                                    {QStringLiteral("Height"), settings.height}}},
                         {QStringLiteral("BitRate"), settings.bitRate},
                         {QStringLiteral("FrameRate"), settings.frameRate},
                         {QStringLiteral("IFrameInterval"), settings.frameRate * 2},
                         {QStringLiteral("ImageQuality"), 3},
                         {QStringLiteral("SmoothLevel"), 5},
                         {QStringLiteral("SmartEncodeMode"), 0}}}};
        // StreamType appears only when both the caller and the config ask for it, and equals the
        // stream id.
        if (withStreamType && config.lapiStreamType)
            entry.insert(QStringLiteral("StreamType"), s);
        list.append(entry);
    }
    return lapiAnswer(QJsonObject{{QStringLiteral("ID"), channel},
                                  {QStringLiteral("Name"), QStringLiteral("Camera %1").arg(twoDigits(channel))},
                                  {QStringLiteral("Nums"), list.size()},
                                  {QStringLiteral("VideoStreamInfos"), list}},
                      request.path);
}

HttpResponse FakeDevice::lapiRecords(const HttpRequest& request, int channel) const
{
    // Begin and End are epoch seconds from the query; a missing or non-numeric bound, or End
    // before Begin, gives ResponseCode 4. Equal bounds are allowed.
    const QUrlQuery query(request.query);
    bool okBegin = false;
    bool okEnd = false;
    const qint64 begin = query.queryItemValue(QStringLiteral("Begin")).toLongLong(&okBegin);
    const qint64 end = query.queryItemValue(QStringLiteral("End")).toLongLong(&okEnd);
    if (!okBegin || !okEnd || end < begin)
        return lapiError(4, request.path);

    QJsonArray list;
    // The same recordings are reported for every channel; the channel only appears in the file
    // names.
    const QList<Recording> found = recordings(QDateTime::fromSecsSinceEpoch(begin), QDateTime::fromSecsSinceEpoch(end));
    for (const Recording& r : found) {
        // Types cycle by recording index: types 1 and 2 give 1, 2, 1, ...; with none configured
        // every record is 128.
        const int type = config.lapiRecordTypes.isEmpty() ? 128 : config.lapiRecordTypes.at(r.index % config.lapiRecordTypes.size());
        // File names are ch, the channel, an underscore and the start time as yyyyMMddHHmmss, then
        // .mp4.
        list.append(QJsonObject{{QStringLiteral("FileName"), QStringLiteral("ch%1_%2.mp4").arg(channel).arg(r.start.toString(QStringLiteral("yyyyMMddHHmmss")))},
                                {QStringLiteral("Begin"), double(r.start.toSecsSinceEpoch())},
                                {QStringLiteral("End"), double(r.end.toSecsSinceEpoch())},
                                {QStringLiteral("RecordType"), type}});
    }
    return lapiAnswer(QJsonObject{{QStringLiteral("Nums"), list.size()}, {QStringLiteral("RecordInfos"), list}}, request.path);
}

HttpResponse FakeDevice::lapiPtz(const HttpRequest& request, int channel)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    // PTZCmd must be a JSON number; the whole object is logged as received.
    if (!doc.isObject() || !doc.object().value(QStringLiteral("PTZCmd")).isDouble())
        return lapiError(4, request.path);
    HttpResponse response = lapiAnswer(QJsonObject(), request.path);
    recordPtz(channel, doc.object(), response);
    return response;
}

void FakeDevice::recordPtz(int channel, const QJsonObject& command, HttpResponse& response)
{
    // entry is the position the command takes in ptzCommands; the send callback finds it again by
    // that position to add answeredMs.
    const int entry = ptzCommands.size();
    ptzCommands.append(QJsonObject{{QStringLiteral("channel"), channel},
                                   {QStringLiteral("command"), command},
                                   {QStringLiteral("receivedMs"), double(QDateTime::currentMSecsSinceEpoch())}});
    // QPointer lets the callback do nothing when the device is deleted before the response is
    // sent; the size check skips a position no longer present.
    QPointer<FakeDevice> self(this);
    response.onSent = [self, entry]() {
        if (!self || entry >= self->ptzCommands.size())
            return;
        QJsonObject logged = self->ptzCommands.at(entry).toObject();
        logged.insert(QStringLiteral("answeredMs"), double(QDateTime::currentMSecsSinceEpoch()));
        self->ptzCommands[entry] = logged;
    };
}

// ---------------------------------------------------------------------------
// ISAPI

HttpResponse FakeDevice::isapiStatus(int httpStatus, int statusCode, const QString& statusString,
                                     const QString& subStatus, const QString& url) const
{
    // The ISAPI statusCode is separate from the HTTP status, e.g. HTTP 400 with statusCode 5 for
    // unreadable XML.
    HttpResponse response;
    response.status = httpStatus;
    response.contentType = "application/xml";
    response.body = xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("ResponseStatus"));
        w.writeTextElement(QStringLiteral("requestURL"), url);
        w.writeTextElement(QStringLiteral("statusCode"), QString::number(statusCode));
        w.writeTextElement(QStringLiteral("statusString"), statusString);
        w.writeTextElement(QStringLiteral("subStatusCode"), subStatus);
        w.writeEndElement();
    });
    return response;
}

HttpResponse FakeDevice::isapiDeviceInfo() const
{
    HttpResponse response;
    response.contentType = "application/xml";
    response.body = xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("DeviceInfo"));
        w.writeTextElement(QStringLiteral("deviceName"), config.deviceName);
        w.writeTextElement(QStringLiteral("deviceID"), config.deviceId);
        w.writeTextElement(QStringLiteral("model"), config.model);
        w.writeTextElement(QStringLiteral("serialNumber"), config.serialNumber);
        w.writeTextElement(QStringLiteral("macAddress"), config.macAddress);
        w.writeTextElement(QStringLiteral("firmwareVersion"), config.firmwareVersion);
        w.writeTextElement(QStringLiteral("firmwareReleasedDate"), config.buildDate.toString(QStringLiteral("yyMMdd")));
        w.writeTextElement(QStringLiteral("encoderVersion"), QStringLiteral("V7.3"));
        w.writeTextElement(QStringLiteral("encoderReleasedDate"), config.buildDate.toString(QStringLiteral("yyMMdd")));
        w.writeTextElement(QStringLiteral("deviceType"), config.IsCamera() ? QStringLiteral("IPCamera") : QStringLiteral("NVR"));
        // 88 plus the device index, so devices made from one config differ here too.
        w.writeTextElement(QStringLiteral("telecontrolID"), QString::number(88 + index));
        w.writeEndElement();
    });
    return response;
}

HttpResponse FakeDevice::isapiInputChannels() const
{
    HttpResponse response;
    response.contentType = "application/xml";
    response.body = xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("InputProxyChannelList"));
        // A camera writes an empty list.
        if (!config.IsCamera()) {
            for (int c : channelIds()) {
                w.writeStartElement(QStringLiteral("InputProxyChannel"));
                w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
                w.writeTextElement(QStringLiteral("id"), QString::number(c));
                w.writeTextElement(QStringLiteral("name"), QStringLiteral("Camera %1").arg(twoDigits(c)));
                w.writeStartElement(QStringLiteral("sourceInputPortDescriptor"));
                w.writeTextElement(QStringLiteral("proxyProtocol"), QStringLiteral("HIKVISION"));
                w.writeTextElement(QStringLiteral("addressingFormatType"), QStringLiteral("ipaddress"));
                w.writeTextElement(QStringLiteral("ipAddress"), QStringLiteral("127.0.0.1"));
                // managePortNo is 8000 + c, e.g. channel 3 gives 8003.
                w.writeTextElement(QStringLiteral("managePortNo"), QString::number(8000 + c));
                w.writeTextElement(QStringLiteral("srcInputPort"), QStringLiteral("1"));
                w.writeTextElement(QStringLiteral("userName"), QStringLiteral("admin"));
                w.writeTextElement(QStringLiteral("streamType"), QStringLiteral("auto"));
                w.writeTextElement(QStringLiteral("deviceID"), QString());
                w.writeEndElement();
                w.writeTextElement(QStringLiteral("enableAnr"), QStringLiteral("false"));
                w.writeEndElement();
            }
        }
        w.writeEndElement();
    });
    return response;
}

HttpResponse FakeDevice::isapiStreamingChannels(const QList<int>& channels) const
{
    HttpResponse response;
    response.contentType = "application/xml";
    response.body = xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("StreamingChannelList"));
        for (int c : channels) {
            for (int s = 0; s < 2; ++s) {
                const StreamSettings settings = stream(s);
                // Ids follow c * 100 + s + 1: channel 2 gives 201 and 202, matching isapiRtspUrl
                // and Info.
                const int id = c * 100 + s + 1;
                w.writeStartElement(QStringLiteral("StreamingChannel"));
                w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
                w.writeTextElement(QStringLiteral("id"), QString::number(id));
                w.writeTextElement(QStringLiteral("channelName"), QStringLiteral("Camera %1").arg(twoDigits(c)));
                w.writeTextElement(QStringLiteral("enabled"), QStringLiteral("true"));
                w.writeStartElement(QStringLiteral("Transport"));
                w.writeTextElement(QStringLiteral("rtspPortNo"), QString::number(config.rtspPort));
                w.writeTextElement(QStringLiteral("maxPacketSize"), QStringLiteral("1000"));
                w.writeEndElement();
                w.writeStartElement(QStringLiteral("Video"));
                w.writeTextElement(QStringLiteral("enabled"), QStringLiteral("true"));
                w.writeTextElement(QStringLiteral("videoInputChannelID"), QString::number(c));
                if (!config.IsCamera())
                    w.writeTextElement(QStringLiteral("dynVideoInputChannelID"), QString::number(c));
                w.writeTextElement(QStringLiteral("videoCodecType"), settings.codec);
                w.writeTextElement(QStringLiteral("videoScanType"), QStringLiteral("progressive"));
                w.writeTextElement(QStringLiteral("videoResolutionWidth"), QString::number(settings.width));
                w.writeTextElement(QStringLiteral("videoResolutionHeight"), QString::number(settings.height));
                w.writeTextElement(QStringLiteral("videoQualityControlType"), settings.rateControl);
                w.writeTextElement(QStringLiteral("constantBitRate"), QString::number(settings.bitRate));
                w.writeTextElement(QStringLiteral("fixedQuality"), QStringLiteral("60"));
                // vbrUpperCap is written only when rate control is not CBR.
                if (settings.rateControl != QLatin1String("CBR"))
                    w.writeTextElement(QStringLiteral("vbrUpperCap"), QString::number(settings.bitRate));
                w.writeTextElement(QStringLiteral("vbrLowerCap"), QStringLiteral("32"));
                // Written as frameRate * 100, e.g. 25 gives 2500.
                w.writeTextElement(QStringLiteral("maxFrameRate"), QString::number(settings.frameRate * 100));
                w.writeTextElement(QStringLiteral("keyFrameInterval"), QStringLiteral("2000"));
                w.writeTextElement(QStringLiteral("snapShotImageType"), QStringLiteral("JPEG"));
                w.writeTextElement(QStringLiteral("H264Profile"), QStringLiteral("Main"));
                w.writeTextElement(QStringLiteral("GovLength"), QString::number(settings.frameRate * 2));
                // Two PacketType elements are written, PS then RTP.
                w.writeTextElement(QStringLiteral("PacketType"), QStringLiteral("PS"));
                w.writeTextElement(QStringLiteral("PacketType"), QStringLiteral("RTP"));
                w.writeTextElement(QStringLiteral("smoothing"), QStringLiteral("50"));
                w.writeEndElement(); // Video
                w.writeEndElement(); // StreamingChannel
            }
        }
        w.writeEndElement();
    });
    return response;
}

HttpResponse FakeDevice::isapiSearch(const HttpRequest& request) const
{
    QDomDocument doc;
    // Parsed without namespace processing, so the root must be named exactly CMSearchDescription,
    // without a prefix.
    if (!doc.setContent(request.body, false))
        return isapiStatus(400, 5, QStringLiteral("Invalid XML Format"), QStringLiteral("badXmlFormat"), request.path);
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("CMSearchDescription"))
        return isapiStatus(400, 6, QStringLiteral("Invalid XML Content"), QStringLiteral("badXmlContent"), request.path);

    // Text of the first element of that name anywhere under the root; an absent element gives an
    // empty string.
    auto text = [&](const QString& name) { return root.elementsByTagName(name).item(0).toElement().text(); };
    const QString searchId = text(QStringLiteral("searchID"));
    const QString track = text(QStringLiteral("trackID"));
    // searchResultPostion is read first, searchResultPosition only when it is empty.
    QString positionText = text(QStringLiteral("searchResultPostion"));
    if (positionText.isEmpty())
        positionText = text(QStringLiteral("searchResultPosition"));
    bool okMax = false;
    bool okPos = false;
    const int maxResults = text(QStringLiteral("maxResults")).toInt(&okMax);
    const int position = positionText.toInt(&okPos);
    const QDateTime from = QDateTime::fromString(text(QStringLiteral("startTime")), IsapiTimeFormat);
    const QDateTime to = QDateTime::fromString(text(QStringLiteral("endTime")), IsapiTimeFormat);
    // A missing or non-numeric count, a negative value, an unparseable time, or a trackID under
    // three characters gives 400 badParameters.
    if (!okMax || !okPos || maxResults < 0 || position < 0 || !from.isValid() || !to.isValid() || track.size() < 3)
        return isapiStatus(400, 6, QStringLiteral("Invalid XML Content"), QStringLiteral("badParameters"), request.path);

    // The channel is trackID without its last two characters: 101 gives 1, 1201 gives 12.
    const int channel = track.left(track.size() - 2).toInt();
    QList<Recording> found;
    // An unknown channel yields no matches rather than an error.
    if (channelIds().contains(channel))
        found = recordings(from, to);
    // Example with 12 matches and pageLimit 5: position 0 returns 5 items with MORE, position 10
    // returns 2 with OK, and maxResults 0 returns NO MATCHES.
    const int pageSize = qMin(maxResults, config.pageLimit);
    const QList<Recording> page = found.mid(position, pageSize);
    QString status;
    if (page.isEmpty())
        status = QStringLiteral("NO MATCHES");
    else if (position + page.size() < found.size())
        status = QStringLiteral("MORE");
    else
        status = QStringLiteral("OK");

    HttpResponse response;
    response.contentType = "application/xml";
    response.body = xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("CMSearchResult"));
        w.writeTextElement(QStringLiteral("searchID"), searchId);
        w.writeTextElement(QStringLiteral("responseStatus"), QStringLiteral("true"));
        w.writeTextElement(QStringLiteral("responseStatusStrg"), status);
        w.writeTextElement(QStringLiteral("numOfMatches"), QString::number(page.size()));
        w.writeStartElement(QStringLiteral("matchList"));
        for (const Recording& r : page) {
            const QString descriptor = config.isapiDescriptors.isEmpty()
                                           ? QString()
                                           : config.isapiDescriptors.at(r.index % config.isapiDescriptors.size());
            w.writeStartElement(QStringLiteral("searchMatchItem"));
            // sourceID embeds the channel zero-padded to four digits.
            w.writeTextElement(QStringLiteral("sourceID"), QStringLiteral("{0000%1-0000-0000-0000-000000000000}").arg(channel, 4, 10, QLatin1Char('0')));
            w.writeTextElement(QStringLiteral("trackID"), track);
            w.writeStartElement(QStringLiteral("timeSpan"));
            w.writeTextElement(QStringLiteral("startTime"), r.start.toString(IsapiTimeFormat));
            w.writeTextElement(QStringLiteral("endTime"), r.end.toString(IsapiTimeFormat));
            w.writeEndElement();
            w.writeStartElement(QStringLiteral("mediaSegmentDescriptor"));
            w.writeTextElement(QStringLiteral("contentType"), QStringLiteral("video"));
            w.writeTextElement(QStringLiteral("codecType"), QStringLiteral("H.264-BP"));
            // The three-string arg fills %3, %4 and %5 in one step; the later single args fill %6
            // with the name and %7 with 1048576 plus the recording index.
            w.writeTextElement(QStringLiteral("playbackURI"),
                               QStringLiteral("rtsp://%1:%2/Streaming/tracks/%3/?starttime=%4&endtime=%5&name=%6&size=%7")
                                   .arg(config.rtspHost)
                                   .arg(config.rtspPort)
                                   .arg(track, r.start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
                                        r.end.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                                   .arg(QStringLiteral("ch%1_%2").arg(channel).arg(r.index))
                                   .arg(1048576 + r.index));
            w.writeEndElement();
            w.writeStartElement(QStringLiteral("metadataMatches"));
            w.writeTextElement(QStringLiteral("metadataDescriptor"), descriptor);
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement(); // matchList
        w.writeEndElement();
    });
    return response;
}

HttpResponse FakeDevice::isapiPtz(const HttpRequest& request, int channel)
{
    QDomDocument doc;
    // The channel is checked before the body, so a bad id answers invalidID even when the XML is
    // also bad.
    if (!channelIds().contains(channel))
        return isapiStatus(400, 4, QStringLiteral("Invalid Operation"), QStringLiteral("invalidID"), request.path);
    if (!doc.setContent(request.body, false) || doc.documentElement().tagName() != QLatin1String("PTZData"))
        return isapiStatus(400, 5, QStringLiteral("Invalid XML Format"), QStringLiteral("badXmlFormat"), request.path);
    const QDomElement root = doc.documentElement();
    HttpResponse response = isapiStatus(200, 1, QStringLiteral("OK"), QStringLiteral("ok"), request.path);
    // pan, tilt and zoom are read as integers; a missing or non-numeric element gives 0.
    recordPtz(channel,
              QJsonObject{{QStringLiteral("pan"), root.firstChildElement(QStringLiteral("pan")).text().toInt()},
                          {QStringLiteral("tilt"), root.firstChildElement(QStringLiteral("tilt")).text().toInt()},
                          {QStringLiteral("zoom"), root.firstChildElement(QStringLiteral("zoom")).text().toInt()}},
              response);
    return response;
}

// ---------------------------------------------------------------------------
// recordings

QList<FakeDevice::Recording> FakeDevice::recordings(const QDateTime& from, const QDateTime& to) const
{
    QList<Recording> list;
    const auto all = config.Recordings();
    for (int i = 0; i < all.size(); ++i) {
        // A recording is kept unless it ends before from or starts after to, so one that only
        // touches a bound is included.
        if (all.at(i).second < from || all.at(i).first > to)
            continue;
        // index is the position in the full configured list, stable across queries, which keeps
        // record types and descriptors cycling the same way for every search.
        list.append(Recording{all.at(i).first, all.at(i).second, i});
    }
    return list;
}
