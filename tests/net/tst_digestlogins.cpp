// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// Digest logins against every way the Digest RFCs let a device count, each
// beside a client that keeps no login and answers every challenge it meets
// (the plain way): waves of queries with the right password, a wrong one,
// and bursts through a link with latency. This program holds the rows on
// loopback; built with VELMORA_DIGEST_DELAYED (net_digestlogins300ms, 800ms), the
// rows whose answers come after VELMORA_DIGEST_DELAYED ms or travel a slow
// link.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "fakedevice.h"
#include "sanitizers.h"
#include "net/curlnetworkmanager.h"
#include "net/httplogin.h"
#include "net/httprequestworker.h"
#include "workerwaits.h"

namespace {

// A client that keeps no login: each request goes without an answer and
// then answers the challenge it met (once more after a stale one,
// HttpLoginStore::MaxSends in all), on a manager of its own. What a device
// takes from a burst answered that way is the floor.
class PlainClient
{
public:
    PlainClient() : manager(HttpRequestWorker::MaxResponseBytes) {}

    void Start(const QString& url, int count, const QString& password)
    {
        pending = count;
        answered = 0;
        ms = -1;
        clock.start();
        for (int i = 0; i < count; ++i)
            Send(url, password, 1, QByteArray());
    }
    bool Done() const { return pending == 0; }
    // The burst from its start until its last query ended, and how many were answered.
    qint64 ms = -1;
    int answered = 0;

private:
    void Send(const QString& url, const QString& password, int sends, const QByteArray& authorization)
    {
        QNetworkRequest request{QUrl(url)};
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        QNetworkReply* reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, &manager, [this, reply, url, password, sends] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            HttpLogin login = HttpLogin::FromChallenge(reply->rawHeader("WWW-Authenticate"));
            if (status == 401 && sends < HttpLoginStore::MaxSends && (sends == 1 || login.IsStaleDigest())) {
                Send(url, password, sends + 1, login.Answer("admin", password, "GET", QUrl(url)));
                return;
            }
            answered += status == 200 ? 1 : 0;
            if (--pending == 0)
                ms = clock.elapsed();
        });
    }

    CurlNetworkManager manager;
    QElapsedTimer clock;
    int pending = 0;
};

QJsonObject digest(QJsonObject auth)
{
    auth.insert("scheme", "digest");
    return auth;
}

// One device of the table: its login settings beside user and password, how
// its answers travel, and how many requests an answer a wave may cost once
// the device answered a wave as large.
struct Row
{
    QByteArray name;
    QJsonObject auth;
    QJsonObject network;
    int delayMs = 0;
    double bound = 0;
};

constexpr double Reused = 1.1; // a device that takes an answer under a nonce used before
constexpr double Any = 2.1;

