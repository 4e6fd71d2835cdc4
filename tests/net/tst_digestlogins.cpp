// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// Digest logins against every way RFC 7616 lets a device count: waves of
// queries with the right password, a wrong one, and bursts through a link
// with latency, each beside a client that answers every challenge it meets.
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "fakedevice.h"
#include "sanitizers.h"
#include "net/curlnetworkmanager.h"
#include "net/httplogin.h"
#include "net/httprequestworker.h"
#include "workerwaits.h"

class TestDigestLogins : public QObject
{
    Q_OBJECT

    QList<HttpRequestWorker*> sendAtOnce(const QString& url, int count, const QString& user, const QString& password)
    {
        return SendAtOnce(this, url, count, user, password);
    }

private:
    // The Digest settings of the fake device, each a server RFC 7616 allows.
    static QList<QPair<QByteArray, QJsonObject>> digestModes()
    {
        const QJsonObject counted{{"ncCheck", true}, {"nonceWindowMs", 60000}, {"nonceLifetimeMs", 600000}};
        QJsonObject eachChallenge = counted;
        eachChallenge.insert("nonceWindowMs", 0);
        // As Apache's httpd counts with its check on: a newer nonce for
        // every challenge, a count not above the client's highest refused
        // with a challenge marked stale.
        QJsonObject httpd = eachChallenge;
        httpd.insert("ncRefusedStale", true);
        return {
            {"each count once per nonce", QJsonObject()},
            {"stale after 8 uses", QJsonObject{{"nonceUses", 8}}},
            {"counted per client", counted},
            {"counted per client, a nonce a challenge", eachChallenge},
            {"counted as httpd", httpd},
            {"counted, a new nonce every 100 ms, stale after 4 s",
             QJsonObject{{"ncCheck", true}, {"nonceWindowMs", 100}, {"nonceLifetimeMs", 4000}}},
            {"counts exactly", QJsonObject{{"counts", "exact"}}},
            {"counts exactly, refusals stale", QJsonObject{{"counts", "exact"}, {"refusedStale", true}}},
            {"one-time nonces", QJsonObject{{"counts", "once"}}},
            {"one-time nonces, refusals stale", QJsonObject{{"counts", "once"}, {"refusedStale", true}}},
            {"only the newest nonce", QJsonObject{{"counts", "newest"}}},
            {"only the newest nonce, refusals stale", QJsonObject{{"counts", "newest"}, {"refusedStale", true}}},
        };
    }

    // Sends `count` requests to the URL at once as a client that keeps no
    // login: each goes without an answer and then answers the challenge it
    // met (again after a stale one, HttpLoginStore::MaxSends in all). What a
    // device takes from a burst answered that way is the floor.
    struct Plain
    {
        int answered = 0;
        qint64 ms = 0;
    };
    Plain answerEachChallenge(const QString& url, int count, const QString& password)
    {
        CurlNetworkManager manager(HttpRequestWorker::MaxResponseBytes);
        Plain result;
        int pending = count;
        QElapsedTimer clock;
        clock.start();
        std::function<void(int, const QByteArray&)> send = [&](int sends, const QByteArray& authorization) {
            QNetworkRequest request{QUrl(url)};
            if (!authorization.isEmpty())
                request.setRawHeader("Authorization", authorization);
            QNetworkReply* reply = manager.get(request);
            QObject::connect(reply, &QNetworkReply::finished, &manager, [&, reply, sends] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                HttpLogin login = HttpLogin::FromChallenge(reply->rawHeader("WWW-Authenticate"));
                if (status == 401 && sends < HttpLoginStore::MaxSends && (sends == 1 || login.IsStaleDigest())) {
                    send(sends + 1, login.Answer("admin", password, "GET", QUrl(url)));
                    return;
                }
                result.answered += status == 200 ? 1 : 0;
                --pending;
            });
        };
        for (int i = 0; i < count; ++i)
            send(1, QByteArray());
        if (!QTest::qWaitFor([&pending] { return pending == 0; }, 60000))
            return Plain{-1, 0};
        result.ms = clock.elapsed();
        return result;
    }

