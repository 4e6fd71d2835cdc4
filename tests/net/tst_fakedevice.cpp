// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The fake device itself: what the other tests, the demo and the benchmarks rely on.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include "fakedevice.h"
#include "core/digest.h"
#include "net/httprequestworker.h"

// One request of a Digest exchange by hand: under the nonce kept by a name
// (empty: without Authorization), with a nonce count (0: an answer without
// qop), with the right password or not; the status it gets and, for a 401,
// whether its challenge is stale and the realm generation it carries; the
// name the new nonce is kept by (the 401's challenge, or the nextnonce of an
// answer taken).
struct DigestStep
{
    QByteArray under;
    int count = 0;
    bool wrongPassword = false;
    int status = 200;
    bool stale = false;
    int realm = 1;
    QByteArray keep;
    QString auth; // the request log's text
};
Q_DECLARE_METATYPE(DigestStep)

class TestFakeDevice : public QObject
{
    Q_OBJECT

private:
    static QByteArray identityPath() { return QByteArrayLiteral("/LAPI/V1.0/System/DeviceInfo"); }

    // A Digest challenge of the device, as a login to answer it with.
    struct Challenge
    {
        QByteArray realm;
        QByteArray nonce;
        QByteArray opaque;
        bool stale = false;
        YVN::DigestLogin login;
    };

    static bool readChallenge(const QByteArray& head, Challenge& challenge)
    {
        for (const QByteArray& line : head.split('\n')) {
            if (!line.startsWith("WWW-Authenticate: "))
                continue;
            const QList<YVN::AuthChallenge> offers = YVN::ParseAuthChallenges(line.mid(18).trimmed());
            if (offers.isEmpty() || !challenge.login.Take(offers.first()))
                return false;
            challenge.realm = offers.first().parameters.value("realm");
            challenge.nonce = offers.first().parameters.value("nonce");
            challenge.opaque = offers.first().parameters.value("opaque");
            challenge.stale = challenge.login.IsStale();
            return true;
        }
        return false;
    }

    // A connection of the test's own to the device, for exchanges by hand.
    static bool connectTo(QTcpSocket& socket, const FakeDevice& device)
    {
        socket.connectToHost("127.0.0.1", device.port());
        return socket.waitForConnected(10000);
    }

    static QByteArray md5(const QByteArray& text)
    {
        return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
    }

    // The Authorization line of a Digest answer made by hand, from the realm,
    // nonce and opaque of a challenge: with qop auth and this nonce count, or
    // for a count of 0 as RFC 2069 answers, MD5(HA1:nonce:HA2) without qop,
    // nc and cnonce.
    static QByteArray digestLine(const Challenge& challenge, int count, const QByteArray& password = "admin")
    {
        const QByteArray ha1 = md5("admin:" + challenge.realm + ':' + password);
        const QByteArray ha2 = md5("GET:" + identityPath());
        QByteArray line = "Authorization: Digest username=\"admin\", realm=\"" + challenge.realm + "\", nonce=\""
                          + challenge.nonce + "\", uri=\"" + identityPath() + "\", ";
        if (count == 0) {
            line += "response=\"" + md5(ha1 + ':' + challenge.nonce + ':' + ha2) + "\"";
        } else {
            const QByteArray cnonce = "c0ffee" + QByteArray::number(count);
            const QByteArray nc = QByteArray::number(count, 16).rightJustified(8, '0');
            line += "response=\"" + md5(ha1 + ':' + challenge.nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2)
                    + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\"";
        }
        if (!challenge.opaque.isEmpty())
            line += ", opaque=\"" + challenge.opaque + "\"";
        return line + "\r\n";
    }

    // The value of a header of an answer's head; empty when it has none.
    static QByteArray headerValue(const QByteArray& head, const QByteArray& name)
    {
        for (const QByteArray& line : head.split('\n')) {
            if (line.startsWith(name + ": "))
                return line.mid(name.size() + 2).trimmed();
        }
        return QByteArray();
    }

    // The fields of an Authentication-Info value, quoted or not.
    static QHash<QByteArray, QByteArray> infoFields(const QByteArray& info)
    {
        QHash<QByteArray, QByteArray> fields;
        static const QRegularExpression field(QStringLiteral("([A-Za-z]+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
        auto it = field.globalMatch(QString::fromLatin1(info));
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            fields.insert(m.captured(1).toLatin1(), (m.captured(2) + m.captured(3)).toLatin1());
        }
        return fields;
    }

    // One request through the project's request layer; returns the worker
    // (child of this) holding the result.
    HttpRequestWorker* request(const QString& url, const QString& method = "GET", const QByteArray& json = QByteArray(),
                               const QString& xml = QString())
    {
        auto* worker = new HttpRequestWorker(this);
        worker->SetCredentials("admin", "admin");
        HttpRequestInput input(url, method);
        if (!xml.isEmpty()) {
            input.add_xml(xml);
            input.bodyLayout = QueryString;
        }
        if (!json.isEmpty())
            input.add_json(QString::fromUtf8(json));
        QSignalSpy spy(worker, &HttpRequestWorker::on_execution_finished);
        worker->execute(&input);
        spy.wait(20000);
        return worker;
    }

    // One answer read off a plain connection, as it travelled.
    struct Exchange
    {
        bool answered = false;
        QByteArray head;
        int bytes = 0;
        qint64 waitMs = 0;  // from the request to the answer's first byte
        qint64 totalMs = 0; // from the request to the answer's last byte
    };

    // Sends a keep-alive request for the LAPI identity (with these header
    // lines) and reads its answer (head and Content-Length body), or nothing
    // if the device closes first.
    static Exchange exchange(QTcpSocket& socket, const QByteArray& headerLines = QByteArray())
    {
        Exchange result;
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        socket.write("GET " + identityPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headerLines + "\r\n");
        qint64 firstMs = -1;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(100)) {
                if (socket.state() != QAbstractSocket::ConnectedState)
                    break;
                continue;
            }
            if (firstMs < 0)
                firstMs = clock.elapsed();
            answer += socket.readAll();
            const int split = answer.indexOf("\r\n\r\n");
            if (split < 0)
                continue;
            result.head = answer.left(split + 2);
            const QByteArray lengthField = "\r\nContent-Length: ";
            const int at = result.head.indexOf(lengthField);
            const int length = at < 0 ? -1 : result.head.mid(at + lengthField.size(), 12).split('\r').value(0).toInt();
            if (length >= 0 && answer.size() >= split + 4 + length) {
                result.answered = true;
                result.bytes = answer.size();
                result.waitMs = firstMs;
                result.totalMs = clock.elapsed();
                break;
            }
        }
        return result;
    }

    static int status(const Exchange& e) { return e.head.mid(9, 3).toInt(); }

    // Starts a LAPI device, with one configuration object more when it is not empty.
    static bool startLapi(FakeDevice& device, const QString& key, const QJsonObject& value, const QStringList& flags)
    {
        QJsonObject config{{"protocol", "lapi"}};
        if (!value.isEmpty())
            config.insert(key, value);
        return device.start(config, flags) != 0;
    }

