// libFuzzer harness: the thread's login store (HttpLoginStore) driven the way
// HttpRequestWorker drives it, by requests to three devices (two URL
// spellings each) with two users and three passwords, one of them the one
// the device takes. The input is a program, read byte by byte: requests
// start (Ahead, WakeOnChange on Wait), meet 401s with drawn challenges
// (Challenged), get other heads with drawn Authentication-Info (Answered),
// end without a head (Ended), wakes run, the store is cleared. The harness
// keeps its own books of what went out and checks, on every send:
// - no request goes out more than MaxSends times;
// - an answer carries the request's own user and password (Digest response
//   recomputed here), under a nonce its own device handed out; a 401's
//   answer answers that 401's challenge;
// - an answer goes ahead of a challenge only with credentials the device
//   accepted (a head other than 401 to an answer sent since the last
//   Clear) and did not refuse since;
// - an answer made ahead is in the way the device's latest 401 asked for
//   (Basic, Digest without counts, Digest with counts): never Basic once
//   the device asked for Digest, never from a state of an earlier way;
// - a counted Digest state issues nc 1, 2, 3 ... under each nonce,
//   restarting at 1 only under a nextnonce it was given; it is held by one
//   request from that answer until the answer's head or the request's end,
//   and once spent by a 401 or dropped by an end without a head it never
//   answers again;
// and on the wakes: each runs once, only for a request that still waits, and
// no request waits while fewer than MaxFlying of its device's requests are
// on their way; at the end of the input every waiter is woken once all the
// others have ended.
//
// The device of the harness decides sensibly (a 200 only for an answer with
// the right password in the scheme it asks for, or for no answer to the path
// that needs none; a 401 to a right Digest answer only as a stale nonce; its
// owner may switch its login between Digest and Basic) when the input's
// first byte asks for it, else it answers whatever the input says: the
// store's bounds hold whatever a device does. Nothing depends on a clock.

#include "fuzzsupport.h"
#include "core/digest.h"
#include "core/networkutilities.h"
#include "net/httplogin.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QVector>

#include <memory>
#include <vector>

