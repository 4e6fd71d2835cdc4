// The one Digest login of HTTP and RTSP against the worked examples of
// RFC 2617 (section 3.5) and RFC 7616 (section 3.9.1). The "-sess", no-qop
// and second-request rows use the same inputs, their answers worked out with
// an independent implementation.

#include "core/digest.h"

#include <QtTest>

namespace {

const QByteArray kRfc7616 = "realm=\"http-auth@example.org\", qop=\"auth, auth-int\", "
                            "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                            "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
const QByteArray kRfc7616ClientNonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

} // namespace

class TestDigest : public QObject
{
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("clientNonce");
        QTest::addColumn<int>("request"); // the how-many-th answer under the challenge
        QTest::addColumn<QByteArray>("response");

        QTest::newRow("RFC 2617 3.5, MD5")
            << QByteArray("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                          "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")
            << QByteArray("Circle Of Life") << QByteArray("0a4f113b") << 1
            << QByteArray("6629fae49393a05397450978507c4ef1");
        QTest::newRow("RFC 7616 3.9.1, MD5") << "Digest " + kRfc7616 + ", algorithm=MD5" << QByteArray("Circle of Life")
                                             << kRfc7616ClientNonce << 1 << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
        QTest::newRow("RFC 7616 3.9.1, SHA-256")
            << "Digest " + kRfc7616 + ", algorithm=SHA-256" << QByteArray("Circle of Life") << kRfc7616ClientNonce << 1
            << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
        QTest::newRow("MD5-sess") << "Digest " + kRfc7616 + ", algorithm=MD5-sess" << QByteArray("Circle of Life")
                                  << kRfc7616ClientNonce << 1 << QByteArray("e783283f46242139c486a698fec7211d");
        QTest::newRow("SHA-256-sess")
            << "Digest " + kRfc7616 + ", algorithm=SHA-256-sess" << QByteArray("Circle of Life") << kRfc7616ClientNonce << 1
            << QByteArray("2fd51b3a77ad75bad6afad6003e818d767133c46d9e2749e7f5232ae1ea3efd7");
        QTest::newRow("MD5, second request") << "Digest " + kRfc7616 << QByteArray("Circle of Life") << kRfc7616ClientNonce
                                             << 2 << QByteArray("4b5d595ecf2db9df612ea5b45cd97101");
        QTest::newRow("SHA-256 without qop")
            << QByteArray("Digest realm=\"http-auth@example.org\", algorithm=sha-256, "
                          "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\"")
            << QByteArray("Circle of Life") << kRfc7616ClientNonce << 1
            << QByteArray("a1306b0595a6c7fe96c448631fb5cfbd5107bd1fe1da729d978dd7446b812363");
    }

