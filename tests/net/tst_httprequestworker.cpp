// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "fakedevice.h"
#include "hostilehttpserver.h"
#include "sanitizers.h"
#include "net/curlnetworkmanager.h"
#include "net/httprequestworker.h"
#include "net/restapi_uniview.h"
#include "timerorder.h"
#include "workerwaits.h"

namespace {

// Resident memory of the process, and its peak since ResetPeakMemory, in KiB.
qint64 memoryKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool ResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

QStringList g_logLines;

void keepLogLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_logLines << text;
}

// Ends the test run when the thread under test stops handling events: the
// ticks of a timer on that thread must keep coming while the watchdog lives.
// (A thread that stands still cannot fail its own test; it would only hang.)
class EventLoopWatchdog
{
public:
    explicit EventLoopWatchdog(int stillSeconds)
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        ticker.start(10);
        watcher = std::thread([this, stillSeconds] {
            std::unique_lock<std::mutex> lock(mutex);
            int seen = -1;
            while (!stopping) {
                if (ticks.load() == seen) {
                    // Straight to stderr: the test may have a message handler of its own.
                    fprintf(stderr, "FAIL!  : the thread under test handled no event for %d s\n", stillSeconds);
                    fflush(stderr);
                    std::abort();
                }
                seen = ticks.load();
                stop.wait_for(lock, std::chrono::seconds(stillSeconds), [this] { return stopping; });
            }
        });
    }

    ~EventLoopWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        stop.notify_all();
        watcher.join();
    }

    int Ticks() const { return ticks.load(); }

private:
    QTimer ticker;
    std::atomic<int> ticks{0};
    std::mutex mutex;
    std::condition_variable stop;
    bool stopping = false;
    std::thread watcher;
};

} // namespace

class TestHttpRequestWorker : public QObject
{
    Q_OBJECT

private:
    FakeDevice device;

    // Sends the input and waits for on_execution_finished; the worker stays
    // alive (child of the test) so its result can be read.
    HttpRequestWorker* send(HttpRequestInput& input, const QString& user = QString(), const QString& password = QString(),
                            int* finishedCount = nullptr)
    {
        auto* worker = new HttpRequestWorker(this);
        worker->SetCredentials(user, password);
        QSignalSpy spy(worker, &HttpRequestWorker::on_execution_finished);
        worker->execute(&input);
        if (!spy.wait(60000) || !settled(worker))
            return worker;
        // a second emission would show up here
        if (finishedCount)
            *finishedCount = spy.count();
        return worker;
    }

    QList<HttpRequestWorker*> sendAtOnce(const QString& url, int count, const QString& user = QString(),
                                         const QString& password = QString())
    {
        return SendAtOnce(this, url, count, user, password);
    }

    // A first request meets the challenge and its answer is accepted: the
    // device's state the next requests answer from.
    static bool acceptFirst(HttpLoginStore& store, const QUrl& url, const QByteArray& challenge)
    {
        QByteArray authorization;
        HttpLoginStore::Ticket first;
        if (store.Ahead(url, "admin", KeptPassword, "GET", first, &authorization) != HttpLoginStore::Verdict::Answer
            || store.Challenged(url, "admin", KeptPassword, "GET", challenge, first, &authorization)
                   != HttpLoginStore::Verdict::Answer)
            return false;
        store.Answered(first, 200, QByteArray());
        store.Ended(first);
        return true;
    }

    QJsonObject lastRequest() const
    {
        const QList<QJsonObject> all = device.requests();
        return all.isEmpty() ? QJsonObject() : all.last();
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(device.start({{"protocol", "lapi"}}), qPrintable(device.errorString()));
    }

    void init()
    {
        device.clearRequests();
        // A device started by a test may take the port of an earlier one.
        HttpRequestWorker::ForgetLogins();
    }

    void requestLine_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("variables");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("sentMethod");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<int>("chosenLayout");