private slots:
    // The network options on the wire: requests one after the other on one
    // kept connection until the device closes it, read by a plain socket.
    void networkOptions_data()
    {
        QTest::addColumn<QJsonObject>("network");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("pieceBytes");   // expected pieces; 0: whole
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("answers");      // of four requests on one connection
        QTest::addColumn<bool>("silentClose"); // closed after the last answer, unannounced

        QTest::newRow("loopback") << QJsonObject() << QStringList() << 0 << 0 << 0 << 4 << false;
        QTest::newRow("pieces") << QJsonObject{{"pieces", true}, {"pieceBytes", 100}, {"pieceGapMs", 20}, {"latencyMs", 60}}
                                << QStringList() << 100 << 20 << 60 << 4 << false;
        QTest::newRow("pieces, flags") << QJsonObject() << QStringList{"--piece-bytes", "100", "--piece-gap-ms", "20", "--latency-ms", "60"}
                                       << 100 << 20 << 60 << 4 << false;
        QTest::newRow("pieces, defaults") << QJsonObject{{"pieces", true}} << QStringList() << 1400 << 2 << 30 << 4 << false;
        QTest::newRow("pieces, defaults, flag") << QJsonObject() << QStringList{"--pieces"} << 1400 << 2 << 30 << 4 << false;
        QTest::newRow("close after answer") << QJsonObject{{"closeAfterAnswer", true}} << QStringList() << 0 << 0 << 0 << 1 << true;
        QTest::newRow("close after answer, flag") << QJsonObject() << QStringList{"--close-after-answer"} << 0 << 0 << 0 << 1 << true;
        QTest::newRow("drop every third") << QJsonObject{{"dropEvery", 3}} << QStringList() << 0 << 0 << 0 << 2 << false;
        QTest::newRow("drop every second, flag") << QJsonObject() << QStringList{"--drop-every", "2"} << 0 << 0 << 0 << 1 << false;
        QTest::newRow("pieces and close") << QJsonObject{{"pieces", true}, {"pieceBytes", 100}, {"closeAfterAnswer", true}}
                                          << QStringList() << 100 << 2 << 30 << 1 << true;
        QTest::newRow("pieces and drops") << QJsonObject{{"pieces", true}, {"pieceBytes", 100}, {"dropEvery", 3}} << QStringList()
                                          << 100 << 2 << 30 << 2 << false;
    }

    void networkOptions()
    {
        QFETCH(QJsonObject, network);
        QFETCH(QStringList, flags);
        QFETCH(int, pieceBytes);
        QFETCH(int, gapMs);
        QFETCH(int, latencyMs);
        QFETCH(int, answers);
        QFETCH(bool, silentClose);

        FakeDevice device;
        QVERIFY2(startLapi(device, "network", network, flags), qPrintable(device.errorString()));
        // The test helper's own calls hold on every link.
        QCOMPARE(device.info().value("protocol").toString(), QString("lapi"));

        for (int round = 0; round < 2; ++round) {
            // A fresh connection always gets its first answer.
            QTcpSocket socket;
            QVERIFY(connectTo(socket, device));
            int answered = 0;
            while (answered < 4) {
                if (silentClose && answered > 0)
                    break;
                const Exchange e = exchange(socket);
                if (!e.answered) {
                    QVERIFY2(e.head.isEmpty(), e.head.constData());
                    break;
                }
                ++answered;
                QVERIFY2(e.head.contains("\r\nContent-Length: "), e.head.constData());
                QCOMPARE(e.head.contains("\r\nConnection: keep-alive"), !silentClose);
                QVERIFY2(!e.head.contains("\r\nConnection: close"), e.head.constData());
                // The device's timers never fire early and a busy reader only
                // sees bytes later: the latency, and the latency plus the gaps
                // between the pieces, are lower bounds (1 ms of rounding each).
                QVERIFY2(e.waitMs >= latencyMs - 1, qPrintable(QString::number(e.waitMs)));
                const int pieces = pieceBytes > 0 ? (e.bytes + pieceBytes - 1) / pieceBytes : 1;
                if (pieceBytes > 0 && pieceBytes < 1400)
                    QVERIFY2(pieces >= 3, qPrintable(QString::number(e.bytes)));
                QVERIFY2(e.totalMs >= latencyMs - 1 + (pieces - 1) * (gapMs - 1),
                         qPrintable(QString("%1 ms for %2 pieces").arg(e.totalMs).arg(pieces)));
            }
            QCOMPARE(answered, answers);
            if (answers < 4) {
                // Closed by the device: after the answer, or in place of one.
                QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(20000));
            } else {
                QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
            }
        }
        // A dropped request is not handled: the log holds the answered ones.
        QCOMPARE(device.requests().size(), 2 * answers);
    }

    void manyDevicesInOneProcess()
    {
        FakeDevice devices;
        QVERIFY2(devices.start({{"protocol", "lapi"}, {"count", 3}}), qPrintable(devices.errorString()));
        const QList<quint16> ports = devices.ports();
        QCOMPARE(ports.size(), 3);
        QCOMPARE(QSet<quint16>(ports.begin(), ports.end()).size(), 3);
        QStringList serials;
        for (int i = 0; i < 3; ++i) {
            HttpRequestWorker* w = request(devices.baseUrl(i) + "/LAPI/V1.0/System/DeviceInfo");
            QCOMPARE(w->errorCode, 0);
            serials.append(QJsonDocument::fromJson(w->responseBody).object()["Response"].toObject()["Data"].toObject()["SerialNumber"].toString());
            QCOMPARE(devices.requests(i).size(), 1);
            QCOMPARE(devices.requests(i).first().value("port").toInt(), int(ports.at(i)));
        }
        QCOMPARE(serials, (QStringList{"FD0000000001-0000", "FD0000000001-0001", "FD0000000001-0002"}));
    }

    void flagsOverrideTheConfiguration()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}, {"channels", 1}}, {"--protocol", "isapi", "--channels", "2", "--rtsp-port", "9554"}),
                 qPrintable(device.errorString()));
        const QJsonObject info = device.info();
        QCOMPARE(info.value("protocol").toString(), QStringLiteral("isapi"));
        const QJsonArray channels = info.value("channels").toArray();
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels.at(1).toObject()["streams"].toArray().at(0).toObject()["rtsp"].toString(),
                 QStringLiteral("rtsp://127.0.0.1:9554/Streaming/channels/201"));
        QCOMPARE(request(device.baseUrl() + "/ISAPI/System/deviceInfo")->errorCode, 0);
    }

    void invalidConfigurationIsRefused()
    {
        const QList<QPair<QStringList, QByteArray>> cases{{{"--protocol", "rtsp"}, "protocol"},
                                                          {{"--nonce-uses", "-1"}, "nonceUses"},
                                                          {{"--nonce-window-ms", "-1"}, "nonceWindowMs"},
                                                          {{"--drop-every", "1"}, "dropEvery"},
                                                          {{"--latency-ms", "-5"}, "latencyMs"},
                                                          {{"--auth", "digest", "--digest-counts", "twice"}, "auth.counts"},
                                                          {{"--digest-counts", "exact"}, "auth.counts"},
                                                          {{"--auth", "digest", "--digest-counts", "once", "--nc-check"},
                                                           "auth.ncCheck"},
                                                          {{"--auth", "digest", "--digest-counts", "newest", "--nonce-uses", "2"},
                                                           "auth.nonceUses"},
                                                          {{"--auth", "digest", "--refused-stale"}, "auth.refusedStale"},
                                                          {{"--auth", "digest", "--refusal-delay-ms", "-1"}, "auth.refusalDelayMs"},
                                                          {{"--refusal-delay-ms", "100"}, "auth.refusalDelayMs"},
                                                          {{"--auth", "digest", "--nonce-ends", "never", "--nonce-uses", "2"},
                                                           "auth.nonceEnds"},
                                                          {{"--auth", "digest", "--no-qop", "--nc-check"}, "auth.qop"},
                                                          {{"--auth", "digest", "--digest-counts", "exact", "--no-qop"},
                                                           "auth.qop"},
                                                          {{"--realm-answers", "-1"}, "auth.realmAnswers"},
                                                          {{"--realm-answers", "two"}, "--realm-answers needs a number"},
                                                          {{"--auth", "digest", "--realm-answers", "3", "--nc-check"},
                                                           "auth.realmAnswers"},
                                                          {{"--auth", "digest", "--realm-answers", "3", "--digest-counts", "once"},
                                                           "auth.realmAnswers"},
                                                          {{"--auth", "digest", "--next-nonce", "--nc-check"}, "auth.nextNonce"},
                                                          {{"--auth", "digest", "--next-nonce", "--digest-counts", "newest"},
                                                           "auth.nextNonce"}};
        for (const auto& c : cases) {
            QProcess process;
            process.start(FakeDevice::executable(), c.first);
            QVERIFY(process.waitForFinished(10000));
            QCOMPARE(process.exitCode(), 2);
            QVERIFY(!process.readAllStandardOutput().contains("READY"));
            QVERIFY2(process.readAllStandardError().contains(c.second), c.second.constData());
        }

        // A Digest variation of the wrong type in the configuration file is
        // refused by name, not read as its default.
        const QList<QPair<QJsonObject, QString>> typed{{{{"qop", "none"}}, "auth.qop"},
                                                       {{{"nonceEnds", false}}, "auth.nonceEnds"},
                                                       {{{"realmAnswers", 2.5}}, "auth.realmAnswers"},
                                                       {{{"realmAnswers", "2"}}, "auth.realmAnswers"},
                                                       {{{"nextNonce", 1}}, "auth.nextNonce"}};
        for (const auto& c : typed) {
            QJsonObject auth = c.first;
            auth.insert("scheme", "digest");
            FakeDevice device;
            QCOMPARE(device.start({{"protocol", "lapi"}, {"auth", auth}}), quint16(0));
            QVERIFY2(device.errorString().contains(c.second), qPrintable(device.errorString()));
        }
    }

    // The LAPI PTZ resource takes the start and stop messages the live view sends.
    void lapiPtz_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("responseCode");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("turn left") << "1" << QByteArray(R"({"PTZCmd":1284,"Para1":7,"Para2":0,"Para3":0})") << 0 << 0;
        QTest::newRow("zoom in") << "1" << QByteArray(R"({"PTZCmd":770,"Param1":0,"Param2":3,"Param3":0})") << 0 << 0;
        QTest::newRow("stop") << "2" << QByteArray(R"({"PTZCmd":2305,"Para1":0,"Para2":0,"Para3":0})") << 0 << 0;
        QTest::newRow("answer held back") << "1" << QByteArray(R"({"PTZCmd":1026,"Para1":0,"Para2":5,"Para3":0})") << 0
                                          << 300;
        QTest::newRow("not JSON") << "1" << QByteArray("PTZCmd=1") << 4 << 0;
        QTest::newRow("unknown channel") << "9" << QByteArray(R"({"PTZCmd":1026,"Para1":0,"Para2":5,"Para3":0})") << 4
                                         << 0;
    }

    void lapiPtz()
    {
        QFETCH(QString, channel);
        QFETCH(QByteArray, body);
        QFETCH(int, responseCode);
        QFETCH(int, delayMs);
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}, {"channels", 2}, {"auth", "digest"}}), qPrintable(device.errorString()));
        if (delayMs > 0)
            QVERIFY(device.setFault({{"path", "/LAPI/V1.0/Channels/*"}, {"mode", "delay"}, {"delayMs", delayMs}, {"times", 1}}));
        HttpRequestWorker* w = request(device.baseUrl() + "/LAPI/V1.0/Channels/" + channel + "/PTZ/PTZCtrl", "PUT", body);
        QCOMPARE(w->errorCode, 0);
        QCOMPARE(QJsonDocument::fromJson(w->responseBody).object()["Response"].toObject()["ResponseCode"].toInt(), responseCode);
        const QJsonArray commands = device.ptzCommands();
        if (responseCode == 0) {
            QCOMPARE(commands.size(), 1);
            QCOMPARE(commands.at(0).toObject()["channel"].toInt(), channel.toInt());
            QCOMPARE(commands.at(0).toObject()["command"].toObject(), QJsonDocument::fromJson(body).object());
            // The log says when the command arrived and when its answer left.
            const double received = commands.at(0).toObject()["receivedMs"].toDouble();
            const double answered = commands.at(0).toObject()["answeredMs"].toDouble();
            QVERIFY(received > 0);
            QVERIFY2(answered - received >= delayMs - 5, qPrintable(QString::number(answered - received)));
        } else {
            QVERIFY(commands.isEmpty());
        }
        const QJsonObject logged = device.requests().last();
        QCOMPARE(logged.value("method").toString(), QStringLiteral("PUT"));
        QCOMPARE(FakeDevice::header(logged, "Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(FakeDevice::body(logged), body);
    }

    void isapiPtz()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "isapi"}, {"channels", 2}}), qPrintable(device.errorString()));
        HttpRequestWorker* w = request(device.baseUrl() + "/ISAPI/PTZCtrl/channels/2/continuous", "PUT", QByteArray(),
                                       "<PTZData><pan>-60</pan><tilt>0</tilt><zoom>10</zoom></PTZData>");
        QCOMPARE(w->errorCode, 0);
        QVERIFY(w->responseBody.contains("<statusCode>1</statusCode>"));
        const QJsonObject command = device.ptzCommands().at(0).toObject();
        QCOMPARE(command["channel"].toInt(), 2);
        QCOMPARE(command["command"].toObject()["pan"].toInt(), -60);
    }

    void faultsRunOutAndDelay()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}}), qPrintable(device.errorString()));
        const QString url = device.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        QVERIFY(device.setFaults(QJsonArray{QJsonObject{{"path", "/LAPI/*"}, {"status", 500}, {"times", 1}}}));
        QCOMPARE(request(url)->httpStatusCode, 500);
        QCOMPARE(request(url)->httpStatusCode, 200);

        QVERIFY(device.setFault({{"path", "/LAPI/V1.0/System/DeviceInfo"}, {"delayMs", 300}}));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(request(url)->errorCode, 0);
        QVERIFY(clock.elapsed() >= 290);
        const QList<QJsonObject> seen = device.requests();
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.at(0).value("fault").toString(), QStringLiteral("status"));
        QVERIFY(!seen.at(1).contains("fault"));
    }

    // A careful device: every challenge a fresh nonce; each nonce count taken
    // once per nonce, in any order; a count seen before is a replay, refused
    // without stale; a nonce the device never handed out is refused (stale
    // when the answer is right for it, as for one forgotten).
    void digestCountsAreTakenOnce()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}, {"auth", "digest"}}), qPrintable(device.errorString()));
        QTcpSocket socket;
        QVERIFY(connectTo(socket, device));
        Challenge first;
        Exchange e = exchange(socket);
        QCOMPARE(status(e), 401);
        QVERIFY2(readChallenge(e.head, first), e.head.constData());
        QVERIFY(!first.stale);
        Challenge second;
        QVERIFY(readChallenge(exchange(socket).head, second));
        QVERIFY(second.nonce != first.nonce);

        const QList<QPair<int, int>> steps{{1, 200}, {3, 200}, {1, 401}, {2, 200}, {3, 401}, {4, 200}};
        for (const auto& step : steps) {
            e = exchange(socket, digestLine(first, step.first));
            QCOMPARE(status(e), step.second);
            if (step.second == 401) {
                Challenge fresh;
                QVERIFY(readChallenge(e.head, fresh));
                QVERIFY(!fresh.stale);
            }
        }
        // The other nonce has its own counts.
        QCOMPARE(status(exchange(socket, digestLine(second, 1))), 200);

        Challenge invented;
        QVERIFY(readChallenge("WWW-Authenticate: Digest realm=\"" + first.realm
                                  + "\", qop=\"auth\", nonce=\"00112233445566778899aabbccddeeff\"",
                              invented));
        e = exchange(socket, digestLine(invented, 1));
        Challenge staleOne;
        QVERIFY(readChallenge(e.head, staleOne));
        QVERIFY(staleOne.stale);
        QCOMPARE(status(exchange(socket, digestLine(invented, 1, "wrong"))), 401);
        QCOMPARE(status(exchange(socket, digestLine(first, 5, "wrong"))), 401);

        QStringList auths;
        for (const QJsonObject& request : device.requests())
            auths << request.value("auth").toString();
        QCOMPARE(auths, (QStringList{"missing", "missing", "accepted", "accepted", "refused: nonce count replayed",
                                     "accepted", "refused: nonce count replayed", "accepted", "accepted",
                                     "refused: stale nonce", "refused: unknown nonce", "refused: wrong digest response"}));
    }

    void digestNonceGoesStale_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("configuration") << QJsonObject{{"scheme", "digest"}, {"nonceUses", 2}} << QStringList();
        QTest::newRow("flags") << QJsonObject() << QStringList{"--auth", "digest", "--nonce-uses", "2"};
    }

    // With nonceUses a nonce answers that many requests; the next right answer
    // under it gets 401 with a fresh nonce and stale=TRUE, and so does any
    // later one under it. The fresh nonce starts again.
    void digestNonceGoesStale()
    {
        QFETCH(QJsonObject, auth);
        QFETCH(QStringList, flags);
        FakeDevice device;
        QVERIFY2(startLapi(device, "auth", auth, flags), qPrintable(device.errorString()));
        QTcpSocket socket;
        QVERIFY(connectTo(socket, device));
        Challenge first;
        QVERIFY(readChallenge(exchange(socket).head, first));
        QCOMPARE(status(exchange(socket, digestLine(first, 1))), 200);
        QCOMPARE(status(exchange(socket, digestLine(first, 2))), 200);
        Exchange e = exchange(socket, digestLine(first, 3));
        QCOMPARE(status(e), 401);
        Challenge renewed;
        QVERIFY(readChallenge(e.head, renewed));
        QVERIFY(renewed.stale);
        QVERIFY(renewed.nonce != first.nonce);
        QVERIFY(e.head.contains("stale=TRUE"));
        QCOMPARE(status(exchange(socket, digestLine(first, 4))), 401);
        QCOMPARE(status(exchange(socket, digestLine(renewed, 1))), 200);
        QCOMPARE(status(exchange(socket, digestLine(renewed, 2))), 200);

        QStringList auths;
        for (const QJsonObject& request : device.requests())
            auths << request.value("auth").toString();
        QCOMPARE(auths, (QStringList{"missing", "accepted", "accepted", "refused: stale nonce", "refused: stale nonce",
                                     "accepted", "accepted"}));
    }

    // Counted strictly, as a web server with its count check on: challenges
    // of one time window carry the same nonce (or each its own), each a new
    // client (opaque); a client's counts must rise, a count not above its
    // highest or under an older nonce is refused with a challenge for the
    // same client; clients count apart; an answer from a client the device
    // does not know, or under a nonce past its lifetime, is stale.
    void digestCountsRiseStrictly()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}},
                              {"--auth", "digest", "--nc-check", "--nonce-window-ms", "60000",
                               "--nonce-lifetime-ms", "600000"}),
                 qPrintable(device.errorString()));
        QTcpSocket socket;
        QVERIFY(connectTo(socket, device));
        Challenge a;
        Challenge b;
        QVERIFY(readChallenge(exchange(socket).head, a));
        QVERIFY(readChallenge(exchange(socket).head, b));
        // Both in one window (unless it turned just now).
        QVERIFY(a.nonce == b.nonce || a.nonce.left(a.nonce.indexOf('-')) != b.nonce.left(b.nonce.indexOf('-')));
        QVERIFY(!a.opaque.isEmpty() && a.opaque != b.opaque);

        const QList<QPair<int, int>> steps{{1, 200}, {3, 200}, {2, 401}, {3, 401}, {4, 200}};
        for (const auto& step : steps) {
            const Exchange e = exchange(socket, digestLine(a, step.first));
            QCOMPARE(status(e), step.second);
            if (step.second == 401) {
                Challenge again;
                QVERIFY(readChallenge(e.head, again));
                QVERIFY(!again.stale);
                QCOMPARE(again.opaque, a.opaque);
            }
        }
        QCOMPARE(status(exchange(socket, digestLine(b, 1))), 200);

        Challenge unknown = a;
        unknown.opaque = "0123456789abcdef";
        Exchange e = exchange(socket, digestLine(unknown, 9));
        Challenge fresh;
        QVERIFY(readChallenge(e.head, fresh));
        QVERIFY(fresh.stale);
        QVERIFY(fresh.opaque != unknown.opaque && fresh.opaque != a.opaque);
        QCOMPARE(status(exchange(socket, digestLine(a, 5, "wrong"))), 401);

        QStringList auths;
        for (const QJsonObject& request : device.requests())
            auths << request.value("auth").toString();
        QCOMPARE(auths, (QStringList{"missing", "missing", "accepted", "accepted",
                                     "refused: nonce count not above the highest",
                                     "refused: nonce count not above the highest", "accepted", "accepted",
                                     "refused: unknown client", "refused: wrong digest response"}));

        // A short lifetime: the nonce of the first challenge turns stale; the
        // stale challenge keeps the client and brings the window's nonce.
        FakeDevice brief;
        QVERIFY2(brief.start({{"protocol", "lapi"},
                              {"auth", QJsonObject{{"scheme", "digest"}, {"ncCheck", true}, {"nonceWindowMs", 20},
                                                   {"nonceLifetimeMs", 60}}}}),
                 qPrintable(brief.errorString()));
        QTcpSocket briefSocket;
        QVERIFY(connectTo(briefSocket, brief));
        Challenge first;
        QVERIFY(readChallenge(exchange(briefSocket).head, first));
        int count = 0;
        Challenge renewed;
        QTRY_VERIFY_WITH_TIMEOUT(readChallenge(exchange(briefSocket, digestLine(first, ++count)).head, renewed), 20000);
        QVERIFY(renewed.stale);
        QCOMPARE(renewed.opaque, first.opaque);
        QVERIFY(renewed.nonce != first.nonce);
        QCOMPARE(brief.requests().last().value("auth").toString(), QString("refused: stale nonce"));

        // A nonce a challenge, refusals stale: a newer nonce starts a new
        // count, an older one is refused whatever its count.
        FakeDevice each;
        QVERIFY2(each.start({{"protocol", "lapi"}}, {"--auth", "digest", "--nc-check", "--nonce-window-ms", "0",
                                                     "--nc-refused-stale"}),
                 qPrintable(each.errorString()));
        QTcpSocket eachSocket;
        QVERIFY(connectTo(eachSocket, each));
        Challenge older;
        QVERIFY(readChallenge(exchange(eachSocket).head, older));
        QCOMPARE(status(exchange(eachSocket, digestLine(older, 1))), 200);
        Challenge newer;
        QVERIFY(readChallenge(exchange(eachSocket, digestLine(older, 1)).head, newer));
        QVERIFY(newer.stale);
        QCOMPARE(newer.opaque, older.opaque);
        QVERIFY(newer.nonce != older.nonce);
        QCOMPARE(status(exchange(eachSocket, digestLine(newer, 1))), 200);
        Challenge after;
        QVERIFY(readChallenge(exchange(eachSocket, digestLine(older, 5)).head, after));
        QVERIFY(after.stale);
        QCOMPARE(status(exchange(eachSocket, digestLine(newer, 3))), 200);
        QCOMPARE(status(exchange(eachSocket, digestLine(newer, 2))), 401);
        auths.clear();
        for (const QJsonObject& request : each.requests())
            auths << request.value("auth").toString();
        QCOMPARE(auths, (QStringList{"missing", "accepted", "refused: nonce count not above the highest", "accepted",
                                     "refused: nonce older than the client's last", "accepted",
                                     "refused: nonce count not above the highest"}));
    }

    void digestOnTheWire_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("qop");       // the challenges offer qop="auth"
        QTest::addColumn<bool>("nextNonce"); // answers taken carry Authentication-Info
        QTest::addColumn<QList<DigestStep>>("steps");

        using S = DigestStep;
        // A 401 to a request without a login, of a realm generation.
        auto challenged = [](const QByteArray& keep, int realm = 1) {
            return S{"", 0, false, 401, false, realm, keep, "missing"};
        };
        auto taken = [](const QByteArray& under, int count, const QByteArray& keep = QByteArray()) {
            return S{under, count, false, 200, false, 1, keep, "accepted"};
        };
        // A right answer refused, with the challenge it gets.
        auto refused = [](const QByteArray& under, int count, bool stale, const QString& why,
                          const QByteArray& keep = QByteArray(), int realm = 1) {
            return S{under, count, false, 401, stale, realm, keep, "refused: " + why};
        };
        // An answer with a wrong password: never stale.
        auto wrong = [](const QByteArray& under, int count, const QByteArray& keep = QByteArray(), int realm = 1) {
            return S{under, count, true, 401, false, realm, keep, "refused: wrong digest response"};
        };
        const QJsonObject digest{{"scheme", "digest"}};
        auto with = [&](const QJsonObject& more) {
            QJsonObject auth = digest;
            for (auto it = more.begin(); it != more.end(); ++it)
                auth.insert(it.key(), it.value());
            return auth;
        };
        const QStringList flags{"--auth", "digest"};

        // The strict counts. A right answer refused for its count or its
        // nonce is stale as the device is told (refusedStale); a wrong
        // password never is, nor a right answer under a nonce signed as the
        // device signs but not by it ("forged"), which is unknown to it.
        const QString unknown = "unknown nonce";

        // Counts 1, 2, 3 ... in turn under each nonce; a skipped or a
        // repeated count is refused; a refusal changes no count.
        auto exact = [&](bool stale) {
            const QString notNext = "nonce count not the next";
            return QList<S>{challenged("a"),
                            challenged("b"),
                            taken("a", 1),
                            taken("a", 2),
                            refused("a", 4, stale, notNext, "c"),
                            refused("a", 2, stale, notNext),
                            taken("a", 3),
                            refused("b", 2, stale, notNext),
                            taken("b", 1),
                            taken("c", 1),
                            wrong("a", 4),
                            refused("forged", 1, false, unknown),
                            taken("a", 4)};
        };
        QTest::newRow("exact") << with({{"counts", "exact"}}) << QStringList() << true << false << exact(false);
        QTest::newRow("exact, stale, flags") << QJsonObject()
                                             << flags + QStringList{"--digest-counts", "exact", "--refused-stale"}
                                             << true << false << exact(true);

        // Each nonce taken once, at count 1.
        auto once = [&](bool stale) {
            const QString used = "nonce already used";
            return QList<S>{challenged("a"),
                            challenged("b"),
                            taken("a", 1),
                            refused("a", 1, stale, used, "c"),
                            refused("a", 2, stale, used),
                            refused("b", 2, stale, "nonce count not the first"),
                            taken("b", 1),
                            taken("c", 1),
                            wrong("a", 1),
                            refused("forged", 1, false, unknown)};
        };
        QTest::newRow("once, flags") << QJsonObject() << flags + QStringList{"--digest-counts", "once"} << true << false
                                     << once(false);
        QTest::newRow("once, stale") << with({{"counts", "once"}, {"refusedStale", true}}) << QStringList() << true
                                     << false << once(true);

        // Only the nonce handed out last: by a 401, or as the nextnonce of
        // the last answer taken.
        auto newest = [&](bool stale) {
            const QString notNewest = "nonce not the newest";
            return QList<S>{challenged("a"),
                            challenged("b"),
                            refused("a", 1, stale, notNewest, "c"),
                            refused("b", 1, stale, notNewest, "d"),
                            taken("d", 1, "e"),
                            taken("e", 1, "f"),
                            refused("e", 2, stale, notNewest, "g"),
                            wrong("g", 1, "h"),
                            refused("g", 1, stale, notNewest, "i"),
                            refused("forged", 1, false, unknown, "j"),
                            taken("j", 1, "k"),
                            taken("k", 1)};
        };
        QTest::newRow("newest") << with({{"counts", "newest"}}) << QStringList() << true << true << newest(false);
        QTest::newRow("newest, stale, flags") << QJsonObject()
                                              << flags + QStringList{"--digest-counts", "newest", "--refused-stale"}
                                              << true << true << newest(true);

        // Without qop: one answer, the same every time, taken again and
        // again under one nonce; an answer naming a qop is refused, and
        // changes nothing.
        const QList<S> noQop{challenged("a"),
                             taken("a", 0),
                             taken("a", 0),
                             taken("a", 0),
                             refused("a", 1, false, "qop not offered"),
                             wrong("a", 0),
                             taken("a", 0)};
        QTest::newRow("no qop") << with({{"qop", false}}) << QStringList() << false << false << noQop;
        // ... and nonceUses still ends a nonce, stale as by default.
        const QList<S> noQopUses{challenged("a"), taken("a", 0), taken("a", 0),
                                 refused("a", 0, true, "stale nonce", "b"), taken("b", 0)};
        QTest::newRow("no qop, nonce uses, flags") << QJsonObject() << flags + QStringList{"--no-qop", "--nonce-uses", "2"}
                                                   << false << false << noQopUses;

        // The (N+1)th right answer under a nonce of N uses, and every later
        // one: stale as by default (the nonce is dropped: a wrong answer
        // under it is for an unknown nonce), or plain (the nonce is held:
        // a wrong answer is told as such); the fresh nonce starts again.
        auto ends = [&](bool stale) {
            const QString why = stale ? "stale nonce" : "nonce ended";
            const S wrongAfter{"a", 5, true, 401, false, 1, "",
                               stale ? "refused: unknown nonce" : "refused: wrong digest response"};
            return QList<S>{challenged("a"),
                            taken("a", 1),
                            taken("a", 2),
                            refused("a", 3, stale, why, "b"),
                            refused("a", 4, stale, why),
                            wrongAfter,
                            taken("b", 1),
                            taken("b", 2),
                            refused("b", 3, stale, why)};
        };
        QTest::newRow("nonce ends plain") << with({{"nonceUses", 2}, {"nonceEnds", "plain"}}) << QStringList() << true
                                          << false << ends(false);
        QTest::newRow("nonce ends plain, flags") << QJsonObject()
                                                 << flags + QStringList{"--nonce-uses", "2", "--nonce-ends", "plain"}
                                                 << true << false << ends(false);
        QTest::newRow("nonce ends stale") << with({{"nonceUses", 2}, {"nonceEnds", "stale"}}) << QStringList() << true
                                          << false << ends(true);

        // The realm moves on after every second answer taken (device-wide).
        // A nonce answered before a move is refused, plainly, with the new
        // realm; one handed out before a move but never answered takes its
        // first answer, checked against its own realm, and is old after it.
        const QString changed = "realm changed";
        const QList<S> realm{challenged("a"),
                             challenged("b"),
                             taken("a", 1),
                             taken("a", 2),
                             challenged("c", 2),
                             refused("a", 3, false, changed, "d", 2),
                             wrong("b", 1, "", 2),
                             taken("b", 1),
                             refused("b", 2, false, changed, "", 2),
                             taken("c", 1),
                             refused("c", 2, false, changed, "e", 3),
                             taken("d", 1),
                             taken("e", 1),
                             challenged("f", 4),
                             taken("f", 1),
                             taken("f", 2),
                             refused("f", 3, false, changed, "", 5)};
        QTest::newRow("realm answers") << with({{"realmAnswers", 2}}) << QStringList() << true << false << realm;
        QTest::newRow("realm answers, flags") << QJsonObject() << flags + QStringList{"--realm-answers", "2"} << true
                                              << false << realm;

        // Every answer taken hands out a nextnonce, counted from 1, and
        // supersedes its nonce: a right answer under it is stale; nonces
        // count apart; an answer without qop gets its own response
        // authentication.
        const QString superseded = "nonce superseded";
        const QList<S> next{challenged("a"),
                            challenged("b"),
                            taken("a", 1, "a2"),
                            refused("a", 2, true, superseded, "c"),
                            taken("a2", 1, "a3"),
                            taken("b", 1, "b2"),
                            wrong("b2", 1),
                            refused("a2", 2, true, superseded),
                            taken("a3", 0, "a4"),
                            refused("a3", 0, true, superseded),
                            taken("a4", 1),
                            taken("c", 1),
                            taken("b2", 1)};
        QTest::newRow("next nonce") << with({{"nextNonce", true}}) << QStringList() << true << true << next;
        // Without qop: a qop named under a superseded nonce is refused for
        // the qop first.
        const QList<S> nextNoQop{challenged("a"),
                                 taken("a", 0, "b"),
                                 refused("a", 0, true, superseded, "c"),
                                 refused("a", 1, false, "qop not offered"),
                                 taken("b", 0, "d"),
                                 taken("c", 0, "e"),
                                 taken("d", 0)};
        QTest::newRow("next nonce, no qop, flags") << QJsonObject() << flags + QStringList{"--next-nonce", "--no-qop"}
                                                   << false << true << nextNoQop;
    }

    // Digest by hand on the wire, one kept connection: what each answer
    // gets; that every 401 and every nextnonce brings a nonce not seen
    // before; each 401's challenge, stale or not, with the realm of the
    // moment and qop offered or not; and, for next nonces, the response
    // authentication of each answer taken (with the answer's qop fields, or
    // without them). The request log tells each refusal's reason, a count
    // or a nonce refused apart from a wrong password.
    void digestOnTheWire()
    {
        QFETCH(QJsonObject, auth);
        QFETCH(QStringList, flags);
        QFETCH(bool, qop);
        QFETCH(bool, nextNonce);
        QFETCH(QList<DigestStep>, steps);

        FakeDevice device;
        QVERIFY2(startLapi(device, "auth", auth, flags), qPrintable(device.errorString()));
        QTcpSocket socket;
        QVERIFY(connectTo(socket, device));

        // The first generation is the realm as it always was.
        auto realmOf = [](int generation) {
            const QByteArray realm = "LAPI FD-1000";
            return generation > 1 ? realm + " #" + QByteArray::number(generation) : realm;
        };
        QHash<QByteArray, Challenge> kept;
        QSet<QByteArray> seen;
        QStringList expectedAuths;
        for (int i = 0; i < steps.size(); ++i) {
            const DigestStep& step = steps.at(i);
            const QByteArray where = "step " + QByteArray::number(i + 1);
            QByteArray login;
            if (!step.under.isEmpty()) {
                QVERIFY2(kept.contains(step.under), where.constData());
                login = digestLine(kept.value(step.under), step.count, step.wrongPassword ? "wrong" : "admin");
            }
            const Exchange e = exchange(socket, login);
            QVERIFY2(e.answered, where.constData());
            QVERIFY2(status(e) == step.status, (where + '\n' + e.head).constData());
            expectedAuths << step.auth;

            Challenge fresh;
            if (step.status == 401) {
                QVERIFY2(readChallenge(e.head, fresh), e.head.constData());
                QVERIFY2(fresh.stale == step.stale, (where + '\n' + e.head).constData());
                QCOMPARE(fresh.realm, realmOf(step.realm));
                QCOMPARE(headerValue(e.head, "WWW-Authenticate").contains("qop="), qop);
                QVERIFY2(!e.head.contains("Authentication-Info"), e.head.constData());
                if (!kept.contains("forged")) {
                    // Signed as the device signs, but not by it; under the
                    // realm and opaque of the first challenge.
                    Challenge forged = fresh;
                    forged.nonce = "1-00112233445566778899aabbccddeeff";
                    kept.insert("forged", forged);
                }
            } else if (nextNonce) {
                const QByteArray info = headerValue(e.head, "Authentication-Info");
                const QHash<QByteArray, QByteArray> fields = infoFields(info);
                QVERIFY2(!fields.value("nextnonce").isEmpty(), e.head.constData());
                // The answer's digest over ":" and the uri alone.
                const Challenge& answered = kept.value(step.under);
                const QByteArray ha1 = md5("admin:" + answered.realm + ":admin");
                const QByteArray ha2 = md5(':' + identityPath());
                if (step.count == 0) {
                    QCOMPARE(fields.value("rspauth"), md5(ha1 + ':' + answered.nonce + ':' + ha2));
                    QVERIFY2(!fields.contains("qop") && !fields.contains("nc") && !fields.contains("cnonce"),
                             info.constData());
                } else {
                    const QByteArray nc = QByteArray::number(step.count, 16).rightJustified(8, '0');
                    const QByteArray cnonce = "c0ffee" + QByteArray::number(step.count);
                    QCOMPARE(fields.value("rspauth"),
                             md5(ha1 + ':' + answered.nonce + ':' + nc + ':' + cnonce + ":auth:" + ha2));
                    QCOMPARE(fields.value("qop"), QByteArray("auth"));
                    QCOMPARE(fields.value("nc"), nc);
                    QCOMPARE(fields.value("cnonce"), cnonce);
                }
                // Answered under the same realm and opaque as the nonce it follows.
                fresh = answered;
                fresh.nonce = fields.value("nextnonce");
            } else {
                QVERIFY2(!e.head.contains("Authentication-Info"), e.head.constData());
            }
            if (!fresh.nonce.isEmpty()) {
                QVERIFY2(!seen.contains(fresh.nonce), where.constData());
                seen.insert(fresh.nonce);
            }
            if (!step.keep.isEmpty()) {
                QVERIFY2(!fresh.nonce.isEmpty(), where.constData());
                kept.insert(step.keep, fresh);
            }
        }

        QStringList auths;
        for (const QJsonObject& request : device.requests())
            auths << request.value("auth").toString();
        QCOMPARE(auths, expectedAuths);
    }

    void schemeSwitch_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("fromBasic");
        QTest::newRow("basic to digest") << QJsonObject{{"scheme", "basic"}, {"schemeAnswers", 2}} << QStringList()
                                         << true;
        QTest::newRow("digest to basic, flags") << QJsonObject()
                                                << QStringList{"--auth", "digest", "--scheme-answers", "2"} << false;
    }

    // A login whose owner switched its scheme: the first two answers are
    // taken in the first scheme; from then on every challenge asks for the
    // other one, a right answer in the first is refused with it, and an
    // answer in the new one is taken.
    void schemeSwitch()
    {
        QFETCH(QJsonObject, auth);
        QFETCH(QStringList, flags);
        QFETCH(bool, fromBasic);

        FakeDevice device;
        QVERIFY2(startLapi(device, "auth", auth, flags), qPrintable(device.errorString()));
        QTcpSocket socket;
        QVERIFY(connectTo(socket, device));
        const QByteArray basic = "Authorization: Basic " + QByteArray("admin:admin").toBase64() + "\r\n";
        // The scheme a 401 asks for, and its Digest challenge.
        Challenge digest;
        const auto asks = [&digest](const Exchange& e) {
            const QByteArray offer = headerValue(e.head, "WWW-Authenticate");
            if (offer.startsWith("Digest "))
                return readChallenge(e.head, digest) ? QByteArray("digest") : QByteArray("bad digest");
            return offer.left(offer.indexOf(' ')).toLower();
        };
        const QByteArray first = fromBasic ? "basic" : "digest";
        const QByteArray second = fromBasic ? "digest" : "basic";
        // An answer in each scheme, the Digest one counted under the last challenge.
        int count = 0;
        const auto answer = [&](const QByteArray& scheme) {
            return scheme == "basic" ? basic : digestLine(digest, ++count);
        };

        Exchange e = exchange(socket);
        QCOMPARE(status(e), 401);
        QCOMPARE(asks(e), first);
        for (int taken = 0; taken < 2; ++taken)
            QCOMPARE(status(exchange(socket, answer(first))), 200);
        e = exchange(socket, answer(first));
        QCOMPARE(status(e), 401);
        QCOMPARE(asks(e), second);
        count = 0;
        QCOMPARE(status(exchange(socket, answer(second))), 200);
        e = exchange(socket);
        QCOMPARE(status(e), 401);
        QCOMPARE(asks(e), second);
        count = 0;
        QCOMPARE(status(exchange(socket, answer(second))), 200);
        QCOMPARE(status(exchange(socket, answer(first))), 401);

        QStringList auths;
        for (const QJsonObject& request : device.requests())
            auths << request.value("auth").toString();
        const QString refused = "refused: not " + QString::fromLatin1(second);
        QCOMPARE(auths, QStringList({"missing", "accepted", "accepted", refused, "accepted", "missing", "accepted",
                                     refused}));
    }

    void refusedLoginIsHeldBack_data()
    {
        QTest::addColumn<QJsonObject>("auth");
        QTest::addColumn<int>("challenges"); // 401s to requests without a login; the first one is answered
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("refusal");

        const QJsonObject basic{{"scheme", "basic"}, {"refusalDelayMs", 300}};
        const QJsonObject digest{{"scheme", "digest"}, {"refusalDelayMs", 300}};
        QJsonObject exact = digest;
        exact.insert("counts", "exact");
        QJsonObject newest = digest;
        newest.insert("counts", "newest");
        newest.insert("refusedStale", true);
        QTest::newRow("basic, wrong password") << basic << 1 << 1 << QByteArray("wrong") << "refused: wrong basic credentials";
        QTest::newRow("digest, wrong password") << digest << 1 << 1 << QByteArray("wrong")
                                                << "refused: wrong digest response";
        QTest::newRow("digest exact, count skipped") << exact << 1 << 2 << QByteArray("admin")
                                                     << "refused: nonce count not the next";
        QTest::newRow("digest newest, older nonce, stale") << newest << 2 << 1 << QByteArray("admin")
                                                           << "refused: nonce not the newest";
    }

    // A refused login's 401 leaves no sooner than the delay (a busy machine
    // only makes it later); a connection closed while its refusal is held
    // leaves the device serving.
    void refusedLoginIsHeldBack()
    {
        QFETCH(QJsonObject, auth);
        QFETCH(int, challenges);
        QFETCH(int, count);
        QFETCH(QByteArray, password);
        QFETCH(QString, refusal);
        const int delayMs = auth.value("refusalDelayMs").toInt();

        FakeDevice device;
        QVERIFY2(startLapi(device, "auth", auth, QStringList()), qPrintable(device.errorString()));
        QTcpSocket socket;
        QVERIFY(connectTo(socket, device));
        Challenge first;
        for (int i = 0; i < challenges; ++i) {
            const Exchange e = exchange(socket);
            QCOMPARE(status(e), 401);
            Challenge challenge;
            if (auth.value("scheme") == "digest")
                QVERIFY2(readChallenge(e.head, i == 0 ? first : challenge), e.head.constData());
        }
        const QByteArray login = auth.value("scheme") == "basic"
                                     ? "Authorization: Basic " + QByteArray("admin:" + password).toBase64() + "\r\n"
                                     : digestLine(first, count, password);
        Exchange e = exchange(socket, login);
        QCOMPARE(status(e), 401);
        QVERIFY2(e.waitMs >= delayMs - 1, qPrintable(QString::number(e.waitMs)));
        QCOMPARE(device.requests().last().value("auth").toString(), refusal);

        // Closed while its refusal is held: the refusal asked for on another
        // connection after it comes, and the device still answers.
        QTcpSocket closing;
        QVERIFY(connectTo(closing, device));
        closing.write("GET " + identityPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + login + "\r\n");
        const int logged = device.requests().size();
        QTRY_COMPARE_WITH_TIMEOUT(device.requests().size(), logged + 1, 20000);
        closing.abort();
        e = exchange(socket, login);
        QCOMPARE(status(e), 401);
        QVERIFY2(e.waitMs >= delayMs - 1, qPrintable(QString::number(e.waitMs)));
        QCOMPARE(device.info().value("protocol").toString(), QString("lapi"));
    }

    // The delay holds only the refused answer: with a refusal held far longer
    // than any wait of the test, a challenge to a request without a login and
    // a login taken, on another connection, still come, and the held one has
    // not.
    void refusalDelayHoldsOnlyTheRefused()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}}, {"--auth", "digest", "--refusal-delay-ms", "600000"}),
                 qPrintable(device.errorString()));
        QTcpSocket held;
        QVERIFY(connectTo(held, device));
        Challenge challenge;
        QVERIFY(readChallenge(exchange(held).head, challenge));
        held.write("GET " + identityPath() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + digestLine(challenge, 1, "wrong")
                   + "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(device.requests().size(), 2, 20000);

        QTcpSocket other;
        QVERIFY(connectTo(other, device));
        Challenge otherChallenge;
        const Exchange e = exchange(other);
        QCOMPARE(status(e), 401);
        QVERIFY(readChallenge(e.head, otherChallenge));
        QCOMPARE(status(exchange(other, digestLine(otherChallenge, 1))), 200);
        QCOMPARE(held.bytesAvailable(), 0);
        QVERIFY(!held.waitForReadyRead(0));

        held.abort();
        QCOMPARE(status(exchange(other, digestLine(otherChallenge, 2))), 200);
        QStringList auths;
        for (const QJsonObject& request : device.requests())
            auths << request.value("auth").toString();
        QCOMPARE(auths, (QStringList{"missing", "refused: wrong digest response", "missing", "accepted", "accepted"}));
    }

    void basicLoginIsMaskedInTheLog()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "lapi"}, {"auth", QJsonObject{{"scheme", "basic"}, {"user", "admin"}, {"password", "admin"}}}}),
                 qPrintable(device.errorString()));
        QCOMPARE(request(device.baseUrl() + "/LAPI/V1.0/System/DeviceInfo")->errorCode, 0);
        const QJsonObject answered = device.requests().last();
        QCOMPARE(answered.value("auth").toString(), QStringLiteral("accepted"));
        QCOMPARE(FakeDevice::header(answered, "Authorization"), QStringLiteral("Basic ***"));
    }

    void isapiPagesHoldAtMostTheLimit()
    {
        FakeDevice device;
        QVERIFY2(device.start({{"protocol", "isapi"}, {"channels", 1}, {"recordings", QJsonObject{{"date", "2019-06-01"}, {"count", 150}}}}),
                 qPrintable(device.errorString()));
        const QString body = "<CMSearchDescription><searchID>x</searchID><trackIDList><trackID>101</trackID></trackIDList>"
                             "<timeSpanList><timeSpan><startTime>2019-06-01T00:00:00Z</startTime><endTime>2019-06-01T23:59:59Z</endTime>"
                             "</timeSpan></timeSpanList><maxResults>500</maxResults><searchResultPostion>%1</searchResultPostion>"
                             "</CMSearchDescription>";
        HttpRequestWorker* first = request(device.baseUrl() + "/ISAPI/ContentMgmt/search/", "POST", QByteArray(), body.arg(0));
        QCOMPARE(first->errorCode, 0);
        QVERIFY(first->responseBody.contains("<responseStatusStrg>MORE</responseStatusStrg>"));
        QVERIFY(first->responseBody.contains("<numOfMatches>100</numOfMatches>"));
        HttpRequestWorker* second = request(device.baseUrl() + "/ISAPI/ContentMgmt/search", "POST", QByteArray(), body.arg(100));
        QVERIFY(second->responseBody.contains("<responseStatusStrg>OK</responseStatusStrg>"));
        QVERIFY(second->responseBody.contains("<numOfMatches>50</numOfMatches>"));
        HttpRequestWorker* beyond = request(device.baseUrl() + "/ISAPI/ContentMgmt/search", "POST", QByteArray(), body.arg(150));
        QVERIFY(beyond->responseBody.contains("<responseStatusStrg>NO MATCHES</responseStatusStrg>"));
    }
};

QTEST_GUILESS_MAIN(TestFakeDevice)
#include "tst_fakedevice.moc"