namespace {

using FuzzSupport::require;
using Verdict = HttpLoginStore::Verdict;

constexpr int Devices = 3;
constexpr int Users = 2;
constexpr int Passwords = 3;
// Requests one input starts: enough for MaxFlying on their way and waiters
// behind them, few enough for about a thousand inputs a second.
constexpr int MaxRequests = 48;

// Each device under two spellings of its URL, which the store must take for
// one device: host case, the scheme's default port named or not. Devices 0
// and 1 share a host and differ by port.
const char* const deviceUrls[Devices][2] = {
    {"http://cam0.test", "http://CAM0.test:80"},
    {"http://cam0.test:8080", "http://cam0.test:8080"},
    {"https://cam2.test", "https://Cam2.test:443"},
};
// The first path answers without a login.
const char* const paths[3] = {"/open/status", "/ISAPI/System/deviceInfo", "/LAPI/V1.0/Channels?id=1&name=a%20b"};
const char* const userNames[Users] = {"admin", "viewer"};
// Latin-1 and beyond, so that both encodings of credentials are answered.
const char* const passwordTexts[Passwords] = {"Secret-1", "p\xc3\xa4sswort",
                                              "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"};

int rightPassword(int device, int user)
{
    return (device + user) % Passwords;
}

QByteArray realmOf(int device)
{
    return "cam" + QByteArray::number(device);
}

class Program
{
public:
    Program(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool AtEnd() const { return at >= size; }
    uint8_t Next() { return at < size ? data[at++] : 0; }
    QByteArray Take(int count)
    {
        QByteArray bytes;
        while (count-- > 0 && !AtEnd())
            bytes += char(Next());
        return bytes;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

struct Challenge
{
    QByteArray nonce;
    QByteArray opaque; // empty: none
    int algorithm = 0; // named none, MD5, MD5-sess, SHA-256
    bool qop = true;
};

// A 401's WWW-Authenticate and the answer it asks for.
struct Offer
{
    enum Expect { Unknown, None, Basic, Digest };
    QByteArray header;
    Expect expect = Unknown;
    QByteArray nonce;
    bool qop = false;
};

enum class Phase { Flying, Waiting, Woken, Ended };

// How an answer is made, as the store tells them apart.
enum class Way { None, Basic, Digest, CountedDigest };

Way wayOfChallenge(const QByteArray& header)
{
    const HttpLogin login = HttpLogin::FromChallenge(header);
    switch (login.scheme()) {
    case HttpLogin::Scheme::Basic: return Way::Basic;
    case HttpLogin::Scheme::Digest: return login.CountsNonce() ? Way::CountedDigest : Way::Digest;
    case HttpLogin::Scheme::None: break;
    }
    return Way::None;
}

Way wayOfAnswer(const QByteArray& authorization)
{
    if (authorization.isEmpty())
        return Way::None;
    if (authorization.startsWith("Basic "))
        return Way::Basic;
    const QList<YVN::AuthChallenge> parsed = YVN::ParseAuthChallenges(authorization);
    return !parsed.isEmpty() && parsed.first().parameters.contains("nc") ? Way::CountedDigest : Way::Digest;
}

struct Request
{
    int device = 0;
    int user = 0;
    int password = 0;
    int path = 0;
    QUrl url;
    QByteArray method;
    HttpLoginStore::Ticket ticket;
    QObject* context = nullptr; // of its wakes; goes with the request
    Phase phase = Phase::Flying;
    int sends = 0;
    bool carried = false;   // its last send carried an answer
    Way sentWay = Way::None; // ... made this way
    quint64 sentEpoch = 0;  // Clear calls before that send
    quint64 held = 0;       // the counted state its last answer came from
    int wakes = 0;          // WakeOnChange calls: a wake answers the last one
};

// What a counted state issued last.
struct Count
{
    QByteArray nonce;
    int nc = 0;
    QByteArray next; // the nextnonce given with its last head, if any
};

struct Run
{
    HttpLoginStore& store = HttpLoginStore::ForThisThread();
    bool honest = false;
    std::vector<std::unique_ptr<Request>> requests;
    QVector<Challenge> challenges[Devices];
    QHash<QByteArray, int> nonceDevices; // nonce: the devices that handed it out (bits)
    int accepted[Devices][Users];        // the password accepted, -1: none
    Way latest[Devices][Users];          // the way the device's last 401 to the user asked for
    bool basic[Devices] = {};            // the sensible device asks for Basic (its owner switched)
    quint64 epoch = 0; // Clear calls so far
    int nonces = 0;
    QHash<quint64, int> holders; // counted state: the request holding it
    QSet<quint64> spent;         // counted states spent by a 401 or dropped
    QHash<quint64, Count> counts;

    Run()
    {
        for (auto& row : accepted)
            for (int& password : row)
                password = -1;
        for (auto& row : latest)
            for (Way& way : row)
                way = Way::None;
    }
};

Run* g_run = nullptr;
quint64 g_generation = 0; // of the input, so that a wake left over from an earlier one shows

QByteArray hashHex(QCryptographicHash::Algorithm algorithm, const QByteArray& text)
{
    return QCryptographicHash::hash(text, algorithm).toHex();
}

// The Digest response for these credentials, from the answer's own fields.
QByteArray digestResponse(const QHash<QByteArray, QByteArray>& field, const QByteArray& user,
                          const QByteArray& password, const QByteArray& method)
{
    const QByteArray algorithm = field.value("algorithm").toLower();
    const QCryptographicHash::Algorithm hash =
        algorithm.startsWith("sha-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    const QByteArray nonce = field.value("nonce");
    const QByteArray cnonce = field.value("cnonce");
    QByteArray ha1 = hashHex(hash, user + ':' + field.value("realm") + ':' + password);
    if (algorithm.endsWith("-sess"))
        ha1 = hashHex(hash, ha1 + ':' + nonce + ':' + cnonce);
    const QByteArray ha2 = hashHex(hash, method + ':' + field.value("uri"));
    if (!field.contains("qop"))
        return hashHex(hash, ha1 + ':' + nonce + ':' + ha2);
    return hashHex(hash, ha1 + ':' + nonce + ':' + field.value("nc") + ':' + cnonce + ':' + field.value("qop") + ':'
                             + ha2);
}

// The byte forms credentials may take in an answer: Latin-1 where the text
// fits, and UTF-8.
QList<QByteArray> encodings(const QString& text)
{
    QList<QByteArray> forms{text.toUtf8()};
    bool latin1 = true;
    for (const QChar c : text)
        latin1 = latin1 && c.unicode() <= 0xff;
    if (latin1 && text.toLatin1() != forms.first())
        forms.append(text.toLatin1());
    return forms;
}

void registerNonce(Run& run, int device, const QByteArray& nonce)
{
    if (!nonce.isEmpty())
        run.nonceDevices[nonce] |= 1 << device;
}

QByteArray newNonce(Run& run, int device, char kind)
{
    return 'd' + QByteArray::number(device) + kind + QByteArray::number(++run.nonces);
}

Offer digestOffer(Run& run, int device, const Challenge& challenge, bool stale, bool utf8)
{
    static const char* const algorithms[] = {nullptr, "MD5", "MD5-sess", "SHA-256"};
    Offer offer;
    offer.expect = Offer::Digest;
    offer.nonce = challenge.nonce;
    offer.qop = challenge.qop;
    offer.header = "Digest realm=\"" + realmOf(device) + "\", nonce=\"" + challenge.nonce + '"';
    if (challenge.qop)
        offer.header += ", qop=\"auth\"";
    if (!challenge.opaque.isEmpty())
        offer.header += ", opaque=\"" + challenge.opaque + '"';
    if (algorithms[challenge.algorithm])
        offer.header += ", algorithm=" + QByteArray(algorithms[challenge.algorithm]);
    if (stale)
        offer.header += ", stale=TRUE";
    if (utf8)
        offer.header += ", charset=UTF-8";
    registerNonce(run, device, challenge.nonce);
    return offer;
}

// The input's bytes of a 401 or of another head.
struct Drawn
{
    uint8_t c = 0;
    uint8_t d = 0;
    QByteArray bytes;
};

// The bytes of a 401, read whether or not a request is there to meet it, so
// that the bytes after them mean the same either way.
Drawn drawChallenge(Program& program)
{
    Drawn drawn;
    drawn.c = program.Next();
    drawn.d = program.Next();
    if ((drawn.c & 7) == 5)
        drawn.bytes = program.Take(drawn.d % 48);
    return drawn;
}

// A 401 drawn from the input: Digest with or without counts (an earlier
// challenge of the device again, or a new one; stale or not; MD5, MD5-sess or
// SHA-256), Basic, Basic and Digest in one header, none, or the input's bytes.
Offer offerOf(Run& run, const Drawn& drawn, const Request& request)
{
    const uint8_t c = drawn.c;
    const uint8_t d = drawn.d;
    const int device = request.device;
    const int kind = c & 7;
    Offer offer;
    if (kind == 4)
        return Offer{QByteArray(), Offer::None, QByteArray(), false};
    if (kind == 5) {
        offer.header = drawn.bytes;
        // Whatever Digest nonce the bytes hold was this device's.
        for (const YVN::AuthChallenge& challenge : YVN::ParseAuthChallenges(offer.header))
            registerNonce(run, device, challenge.parameters.value("nonce"));
        return offer;
    }
    const bool utf8 = c & 0x80;
    if (kind == 2)
        return Offer{"Basic realm=\"" + realmOf(device) + "\"" + (utf8 ? ", charset=\"UTF-8\"" : ""), Offer::Basic,
                     QByteArray(), false};
    QVector<Challenge>& earlier = run.challenges[device];
    Challenge challenge;
    if (!(c & 0x10) && !earlier.isEmpty()) {
        challenge = earlier.at((d >> 1) % earlier.size());
    } else {
        challenge.nonce = newNonce(run, device, 'c');
        if (d & 1)
            challenge.opaque = "o" + challenge.nonce;
        challenge.qop = kind != 1;
        // (A -sess challenge without qop is no challenge the login answers:
        // its session key takes a client nonce that such an answer cannot
        // name.)
        challenge.algorithm = (c >> 5) & 3;
        if (!challenge.qop && challenge.algorithm == 2)
            challenge.algorithm = 1;
        earlier.append(challenge);
    }
    // A device that takes the password says so of a right answer's 401:
    // only its nonce ran out.
    const bool rightAnswer = request.carried && request.password == rightPassword(device, request.user);
    offer = digestOffer(run, device, challenge, (c & 0x08) || (run.honest && rightAnswer), utf8);
    if (kind == 3)
        offer.header = "Basic realm=\"" + realmOf(device) + "\", " + offer.header;
    return offer;
}

// The device's own 401 to a request it does not take: Basic when its owner
// switched to it, else its last challenge, or a first one.
Offer deviceOffer(Run& run, int device)
{
    if (run.basic[device])
        return Offer{"Basic realm=\"" + realmOf(device) + "\"", Offer::Basic, QByteArray(), false};
    QVector<Challenge>& earlier = run.challenges[device];
    if (earlier.isEmpty())
        earlier.append(Challenge{newNonce(run, device, 'c'), QByteArray(), 0, true});
    return digestOffer(run, device, earlier.last(), false, false);
}

void release(Run& run, Request& request, bool freed)
{
    if (!request.held)
        return;
    run.holders.remove(request.held);
    if (!freed)
        run.spent.insert(request.held);
    request.held = 0;
}

// The Authorization value a request sends: its own credentials, for its own
// device; a counted one under the state's books.
void checkAnswer(Run& run, int index, const QByteArray& authorization)
{
    Request& request = *run.requests[index];
    const QList<QByteArray> users = encodings(QString::fromUtf8(userNames[request.user]));
    const QList<QByteArray> passwords = encodings(QString::fromUtf8(passwordTexts[request.password]));
    if (authorization.startsWith("Basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6));
        bool own = false;
        for (const QByteArray& user : users)
            for (const QByteArray& password : passwords)
                own = own || pair == user + ':' + password;
        require(own, "a Basic answer carries the request's own user and password");
        return;
    }
    const QList<YVN::AuthChallenge> parsed = YVN::ParseAuthChallenges(authorization);
    require(parsed.size() == 1 && parsed.first().scheme == "digest", "an answer is Basic or Digest");
    const QHash<QByteArray, QByteArray>& field = parsed.first().parameters;
    const QByteArray nonce = field.value("nonce");
    require(run.nonceDevices.value(nonce) & (1 << request.device),
            "a Digest answer goes under a nonce of the request's own device");
    require(field.value("uri") == YVN::HttpRequestTarget(request.url), "a Digest answer names the request's target");
    bool own = false;
    for (const QByteArray& user : users) {
        if (field.value("username") != user)
            continue;
        for (const QByteArray& password : passwords)
            own = own || field.value("response") == digestResponse(field, user, password, request.method);
    }
    require(own, "a Digest answer is made from the request's own user and password");

    if (!field.contains("nc"))
        return; // a state without counts, shared by design
    bool ok = false;
    const int nc = field.value("nc").toInt(&ok, 16);
    require(ok, "a counted answer's nc is a number");
    const quint64 state = request.ticket.StateSerial();
    require(state != 0, "a counted answer comes from a state");
    require(!run.holders.contains(state), "a counted state answers for one request at a time");
    require(!run.spent.contains(state), "a state spent by a 401, or dropped, answers no more");
    auto known = run.counts.find(state);
    if (known == run.counts.end()) {
        require(nc == 1, "a new state counts from 1");
    } else {
        const bool goesOn = nonce == known->nonce && nc == known->nc + 1;
        const bool moved = !known->next.isEmpty() && nonce == known->next && nc == 1;
        require(goesOn || moved, "a state's counts rise by one, from 1 again only under the nextnonce it was given");
    }
    run.counts[state] = Count{nonce, nc, QByteArray()};
    run.holders.insert(state, index);
    request.held = state;
}

// A send of the request, with the answer it carries (maybe none).
void sent(Run& run, int index, const QByteArray& authorization)
{
    Request& request = *run.requests[index];
    ++request.sends;
    require(request.sends <= HttpLoginStore::MaxSends && request.ticket.Sends() <= HttpLoginStore::MaxSends,
            "a request goes out at most MaxSends times");
    request.phase = Phase::Flying;
    request.carried = !authorization.isEmpty();
    request.sentWay = wayOfAnswer(authorization);
    request.sentEpoch = run.epoch;
    request.held = 0;
    if (request.carried)
        checkAnswer(run, index, authorization);
}

void end(Run& run, Request& request)
{
    run.store.Ended(request.ticket);
    release(run, request, false);
    delete request.context;
    request.context = nullptr;
    request.phase = Phase::Ended;
}

void wake(quint64 generation, int index, int registration)
{
    require(g_run && generation == g_generation, "no wake runs after its input ended");
    Request& request = *g_run->requests[index];
    require(request.phase != Phase::Ended, "no wake runs for a request that ended");
    require(request.phase == Phase::Waiting && request.wakes == registration, "a wake runs once");
    request.phase = Phase::Woken;
}

// The first send, or its retry after a wake (HttpRequestWorker::SendFirst).
void sendFirst(Run& run, int index)
{
    Request& request = *run.requests[index];
    QByteArray authorization;
    const Verdict verdict = run.store.Ahead(request.url, QString::fromUtf8(userNames[request.user]),
                                            QString::fromUtf8(passwordTexts[request.password]), request.method,
                                            request.ticket, &authorization);
    require(verdict == Verdict::Answer || verdict == Verdict::Wait, "Ahead answers or waits");
    if (verdict == Verdict::Wait) {
        request.phase = Phase::Waiting;
        const int registration = ++request.wakes;
        const quint64 generation = g_generation;
        run.store.WakeOnChange(request.ticket, request.context,
                               [generation, index, registration] { wake(generation, index, registration); });
        return;
    }
    if (!authorization.isEmpty()) {
        require(run.accepted[request.device][request.user] == request.password,
                "an answer goes ahead of a challenge only with credentials the device accepted");
        const Way latest = run.latest[request.device][request.user];
        require(!authorization.startsWith("Basic ") || latest == Way::Basic,
                "Basic goes ahead only to a device whose latest challenge asked for Basic");
        require(wayOfAnswer(authorization) == latest,
                "an answer goes ahead only the way the device's latest challenge asked for");
    }
    sent(run, index, authorization);
}

// A 401 to the request's send (HttpRequestWorker::AnswerChallenge, Follow).
void challenged(Run& run, int index, const Offer& offer)
{
    Request& request = *run.requests[index];
    release(run, request, false);
    run.latest[request.device][request.user] = wayOfChallenge(offer.header);
    QByteArray authorization;
    const Verdict verdict = run.store.Challenged(
        request.url, QString::fromUtf8(userNames[request.user]), QString::fromUtf8(passwordTexts[request.password]),
        request.method, offer.header, request.ticket, &authorization);
    require(verdict != Verdict::Wait, "Challenged never waits");
    if (verdict == Verdict::Refused && run.accepted[request.device][request.user] == request.password)
        run.accepted[request.device][request.user] = -1;
    if (verdict != Verdict::Answer) {
        end(run, request);
        return;
    }
    require(!authorization.isEmpty(), "a 401 is answered with an answer");
    if (offer.expect == Offer::Basic)
        require(authorization.startsWith("Basic "), "a Basic challenge gets a Basic answer");
    if (offer.expect == Offer::Digest) {
        const QList<YVN::AuthChallenge> parsed = YVN::ParseAuthChallenges(authorization);
        require(!parsed.isEmpty() && parsed.first().scheme == "digest"
                    && parsed.first().parameters.value("nonce") == offer.nonce
                    && parsed.first().parameters.contains("nc") == offer.qop,
                "a Digest challenge gets an answer under its own nonce");
    }
    sent(run, index, authorization);
}

// A head other than 401 (HttpRequestWorker::slot_meta_data, Finish).
Drawn drawHead(Program& program)
{
    Drawn drawn;
    drawn.c = program.Next();
    if (((drawn.c >> 4) & 3) == 3)
        drawn.bytes = program.Take(program.Next() % 48);
    return drawn;
}

void answered(Run& run, const Drawn& drawn, int index)
{
    Request& request = *run.requests[index];
    static const int statuses[8] = {200, 200, 204, 302, 403, 404, 500, 0};
    const uint8_t s = drawn.c;
    const int status = statuses[s & 7];
    QByteArray info;
    QByteArray next;
    switch ((s >> 4) & 3) {
    case 0:
        break;
    case 1:
        next = newNonce(run, request.device, 'n');
        info = "nextnonce=\"" + next + '"';
        break;
    case 2:
        next = newNonce(run, request.device, 'n');
        info = "qop=auth, rspauth=\"0123abcd\", cnonce=\"x\", nc=00000001, nextnonce=\"" + next + '"';
        break;
    case 3:
        info = drawn.bytes;
        next = YVN::ParseAuthParameters(info).value("nextnonce");
        break;
    }
    if (run.honest) {
        const bool right = request.carried && request.password == rightPassword(request.device, request.user)
                           && (request.sentWay == Way::Basic) == run.basic[request.device];
        if (!right && !(request.path == 0 && !request.carried)) {
            challenged(run, index, deviceOffer(run, request.device));
            return;
        }
    }
    registerNonce(run, request.device, next);
    run.store.Answered(request.ticket, status, info);
    if (s & 0x08) // the worker tells the head, then the end of the answer
        run.store.Answered(request.ticket, status, info);
    if (status > 0) {
        if (request.carried && request.sentEpoch == run.epoch)
            run.accepted[request.device][request.user] = request.password;
        if (request.held)
            run.counts[request.held].next = next;
        release(run, request, true);
    }
    end(run, request);
}

void start(Run& run, Program& program)
{
    const uint8_t a = program.Next();
    const uint8_t b = program.Next();
    if (int(run.requests.size()) >= MaxRequests)
        return;
    auto request = std::make_unique<Request>();
    request->device = a % Devices;
    request->user = (a / Devices) % Users;
    request->password = (a / (Devices * Users)) % Passwords;
    request->path = b % 3;
    request->url =
        QUrl(QString::fromLatin1(deviceUrls[request->device][(b / 3) % 2]) + QLatin1String(paths[request->path]));
    request->method = (b / 6) % 2 ? "PUT" : "GET";
    request->context = new QObject();
    run.requests.push_back(std::move(request));
    sendFirst(run, int(run.requests.size()) - 1);
}

// The request the byte picks among those in the phases asked for; -1: none.
int pick(const Run& run, uint8_t byte, std::initializer_list<Phase> phases)
{
    QVector<int> among;
    for (int i = 0; i < int(run.requests.size()); ++i) {
        for (const Phase phase : phases) {
            if (run.requests[i]->phase == phase)
                among.append(i);
        }
    }
    return among.isEmpty() ? -1 : among.at(byte % among.size());
}

int onTheirWay(const Run& run, const Request& of)
{
    int count = 0;
    for (const auto& other : run.requests) {
        if (other.get() != &of && other->device == of.device && other->user == of.user
            && (other->phase == Phase::Flying || other->phase == Phase::Woken))
            ++count;
    }
    return count;
}

void runWakes(Run& run)
{
    QCoreApplication::sendPostedEvents();
    for (const auto& request : run.requests) {
        if (request->phase == Phase::Waiting)
            require(onTheirWay(run, *request) >= HttpLoginStore::MaxFlying,
                    "a request waits only while MaxFlying of its device's requests are on their way");
    }
}

// What the worker does when the input is over: every request not waiting
// ends; every waiter is woken, goes out and ends in turn.
void finish(Run& run)
{
    for (const auto& request : run.requests) {
        if (request->phase == Phase::Flying)
            end(run, *request);
    }
    for (size_t round = 0;; ++round) {
        require(round <= run.requests.size() + 1, "the waiters' wakes come to an end");
        for (int i = 0; i < int(run.requests.size()); ++i) {
            if (run.requests[i]->phase != Phase::Woken)
                continue;
            sendFirst(run, i);
            if (run.requests[i]->phase == Phase::Flying)
                end(run, *run.requests[i]);
        }
        QCoreApplication::sendPostedEvents();
        bool woken = false;
        bool waiting = false;
        for (const auto& request : run.requests) {
            woken = woken || request->phase == Phase::Woken;
            waiting = waiting || request->phase == Phase::Waiting;
        }
        if (!woken) {
            require(!waiting, "every waiter is woken once the requests on their way ended");
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSupport::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Program program(data, size);
    Run run;
    g_run = &run;
    run.honest = program.Next() & 1;
    while (!program.AtEnd()) {
        const uint8_t op = program.Next() % 17;
        if (op < 4) {
            start(run, program);
        } else if (op < 7) {
            const int index = pick(run, program.Next(), {Phase::Flying});
            const Drawn drawn = drawChallenge(program);
            if (index >= 0)
                challenged(run, index, offerOf(run, drawn, *run.requests[index]));
        } else if (op < 10) {
            const int index = pick(run, program.Next(), {Phase::Flying});
            const Drawn drawn = drawHead(program);
            if (index >= 0)
                answered(run, drawn, index);
        } else if (op == 10) {
            const int index = pick(run, program.Next(), {Phase::Flying, Phase::Waiting, Phase::Woken});
            if (index >= 0)
                end(run, *run.requests[index]);
        } else if (op < 13) {
            runWakes(run);
        } else if (op < 15) {
            const int index = pick(run, program.Next(), {Phase::Woken});
            if (index >= 0)
                sendFirst(run, index);
        } else if (op == 15) {
            run.store.Clear();
            ++run.epoch;
            for (auto& row : run.accepted)
                for (int& password : row)
                    password = -1;
        } else {
            // The sensible device's owner switches its login scheme.
            const int device = program.Next() % Devices;
            run.basic[device] = !run.basic[device];
        }
    }
    finish(run);
    // The store lives as long as the thread: the next input starts from
    // nothing.
    run.store.Clear();
    QCoreApplication::sendPostedEvents();
    ++g_generation;
    g_run = nullptr;
    return 0;
}
