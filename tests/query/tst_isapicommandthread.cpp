// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <memory>

#include "fakedevice.h"
#include "hostilehttpserver.h"
#include "querytestsupport.h"
#include "query/isapicommandthread.h"

namespace {

const QString User = QStringLiteral("admin");
// Characters that mean something in a URL: a login written into one would
// send the request elsewhere.
const QString Password = QStringLiteral("@:/#");
const QString Path = QStringLiteral("/ISAPI/Custom/command");

// The deadline of a request that is to get its answer: a Digest login is two
// round trips and a thread start, which a busy machine (sanitizers, one core
// shared with other work) stretches to seconds. Only a request whose outcome
// is the time-out itself gets a short one, where a slow machine can only
// make it time out sooner.
constexpr int AnswerDeadlineMs = 30000;
constexpr int TimeOutDeadlineMs = 800;

QByteArray& bufferOf(IsapiCommandThread& thread)
{
    switch (thread.commandType) {
    case IsapiCommandPut: return thread.putReply;
    case IsapiCommandPost: return thread.postReply;
    default: return thread.getReply;
    }
}

} // namespace

class TestIsapiCommandThread : public QObject
{
    Q_OBJECT

private:
    FakeDevice device;

    std::unique_ptr<IsapiCommandThread> make(IsapiCommandType type, const QString& path, const QString& password, int timeout)
    {
        const QByteArray body = type == IsapiCommandGet ? QByteArray() : QByteArray("<PTZData><x>1 &amp; 2</x></PTZData>");
        switch (type) {
        case IsapiCommandPut:
            return std::unique_ptr<IsapiCommandThread>(
                IsapiCommandThread::CreatePut(QStringLiteral("127.0.0.1"), device.port(), path, body, User, password, timeout));
        case IsapiCommandPost:
            return std::unique_ptr<IsapiCommandThread>(
                IsapiCommandThread::CreatePost(QStringLiteral("127.0.0.1"), device.port(), path, body, User, password, timeout));
        default:
            return std::unique_ptr<IsapiCommandThread>(
                IsapiCommandThread::CreateGet(QStringLiteral("127.0.0.1"), device.port(), path, User, password, timeout));
        }
    }

private slots:
    void initTestCase()
    {
        const quint16 port = device.start({{"protocol", "isapi"},
                                           {"channels", 2},
                                           {"isapi", QJsonObject{{"alertIntervalMs", 50}}},
                                           {"auth", QJsonObject{{"scheme", "digest"}, {"user", User}, {"password", Password}}}});
        QVERIFY2(port, qPrintable(device.errorString()));
    }

    void init()
    {
        QVERIFY(device.clearFaults());
        device.clearRequests();
    }

    // Every request kind against each way a device answers: only a finished
    // 200 fills the buffer of the kind and reports success; a failure is the
    // device's status, not a time-out, unless the device never finishes its
    // answer (status -1: not looked at, an endless answer's head may or may
    // not have come by its deadline).
    void requestOutcome_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("deadline");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("buffer");