#ifndef VELMORA_DIGEST_DELAYED
QList<Row> rows()
{
    const QJsonObject counted{{"ncCheck", true}, {"nonceWindowMs", 60000}, {"nonceLifetimeMs", 600000}};
    QJsonObject eachChallenge = counted;
    eachChallenge.insert("nonceWindowMs", 0);
    // As Apache's httpd counts with its check on: a newer nonce for every
    // challenge, a count not above the client's highest refused with a
    // challenge marked stale.
    QJsonObject httpd = eachChallenge;
    httpd.insert("ncRefusedStale", true);
    const QJsonObject exact{{"counts", "exact"}};
    const QJsonObject once{{"counts", "once"}};
    const QJsonObject newest{{"counts", "newest"}};
    return {
        {"each count once per nonce", digest({}), {}, 0, Reused},
        {"stale after 8 uses", digest({{"nonceUses", 8}}), {}, 0, Any},
        {"ended after 8 uses, not stale", digest({{"nonceUses", 8}, {"nonceEnds", "plain"}}), {}, 0, Any},
        {"counted per client", digest(counted), {}, 0, Reused},
        {"counted per client, a nonce a challenge", digest(eachChallenge), {}, 0, Reused},
        {"counted as httpd", digest(httpd), {}, 0, Reused},
        {"counted, a new nonce every 100 ms, stale after 4 s",
         digest({{"ncCheck", true}, {"nonceWindowMs", 100}, {"nonceLifetimeMs", 4000}}), {}, 0, Any},
        {"counts exactly", digest(exact), {}, 0, Reused},
        {"counts exactly, refusals stale", digest({{"counts", "exact"}, {"refusedStale", true}}), {}, 0, Reused},
        {"one-time nonces", digest(once), {}, 0, Any},
        {"one-time nonces, refusals stale", digest({{"counts", "once"}, {"refusedStale", true}}), {}, 0, Any},
        {"only the newest nonce", digest(newest), {}, 0, Any},
        {"only the newest nonce, refusals stale", digest({{"counts", "newest"}, {"refusedStale", true}}), {}, 0, Any},
        {"next nonce, older ones stale", digest({{"nextNonce", true}}), {}, 0, Reused},
        {"without qop", digest({{"qop", false}}), {}, 0, Reused},
        {"without qop, stale after 8 uses", digest({{"qop", false}, {"nonceUses", 8}}), {}, 0, Any},
        {"a realm that changes every 5 answers", digest({{"realmAnswers", 5}}), {}, 0, Any},
        {"counted as httpd, pieces, closed after every answer", digest(httpd),
         {{"pieces", true}, {"closeAfterAnswer", true}}, 0, Reused},
        {"counted as httpd, dropped at every 3rd request", digest(httpd), {{"dropEvery", 3}}, 0, Reused},
        {"counts exactly, pieces, dropped at every 3rd request", digest(exact), {{"pieces", true}, {"dropEvery", 3}}, 0,
         Reused},
        {"one-time nonces, pieces, closed after every answer", digest(once),
         {{"pieces", true}, {"closeAfterAnswer", true}}, 0, Any},
        {"only the newest nonce, pieces", digest(newest), {{"pieces", true}}, 0, Any},
        {"basic", {{"scheme", "basic"}}, {}, 0, Reused},
    };
}
const QList<int> Waves{1, 16, 64, 16, 1, 1};
#else
QList<Row> rows()
{
    // Counted as httpd, with nonces that turn stale during the run.
    const auto httpd = [](int lifetimeMs) {
        return digest({{"ncCheck", true}, {"nonceWindowMs", 0}, {"nonceLifetimeMs", lifetimeMs}, {"ncRefusedStale", true}});
    };
    constexpr int delayMs = VELMORA_DIGEST_DELAYED;
    const QByteArray after = " answers after " + QByteArray::number(delayMs) + " ms";
    QList<Row> list{
        {"counted as httpd, nonces aging," + after, httpd(delayMs * 12), {}, delayMs, Any},
        {"counts exactly," + after, digest({{"counts", "exact"}}), {}, delayMs, Reused},
        {"one-time nonces," + after, digest({{"counts", "once"}}), {}, delayMs, Any},
        {"only the newest nonce," + after, digest({{"counts", "newest"}}), {}, delayMs, Any},
        {"next nonce, older ones stale," + after, digest({{"nextNonce", true}}), {}, delayMs, Reused},
    };
    if (delayMs < 500) {
        // Slow links, beside the shorter delay.
        for (const int latencyMs : {25, 100}) {
            const QByteArray over = " over " + QByteArray::number(latencyMs) + " ms";
            list.append({"one-time nonces, refusals stale," + over, digest({{"counts", "once"}, {"refusedStale", true}}),
                         {{"latencyMs", latencyMs}}, 0, Any});
        }
        list.append({"only the newest nonce, refusals stale, over 25 ms",
                     digest({{"counts", "newest"}, {"refusedStale", true}}), {{"latencyMs", 25}}, 0, Any});
    }
    return list;
}
// (A wave of 64 behind answers of 800 ms takes ten seconds a side: the
// delayed rows leave it to the wrong password.)
const QList<int> Waves{1, 16, 16, 1, 1};
#endif

QJsonObject deviceConfig(const Row& row, const QString& password)
{
    QJsonObject auth = row.auth;
    auth.insert("user", "admin");
    auth.insert("password", password);
    QJsonObject config{{"protocol", "lapi"}, {"auth", auth}};
    if (!row.network.isEmpty())
        config.insert("network", row.network);
    if (row.delayMs > 0)
        config.insert("delayMs", row.delayMs);
    return config;
}

// A round trip to the device: its delay and its link's latency.
int roundTripMs(const Row& row)
{
    return row.delayMs + row.network.value("latencyMs").toInt();
}

} // namespace

class TestDigestLogins : public QObject
{
    Q_OBJECT