    // The response of each worked example, and the answer around it: the
    // parameters in quotes, the nonce count in eight hex digits, the
    // algorithm as the server named it.
    void answers()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, clientNonce);
        QFETCH(int, request);
        QFETCH(QByteArray, response);

        const QList<YVN::AuthChallenge> challenges = YVN::ParseAuthChallenges(challenge);
        QCOMPARE(challenges.size(), 1);
        YVN::DigestLogin login;
        QVERIFY(login.Take(challenges.first()));
        QByteArray answer;
        for (int i = 0; i < request; ++i)
            answer = login.Answer("Mufasa", password, "GET", "/dir/index.html", clientNonce);

        QVERIFY2(answer.startsWith("Digest username=\"Mufasa\", "), answer.constData());
        QVERIFY2(answer.contains("response=\"" + response + "\""), answer.constData());
        QVERIFY2(answer.contains("uri=\"/dir/index.html\""), answer.constData());
        const QByteArray opaque = challenges.first().parameters.value("opaque");
        QCOMPARE(answer.contains("opaque=\"" + opaque + "\""), !opaque.isEmpty());
        const QByteArray algorithm = challenges.first().parameters.value("algorithm");
        QCOMPARE(answer.contains(", algorithm=" + algorithm), !algorithm.isEmpty());
        const bool qop = challenges.first().parameters.contains("qop");
        QCOMPARE(answer.contains(", qop=auth, nc=0000000" + QByteArray::number(request) + ", cnonce=\"" + clientNonce + "\""),
                 qop);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::newRow("auth-int only") << QByteArray("Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"");
        QTest::newRow("SHA-512-256") << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256");
        QTest::newRow("no nonce") << QByteArray("Digest realm=\"r\", qop=auth");
        // (The session key takes a client nonce, which an answer without qop cannot name.)
        QTest::newRow("MD5-sess without qop") << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess");
        QTest::newRow("basic") << QByteArray("Basic realm=\"r\"");
    }

    // Challenges the login cannot answer leave it as it was.
    void refused()
    {
        QFETCH(QByteArray, challenge);
        YVN::DigestLogin login;
        QVERIFY(login.Take(YVN::ParseAuthChallenges("Digest realm=\"before\", nonce=\"n0\"").first()));
        QVERIFY(!login.Take(YVN::ParseAuthChallenges(challenge).first()));
        QVERIFY(login.Answer("u", "p", "GET", "/").contains("realm=\"before\", nonce=\"n0\""));
    }

    void laterAnswers_data()
    {
        QTest::addColumn<QByteArray>("algorithm");
        QTest::addColumn<bool>("sameClientNonce");
        QTest::newRow("MD5") << QByteArray("MD5") << false;
        QTest::newRow("SHA-256") << QByteArray("SHA-256") << false;
        QTest::newRow("MD5-sess") << QByteArray("MD5-sess") << true;
        QTest::newRow("SHA-256-sess") << QByteArray("SHA-256-sess") << true;
    }

    // A login kept after its first answer answers later requests under the
    // same nonce, counting on; a fresh client nonce each time, but under a
    // "-sess" algorithm the one its session key was made with. A new
    // challenge starts the count and the session again.
    void laterAnswers()
    {
        QFETCH(QByteArray, algorithm);
        QFETCH(bool, sameClientNonce);
        const auto clientNonce = [](const QByteArray& answer) {
            const int at = answer.indexOf("cnonce=\"") + 8;
            return answer.mid(at, answer.indexOf('"', at) - at);
        };
        YVN::DigestLogin login;
        QVERIFY(login.Take(YVN::ParseAuthChallenges("Digest " + kRfc7616 + ", algorithm=" + algorithm).first()));
        QList<QByteArray> nonces;
        for (int i = 1; i <= 3; ++i) {
            const QByteArray answer = login.Answer("Mufasa", "Circle of Life", "GET", "/dir/index.html");
            QVERIFY2(answer.contains(", nc=0000000" + QByteArray::number(i) + ","), answer.constData());
            QCOMPARE(login.NonceCount(), i);
            nonces << clientNonce(answer);
        }
        QCOMPARE(nonces.at(0) == nonces.at(1) && nonces.at(1) == nonces.at(2), sameClientNonce);
        QVERIFY(login.Take(YVN::ParseAuthChallenges("Digest " + kRfc7616 + ", algorithm=" + algorithm).first()));
        const QByteArray fresh = login.Answer("Mufasa", "Circle of Life", "GET", "/dir/index.html");
        QVERIFY2(fresh.contains(", nc=00000001,"), fresh.constData());
        QVERIFY(clientNonce(fresh) != nonces.at(0));
    }

    // Several challenges in one header, quoted commas and escapes, stale.
    void challengeList()
    {
        const QList<YVN::AuthChallenge> challenges = YVN::ParseAuthChallenges(
            "Basic realm=\"b\", Digest realm=\"r, with comma\", nonce=\"n\\\"1\", stale=TRUE, Bearer");
        QCOMPARE(challenges.size(), 3);
        QCOMPARE(challenges[0].scheme, QByteArray("basic"));
        QCOMPARE(challenges[1].scheme, QByteArray("digest"));
        QCOMPARE(challenges[1].parameters.value("realm"), QByteArray("r, with comma"));
        QCOMPARE(challenges[1].parameters.value("nonce"), QByteArray("n\"1"));
        QCOMPARE(challenges[2].scheme, QByteArray("bearer"));
        YVN::DigestLogin login;
        QVERIFY(login.Take(challenges[1]));
        QVERIFY(login.IsStale());
        QVERIFY(login.Answer("u", "p", "GET", "/").contains("nonce=\"n\\\"1\""));
    }

    // The server's next nonce (Authentication-Info, RFC 7616 3.5): later
    // answers go under it from count 1, realm and opaque kept; a header
    // without one changes nothing.
    void nextNonce()
    {
        YVN::DigestLogin login;
        QVERIFY(login.Take(YVN::ParseAuthChallenges("Digest realm=\"r\", qop=\"auth\", nonce=\"n0\", opaque=\"o\"").first()));
        QVERIFY(login.Answer("u", "p", "GET", "/").contains("nc=00000001"));
        const QHash<QByteArray, QByteArray> info =
            YVN::ParseAuthParameters("qop=auth, rspauth=\"ab\", cnonce=\"c\", nc=00000001, nextnonce=\"n,1\"");
        QCOMPARE(info.value("nextnonce"), QByteArray("n,1"));
        QCOMPARE(info.value("nc"), QByteArray("00000001"));
        QVERIFY(!login.TakeNextNonce(YVN::ParseAuthParameters("qop=auth").value("nextnonce")));
        QVERIFY(login.TakeNextNonce(info.value("nextnonce")));
        const QByteArray next = login.Answer("u", "p", "GET", "/");
        QVERIFY2(next.contains("nonce=\"n,1\"") && next.contains("nc=00000001") && next.contains("opaque=\"o\"")
                     && next.contains("realm=\"r\""),
                 next.constData());
    }
};

QTEST_GUILESS_MAIN(TestDigest)
#include "tst_digest.moc"