        const QVariantMap vars{{"b", "x y"}, {"a", "1"}};
        const QString xml = QStringLiteral("<a>\u00e9\u4e2d</a>");
        QTest::newRow("GET without variables") << "GET" << QVariantMap() << int(NotSet) << QString() << "GET" << "/echo"
                                               << QByteArray() << QString() << int(QueryString);
        QTest::newRow("GET with variables") << "GET" << vars << int(NotSet) << QString() << "GET" << "/echo?a=1&b=x%20y"
                                            << QByteArray() << QString() << int(QueryString);
        QTest::newRow("POST form") << "POST" << vars << int(NotSet) << QString() << "POST" << "/echo"
                                   << QByteArray("a=1&b=x%20y") << "application/x-www-form-urlencoded" << int(UrlEncodedForm);
        QTest::newRow("lower-case post is a custom verb") << "post" << vars << int(NotSet) << QString() << "post" << "/echo"
                                                          << QByteArray("a=1&b=x%20y") << "application/x-www-form-urlencoded"
                                                          << int(UrlEncodedForm);
        QTest::newRow("PUT form") << "PUT" << vars << int(NotSet) << QString() << "PUT" << "/echo"
                                  << QByteArray("a=1&b=x%20y") << "application/x-www-form-urlencoded" << int(UrlEncodedForm);
        QTest::newRow("POST XML as query string layout") << "POST" << QVariantMap() << int(QueryString) << xml << "POST" << "/echo"
                                                         << xml.toUtf8() << "application/xml" << int(QueryString);
        QTest::newRow("POST XML with form layout") << "POST" << QVariantMap() << int(NotSet) << xml << "POST" << "/echo"
                                                   << xml.toUtf8() << "application/x-www-form-urlencoded" << int(UrlEncodedForm);
        QTest::newRow("DELETE") << "DELETE" << QVariantMap() << int(NotSet) << QString() << "DELETE" << "/echo"
                                << QByteArray() << "application/x-www-form-urlencoded" << int(UrlEncodedForm);
        QTest::newRow("HEAD with variables") << "HEAD" << vars << int(NotSet) << QString() << "HEAD" << "/echo?a=1&b=x%20y"
                                             << QByteArray() << QString() << int(QueryString);
        QTest::newRow("custom PATCH") << "PATCH" << QVariantMap() << int(NotSet) << "<x/>" << "PATCH" << "/echo"
                                      << QByteArray("<x/>") << "application/x-www-form-urlencoded" << int(UrlEncodedForm);
    }

    void requestLine()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, variables);
        QFETCH(int, layout);
        QFETCH(QString, xml);
        QFETCH(QString, sentMethod);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QString, contentType);
        QFETCH(int, chosenLayout);

        HttpRequestInput input(device.baseUrl() + "/echo", method);
        for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
            input.add_var(it.key(), it.value().toString());
        input.bodyLayout = HttpRequestBodyLayout(layout);
        if (!xml.isEmpty())
            input.add_xml(xml);
        send(input);
        QCOMPARE(int(input.bodyLayout), chosenLayout);

        const QJsonObject request = lastRequest();
        QCOMPARE(request.value("method").toString(), sentMethod);
        QCOMPARE(request.value("target").toString(), target);
        QCOMPARE(FakeDevice::body(request), body);
        QCOMPARE(FakeDevice::header(request, "User-Agent"), QStringLiteral("Agent name goes here"));
        QCOMPARE(FakeDevice::header(request, "Content-Type"), contentType);
        QVERIFY(FakeDevice::header(request, "Authorization").isEmpty());
        if (!body.isEmpty())
            QCOMPARE(FakeDevice::header(request, "Content-Length").toInt(), body.size());
    }

    void jsonBody_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantMap>("variables");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("target");
        QTest::newRow("PUT") << "PUT" << QVariantMap() << R"({"PTZCmd":1026,"Para1":0,"Para2":5,"Para3":0})"
                             << "/LAPI/V1.0/Channels/1/PTZ/PTZCtrl";
        QTest::newRow("POST, variables in the URL") << "POST" << QVariantMap{{"b", "x y"}, {"a", "1"}} << R"({"a":[]})"
                                                    << "/echo?a=1&b=x%20y";
        QTest::newRow("non-ASCII text as UTF-8") << "PUT" << QVariantMap() << QStringLiteral("{\"n\":\"\u00e9\u4e2d\"}")
                                                 << "/echo";
    }

    // The JSON text is the body, byte for byte, as application/json.
    void jsonBody()
    {
        QFETCH(QString, method);
        QFETCH(QVariantMap, variables);
        QFETCH(QString, json);
        QFETCH(QString, target);

        HttpRequestInput input(device.baseUrl() + target.section('?', 0, 0), method);
        for (auto it = variables.constBegin(); it != variables.constEnd(); ++it)
            input.add_var(it.key(), it.value().toString());
        input.add_json(json);
        const int commandsBefore = device.ptzCommands().size();
        send(input);
        QCOMPARE(int(input.bodyLayout), int(JsonBody));

        const QJsonObject request = lastRequest();
        QCOMPARE(request.value("method").toString(), method);
        QCOMPARE(request.value("target").toString(), target);
        QCOMPARE(FakeDevice::body(request), json.toUtf8());
        QCOMPARE(FakeDevice::header(request, "Content-Type"), QStringLiteral("application/json"));
        QCOMPARE(FakeDevice::header(request, "Content-Length").toInt(), json.toUtf8().size());
        if (target.contains("PTZCtrl")) {
            QCOMPARE(request.value("status").toInt(), 200);
            QCOMPARE(device.ptzCommands().size(), commandsBefore + 1);
        }
    }

    void multipartBody()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray pdf("%PDF\x00\x01\xff", 7);
        QFile file(dir.filePath("report.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf);
        file.close();
        QFile other(dir.filePath("data.bin"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("abc");
        other.close();

        HttpRequestInput input(device.baseUrl() + "/upload", "POST");
        input.bodyLayout = QueryString; // files force the multipart layout
        input.add_var("title", "Q\u00e9");
        input.add_var("a", "1");
        input.add_file("doc", file.fileName(), QString(), QString());
        input.add_file("missing", dir.filePath("nothere.txt"), QString(), QString());
        input.add_file("folder", dir.path(), QString(), QString());
        input.add_file(QString(), other.fileName(), QString(), QString());
        input.add_file("raw", other.fileName(), "a/b", "application/octet-stream");
        send(input);

        QCOMPARE(int(input.bodyLayout), int(MultipartForm));
        QCOMPARE(input.files.at(0).uploadFileName, QStringLiteral("report.pdf"));
        QVERIFY(input.files.at(1).uploadFileName.isEmpty());

        const QJsonObject request = lastRequest();
        const QString contentType = FakeDevice::header(request, "Content-Type");
        const QString prefix = QStringLiteral("multipart/form-data; boundary=");
        QVERIFY2(contentType.startsWith(prefix), qPrintable(contentType));
        const QByteArray boundary = contentType.mid(prefix.size()).toUtf8();
        QVERIFY(QRegularExpression("^__-{23}\\d+$").match(QString::fromLatin1(boundary)).hasMatch());

        QByteArray expected;
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Type: text/plain\r\n\r\n1\r\n";
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\nContent-Type: text/plain\r\n\r\n"
                    + QStringLiteral("Q\u00e9").toUtf8() + "\r\n";
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"report.pdf\"\r\n"
                    + "Content-Transfer-Encoding: binary\r\n\r\n" + pdf + "\r\n";
        expected += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"raw\"; filename=\"ab\"; filename*=utf-8''a%2Fb\r\n"
                    + "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\nabc\r\n";
        expected += "--" + boundary + "--";
        QCOMPARE(FakeDevice::body(request), expected);
    }

    void attributeEncode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "filename" << "report.pdf" << "filename=\"report.pdf\"";
        QTest::newRow("slash") << "filename" << "a/b" << "filename=\"ab\"; filename*=utf-8''a%2Fb";
        QTest::newRow("tab") << "name" << "a\tb" << "name=\"ab\"; name*=utf-8''a%09b";
        QTest::newRow("empty") << "name" << "" << "name=\"\"; name*=utf-8''";
        QTest::newRow("quote") << "name" << "a\"b" << "name=\"a\\\"b\"";
        QTest::newRow("non-ASCII") << "filename" << QStringLiteral("\u00e9.txt") << "filename=\".txt\"; filename*=utf-8''%C3%A9%2Etxt";
    }

    void attributeEncode()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        HttpRequestWorker worker;
        QCOMPARE(worker.http_attribute_encode(name, value), expected);
    }

    void authentication_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("secondAuth");
        QTest::addColumn<QString>("devicePassword");
        const QString right = QStringLiteral("s3cret:x");
        // Sent as UTF-8 (RFC 7616), as the device checks it.
        const QString beyondLatin1 = QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c:\u20ac\u00e9");
        QTest::newRow("basic accepted") << "basic" << right << "GET" << 0 << "accepted" << right;
        QTest::newRow("basic refused") << "basic" << "wrong" << "GET" << int(QNetworkReply::AuthenticationRequiredError) << "refused"
                                       << right;
        QTest::newRow("digest accepted") << "digest" << right << "GET" << 0 << "accepted" << right;
        // the LAPI device has no POST resource there: authenticated, then 404
        QTest::newRow("digest accepted on POST") << "digest" << right << "POST" << int(QNetworkReply::ContentNotFoundError)
                                                 << "accepted" << right;
        QTest::newRow("digest refused") << "digest" << "wrong" << "GET" << int(QNetworkReply::AuthenticationRequiredError) << "refused"
                                        << right;
        QTest::newRow("basic, password beyond Latin-1") << "basic" << beyondLatin1 << "GET" << 0 << "accepted" << beyondLatin1;
        QTest::newRow("digest, password beyond Latin-1") << "digest" << beyondLatin1 << "GET" << 0 << "accepted" << beyondLatin1;
    }

    // The challenge is answered once; refused credentials end in one error.
    void authentication()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, password);
        QFETCH(QString, method);
        QFETCH(int, errorCode);
        QFETCH(QString, secondAuth);
        QFETCH(QString, devicePassword);

        FakeDevice secured;
        QVERIFY2(secured.start({{"protocol", "lapi"},
                                {"auth", QJsonObject{{"scheme", scheme}, {"user", "admin"}, {"password", devicePassword}}}}),
                 qPrintable(secured.errorString()));

        HttpRequestInput input(secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", method);
        if (method == QLatin1String("POST")) {
            input.add_xml("<probe/>");
            input.bodyLayout = QueryString;
        }
        int finished = 0;
        HttpRequestWorker* worker = send(input, "admin", password, &finished);
        QCOMPARE(finished, 1);
        QCOMPARE(worker->errorCode, errorCode);
        QVERIFY(!worker->errorText.contains(password));

        const QList<QJsonObject> seen = secured.requests();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0).value("auth").toString(), QStringLiteral("missing"));
        QVERIFY2(seen.at(1).value("auth").toString().startsWith(secondAuth), qPrintable(seen.at(1).value("auth").toString()));
        const QString authorization = FakeDevice::header(seen.at(1), "Authorization");
        QVERIFY(authorization.startsWith(scheme == QLatin1String("basic") ? "Basic " : "Digest ", Qt::CaseInsensitive));
        if (method == QLatin1String("POST"))
            QCOMPARE(FakeDevice::body(seen.at(1)), QByteArray("<probe/>"));
        if (errorCode == 0)
            QVERIFY(worker->responseBody.contains("\"DeviceName\""));
    }

    void ownCredentialsPerWorker_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("basic, one after the other") << "basic" << false;
        QTest::newRow("basic, all at once") << "basic" << true;
        QTest::newRow("digest, one after the other") << "digest" << false;
        QTest::newRow("digest, all at once") << "digest" << true;
    }

    // Workers share their thread's network manager, yet each answers the
    // challenge with its own login, once: a wrong password between two right
    // ones is refused. A login the device accepted carries over only to a
    // later request with the same credentials, which then goes out once; the
    // wrong password goes without a login first and reaches the device once,
    // as it always did. Sent all at once, no login is known yet: each
    // request meets its own challenge.
    void ownCredentialsPerWorker()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, atOnce);
        FakeDevice secured;
        QVERIFY2(secured.start({{"protocol", "lapi"},
                                {"auth", QJsonObject{{"scheme", scheme}, {"user", "admin"}, {"password", "right"}}}}),
                 qPrintable(secured.errorString()));

        const QStringList passwords{"right", "wrong", "right"};
        QList<HttpRequestWorker*> workers;
        QList<QSharedPointer<QSignalSpy>> spies;
        for (const QString& password : passwords) {
            auto* worker = new HttpRequestWorker(this);
            worker->SetCredentials("admin", password);
            spies.append(QSharedPointer<QSignalSpy>::create(worker, &HttpRequestWorker::on_execution_finished));
            HttpRequestInput input(secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", "GET");
            worker->execute(&input);
            workers.append(worker);
            if (!atOnce)
                QTRY_COMPARE_WITH_TIMEOUT(spies.last()->count(), 1, 20000);
        }
        for (const auto& spy : spies)
            QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 20000);
        for (HttpRequestWorker* worker : workers)
            QVERIFY(settled(worker));
        for (const auto& spy : spies)
            QCOMPARE(spy->count(), 1);
        QCOMPARE(workers.at(0)->manager, workers.at(1)->manager);

        QCOMPARE(workers.at(0)->errorCode, 0);
        QCOMPARE(workers.at(1)->errorCode, int(QNetworkReply::AuthenticationRequiredError));
        QCOMPARE(workers.at(2)->errorCode, 0);
        QStringList seen;
        for (const QJsonObject& request : secured.requests())
            seen << request.value("auth").toString().section(':', 0, 0);
        QCOMPARE(seen.count("accepted"), 2);
        QCOMPARE(seen.count("refused"), 1);
        if (atOnce) {
            QCOMPARE(seen.count("missing"), 3);
            QCOMPARE(seen.size(), 6);
        } else {
            QCOMPARE(seen, (QStringList{"missing", "accepted", "missing", "refused", "accepted"}));
        }
    }

    // ---- logins kept per thread -------------------------------------------

    void keptLogins_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QJsonObject>("network");
        QTest::addColumn<int>("nonceUses"); // requests one nonce answers; 0: without end
        QTest::addColumn<int>("atOnce");    // after the first request: 0, five one after the other; else that many at once
        QTest::newRow("digest, one after the other") << "digest" << QJsonObject() << 0 << 0;
        QTest::newRow("digest, eight at once") << "digest" << QJsonObject() << 0 << 8;
        QTest::newRow("digest, nonce stale after 2 requests") << "digest" << QJsonObject() << 2 << 0;
        QTest::newRow("basic, one after the other") << "basic" << QJsonObject() << 0 << 0;
        QTest::newRow("basic, eight at once") << "basic" << QJsonObject() << 0 << 8;
        // A kept connection dropped mid-road: the request goes out again on a
        // new connection with the same answer, which the device never saw.
        QTest::newRow("digest, closed after every answer") << "digest" << QJsonObject{{"closeAfterAnswer", true}} << 0 << 0;
        QTest::newRow("digest, dropped at every 3rd request, eight at once")
            << "digest" << QJsonObject{{"dropEvery", 3}} << 0 << 8;
        QTest::newRow("digest, pieces, dropped at every 2nd request, stale after 3")
            << "digest" << QJsonObject{{"pieces", true}, {"dropEvery", 2}} << 3 << 0;
        QTest::newRow("basic, pieces, closed after every answer")
            << "basic" << QJsonObject{{"pieces", true}, {"closeAfterAnswer", true}} << 0 << 0;
    }

    // Once a device accepted a login, every later request with it goes out
    // once, its answer made at once: Digest from the challenge held, the nonce
    // counted on (in any order when several go at once), Basic as it is. A
    // nonce gone stale costs its request one more exchange, answered from the
    // fresh challenge; the requests after it use the new nonce.
    void keptLogins()
    {
        QFETCH(QString, scheme);
        QFETCH(QJsonObject, network);
        QFETCH(int, nonceUses);
        QFETCH(int, atOnce);
        FakeDevice secured;
        QJsonObject config{{"protocol", "lapi"},
                           {"auth", QJsonObject{{"scheme", scheme}, {"user", "admin"}, {"password", "right"},
                                                {"nonceUses", nonceUses}}}};
        if (!network.isEmpty())
            config.insert("network", network);
        QVERIFY2(secured.start(config), qPrintable(secured.errorString()));
        const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";

        HttpRequestInput first(url, "GET");
        QCOMPARE(send(first, "admin", "right")->errorCode, 0);
        const int queries = 1 + (atOnce > 0 ? atOnce : 5);
        if (atOnce == 0) {
            for (int i = 1; i < queries; ++i) {
                HttpRequestInput input(url, "GET");
                int finished = 0;
                HttpRequestWorker* worker = send(input, "admin", "right", &finished);
                QCOMPARE(finished, 1);
                QCOMPARE(worker->errorCode, 0);
            }
        } else {
            const QList<HttpRequestWorker*> workers = sendAtOnce(url, queries - 1, "admin", "right");
            QCOMPARE(workers.size(), queries - 1);
            for (HttpRequestWorker* worker : workers) {
                QVERIFY(settled(worker));
                QCOMPARE(worker->errorCode, 0);
            }
        }

        // The first request met the challenge; after it, one request per
        // answer, but for each nonce that went stale (one after the other:
        // every nonceUses requests) and, at once, for each request that found
        // the device's Digest challenges all in use: it met its own (at most
        // one per other connection to the device; Basic is shared).
        const QList<QJsonObject> seen = secured.requests();
        const int stale = nonceUses > 0 ? (queries - 1) / nonceUses : 0;
        QStringList auths;
        for (const QJsonObject& request : seen)
            auths << request.value("auth").toString();
        const int ownChallenges = auths.mid(1).count("missing");
        QVERIFY2(ownChallenges <= (atOnce > 0 && scheme == "digest" ? HttpLoginStore::MaxFlying - 1 : 0),
                 qPrintable(auths.join(", ")));
        QCOMPARE(seen.size(), queries + 1 + stale + ownChallenges);
        QCOMPARE(auths.count("accepted"), queries);
        QCOMPARE(auths.count("refused: stale nonce"), stale);
        QCOMPARE(auths.first(), QString("missing"));
        QCOMPARE(seen.first().value("status").toInt(), 401);
        for (int i = 1; i < seen.size(); ++i) {
            const QString authorization = FakeDevice::header(seen.at(i), "Authorization");
            if (auths.at(i) == "missing")
                continue;
            QVERIFY2(authorization.startsWith(scheme == "basic" ? "Basic " : "Digest "), qPrintable(authorization));
            // A stale nonce is answered at once, from its fresh challenge.
            if (auths.at(i) == "refused: stale nonce")
                QCOMPARE(auths.value(i + 1), QString("accepted"));
        }
        if (scheme == "basic")
            return;

        // Per nonce, the counts of its answers: 1, 2, 3 ... each once; one
        // after the other, rising in the order they arrived. Every
        // challenge's nonce was answered.
        QMap<QString, QList<int>> counts;
        for (const QJsonObject& request : seen) {
            if (request.value("auth").toString() != "accepted")
                continue;
            const QString authorization = FakeDevice::header(request, "Authorization");
            const QString nonce = QRegularExpression("nonce=\"([^\"]*)\"").match(authorization).captured(1);
            const QString nc = QRegularExpression("nc=([0-9a-f]{8})").match(authorization).captured(1);
            QVERIFY2(!nonce.isEmpty() && !nc.isEmpty(), qPrintable(authorization));
            counts[nonce] << nc.toInt(nullptr, 16);
        }
        QCOMPARE(counts.size(), seen.size() - queries);
        for (QList<int> list : qAsConst(counts)) {
            if (atOnce > 0)
                std::sort(list.begin(), list.end());
            for (int i = 0; i < list.size(); ++i)
                QCOMPARE(list.at(i), i + 1);
        }
    }

    void keptLoginsStayWithTheirDevice_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("digest") << "digest";
        QTest::newRow("basic") << "basic";
    }

    // A login accepted by one device answers nobody else ahead of a
    // challenge: not the device on the next port, not another user of the
    // same device, not a worker of another thread. The device itself still
    // gets it at once.
    void keptLoginsStayWithTheirDevice()
    {
        QFETCH(QString, scheme);
        FakeDevice devices;
        QVERIFY2(devices.start({{"protocol", "lapi"},
                                {"count", 2},
                                {"auth", QJsonObject{{"scheme", scheme}, {"user", "admin"}, {"password", "right"}}}}),
                 qPrintable(devices.errorString()));
        const QString path = "/LAPI/V1.0/System/DeviceInfo";
        HttpRequestInput first(devices.baseUrl(0) + path, "GET");
        QCOMPARE(send(first, "admin", "right")->errorCode, 0);
        QCOMPARE(devices.requests(0).size(), 2);

        // The first request of each carries no login; then the challenge.
        const auto startsWithoutLogin = [&](int device, bool accepted) {
            const QList<QJsonObject> seen = devices.requests(device);
            return seen.size() == 2 && FakeDevice::header(seen.at(0), "Authorization").isEmpty()
                   && seen.at(0).value("auth").toString() == "missing" && seen.at(0).value("status").toInt() == 401
                   && seen.at(1).value("auth").toString().startsWith(accepted ? "accepted" : "refused");
        };

        HttpRequestInput otherPort(devices.baseUrl(1) + path, "GET");
        QCOMPARE(send(otherPort, "admin", "right")->errorCode, 0);
        QVERIFY(startsWithoutLogin(1, true));

        devices.clearRequests();
        HttpRequestInput otherUser(devices.baseUrl(0) + path, "GET");
        QCOMPARE(send(otherUser, "operator", "right")->errorCode, int(QNetworkReply::AuthenticationRequiredError));
        QVERIFY(startsWithoutLogin(0, false));

        devices.clearRequests();
        std::atomic<int> otherThreadError{-1};
        QThread thread;
        thread.start();
        QObject onThread;
        onThread.moveToThread(&thread);
        const QString url = devices.baseUrl(0) + path;
        QMetaObject::invokeMethod(&onThread, [&otherThreadError, url] {
            auto* worker = new HttpRequestWorker();
            worker->SetCredentials("admin", "right");
            QObject::connect(worker, &HttpRequestWorker::on_execution_finished, worker, [&otherThreadError, worker] {
                otherThreadError = worker->errorCode;
                worker->deleteLater();
            });
            HttpRequestInput input(url, "GET");
            worker->execute(&input);
        });
        QTRY_VERIFY_WITH_TIMEOUT(otherThreadError >= 0, 30000);
        thread.quit();
        QVERIFY(thread.wait(30000));
        QCOMPARE(otherThreadError, 0);
        QVERIFY(startsWithoutLogin(0, true));

        devices.clearRequests();
        HttpRequestInput again(devices.baseUrl(0) + path, "GET");
        QCOMPARE(send(again, "admin", "right")->errorCode, 0);
        QCOMPARE(devices.requests(0).size(), 1);
        QCOMPARE(devices.requests(0).at(0).value("auth").toString(), QString("accepted"));
    }

    void keptLoginRefusedLater_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("passwordLater"); // of the device when it comes back
        QTest::addColumn<QStringList>("next");      // the next query's requests, as the device saw them
        QTest::addColumn<QStringList>("after");     // and those of the query after it
        const QString right = KeptPassword;
        QTest::newRow("digest, device restarted (its nonces gone)")
            << "digest" << right << QStringList{"refused: stale nonce", "accepted"} << QStringList{"accepted"};
        QTest::newRow("digest, password changed")
            << "digest" << "changed" << QStringList{"refused: unknown nonce", "refused: wrong digest response"}
            << QStringList{"missing", "refused: wrong digest response"};
        QTest::newRow("basic, device restarted") << "basic" << right << QStringList{"accepted"} << QStringList{"accepted"};
        QTest::newRow("basic, password changed") << "basic" << "changed" << QStringList{"refused: wrong basic credentials"}
                                                 << QStringList{"missing", "refused: wrong basic credentials"};
    }

    // A device that comes back on the same port without the login it had
    // accepted: a Digest answer sent ahead is answered once more from the
    // fresh challenge; refused again (a Basic answer at once, as it would be
    // the same), the query ends in the authentication error and the login
    // goes, so the query after it takes the road of a login never accepted.
    void keptLoginRefusedLater()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, passwordLater);
        QFETCH(QStringList, next);
        QFETCH(QStringList, after);
        const auto config = [&](const QString& password, int port) {
            return QJsonObject{{"protocol", "lapi"},
                               {"port", port},
                               {"auth", QJsonObject{{"scheme", scheme}, {"user", "admin"}, {"password", password}}}};
        };
        FakeDevice secured;
        const quint16 port = secured.start(config(KeptPassword, 0));
        QVERIFY2(port, qPrintable(secured.errorString()));
        const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        HttpRequestInput first(url, "GET");
        QCOMPARE(send(first, "admin", KeptPassword)->errorCode, 0);
        QVERIFY2(secured.start(config(passwordLater, port)) == port, qPrintable(secured.errorString()));

        const int errorCode = passwordLater == KeptPassword ? 0 : int(QNetworkReply::AuthenticationRequiredError);
        for (const QStringList& expected : {next, after}) {
            secured.clearRequests();
            g_logLines.clear();
            const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
            HttpRequestInput input(url, "GET");
            int finished = 0;
            HttpRequestWorker* worker = send(input, "admin", KeptPassword, &finished);
            qInstallMessageHandler(previous);
            QCOMPARE(finished, 1);
            QCOMPARE(worker->errorCode, errorCode);
            QStringList auths;
            for (const QJsonObject& request : secured.requests())
                auths << request.value("auth").toString();
            QCOMPARE(auths, expected);
            bool refusedLogged = false;
            for (const QString& line : qAsConst(g_logLines)) {
                QVERIFY2(!line.contains(KeptPassword), qPrintable(line));
                refusedLogged = refusedLogged || line.contains("credentials refused");
            }
            QCOMPARE(refusedLogged, errorCode != 0);
        }
    }

    void waitForAChallengeEnds_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("waiting request deleted") << "deleted";
        QTest::newRow("waiting request at its deadline") << "deadline";
        QTest::newRow("request holding a challenge deleted") << "holder deleted";
        QTest::newRow("requests holding the challenges at their deadline") << "holder deadline";
    }

    // With as many requests on their way to a device as the manager keeps
    // connections to it, and every challenge of the device held by one of
    // them (here: hanging), the next requests wait for a challenge; one that
    // ends while waiting never went out, and a holder that goes (deleted, or
    // at its deadline) lets the next request go.
    void waitForAChallengeEnds()
    {
        QFETCH(QString, end);
        FakeDevice strict;
        const QString hangingPath = "/LAPI/V1.0/Channels/1/Media/Video/Streams/DetailInfos";
        QVERIFY2(strict.start({{"protocol", "lapi"},
                               {"kind", "recorder"},
                               {"auth", QJsonObject{{"scheme", "digest"}, {"ncCheck", true}, {"user", "admin"},
                                                    {"password", KeptPassword}}},
                               {"faults", QJsonArray{QJsonObject{{"path", hangingPath}, {"mode", "hang"}}}}}),
                 qPrintable(strict.errorString()));
        const QString identity = strict.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        HttpRequestInput first(identity, "GET");
        QCOMPARE(send(first, "admin", KeptPassword)->errorCode, 0);

        const auto start = [this](const QString& url, int timeoutMs = 0) {
            auto* worker = new HttpRequestWorker(this);
            worker->SetCredentials("admin", KeptPassword);
            if (timeoutMs > 0)
                worker->SetTimeout(timeoutMs);
            HttpRequestInput input(url, "GET");
            worker->execute(&input);
            return worker;
        };
        const auto hanging = [&strict, &hangingPath] {
            int count = 0;
            for (const QJsonObject& request : strict.requests())
                count += request.value("path").toString() == hangingPath && request.value("auth") == "accepted" ? 1 : 0;
            return count;
        };
        QList<QPointer<HttpRequestWorker>> holders;
        for (int i = 0; i < HttpLoginStore::MaxFlying; ++i)
            holders << start(strict.baseUrl() + hangingPath + "?" + QString::number(i), end == "holder deadline" ? 3000 : 0);
        if (!QTest::qWaitFor([&] { return hanging() == HttpLoginStore::MaxFlying; }, 20000)) {
            QStringList seen;
            for (const QJsonObject& request : strict.requests())
                seen << request.value("target").toString() + " " + request.value("auth").toString();
            QFAIL(qPrintable(seen.join(", ")));
        }
        QPointer<HttpRequestWorker> waiting = start(identity + "?waiting", end == "deadline" ? 100 : 0);
        QSignalSpy waited(waiting.data(), &HttpRequestWorker::on_execution_finished);
        HttpRequestWorker* next = start(identity + "?next");
        QSignalSpy nextDone(next, &HttpRequestWorker::on_execution_finished);
        if (end == "deleted")
            delete waiting;
        else if (end == "deadline")
            QTRY_COMPARE_WITH_TIMEOUT(waited.count(), 1, 20000);
        // The holders' ends let the others go.
        if (end != "holder deadline")
            delete holders.takeFirst();

        QTRY_COMPARE_WITH_TIMEOUT(nextDone.count(), 1, 20000);
        QCOMPARE(next->errorCode, 0);
        if (waiting) {
            QTRY_COMPARE_WITH_TIMEOUT(waited.count(), 1, 20000);
            QCOMPARE(waiting->errorCode, end == "deadline" ? int(QNetworkReply::TimeoutError) : 0);
        }
        QStringList targets;
        for (const QJsonObject& request : strict.requests())
            targets << request.value("target").toString() + " " + request.value("auth").toString();
        QCOMPARE(targets.join('\n').contains("?waiting"), end.startsWith("holder"));
        QVERIFY2(targets.contains("/LAPI/V1.0/System/DeviceInfo?next accepted"), qPrintable(targets.join(", ")));
        for (const QPointer<HttpRequestWorker>& holder : qAsConst(holders))
            delete holder;
    }

    // The store's books without a network: one state held by one request at
    // a time; the requests that find none go without an answer until the
    // device's connections are all taken, and then wait. A state freed goes
    // to the first waiter; one that goes before taking it passes it on to
    // the next, and its count goes on from the last one sent.
    void challengeGoesToTheNextWaiter()
    {
        HttpLoginStore& store = HttpLoginStore::ForThisThread();
        const QUrl url("http://127.0.0.9:8123/LAPI/V1.0/System/DeviceInfo");
        const QByteArray challenge = "Digest realm=\"r\", qop=\"auth\", nonce=\"n0\", opaque=\"o\"";
        const auto ahead = [&](HttpLoginStore::Ticket& ticket, QByteArray* authorization) {
            return store.Ahead(url, "admin", KeptPassword, "GET", ticket, authorization);
        };
        QByteArray authorization;
        QVERIFY(acceptFirst(store, url, challenge));

        std::vector<HttpLoginStore::Ticket> flying(HttpLoginStore::MaxFlying);
        for (size_t i = 0; i < flying.size(); ++i) {
            QCOMPARE(ahead(flying[i], &authorization), HttpLoginStore::Verdict::Answer);
            QVERIFY2(i == 0 ? authorization.contains("nc=00000002") : authorization.isEmpty(), authorization.constData());
        }
        HttpLoginStore::Ticket gone;
        HttpLoginStore::Ticket next;
        QCOMPARE(ahead(gone, &authorization), HttpLoginStore::Verdict::Wait);
        QCOMPARE(ahead(next, &authorization), HttpLoginStore::Verdict::Wait);
        QObject goneContext;
        QObject nextContext;
        bool nextWoken = false;
        store.WakeOnChange(gone, &goneContext, [] {});
        store.WakeOnChange(next, &nextContext, [&nextWoken] { nextWoken = true; });

        // The holder's answer is taken: its state is kept for the first
        // waiter, which goes before it took it.
        store.Answered(flying[0], 200, QByteArray());
        store.Ended(flying[0]);
        store.Ended(gone);
        QTRY_VERIFY(nextWoken);
        QCOMPARE(ahead(next, &authorization), HttpLoginStore::Verdict::Answer);
        QVERIFY2(authorization.contains("nonce=\"n0\"") && authorization.contains("nc=00000003"),
                 authorization.constData());
        for (HttpLoginStore::Ticket& ticket : flying)
            store.Ended(ticket);
        store.Ended(next);
        store.Clear();
    }

    void aheadInTheLatestScheme_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("way"); // of the answers after the switch
        const QByteArray basic = "Basic realm=\"r\"";
        const QByteArray counted = "Digest realm=\"r\", qop=\"auth\", nonce=\"c1\", opaque=\"o\"";
        const QByteArray plain = "Digest realm=\"r\", nonce=\"p1\", opaque=\"o\"";
        const QByteArray unknown = "Bearer realm=\"r\"";
        QTest::newRow("basic to digest") << basic << counted << "counted";
        QTest::newRow("basic to digest without qop") << basic << plain << "digest";
        QTest::newRow("digest to basic") << counted << basic << "basic";
        QTest::newRow("digest to digest without qop") << counted << plain << "digest";
        QTest::newRow("digest without qop to digest") << plain << counted << "counted";
        QTest::newRow("digest without qop to basic") << plain << basic << "basic";
        QTest::newRow("basic to a scheme not known") << basic << unknown << "none";
        QTest::newRow("digest to a scheme not known") << counted << unknown << "none";
    }

    // A device asks for another scheme while a request holds an answer made
    // the old way: from then on answers ahead are made only the way the
    // device asked for last, never from the old scheme's state, not even
    // from one the old request frees afterwards (its answer was taken just
    // before the switch).
    void aheadInTheLatestScheme()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, way);
        HttpLoginStore& store = HttpLoginStore::ForThisThread();
        const QUrl url("http://127.0.0.9:8129/LAPI/V1.0/System/DeviceInfo");
        const auto wayOf = [](const QByteArray& authorization) -> QString {
            if (authorization.isEmpty())
                return "none";
            if (authorization.startsWith("Basic "))
                return "basic";
            return authorization.contains(" nc=") || authorization.contains(",nc=") ? "counted" : "digest";
        };
        const auto ahead = [&](HttpLoginStore::Ticket& ticket) {
            QByteArray authorization;
            return store.Ahead(url, "admin", KeptPassword, "GET", ticket, &authorization) == HttpLoginStore::Verdict::Answer
                       ? wayOf(authorization)
                       : QString("wait");
        };
        const QString old = wayOf(HttpLogin::FromChallenge(before).Answer("admin", KeptPassword, "GET", url));
        QVERIFY(acceptFirst(store, url, before));

        // One request holds an answer made the old way; the next meets the
        // new challenge.
        HttpLoginStore::Ticket held;
        QCOMPARE(ahead(held), old);
        HttpLoginStore::Ticket switched;
        const QString second = ahead(switched);
        QVERIFY2(second == (old == "counted" ? "none" : old), qPrintable(second));
        QByteArray authorization;
        store.Challenged(url, "admin", KeptPassword, "GET", after, switched, &authorization);
        QCOMPARE(wayOf(authorization), way);

        // The held answer was taken: its state is not the device's way now.
        store.Answered(held, 200, QByteArray());
        store.Ended(held);
        HttpLoginStore::Ticket next;
        const QString third = ahead(next);
        QVERIFY2(third == (way == "counted" ? "none" : way), qPrintable(third));
        store.Ended(next);

        // The new way's answer taken: the next request goes ahead that way.
        store.Answered(switched, way == "none" ? 401 : 200, QByteArray());
        store.Ended(switched);
        HttpLoginStore::Ticket last;
        QCOMPARE(ahead(last), way);
        store.Ended(last);
        store.Clear();
    }

    void sendsAndVerdicts_data()
    {
        // Each step: the 401 the request's last send met ("401", "stale",
        // "basic") and the verdict expected; "ahead" first: the request
        // goes with an answer made ahead (its credentials accepted before).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("password"); // the accepted one, or another one
        QTest::newRow("own answer refused") << QStringList{"401 answer", "401 refused"} << "wrong";
        QTest::newRow("own answer stale, then refused")
            << QStringList{"401 answer", "stale answer", "401 refused"} << "wrong";
        QTest::newRow("stale three times") << QStringList{"401 answer", "stale answer", "stale toomany"} << "other";
        QTest::newRow("ahead refused is no verdict")
            << QStringList{"ahead", "401 answer", "401 refused"} << KeptPassword;
        QTest::newRow("ahead, stale, stale") << QStringList{"ahead", "stale answer", "stale answer", "stale toomany"}
                                             << KeptPassword;
        // (Its answer to the Basic challenge would be the same bytes.)
        QTest::newRow("basic ahead refused") << QStringList{"ahead", "basic refused"} << KeptPassword;
        QTest::newRow("basic refused") << QStringList{"basic answer", "basic refused"} << "wrong";
    }

    // Every send counted, none given back: a request goes out at most three
    // times, the third only after a stale nonce, and only a 401 to the
    // answer to its own challenge is the device refusing the credentials
    // (which then no longer go ahead).
    void sendsAndVerdicts()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, password);
        HttpLoginStore& store = HttpLoginStore::ForThisThread();
        const QUrl url("http://127.0.0.9:8127/LAPI/V1.0/System/DeviceInfo");
        const bool basic = steps.join(' ').contains("basic");
        int nonce = 0;
        const auto challenge = [&](bool stale) -> QByteArray {
            if (basic)
                return "Basic realm=\"r\"";
            return "Digest realm=\"r\", qop=\"auth\", nonce=\"n" + QByteArray::number(++nonce) + "\", stale="
                   + (stale ? "TRUE" : "FALSE");
        };
        // Two free states: one for the request, one for the request after it.
        QByteArray authorization;
        HttpLoginStore::Ticket firsts[2];
        for (HttpLoginStore::Ticket& first : firsts) {
            QCOMPARE(store.Ahead(url, "admin", KeptPassword, "GET", first, &authorization),
                     HttpLoginStore::Verdict::Answer);
            QCOMPARE(store.Challenged(url, "admin", KeptPassword, "GET", challenge(false), first, &authorization),
                     HttpLoginStore::Verdict::Answer);
        }
        for (HttpLoginStore::Ticket& first : firsts) {
            store.Answered(first, 200, QByteArray());
            store.Ended(first);
        }
        HttpLoginStore::Ticket ticket;
        QCOMPARE(store.Ahead(url, "admin", password, "GET", ticket, &authorization), HttpLoginStore::Verdict::Answer);
        QCOMPARE(!authorization.isEmpty(), steps.first() == "ahead");
        int sends = 1;
        for (const QString& step : steps) {
            if (step == "ahead")
                continue;
            const QString verdict = step.section(' ', 1);
            const HttpLoginStore::Verdict expected = verdict == "answer"   ? HttpLoginStore::Verdict::Answer
                                                     : verdict == "refused" ? HttpLoginStore::Verdict::Refused
                                                                            : HttpLoginStore::Verdict::TooMany;
            QCOMPARE(store.Challenged(url, "admin", password, "GET", challenge(step.startsWith("stale")), ticket,
                                      &authorization),
                     expected);
            sends += expected == HttpLoginStore::Verdict::Answer ? 1 : 0;
            QVERIFY(sends <= HttpLoginStore::MaxSends);
            QCOMPARE(ticket.Sends(), sends);
        }
        store.Ended(ticket);
        // Refused: the next request goes without an answer; else ahead.
        HttpLoginStore::Ticket next;
        QCOMPARE(store.Ahead(url, "admin", KeptPassword, "GET", next, &authorization), HttpLoginStore::Verdict::Answer);
        QCOMPARE(authorization.isEmpty(), steps.last().endsWith("refused") && password == KeptPassword);
        store.Ended(next);
        store.Clear();
    }

    // A device that took a burst of answers comes back with another
    // password: the answers sent ahead are refused, each answered once more
    // from its own challenge, and every query ends refused after two
    // requests; none answers a third time.
    void passwordChangedUnderManyRequests()
    {
        FakeDevice secured;
        const auto config = [](const QString& password, int port) {
            return QJsonObject{{"protocol", "lapi"},
                               {"port", port},
                               {"auth", QJsonObject{{"scheme", "digest"}, {"user", "admin"}, {"password", password}}}};
        };
        const quint16 port = secured.start(config(KeptPassword, 0));
        QVERIFY2(port, qPrintable(secured.errorString()));
        const QString url = secured.baseUrl() + "/LAPI/V1.0/System/DeviceInfo";
        const auto wave = [&](int size) { return sendAtOnce(url, size, "admin", KeptPassword); };
        QCOMPARE(wave(1).size(), 1);
        QCOMPARE(wave(16).size(), 16);
        QVERIFY2(secured.start(config("changed", port)) == port, qPrintable(secured.errorString()));
        const QList<HttpRequestWorker*> refused = wave(16);
        QCOMPARE(refused.size(), 16);
        for (HttpRequestWorker* worker : refused)
            QCOMPARE(worker->errorCode, int(QNetworkReply::AuthenticationRequiredError));
        QStringList auths;
        for (const QJsonObject& request : secured.requests())
            auths << request.value("auth").toString().section(':', 0, 0);
        QCOMPARE(auths.size(), 32);
        QCOMPARE(auths.count("accepted"), 0);
    }

    // A worker destroyed while its request is on its way aborts it; the shared
    // manager goes on serving the other workers.
    void destroyedWhileInFlight()
    {
        QVERIFY(device.setFault({{"path", "/LAPI/V1.0/System/DeviceInfo"}, {"mode", "hang"}}));
        auto* worker = new HttpRequestWorker(this);
        HttpRequestInput hanging(device.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", "GET");
        worker->execute(&hanging);
        QTRY_COMPARE_WITH_TIMEOUT(device.requests().size(), 1, 10000);
        delete worker;
        QVERIFY(device.clearFaults());

        HttpRequestInput input(device.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", "GET");
        int finished = 0;
        HttpRequestWorker* next = send(input, QString(), QString(), &finished);
        QCOMPARE(finished, 1);
        QCOMPARE(next->errorCode, 0);
    }

    void challengeAnswer_data()
    {
        QTest::addColumn<QByteArray>("challenge");
        QTest::addColumn<QByteArray>("answer"); // the expected start, or empty for none
        QTest::addColumn<QByteArrayList>("parts");
        QTest::newRow("basic") << QByteArray("Basic realm=\"cam\"") << QByteArray("Basic YWRtaW46cGE6c3M=") << QByteArrayList();
        QTest::newRow("digest before basic, joined") << QByteArray("Basic realm=\"b\", Digest realm=\"r, with comma\", qop=\"auth-int,auth\", "
                                                                   "nonce=\"n1\", opaque=\"o\\\"q\", algorithm=MD5")
                                                     << QByteArray("Digest ")
                                                     << QByteArrayList{"username=\"admin\"", "realm=\"r, with comma\"", "nonce=\"n1\"",
                                                                       "uri=\"/a/b?x=1\"", "opaque=\"o\\\"q\"", "algorithm=MD5",
                                                                       "qop=auth", "nc=00000001"};
        QTest::newRow("digest without qop") << QByteArray("Digest realm=\"r\", nonce=\"n2\"") << QByteArray("Digest ")
                                            << QByteArrayList{"nonce=\"n2\"", "uri=\"/a/b?x=1\""};
        QTest::newRow("digest session") << QByteArray("Digest realm=\"r\", nonce=\"n\", qop=auth, algorithm=MD5-sess")
                                        << QByteArray("Digest ") << QByteArrayList{"algorithm=MD5-sess", "cnonce="};
        QTest::newRow("unknown digest algorithm, basic offered") << QByteArray("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256, Basic realm=\"r\"")
                                                                 << QByteArray("Basic ") << QByteArrayList();
        QTest::newRow("digest with auth-int only") << QByteArray("Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"") << QByteArray()
                                                   << QByteArrayList();
        QTest::newRow("bearer only") << QByteArray("Bearer realm=\"api\"") << QByteArray() << QByteArrayList();
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArrayList();
    }

    // The worker's own answer to a challenge: the strongest scheme it knows,
    // parameters read from quoted strings, the request target as it was sent.
    void challengeAnswer()
    {
        QFETCH(QByteArray, challenge);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArrayList, parts);
        const QByteArray made = HttpLogin::FromChallenge(challenge).Answer("admin", "pa:ss", "GET", QUrl("http://h:81/a/b?x=1"));
        if (answer.isEmpty()) {
            QVERIFY2(made.isEmpty(), made.constData());
            return;
        }
        QVERIFY2(made.startsWith(answer), made.constData());
        for (const QByteArray& part : parts)
            QVERIFY2(made.contains(part), made.constData());
    }

    void responseFields()
    {
        HttpRequestInput input(device.baseUrl() + "/nothing/here", "GET");
        int finished = 0;
        HttpRequestWorker* worker = send(input, QString(), QString(), &finished);
        QCOMPARE(finished, 1);
        QCOMPARE(worker->errorCode, int(QNetworkReply::ContentNotFoundError));
        QVERIFY(!worker->errorText.isEmpty());
        QCOMPARE(worker->httpStatusCode, 404);
        QVERIFY(worker->responseBody.contains("404 Not Found"));
        QCOMPARE(worker->responseHeaders.value("Server"), QStringLiteral("fake-device"));
        QVERIFY(worker->responseHeaderNames.contains("Content-Length"));
        QCOMPARE(worker->responseHeaders.value("Content-Length").toInt(), worker->responseBody.size());
    }

    // An endless answer that arrives while the worker's thread is busy costs
    // no more than the cap, whatever its framing: every byte of it is
    // counted as it arrives (status line, headers, chunk size lines, chunks)
    // and nothing is read while the thread is busy.
    void endlessAnswerKeepsMemoryBounded_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit"); // repeated without end
        QTest::addColumn<int>("errorCode");
        const int tooLarge = QNetworkReply::UnknownContentError;
        const int broken = QNetworkReply::ProtocolFailure;
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("no length") << ok + "\r\n" << QByteArray() << tooLarge;
        QTest::newRow("announced length beyond the cap") << ok + "Content-Length: 4000000000\r\n\r\n" << QByteArray()
                                                         << tooLarge;
        QTest::newRow("one huge chunk") << chunked + "4000000000000000\r\n" << QByteArray() << tooLarge;
        QTest::newRow("many small chunks") << chunked << "1000\r\n" + QByteArray(4096, 'x') + "\r\n" << tooLarge;
        QTest::newRow("chunk size line that never ends") << chunked << QByteArray("f") << broken;
        // A head line is refused long before the cap (at 100 KiB).
        QTest::newRow("status line that never ends") << QByteArray("HTTP/1.1 200 ") << QByteArray("a") << broken;
        QTest::newRow("header line that never ends") << ok + "X-Note: " << QByteArray("a") << broken;
        QTest::newRow("header lines without end") << ok << QByteArray("X-Note: a\r\n") << broken;
    }

    void endlessAnswerKeepsMemoryBounded()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QFETCH(int, errorCode);
        HostileHttpServer server(head, true, unit);
        QVERIFY(server.port());
        QVERIFY(ResetPeakMemory());
        const qint64 before = memoryKiB("VmRSS:");

        HttpRequestInput input(QString("http://127.0.0.1:%1/LAPI/V1.0/System/DeviceInfo").arg(server.port()), "GET");
        auto* worker = new HttpRequestWorker(this);
        worker->SetTimeout(30000);
        QSignalSpy spy(worker, &HttpRequestWorker::on_execution_finished);
        worker->execute(&input);
        // The request goes out and the answer starts to stream in.
        QTRY_VERIFY_WITH_TIMEOUT(server.bodyBytesSent() > 0 || !spy.isEmpty(), 30000);
        // Then the thread is busy elsewhere, until the server is held back
        // (nobody reads), or has sent so much that the memory check below
        // shows where it went; an answer already cut off (by the reader's
        // thread closing the connection, its end announced to this thread
        // later) needs no wait.
        const QDeadlineTimer limit(30000);
        const auto settled = [&] {
            return !spy.isEmpty() || server.stalledSends() > 0 || server.answersRefused() > 0
                   || server.bodyBytesSent() >= 64 * 1024 * 1024;
        };
        while (!settled() && !limit.hasExpired())
            QThread::msleep(10);
        QVERIFY2(settled(), qPrintable(QString("sent %1 KiB").arg(server.bodyBytesSent() / 1024)));
        const qint64 whileBusy = memoryKiB("VmRSS:") - before;
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
        QCOMPARE(worker->errorCode, errorCode);
        QVERIFY(worker->responseBody.isEmpty());
        const qint64 peak = memoryKiB("VmHWM:") - before;
        qInfo() << "memory while busy" << whileBusy << "KiB, peak" << peak << "KiB, sent" << server.bodyBytesSent() / 1024
                << "KiB";
        // At most the capped answer read before the thread got busy, and the
        // reader's buffers: under twice the cap, whatever the allocator
        // keeps of them (an answer read without bound reaches the 64 MiB
        // the server sends).
        // AddressSanitizer's allocator holds every freed block back for a
        // while (up to 256 MiB) to catch late uses, so the process's memory
        // says nothing of the bound there: the main build checks it.
        if (!UnderAddressSanitizer) {
            QVERIFY2(whileBusy < 32 * 1024, qPrintable(QString::number(whileBusy)));
            QVERIFY2(peak < 64 * 1024, qPrintable(QString::number(peak)));
        }
    }

    // A challenge of no scheme the worker answers is logged as an excerpt,
    // however long the device made it (a head line may hold up to 100 KiB).
    void longChallengesAreLoggedAsExcerpts()
    {
        const QByteArray challenge = "WWW-Authenticate: Negotiate " + QByteArray(96 * 1024, 'A') + "\r\n";
        HostileHttpServer server("HTTP/1.1 401 Unauthorized\r\n" + challenge
                                     + "Content-Length: 0\r\nConnection: close\r\n\r\n",
                                 false);
        QVERIFY(server.port());
        g_logLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
        HttpRequestInput input(QString("http://127.0.0.1:%1/ISAPI/System/deviceInfo").arg(server.port()), "GET");
        HttpRequestWorker* worker = send(input, "admin", "secret");
        qInstallMessageHandler(previous);
        QCOMPARE(worker->errorCode, int(QNetworkReply::AuthenticationRequiredError));
        bool mentioned = false;
        for (const QString& line : qAsConst(g_logLines)) {
            QVERIFY2(line.size() < 4096, qPrintable(line.left(200)));
            mentioned = mentioned || line.contains("no Basic or Digest challenge");
        }
        QVERIFY(mentioned);
    }

    // A reason phrase as long as a status line may be (100 KiB) full of
    // "://" marks reaches the error text, the log and the query's error
    // signal as a short masked excerpt, and the thread goes on handling
    // events meanwhile.
    void hugeReasonPhraseIsAShortExcerpt()
    {
        const QByteArray reason = QByteArray("a://").repeated(24000);
        HostileHttpServer server("HTTP/1.1 500 " + reason + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false);
        QVERIFY(server.port());
        GetDeviceInfo_Uniview query(this);
        query.SetParameters("admin", "secret", "127.0.0.1", server.port(), "token");
        QSignalSpy failed(&query, &RESTApi_Base::signal_error);
        g_logLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(keepLogLine);
        int ticks = 0;
        {
            EventLoopWatchdog watchdog(10);
            query.run();
            failed.wait(60000);
            QTRY_VERIFY(watchdog.Ticks() > 0);
            ticks = watchdog.Ticks();
        }
        qInstallMessageHandler(previous);
        QCOMPARE(failed.count(), 1);
        QVERIFY(ticks > 0);
        QCOMPARE(failed.at(0).at(1).toInt(), int(QNetworkReply::InternalServerError));
        const QString text = failed.at(0).at(2).toString();
        QVERIFY2(text.size() < 1024, qPrintable(text.left(200)));
        QVERIFY2(text.contains("server replied: a://"), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("(%1 characters in all)").arg(reason.size() + text.indexOf("a://"))),
                 qPrintable(text));
        bool logged = false;
        for (const QString& line : qAsConst(g_logLines)) {
            QVERIFY2(line.size() < 2048, qPrintable(line.left(200)));
            logged = logged || line.contains("server replied: a://");
        }
        QVERIFY(logged);
    }

    // A device may close a kept connection just as the next request comes:
    // that request goes out once more on a new connection, as Qt did.
    void keptConnectionClosedByTheDeviceIsTriedAgain_data()
    {
        QTest::addColumn<int>("kept"); // connections kept open by the requests before
        QTest::newRow("one kept connection") << 1;
        // All closed at once: curl tries five of them, then gives up; the
        // request goes once more on a connection of its own.
        QTest::newRow("six kept connections") << 6;
    }

    void keptConnectionClosedByTheDeviceIsTriedAgain()
    {
        QFETCH(int, kept);
        // Answers the first request of each connection, keeping it open, and
        // closes the connection at the second without an answer.
        QTcpServer device;
        QVERIFY(device.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&device, &QTcpServer::newConnection, &device, [&] {
            while (QTcpSocket* socket = device.nextPendingConnection()) {
                ++connections;
                auto requests = std::make_shared<int>(0);
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, requests, received] {
                    received->append(socket->readAll());
                    while (received->contains("\r\n\r\n")) {
                        received->remove(0, received->indexOf("\r\n\r\n") + 4);
                        if (++*requests == 1) {
                            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                        } else {
                            socket->abort();
                            socket->deleteLater();
                            return;
                        }
                    }
                });
            }
        });
        const QString url = QString("http://127.0.0.1:%1/x").arg(device.serverPort());
        const QList<HttpRequestWorker*> first = sendAtOnce(url, kept);
        QCOMPARE(first.size(), kept);
        for (HttpRequestWorker* worker : first)
            QCOMPARE(worker->errorCode, 0);
        QCOMPARE(connections, kept);
        HttpRequestInput input(url, "GET");
        int finished = 0;
        HttpRequestWorker* worker = send(input, QString(), QString(), &finished);
        QCOMPARE(finished, 1);
        QCOMPARE(worker->errorCode, 0);
        QCOMPARE(worker->responseBody, QByteArray("ok"));
        QCOMPARE(connections, kept + 1);
    }

    // Faults of embedded web servers on real networks, each played by a
    // loopback server: two requests in turn, the second made as the first is
    // announced (from the worker's 0 ms timer after the reply finished, as a
    // query's next request follows), and both end as the row says.
    void embeddedServerFaults_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("dropAt");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("closeDelayMs");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QByteArray>("body"); // when there is no error
        const int closed = int(HostileHttpServer::After::Close);
        const int reset = int(HostileHttpServer::After::Reset);
        const int kept = int(HostileHttpServer::After::KeepOpen);
        const int broken = QNetworkReply::ProtocolFailure;
        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        const QByteArray hello = ok + "Content-Length: 5\r\n\r\nhello";
        const QByteArray chunks = "\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
        // The device closes a moment after the answer, when the next
        // request may already have gone out on the connection.
        QTest::newRow("closed after every answer without saying so, answer in pieces")
            << hello << closed << 0 << 3 << 20 << 0 << QByteArray("hello");
        QTest::newRow("kept connection dropped as the request arrives, answer in pieces")
            << hello << kept << 2 << 3 << 0 << 0 << QByteArray("hello");
        QTest::newRow("two equal Content-Length fields") << ok + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhello" << kept << 0
                                                         << 0 << 0 << 0 << QByteArray("hello");
        QTest::newRow("two different Content-Length fields") << ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello" << kept
                                                             << 0 << 0 << 0 << broken << QByteArray();
        QTest::newRow("\"notchunked\"") << ok + "Transfer-Encoding: notchunked" + chunks << kept << 0 << 0 << 0 << broken
                                        << QByteArray();
        QTest::newRow("\"gzip, chunked\"") << ok + "Transfer-Encoding: gzip, chunked" + chunks << kept << 0 << 0 << 0 << broken
                                           << QByteArray();
        QTest::newRow("\"chunked, gzip\"") << ok + "Transfer-Encoding: chunked, gzip" + chunks << kept << 0 << 0 << 0 << broken
                                           << QByteArray();
        QTest::newRow("body until the close, ended by a reset") << ok + "\r\nhello" << reset << 0 << 0 << 0
                                                                << int(QNetworkReply::RemoteHostClosedError) << QByteArray();
        QTest::newRow("white space before the colon of Content-Length") << ok + "Content-Length : 3\r\n\r\nhello" << closed << 0
                                                                        << 0 << 0 << 0 << QByteArray("hello");
        QTest::newRow("an interim answer before the answer") << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n") + hello
                                                            << kept << 0 << 0 << 0 << 0 << QByteArray("hello");
        // Content codings are the caller's: nothing asks for them, nothing decodes them.
        QTest::newRow("a gzip body as it came") << ok + "Content-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello" << kept << 0
                                                << 0 << 0 << 0 << QByteArray("hello");
        QTest::newRow("two spaces in the status line") << QByteArray("HTTP/1.1  200 OK\r\nContent-Length: 5\r\n\r\nhello") << kept
                                                       << 0 << 0 << 0 << 0 << QByteArray("hello");
    }

    void embeddedServerFaults()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, after);
        QFETCH(int, dropAt);
        QFETCH(int, pieceBytes);
        QFETCH(int, closeDelayMs);
        QFETCH(int, errorCode);
        QFETCH(QByteArray, body);
        HostileHttpServer::Script script;
        script.answer = answer;
        script.after = HostileHttpServer::After(after);
        script.dropAt = dropAt;
        script.pieceBytes = pieceBytes;
        script.pieceGapMs = pieceBytes > 0 ? 5 : 0;
        script.closeDelayMs = closeDelayMs;
        HostileHttpServer server(script);
        QVERIFY(server.port());

        const QString url = QString("http://127.0.0.1:%1/LAPI/V1.0/System/DeviceInfo").arg(server.port());
        auto* first = new HttpRequestWorker(this);
        auto* second = new HttpRequestWorker(this);
        // A device that holds an answer back makes its request time out.
        first->SetTimeout(20000);
        second->SetTimeout(20000);
        QSignalSpy firstDone(first, &HttpRequestWorker::on_execution_finished);
        QSignalSpy secondDone(second, &HttpRequestWorker::on_execution_finished);
        connect(first, &HttpRequestWorker::on_execution_finished, second, [second, url] {
            HttpRequestInput next(url, "GET");
            second->execute(&next);
        });
        HttpRequestInput input(url, "GET");
        first->execute(&input);
        QTRY_COMPARE_WITH_TIMEOUT(secondDone.count(), 1, 60000);
        QVERIFY(settled(second));
        QCOMPARE(firstDone.count(), 1);
        QCOMPARE(secondDone.count(), 1);
        for (HttpRequestWorker* worker : {first, second}) {
            QCOMPARE(worker->errorCode, errorCode);
            if (errorCode == 0)
                QCOMPARE(worker->responseBody, body);
        }
        if (dropAt > 0)
            QCOMPARE(server.requests(), 3); // the dropped one went out again
    }

    // Large answers read one after the other, the others held back: each of
    // several at once still arrives whole, also when one is cut off at the cap.
    void largeAnswersTakeTurns()
    {
        const QByteArray body(3 * 1024 * 1024, 'x');
        HostileHttpServer::Script whole;
        whole.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        std::vector<std::unique_ptr<HostileHttpServer>> servers;
        for (int i = 0; i < 3; ++i)
            servers.push_back(std::make_unique<HostileHttpServer>(whole));
        HostileHttpServer endless("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", true);
        QList<quint16> ports{endless.port()};
        for (const auto& server : servers)
            ports << server->port();
        QList<HttpRequestWorker*> workers;
        QList<QSharedPointer<QSignalSpy>> spies;
        for (const quint16 port : ports) {
            QVERIFY(port);
            auto* worker = new HttpRequestWorker(this);
            worker->SetTimeout(30000);
            spies.append(QSharedPointer<QSignalSpy>::create(worker, &HttpRequestWorker::on_execution_finished));
            HttpRequestInput input(QString("http://127.0.0.1:%1/x").arg(port), "GET");
            worker->execute(&input);
            workers.append(worker);
        }
        for (const auto& spy : spies)
            QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 60000);
        QCOMPARE(workers.at(0)->errorCode, int(QNetworkReply::UnknownContentError));
        for (int i = 1; i < workers.size(); ++i) {
            QCOMPARE(workers.at(i)->errorCode, 0);
            QCOMPARE(workers.at(i)->responseBody.size(), body.size());
        }
    }

    // A name sent more than once reads as Qt's replies read it: the values
    // joined with ", " (Set-Cookie with line breaks), of Location the last.
    // A value loses the white space around it; an empty one is kept.
    void repeatedHeaderFields()
    {
        HostileHttpServer::Script script;
        script.answer = "HTTP/1.1 200 OK\r\nX-Note: 1\r\nSet-Cookie: a=1\r\nLocation: /x\r\nx-note: 2\r\n"
                        "Set-Cookie: b=2\r\nLocation: /y\r\nX-Padded: \t v w \t\r\nX-Empty:  \r\n"
                        "Content-Length: 2\r\n\r\nok";
        HostileHttpServer server(script);
        QVERIFY(server.port());
        HttpRequestInput input(QString("http://127.0.0.1:%1/x").arg(server.port()), "GET");
        HttpRequestWorker* worker = send(input);
        QCOMPARE(worker->errorCode, 0);
        QCOMPARE(worker->responseHeaders.value("x-note"), QStringLiteral("1, 2"));
        QCOMPARE(worker->responseHeaders.value("Set-Cookie"), QStringLiteral("a=1\nb=2"));
        QCOMPARE(worker->responseHeaders.value("Location"), QStringLiteral("/y"));
        QCOMPARE(worker->responseHeaders.value("X-Padded"), QStringLiteral("v w"));
        QVERIFY(worker->responseHeaders.contains("X-Empty"));
        QCOMPARE(worker->responseHeaders.value("X-Empty"), QString(""));
        QCOMPARE(worker->responseHeaderNames.size(), 6);
    }

    void failingAnswers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("errorCode");
        QTest::newRow("never answers") << "hang" << int(QNetworkReply::TimeoutError);
        QTest::newRow("closes without answer") << "close" << int(QNetworkReply::RemoteHostClosedError);
        QTest::newRow("body larger than the cap") << "huge" << int(QNetworkReply::UnknownContentError);
        QTest::newRow("streamed body larger than the cap") << "hugestream" << int(QNetworkReply::UnknownContentError);
    }

    void failingAnswers()
    {
        QFETCH(QString, mode);
        QFETCH(int, errorCode);
        QVERIFY(device.setFault({{"path", "/LAPI/V1.0/System/DeviceInfo"}, {"mode", mode}}));

        HttpRequestInput input(device.baseUrl() + "/LAPI/V1.0/System/DeviceInfo", "GET");
        auto* worker = new HttpRequestWorker(this);
        // Only the silent device is meant to time out: the others get time
        // enough to end their own way also on a loaded machine.
        worker->SetTimeout(mode == "hang" ? 1500 : 20000);
        QSignalSpy spy(worker, &HttpRequestWorker::on_execution_finished);
        worker->execute(&input);
        QVERIFY(spy.wait(30000));
        QVERIFY(settled(worker));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(worker->errorCode, errorCode);
        QVERIFY(worker->responseBody.size() <= HttpRequestWorker::MaxResponseBytes);
        if (errorCode == int(QNetworkReply::UnknownContentError))
            QVERIFY(worker->responseBody.isEmpty());
        QVERIFY(device.clearFaults());
    }

};

QTEST_GUILESS_MAIN(TestHttpRequestWorker)
#include "tst_httprequestworker.moc"