    static void addRows()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::addColumn<QJsonObject>("network");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<double>("bound");
        for (const Row& row : rows())
            QTest::newRow(row.name.constData()) << row.auth << row.network << row.delayMs << row.bound;
    }

    static Row fetchRow()
    {
        QFETCH(QJsonObject, auth);
        QFETCH(QJsonObject, network);
        QFETCH(int, delayMs);
        QFETCH(double, bound);
        return Row{QTest::currentDataTag(), auth, network, delayMs, bound};
    }

    // The device's requests since `from`, by what it made of their login.
    static QStringList authsSince(const FakeDevice& device, int* from)
    {
        const QList<QJsonObject> seen = device.requests();
        QStringList auths;
        for (const QJsonObject& request : seen.mid(*from))
            auths << request.value("auth").toString();
        *from = seen.size();
        return auths;
    }

private slots:
    void initTestCase()
    {
        // Deadlines that are not the behaviour: a wave behind slow answers
        // queues for the device's connections.
        HttpRequestWorker::SetDefaultTimeout(180000);
    }

    // A device started by a row may take the port of an earlier one.
    void init() { HttpRequestWorker::ForgetLogins(); }

    void digestLogins_data() { addRows(); }

    // Waves of queries at once with the right password, beside the plain way
    // on a device of its own, both at the same time: every query the plain
    // way gets answered is answered, with no more requests and no more time
    // than the plain way; and once the device answered a wave as large, a
    // wave costs at most `bound` requests an answer. On a server that takes
    // a next nonce a query after a query goes out once. Where only the newest
    // nonce is taken no client answers a burst whole: there the bursts are
    // answered at least as far as the plain way takes them (the fewest of
    // three such bursts after each: how far either side gets turns on how
    // requests and challenges interleave, which a busy machine shifts).
    // Time only adds under load while a round trip too many shows in every
    // try: up to three tries, each on new devices.
    void digestLogins()
    {
        const Row row = fetchRow();
        const bool newest = row.auth.value("counts") == "newest";
        const bool nextNonce = newest || row.auth.value("nextNonce").toBool();
        // Half a round trip of the client's own work is no round trip; on
        // loopback, where the clients' work is all there is, a quarter more.
        const int roundTrip = roundTripMs(row);
        const auto slower = [roundTrip](qint64 ms, qint64 plainMs) {
            return roundTrip > 0 ? ms > plainMs + plainMs / 10 + roundTrip / 2 : ms > plainMs + plainMs / 4 + 100;
        };
        constexpr int Tries = 3;
        QStringList tries;
        bool inTime = false;
        for (int attempt = 0; attempt < Tries && !inTime; ++attempt) {
            HttpRequestWorker::ForgetLogins();
            FakeDevice secured;
            FakeDevice plainDevice;
            QVERIFY2(secured.start(deviceConfig(row, KeptPassword)), qPrintable(secured.errorString()));
            QVERIFY2(plainDevice.start(deviceConfig(row, KeptPassword)), qPrintable(plainDevice.errorString()));
            const QString path = "/LAPI/V1.0/System/DeviceInfo";
            PlainClient plain;
            int sent = 0;
            int plainSent = 0;
            int largest = 0;
            int requests = 0;
            int plainRequests = 0;
            int answered = 0;
            int floor = 0;
            qint64 ms = 0;
            qint64 plainMs = 0;
            QStringList report;
            for (int wave = 0; wave < Waves.size(); ++wave) {
                const int queries = Waves.at(wave);
                const std::unique_ptr<Burst> burst = StartBurst(this, secured.baseUrl() + path, queries, "admin", KeptPassword);
                if (!newest)
                    plain.Start(plainDevice.baseUrl() + path, queries, KeptPassword);
                QVERIFY(RunEventsUntil([&] { return burst->ms >= 0 && (newest || plain.Done()); }, 600000));
                QVERIFY(Settled(burst->workers));
                const int got = burst->Answered();
                const QStringList auths = authsSince(secured, &sent);
                const QString where = QStringLiteral("wave %1: %2 of %3 answered; %4")
                                          .arg(wave).arg(got).arg(queries).arg(auths.join(", "));
                report << QStringLiteral("%1/%2").arg(auths.size()).arg(got);
                QVERIFY2(auths.size() <= HttpLoginStore::MaxSends * queries, qPrintable(where));
                if (wave == 0) {
                    QVERIFY2(got == 1 && auths.first() == "missing", qPrintable(where));
                    largest = queries;
                    continue;
                }
                if (newest && queries > 1) {
                    answered += got;
                    int fewest = queries;
                    for (int i = 0; i < 3; ++i) {
                        plain.Start(plainDevice.baseUrl() + path, queries, KeptPassword);
                        QVERIFY(RunEventsUntil([&plain] { return plain.Done(); }, 600000));
                        fewest = qMin(fewest, plain.answered);
                    }
                    floor += fewest;
                    continue;
                }
                if (!newest) {
                    const int plainAuths = authsSince(plainDevice, &plainSent).size();
                    // Where the plain way answers every query, so does this
                    // client; elsewhere at least as many.
                    QVERIFY2(got >= plain.answered, qPrintable(where + QStringLiteral("; the plain way %1").arg(plain.answered)));
                    requests += auths.size();
                    plainRequests += plainAuths;
                    ms += burst->ms;
                    plainMs += plain.ms;
                    report.last() += QStringLiteral(" (%1/%2, %3 against %4 ms)")
                                         .arg(plainAuths).arg(plain.answered).arg(burst->ms).arg(plain.ms);
                }
                if (nextNonce && queries == 1 && Waves.at(wave - 1) == 1)
                    QVERIFY2(auths.size() == 1, qPrintable(where));
                if (newest)
                    continue;
                QVERIFY2(got == queries, qPrintable(where));
                if (largest >= queries)
                    QVERIFY2(double(auths.size()) / got <= row.bound, qPrintable(where));
                largest = qMax(largest, queries);
            }
            qInfo("requests/answers per wave: %s", qPrintable(report.join(' ')));
            if (newest) {
                // (Not compared under AddressSanitizer, which slows one side
                // more than the other.)
                qInfo("bursts: %d answered, the plain way %d", answered, floor);
                if (!UnderAddressSanitizer)
                    QVERIFY2(answered >= floor,
                             qPrintable(QStringLiteral("bursts: %1 answered, the plain way %2").arg(answered).arg(floor)));
                return;
            }
            QVERIFY2(requests <= plainRequests,
                     qPrintable(QStringLiteral("%1 requests, the plain way %2: %3")
                                    .arg(requests).arg(plainRequests).arg(report.join(' '))));
            // (On loopback the time is the clients' own work, which
            // AddressSanitizer slows on this side more than on the other.)
            inTime = !slower(ms, plainMs) || (roundTrip == 0 && UnderAddressSanitizer);
            tries << QStringLiteral("%1 ms, the plain way %2 ms").arg(ms).arg(plainMs);
        }
        qInfo("%s", qPrintable(tries.join("; ")));
        QVERIFY2(inTime, qPrintable(tries.join("; ")));
    }

    void digestWrongPassword_data()
    {
        addRows();
#ifndef VELMORA_DIGEST_DELAYED
        // As lighttpd does, the device holds every refusal back.
        QTest::newRow("refusals held back") << digest({{"refusalDelayMs", 300}}) << QJsonObject() << 0 << Any;
        QTest::newRow("counts exactly, refusals held back")
            << digest({{"counts", "exact"}, {"refusalDelayMs", 300}}) << QJsonObject() << 0 << Any;
        QTest::newRow("basic, refusals held back")
            << QJsonObject{{"scheme", "basic"}, {"refusalDelayMs", 300}} << QJsonObject() << 0 << Any;
#endif
    }

    // A wrong password, beside a right one the device accepted, 16 and 64
    // at once: each query goes once without an answer and once with it,
    // and ends refused (never by its deadline, also where the device holds
    // refusals back); the right password's query after it still goes out
    // with its answer at once.
    void digestWrongPassword()
    {
        const Row row = fetchRow();
        FakeDevice secured;
        QVERIFY2(secured.start(deviceConfig(row, KeptPassword)), qPrintable(secured.errorString()));
        const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        QCOMPARE(sendAtOnce(url, 1, KeptPassword).value(0)->errorCode, 0);
        int sent = secured.requests().size();
        for (const int queries : {16, 64, 1}) {
            const QList<HttpRequestWorker*> workers = sendAtOnce(url, queries, "wrong");
            QCOMPARE(workers.size(), queries);
            QVERIFY(Settled(workers));
            for (HttpRequestWorker* worker : workers)
                QCOMPARE(worker->errorCode, int(QNetworkReply::AuthenticationRequiredError));
            QStringList auths = authsSince(secured, &sent);
            for (QString& auth : auths)
                auth = auth.section(':', 0, 0);
            QVERIFY2(auths.size() == 2 * queries && auths.count("missing") == queries && auths.count("refused") == queries,
                     qPrintable(auths.join(", ")));
        }
        // The right password still goes ahead: its answer is sent at once
        // (and answered again only where the device wants another nonce:
        // each taken once, only the newest one - the wrong password's
        // challenges moved it on - or a nonce that aged meanwhile).
        const QList<HttpRequestWorker*> right = sendAtOnce(url, 1, KeptPassword);
        QCOMPARE(right.size(), 1);
        QCOMPARE(right.first()->errorCode, 0);
        const QStringList rightSeen = authsSince(secured, &sent);
        QVERIFY2(!rightSeen.isEmpty() && rightSeen.size() <= 2 && rightSeen.first() != "missing"
                     && rightSeen.last() == "accepted",
                 qPrintable(rightSeen.join(", ")));
    }