private slots:
    // A device started by a row may take the port of an earlier one.
    void init() { HttpRequestWorker::ForgetLogins(); }

    void digestLogins_data()
    {
        QTest::addColumn<QJsonObject>("auth");    // the device's login settings beside user and password
        QTest::addColumn<QJsonObject>("network");
        QTest::addColumn<double>("bound");        // requests per answer of a wave once one as large was answered
        const double reused = 1.1;  // a device that takes an answer under a nonce used before
        const double any = 2.1;
        for (const auto& mode : digestModes()) {
            QJsonObject auth = mode.second;
            auth.insert("scheme", "digest");
            const QString counts = auth.value("counts").toString();
            const bool once = counts == "once" || counts == "newest";
            // Nonces that turn stale after a few answers cost their answers one more.
            const bool shortLived = auth.value("nonceLifetimeMs").toInt(60000) < 60000;
            const double bound = once || shortLived || auth.contains("nonceUses") ? any : reused;
            QTest::newRow(mode.first.constData()) << auth << QJsonObject() << bound;
        }
        const QList<QPair<QByteArray, QJsonObject>> modes = digestModes();
        const auto mode = [&modes](int i) {
            QJsonObject auth = modes.at(i).second;
            auth.insert("scheme", "digest");
            return auth;
        };
        QTest::newRow("counted as httpd, pieces, closed after every answer")
            << mode(4) << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}} << reused;
        QTest::newRow("counted as httpd, dropped at every 3rd request") << mode(4) << QJsonObject{{"dropEvery", 3}}
                                                                        << reused;
        QTest::newRow("counts exactly, pieces, dropped at every 3rd request")
            << mode(6) << QJsonObject{{"pieces", true}, {"dropEvery", 3}} << reused;
        QTest::newRow("one-time nonces, pieces, closed after every answer")
            << mode(8) << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}} << any;
        QTest::newRow("only the newest nonce, pieces") << mode(10) << QJsonObject{{"pieces", true}} << any;
        QTest::newRow("basic") << QJsonObject{{"scheme", "basic"}} << QJsonObject() << reused;
    }

    // Waves of queries at once with the right password, whatever the device
    // counts: every query is answered, and once the device has answered a
    // wave as large, a wave costs at most `bound` requests an answer. Where only the newest nonce is taken
    // no client answers a burst whole: there a query after a query goes out
    // once (with the nonce the answer before brought), and the bursts are
    // answered at least as far as answering each challenge at once takes
    // them.
    void digestLogins()
    {
        QFETCH(QJsonObject, auth);
        QFETCH(QJsonObject, network);
        QFETCH(double, bound);
        const QList<int> waves{1, 16, 64, 16, 1, 1};
        const bool newest = auth.value("counts") == "newest";
        auth.insert("user", "admin");
        auth.insert("password", KeptPassword);
        QJsonObject config{{"protocol", "lapi"}, {"auth", auth}};
        if (!network.isEmpty())
            config.insert("network", network);
        FakeDevice secured;
        QVERIFY2(secured.start(config), qPrintable(secured.errorString()));
        const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";

        int sent = 0;
        int largest = 0;
        int burstsAnswered = 0;
        int burstsFloor = 0;
        QStringList report;
        for (int wave = 0; wave < waves.size(); ++wave) {
            const int queries = waves.at(wave);
            const QList<HttpRequestWorker*> workers = sendAtOnce(url, queries, "admin", KeptPassword);
            QCOMPARE(workers.size(), queries);
            int answered = 0;
            for (HttpRequestWorker* worker : workers) {
                QVERIFY(settled(worker));
                answered += worker->errorCode == 0 ? 1 : 0;
            }
            const QList<QJsonObject> seen = secured.requests();
            QStringList auths;
            for (const QJsonObject& request : seen.mid(sent))
                auths << request.value("auth").toString();
            sent = seen.size();
            report << QStringLiteral("%1/%2").arg(auths.size()).arg(answered);
            const QString where =
                QStringLiteral("wave %1: %2 of %3 answered; %4").arg(wave).arg(answered).arg(queries).arg(auths.join(", "));
            if (wave == 0) {
                QVERIFY2(answered == 1 && auths.first() == "missing", qPrintable(where));
                largest = queries;
                continue;
            }
            if (newest && queries > 1) {
                // The floor, on the same device after the burst: the fewest
                // of three bursts answered that way (how far either side
                // gets turns on how requests and challenges interleave,
                // which a busy machine shifts).
                burstsAnswered += answered;
                int floor = queries;
                for (int i = 0; i < 3; ++i) {
                    const int got = answerEachChallenge(url, queries, KeptPassword).answered;
                    QVERIFY(got >= 0);
                    floor = qMin(floor, got);
                }
                burstsFloor += floor;
                sent = secured.requests().size();
                continue;
            }
            QVERIFY2(answered == queries, qPrintable(where));
            if (newest) {
                if (waves.at(wave - 1) == 1)
                    QVERIFY2(auths.size() == 1, qPrintable(where));
                continue;
            }
            if (largest >= queries)
                QVERIFY2(double(auths.size()) / answered <= bound, qPrintable(where));
            largest = qMax(largest, queries);
        }
        // (What a burst gets from such a device depends on how the client's
        // requests and the device's challenges interleave: not compared
        // under AddressSanitizer, which slows one side more than the other.)
        if (newest && !UnderAddressSanitizer) {
            qInfo("bursts: %d answered, answering each challenge at once %d", burstsAnswered, burstsFloor);
            QVERIFY2(burstsAnswered >= burstsFloor,
                     qPrintable(QStringLiteral("bursts: %1 answered, answering each challenge at once %2")
                                    .arg(burstsAnswered).arg(burstsFloor)));
        }
        qInfo("requests/answers per wave: %s", qPrintable(report.join(' ')));
    }

    void digestWrongPassword_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        for (const auto& mode : digestModes()) {
            QJsonObject auth = mode.second;
            auth.insert("scheme", "digest");
            QTest::newRow(mode.first.constData()) << auth;
        }
        // As lighttpd does, the device holds every refusal back.
        QTest::newRow("refusals held back") << QJsonObject{{"scheme", "digest"}, {"refusalDelayMs", 300}};
        QTest::newRow("counts exactly, refusals held back")
            << QJsonObject{{"scheme", "digest"}, {"counts", "exact"}, {"refusalDelayMs", 300}};
        QTest::newRow("basic, refusals held back") << QJsonObject{{"scheme", "basic"}, {"refusalDelayMs", 300}};
    }

    // A wrong password, beside a right one the device accepted: each query
    // goes once without an answer and once with it, and ends refused (never
    // by its deadline, also where the device holds refusals back); the right
    // password's queries after it still go out once each.
    void digestWrongPassword()
    {
        QFETCH(QJsonObject, auth);
        auth.insert("user", "admin");
        auth.insert("password", KeptPassword);
        FakeDevice secured;
        QVERIFY2(secured.start({{"protocol", "lapi"}, {"auth", auth}}), qPrintable(secured.errorString()));
        const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        QCOMPARE(sendAtOnce(url, 1, "admin", KeptPassword).value(0)->errorCode, 0);
        int sent = secured.requests().size();
        for (const int queries : {1, 16, 1}) {
            const QList<HttpRequestWorker*> workers = sendAtOnce(url, queries, "admin", "wrong");
            QCOMPARE(workers.size(), queries);
            for (HttpRequestWorker* worker : workers) {
                QVERIFY(settled(worker));
                QCOMPARE(worker->errorCode, int(QNetworkReply::AuthenticationRequiredError));
            }
            const QList<QJsonObject> seen = secured.requests();
            QStringList auths;
            for (const QJsonObject& request : seen.mid(sent))
                auths << request.value("auth").toString().section(':', 0, 0);
            sent = seen.size();
            QVERIFY2(auths.count("missing") == queries && auths.count("refused") == queries, qPrintable(auths.join(", ")));
        }
        // The right password still goes ahead: its answer is sent at once
        // (and answered again only where the device wants another nonce:
        // each taken once, only the newest one - the wrong password's
        // challenges moved it on - or a nonce that aged meanwhile).
        const QList<HttpRequestWorker*> right = sendAtOnce(url, 1, "admin", KeptPassword);
        QCOMPARE(right.size(), 1);
        QCOMPARE(right.first()->errorCode, 0);
        const QList<QJsonObject> rightSeen = secured.requests().mid(sent);
        QVERIFY(!rightSeen.isEmpty() && rightSeen.size() <= 2);
        QVERIFY(rightSeen.first().value("auth").toString() != "missing");
        QCOMPARE(rightSeen.last().value("auth").toString(), QString("accepted"));
    }

    void burstRoundTrips_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        // (Where only the newest nonce is taken no burst is answered whole,
        // by any client: digestLogins compares what is.)
        const QByteArrayList modes{"each count once per nonce", "counted as httpd", "counts exactly", "one-time nonces"};
        for (const auto& mode : digestModes()) {
            QJsonObject auth = mode.second;
            auth.insert("scheme", "digest");
            if (modes.contains(mode.first))
                QTest::newRow(mode.first.constData()) << auth;
        }
        QTest::newRow("basic") << QJsonObject{{"scheme", "basic"}};
    }

    // Through a link with latency, a burst of sixteen takes no more round
    // trips than answering each challenge at once: the first burst after
    // the device accepted one answer, and the next. The round trips are told
    // apart by time, so this holds where the client's own work is small
    // beside the latency: not under AddressSanitizer. A busy machine only
    // adds time, to either side, while a round trip too many shows in every
    // try: up to three tries, each timing both sides anew on new devices.
    void burstRoundTrips()
    {
        QFETCH(QJsonObject, auth);
        if (UnderAddressSanitizer)
            QSKIP("round trips are measured by time");
        constexpr int LatencyMs = 250;
        constexpr int Tries = 3;
        auth.insert("user", "admin");
        auth.insert("password", KeptPassword);
        const QJsonObject config{{"protocol", "lapi"}, {"auth", auth}, {"network", QJsonObject{{"latencyMs", LatencyMs}}}};
        // Half a round trip of the client's own work is no round trip.
        const auto moreRoundTrips = [](qint64 ms, qint64 floorMs) { return ms > floorMs + LatencyMs / 2; };

        QStringList tries;
        bool within = false;
        for (int attempt = 0; attempt < Tries && !within; ++attempt) {
            HttpRequestWorker::ForgetLogins(); // the new device may take an earlier one's port
            FakeDevice plainDevice;
            QVERIFY2(plainDevice.start(config), qPrintable(plainDevice.errorString()));
            const Plain plain =
                answerEachChallenge(plainDevice.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", 16, KeptPassword);
            QVERIFY(plain.answered >= 0);

            FakeDevice secured;
            QVERIFY2(secured.start(config), qPrintable(secured.errorString()));
            const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
            QCOMPARE(sendAtOnce(url, 1, "admin", KeptPassword).size(), 1);
            within = true;
            QStringList bursts;
            for (int burst = 0; burst < 2; ++burst) {
                QElapsedTimer clock;
                clock.start();
                QCOMPARE(sendAtOnce(url, 16, "admin", KeptPassword).size(), 16);
                const qint64 ms = clock.elapsed();
                bursts << QString::number(ms);
                within = within && !moreRoundTrips(ms, plain.ms);
            }
            tries << QStringLiteral("bursts %1 ms, answering each challenge at once %2 ms")
                         .arg(bursts.join(" and ")).arg(plain.ms);
        }
        qInfo("%s", qPrintable(tries.join("; ")));
        QVERIFY2(within, qPrintable(tries.join("; ")));
    }
};

QTEST_MAIN(TestDigestLogins)
#include "tst_digestlogins.moc"