        const QJsonObject ok{{"path", Path}, {"mode", "body"}, {"status", 200}, {"body", "<ResponseStatus>ok</ResponseStatus>"}};
        const QJsonObject noContent{{"path", Path}, {"mode", "body"}, {"status", 204}, {"body", ""}};
        const QJsonObject serverError{{"path", Path}, {"mode", "status"}, {"status", 500}};
        const QJsonObject hang{{"path", Path}, {"mode", "hang"}};
        const struct
        {
            const char* name;
            IsapiCommandType kind;
        } kinds[] = {{"GET", IsapiCommandGet}, {"PUT", IsapiCommandPut}, {"POST", IsapiCommandPost}};
        for (const auto& k : kinds) {
            QTest::addRow("%s 200", k.name) << int(k.kind) << ok << Password << Path << AnswerDeadlineMs << true << 200
                                            << QByteArray("<ResponseStatus>ok</ResponseStatus>");
            QTest::addRow("%s 204", k.name) << int(k.kind) << noContent << Password << Path << AnswerDeadlineMs << false
                                            << 204 << QByteArray();
            QTest::addRow("%s 401", k.name) << int(k.kind) << ok << QStringLiteral("wrong") << Path << AnswerDeadlineMs
                                            << false << 401 << QByteArray();
            QTest::addRow("%s 500", k.name) << int(k.kind) << serverError << Password << Path << AnswerDeadlineMs << false
                                            << 500 << QByteArray();
            QTest::addRow("%s hang", k.name) << int(k.kind) << hang << Password << Path << TimeOutDeadlineMs << false << 0
                                             << QByteArray();
        }
        // An answer still streaming at the deadline is a time-out, not a result.
        QTest::addRow("GET endless 200") << int(IsapiCommandGet) << QJsonObject() << Password
                                         << QStringLiteral("/ISAPI/Event/notification/alertStream") << TimeOutDeadlineMs
                                         << false << -1 << QByteArray();
    }

    void requestOutcome()
    {
        QFETCH(int, kind);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, password);
        QFETCH(QString, path);
        QFETCH(int, deadline);
        QFETCH(bool, success);
        QFETCH(int, status);
        QFETCH(QByteArray, buffer);
        if (!fault.isEmpty())
            QVERIFY(device.setFault(fault));

        auto thread = make(IsapiCommandType(kind), path, password, deadline);
        QElapsedTimer clock;
        clock.start();
        thread->start();
        // The request is aborted at its deadline; the margin is for a busy
        // machine to get there, far below a device that never answers.
        QVERIFY2(thread->wait(deadline + 60000), "the request did not end");
        QVERIFY2(clock.elapsed() < deadline + 10000, "the request outlived its deadline");

        QCOMPARE(thread->Succeeded(), success);
        if (status >= 0)
            QCOMPARE(thread->StatusCode(), status);
        QCOMPARE(bufferOf(*thread), buffer);
        // Each kind writes only its own buffer.
        QCOMPARE(thread->getReply.size() + thread->putReply.size() + thread->postReply.size(), buffer.size());

        // What the device saw. A request cut off by the short deadline may,
        // on a busy machine, not have reached it at all.
        const QList<QJsonObject> seen = device.requests();
        if (deadline == TimeOutDeadlineMs && seen.isEmpty())
            return;
        QVERIFY(!seen.isEmpty());
        const char* methods[] = {"GET", "PUT", "POST"};
        QCOMPARE(seen.last().value("method").toString(), QString::fromLatin1(methods[kind]));
        if (kind != IsapiCommandGet)
            QCOMPARE(FakeDevice::body(seen.last()), thread->body);
    }

    // The login answers the Digest challenge: it is in no request line, no
    // header of the request log and no log line, yet it is accepted.
    void passwordNeverLeaks()
    {
        QVERIFY(device.setFault({{"path", Path}, {"mode", "body"}, {"status", 200}, {"body", "<a/>"}}));
        QueryTest::LogCapture capture;
        auto get = make(IsapiCommandGet, Path, Password, AnswerDeadlineMs);
        auto post = make(IsapiCommandPost, Path, Password, AnswerDeadlineMs);
        get->start();
        post->start();
        QVERIFY(get->wait(AnswerDeadlineMs + 60000));
        QVERIFY(post->wait(AnswerDeadlineMs + 60000));
        QVERIFY(get->Succeeded());
        QVERIFY(post->Succeeded());

        const QList<QJsonObject> seen = device.requests();
        QVERIFY(seen.size() >= 4);
        int accepted = 0;
        for (const QJsonObject& request : seen) {
            QVERIFY(request.value("target").toString().startsWith(Path));
            accepted += request.value("auth").toString() == QLatin1String("accepted");
        }
        QCOMPARE(accepted, 2);
        const QByteArray everything = [&]() {
            QByteArray all;
            for (const QJsonObject& request : seen)
                all += QJsonDocument(request).toJson();
            return all;
        }();
        QVERIFY(!everything.contains(Password.toUtf8()));
        QVERIFY(!everything.contains(QUrl::toPercentEncoding(Password)));

        const QStringList lines = capture.lines();
        QVERIFY(lines.join('\n').contains(QStringLiteral("IsapiCommandThread::GetData(), url=http://127.0.0.1:")));
        for (const QString& line : lines) {
            QVERIFY2(!line.contains(Password), qPrintable(line));
            QVERIFY2(!line.contains(QString::fromLatin1(QUrl::toPercentEncoding(Password))), qPrintable(line));
        }
    }

    void requestAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");

        QTest::newRow("port 0 left out") << "10.0.0.5" << 0 << "/ISAPI/System/time" << "http://10.0.0.5/ISAPI/System/time";
        QTest::newRow("port") << "10.0.0.5" << 8080 << "/ISAPI/System/time" << "http://10.0.0.5:8080/ISAPI/System/time";
        QTest::newRow("host name and query") << "nvr.example" << 80 << "/a?b=1&c=2" << "http://nvr.example:80/a?b=1&c=2";
        QTest::newRow("IPv6") << "::1" << 81 << "/x" << "http://[::1]:81/x";
        QTest::newRow("login in the address") << "admin:pw@10.0.0.5" << 80 << "/x" << "";
        QTest::newRow("path in the address") << "10.0.0.5/evil#" << 80 << "/x" << "";
        QTest::newRow("no leading slash") << "10.0.0.5" << 80 << "x" << "";
        QTest::newRow("no address") << "" << 80 << "/x" << "";
    }

    void requestAddress()
    {
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, path);
        QFETCH(QString, url);
        const QUrl made = IsapiCommandThread::RequestUrl(address, port, path);
        QCOMPARE(made.isValid() ? made.toString() : QString(), url);
        if (made.isValid())
            QVERIFY(made.userInfo().isEmpty());
    }

    // Requests on threads of their own leave no thread behind, also when a
    // running one is deleted (the destructor waits for its deadline).
    void noThreadOutlivesItsRequest()
    {
        QVERIFY(device.setFaults(QJsonArray{QJsonObject{{"path", "/hang"}, {"mode", "hang"}},
                                            QJsonObject{{"path", Path}, {"mode", "body"}, {"body", "<a/>"}}}));
        {
            auto warmUp = make(IsapiCommandGet, Path, Password, AnswerDeadlineMs);
            warmUp->start();
            QVERIFY(warmUp->wait(AnswerDeadlineMs + 60000));
        }
        const int before = QueryTest::SettledThreadCount();
        for (int i = 0; i < 3; ++i) {
            auto ok = make(IsapiCommandPost, Path, Password, AnswerDeadlineMs);
            auto hanging = make(IsapiCommandGet, QStringLiteral("/hang"), Password, 300);
            ok->start();
            hanging->start();
            QVERIFY(ok->wait(AnswerDeadlineMs + 60000));
            QVERIFY(ok->Succeeded());
            // `hanging` is deleted while it runs.
        }
        // A finished thread's last instructions may still be on their way out.
        QTRY_VERIFY2_WITH_TIMEOUT(QueryTest::ThreadCount() == before, qPrintable(QueryTest::ThreadNames()), 30000);
    }

    // An answer without end is cut off as it comes, whatever its framing:
    // the request fails with that, long before its deadline.
    void endlessAnswersAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit"); // repeated without end
        QTest::addColumn<QString>("failure");
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nTransfer-Encoding: chunked\r\n\r\n";
        QTest::newRow("one huge chunk") << chunked + "4000000000000000\r\n" << QByteArray() << "larger than 16777216 bytes";
        QTest::newRow("chunk size line that never ends") << chunked << QByteArray("f") << "breaks HTTP";
    }

    void endlessAnswersAreCutOff()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QFETCH(QString, failure);
        HostileHttpServer server(head, true, unit);
        QVERIFY(server.port());
        QueryTest::LogCapture capture;
        std::unique_ptr<IsapiCommandThread> thread(
            IsapiCommandThread::CreateGet(QStringLiteral("127.0.0.1"), server.port(), Path, User, Password, 30000));
        thread->start();
        QVERIFY(thread->wait(60000));
        QVERIFY(!thread->Succeeded());
        QVERIFY(thread->getReply.isEmpty());
        const QStringList lines = capture.lines();
        QVERIFY2(!lines.filter(failure).isEmpty(), qPrintable(lines.join('\n').left(2000)));
    }

    // A deadline of 0 sends nothing; an unknown kind does nothing.
    void nothingToDo()
    {
        auto none = make(IsapiCommandGet, Path, Password, 0);
        none->start();
        QVERIFY(none->wait(5000));
        QVERIFY(!none->Succeeded());
        auto odd = std::make_unique<IsapiCommandThread>(QStringLiteral("127.0.0.1"), device.port(), Path, User, Password,
                                                        IsapiCommandType(7), 1000);
        odd->start();
        QVERIFY(odd->wait(5000));
        QVERIFY(!odd->Succeeded());
        QVERIFY(odd->getReply.isEmpty() && odd->putReply.isEmpty() && odd->postReply.isEmpty());
        QVERIFY(device.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIsapiCommandThread)
#include "tst_isapicommandthread.moc"