#ifndef VELMORA_DIGEST_DELAYED
    void burstRoundTrips_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        // (Where only the newest nonce is taken no burst is answered whole,
        // by any client: digestLogins compares what is.)
        const QByteArrayList modes{"each count once per nonce", "counted as httpd", "counts exactly", "one-time nonces",
                                   "next nonce, older ones stale", "a realm that changes every 5 answers", "basic"};
        for (const Row& row : rows()) {
            if (modes.contains(row.name))
                QTest::newRow(row.name.constData()) << row.auth;
        }
    }

    // Through a link with latency, a burst of sixteen takes no more round
    // trips than the plain way: the first burst after the device accepted
    // one answer, and the next. The round trips are told apart by time, so
    // this holds where the client's own work is small beside the latency:
    // not under AddressSanitizer. A busy machine only adds time, to either
    // side, while a round trip too many shows in every try: up to three
    // tries, each timing both sides anew on new devices.
    void burstRoundTrips()
    {
        QFETCH(QJsonObject, auth);
        if (UnderAddressSanitizer)
            QSKIP("round trips are measured by time");
        constexpr int LatencyMs = 250;
        constexpr int Tries = 3;
        const Row row{QTest::currentDataTag(), auth, QJsonObject{{"latencyMs", LatencyMs}}, 0, 0};
        // Half a round trip of the client's own work is no round trip.
        const auto moreRoundTrips = [](qint64 ms, qint64 floorMs) { return ms > floorMs + LatencyMs / 2; };

        QStringList tries;
        bool within = false;
        for (int attempt = 0; attempt < Tries && !within; ++attempt) {
            HttpRequestWorker::ForgetLogins(); // the new device may take an earlier one's port
            FakeDevice plainDevice;
            QVERIFY2(plainDevice.start(deviceConfig(row, KeptPassword)), qPrintable(plainDevice.errorString()));
            PlainClient plain;
            plain.Start(plainDevice.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", 16, KeptPassword);
            QVERIFY(RunEventsUntil([&plain] { return plain.Done(); }, 60000));

            FakeDevice secured;
            QVERIFY2(secured.start(deviceConfig(row, KeptPassword)), qPrintable(secured.errorString()));
            const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
            QCOMPARE(sendAtOnce(url, 1, KeptPassword).size(), 1);
            within = true;
            QStringList bursts;
            for (int burst = 0; burst < 2; ++burst) {
                QElapsedTimer clock;
                clock.start();
                QCOMPARE(sendAtOnce(url, 16, KeptPassword).size(), 16);
                const qint64 ms = clock.elapsed();
                bursts << QString::number(ms);
                within = within && !moreRoundTrips(ms, plain.ms);
            }
            tries << QStringLiteral("bursts %1 ms, the plain way %2 ms").arg(bursts.join(" and ")).arg(plain.ms);
        }
        qInfo("%s", qPrintable(tries.join("; ")));
        QVERIFY2(within, qPrintable(tries.join("; ")));
    }

    void schemeSwitch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QJsonObject>("network");
        const QList<QPair<QByteArray, QJsonObject>> networks{
            {"loopback", {}},
            {"pieces, closed after every answer", {{"pieces", true}, {"closeAfterAnswer", true}}},
            {"dropped at every 3rd request", {{"dropEvery", 3}}},
            {"pieces, latency 25 ms", {{"pieces", true}, {"latencyMs", 25}}},
        };
        for (const QString from : {"basic", "digest"}) {
            for (const auto& network : networks) {
                const QByteArray name = (from == "basic" ? "basic to digest, " : "digest to basic, ") + network.first;
                QTest::newRow(name.constData()) << from << network.second;
            }
        }
    }

    // A device whose owner switched its login from Basic to Digest (or
    // back) after its first three answers, one query at a time, then
    // bursts of 16: every query is answered; once the device asked for
    // Digest, no Basic answer goes out (in the burst that meets the switch
    // only the requests on their way before its first Digest challenge came
    // back carry one); the burst that meets a switch costs at most two
    // requests a query, as the plain way, and every later one a request a
    // query. (Requests the link dropped unanswered are sent again: only
    // answered ones are counted.)
    void schemeSwitch()
    {
        QFETCH(QString, from);
        QFETCH(QJsonObject, network);
        const bool toDigest = from == "basic";
        QJsonObject auth{{"scheme", from}, {"user", "admin"}, {"password", KeptPassword}, {"schemeAnswers", 3}};
        QJsonObject config{{"protocol", "lapi"}, {"auth", auth}};
        if (!network.isEmpty())
            config.insert("network", network);
        FakeDevice device;
        QVERIFY2(device.start(config), qPrintable(device.errorString()));
        const QString url = device.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        const QString refused = QStringLiteral("refused: not ") + (toDigest ? "digest" : "basic");
        const QList<int> waves{1, 1, 1, 16, 16, 16};
        constexpr int SwitchWave = 3;
        int seen = 0;
        for (int wave = 0; wave < waves.size(); ++wave) {
            const int queries = waves.at(wave);
            const QList<HttpRequestWorker*> workers = sendAtOnce(url, queries, KeptPassword);
            QCOMPARE(workers.size(), queries);
            QVERIFY(Settled(workers));
            const QList<QJsonObject> requests = device.requests().mid(seen);
            seen += requests.size();
            QStringList auths;
            int answered = 0;
            int basic = 0;
            for (const QJsonObject& request : requests) {
                answered += request.value("status").toInt() != 0 ? 1 : 0;
                QString text = request.value("auth").toString();
                for (const QJsonValue& header : request.value("headers").toArray()) {
                    const QJsonArray pair = header.toArray();
                    if (pair.at(0).toString().compare("Authorization", Qt::CaseInsensitive) == 0
                        && pair.at(1).toString().startsWith("Basic ")) {
                        ++basic;
                        text += " (Basic)";
                    }
                }
                auths << text;
            }
            const QString where = QStringLiteral("wave %1, %2 at once: %3").arg(wave).arg(queries).arg(auths.join(", "));
            for (const HttpRequestWorker* worker : workers)
                QVERIFY2(worker->errorCode == 0, qPrintable(where));
            if (wave < SwitchWave)
                continue;
            qInfo("wave %d, %d at once: %d requests answered, %d with Basic", wave, queries, answered, basic);
            // The plain way's two requests a query at most; once the
            // device's new scheme is known, one.
            QVERIFY2(answered <= (wave == SwitchWave ? 2 : 1) * queries, qPrintable(where));
            if (wave == SwitchWave)
                QVERIFY2(auths.join('\n').contains(refused), qPrintable(where));
            if (toDigest)
                QVERIFY2(basic <= (wave == SwitchWave ? HttpLoginStore::MaxFlying : 0), qPrintable(where));
        }
    }
#endif

private:
    QList<HttpRequestWorker*> sendAtOnce(const QString& url, int count, const QString& password)
    {
        return SendAtOnce(this, url, count, "admin", password);
    }
};

// VELMORA_TEST_PARTS: 6
// Every row a case of its own, the parts side by side: each row starts its
// own devices and measures itself against the plain way inside the row (the
// delayed builds' counts: tests/net/extra.cmake).
#include "testparts.h"
VELMORA_TEST_MAIN(TestDigestLogins)
#include "tst_digestlogins.moc"
