// VELMORA_TEST_SANITIZE: runs in the sanitizer build as well (AddressSanitizer, UBSan, leaks).
// The libcurl network manager on the roads where a request ends before its
// answer has come: while it waits for a connection to its host (aborted,
// closed, deleted, at its deadline, with its thread), mid-answer (close), at
// a refused option, at a reset (its error is not the next request's); and
// the roads where answers share the manager's room for large answers. What follows an early end must be served as if nothing had
// happened: the same manager, whole answers.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

#include "fakedevice.h"
#include "hostilehttpserver.h"
#include "net/curlnetworkmanager.h"
#include "net/httprequestworker.h"
#include "timerorder.h"

namespace {

// An answer body that shows where a byte went missing or came twice.
QByteArray numberedBody(int lines)
{
    QByteArray body;
    for (int i = 0; i < lines; ++i)
        body += QByteArray::number(i).rightJustified(8, '0') + " 0123456789abcdefghijklmnopqrstuvwxyz\n";
    return body;
}

QNetworkReply* get(const QString& url)
{
    return HttpRequestWorker::SharedManager()->get(QNetworkRequest(QUrl(url)));
}

// A device script that answers with the body, its length announced.
HostileHttpServer::Script answering(const QByteArray& body)
{
    HostileHttpServer::Script script;
    script.answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return script;
}

// A worker (child of the parent) that has sent a GET to the server.
HttpRequestWorker* sendTo(QObject* parent, const HostileHttpServer& server, int timeoutMs)
{
    auto* worker = new HttpRequestWorker(parent);
    worker->SetTimeout(timeoutMs);
    HttpRequestInput input(QString("http://127.0.0.1:%1/x").arg(server.port()), "GET");
    worker->execute(&input);
    return worker;
}

} // namespace

class TestCurlNetworkManager : public QObject
{
    Q_OBJECT

private:
    FakeDevice device;
    const QByteArray big = numberedBody(2000); // 94 KiB: many reads of curl's receive buffer

    // Requests to the device through the thread's shared manager, all at
    // once, each through a worker of its own: every answer whole.
    void expectWholeAnswers(int count)
    {
        QList<HttpRequestWorker*> workers;
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (int i = 0; i < count; ++i) {
            auto* worker = new HttpRequestWorker(this);
            worker->SetTimeout(30000);
            spies.push_back(std::make_shared<QSignalSpy>(worker, &HttpRequestWorker::on_execution_finished));
            HttpRequestInput input(device.baseUrl() + "/big", "GET");
            worker->execute(&input);
            workers << worker;
        }
        for (int i = 0; i < count; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(spies[i]->count(), 1, 60000);
            QCOMPARE(workers[i]->errorCode, 0);
            QCOMPARE(workers[i]->responseBody.size(), big.size());
            QVERIFY(workers[i]->responseBody == big);
        }
        qDeleteAll(workers);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(device.start({{"protocol", "lapi"}}), qPrintable(device.errorString()));
        QVERIFY(device.setFaults(QJsonArray{QJsonObject{{"path", "/hang"}, {"mode", "hang"}},
                                            QJsonObject{{"path", "/big"}, {"mode", "body"}, {"body", QString::fromLatin1(big)},
                                                        {"contentType", "text/plain"}}}));
    }

    void init() { device.clearRequests(); }

    // Six requests hold every connection the manager opens to the device;
    // ten more wait for one of them, and end there, before they ever had a
    // connection. Then the six end too, and later requests through the same
    // manager (more than six at once again) get their answers whole.
    void requestsEndedWhileQueued_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("aborted") << "abort";
        QTest::newRow("closed") << "close";
        QTest::newRow("reply deleted") << "delete reply";
        QTest::newRow("at the worker's deadline") << "deadline";
        QTest::newRow("worker deleted") << "delete worker";
    }

    void requestsEndedWhileQueued()
    {
        QFETCH(QString, how);
        constexpr int Holding = CurlNetworkManager::MaxConnectionsPerHost;
        constexpr int Queued = 10;

        QList<QPointer<QNetworkReply>> holding;
        for (int i = 0; i < Holding; ++i)
            holding << get(device.baseUrl() + "/hang");
        QTRY_COMPARE_WITH_TIMEOUT(device.requests().size(), Holding, 20000);

        QList<QPointer<QNetworkReply>> replies;
        QList<HttpRequestWorker*> workers;
        QList<std::shared_ptr<QSignalSpy>> spies;
        const bool byWorker = how == "deadline" || how == "delete worker";
        for (int i = 0; i < Queued; ++i) {
            if (byWorker) {
                auto* worker = new HttpRequestWorker(this);
                worker->SetTimeout(how == "deadline" ? 300 : 0);
                spies.push_back(std::make_shared<QSignalSpy>(worker, &HttpRequestWorker::on_execution_finished));
                HttpRequestInput input(device.baseUrl() + "/big", "GET");
                worker->execute(&input);
                workers << worker;
            } else {
                replies << get(device.baseUrl() + "/big");
            }
        }
        // curl takes them up from its 0 ms timer: each waits for a connection.
        QVERIFY(PassTimersDueWithin(0));
        QVERIFY(PassTimersDueWithin(20));
        QCOMPARE(device.requests().size(), Holding);

        if (how == "deadline") {
            for (const auto& spy : spies)
                QTRY_COMPARE_WITH_TIMEOUT(spy->count(), 1, 30000);
            for (HttpRequestWorker* worker : workers)
                QCOMPARE(worker->errorCode, int(QNetworkReply::TimeoutError));
            qDeleteAll(workers);
        } else if (how == "delete worker") {
            qDeleteAll(workers);
        }
        for (const QPointer<QNetworkReply>& reply : replies) {
            QSignalSpy finished(reply.data(), &QNetworkReply::finished);
            if (how == "abort")
                reply->abort();
            else if (how == "close")
                reply->close();
            else
                delete reply.data();
            if (reply) {
                QCOMPARE(finished.count(), 1);
                QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
                reply->deleteLater();
            }
        }
        // None of them reached the device.
        QCOMPARE(device.requests().size(), Holding);
        for (const QPointer<QNetworkReply>& reply : holding) {
            reply->abort();
            reply->deleteLater();
        }

        expectWholeAnswers(16);
        expectWholeAnswers(16);
    }

    // The thread of a manager ends while requests wait for a connection: the
    // manager goes with its transfers, and nothing of them is left behind
    // (the sanitizer build checks the memory).
    void threadEndsWithRequestsQueued()
    {
        QThread thread;
        QObject* context = new QObject();
        context->moveToThread(&thread);
        QAtomicInt started = 0;
        thread.start();
        QMetaObject::invokeMethod(context, [&] {
            for (int i = 0; i < 16; ++i)
                get(device.baseUrl() + (i < CurlNetworkManager::MaxConnectionsPerHost ? "/hang" : "/big"));
            started = 1;
        });
        QTRY_COMPARE_WITH_TIMEOUT(int(started), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(device.requests().size(), CurlNetworkManager::MaxConnectionsPerHost, 20000);
        QMetaObject::invokeMethod(context, [&] {
            delete context;
            thread.quit();
        });
        QVERIFY(thread.wait(20000));
        expectWholeAnswers(8);
    }

    // An option libcurl refuses fails the request with a clear error, and
    // nothing reaches the device; the next request is served.
    void refusedOptionFailsTheRequest()
    {
        // libcurl takes no text option longer than 8,000,000 bytes.
        const QString url = device.baseUrl() + "/big?" + QString(8 * 1024 * 1024, QLatin1Char('a'));
        QNetworkReply* reply = get(url);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(20000));
        QCOMPARE(reply->error(), QNetworkReply::UnknownNetworkError);
        QVERIFY2(reply->errorString().contains("libcurl refused CURLOPT_URL"), qPrintable(reply->errorString()));
        reply->deleteLater();
        QCOMPARE(device.requests().size(), 0);
        expectWholeAnswers(1);
    }

    // A request's error is its own: after a device reset the connection in
    // the middle of an answer, the next answer that breaks HTTP through the
    // same manager is reported as broken, not as a connection closed.
    void errorIsTheRequestsOwn_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        const QByteArray ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
        QTest::newRow("chunk size line that never ends")
            << ok + "Transfer-Encoding: chunked\r\n\r\n" << QByteArray("f");
        QTest::newRow("header lines without end") << ok << QByteArray("X-Note: a\r\n");
    }

    void errorIsTheRequestsOwn()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        HostileHttpServer::Script script;
        script.answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart";
        script.after = HostileHttpServer::After::Reset;
        HostileHttpServer resetting(script);
        HostileHttpServer broken(head, true, unit);
        QVERIFY(resetting.port() && broken.port());

        HttpRequestWorker* first = sendTo(this, resetting, 20000);
        QSignalSpy firstDone(first, &HttpRequestWorker::on_execution_finished);
        QVERIFY(firstDone.wait(30000));
        QCOMPARE(first->errorCode, int(QNetworkReply::RemoteHostClosedError));
        delete first;

        HttpRequestWorker* second = sendTo(this, broken, 20000);
        QSignalSpy secondDone(second, &HttpRequestWorker::on_execution_finished);
        QVERIFY(secondDone.wait(30000));
        QVERIFY2(second->errorCode == int(QNetworkReply::ProtocolFailure),
                 qPrintable(QString("%1 %2").arg(second->errorCode).arg(second->errorText)));
        delete second;
    }

    // close() and abort() end a transfer in the middle of its answer as Qt's
    // replies do: at once, with OperationCanceledError, nothing more read,
    // and the device sees its connection closed.
    void endedMidAnswer_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("close") << true;
        QTest::newRow("abort") << false;
    }

    void endedMidAnswer()
    {
        QFETCH(bool, close);
        HostileHttpServer::Script script = answering(QByteArray(4000000, 'x'));
        script.stallAfterBytes = 64 * 1024;
        HostileHttpServer server(script);
        QVERIFY(server.port());
        QNetworkReply* reply = get(QString("http://127.0.0.1:%1/x").arg(server.port()));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        int managerFinished = 0;
        int readsAfterEnd = 0;
        bool ended = false;
        QObject watcher; // the lambdas below go with it
        connect(reply->manager(), &QNetworkAccessManager::finished, &watcher,
                [&](QNetworkReply* which) { managerFinished += which == reply ? 1 : 0; });
        connect(reply, &QNetworkReply::readyRead, &watcher, [&] { readsAfterEnd += ended ? 1 : 0; });
        QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() > 0, 20000);

        if (close)
            reply->close();
        else
            reply->abort();
        ended = true;
        QCOMPARE(finished.count(), 1);
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(reply->errorString(), QStringLiteral("Operation canceled"));
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->bytesAvailable(), qint64(0));
        QTRY_COMPARE_WITH_TIMEOUT(server.answersRefused(), qint64(1), 20000);
        QVERIFY(PassTimersDueWithin(20));
        QCOMPARE(readsAfterEnd, 0);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(managerFinished, 1);
        delete reply;
    }

    // A HEAD announces the length of a body that does not come: it is not
    // cut off at the cap, the GET of the same is.
    void headIsNotCutOffByTheAnnouncedLength_data()
    {
        QTest::addColumn<bool>("head");
        QTest::newRow("HEAD") << true;
        QTest::newRow("GET") << false;
    }

    void headIsNotCutOffByTheAnnouncedLength()
    {
        QFETCH(bool, head);
        HostileHttpServer::Script script;
        script.answer = "HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\nX-Note: kept\r\n\r\n";
        HostileHttpServer server(script);
        QVERIFY(server.port());
        HttpRequestInput input(QString("http://127.0.0.1:%1/ISAPI/ContentMgmt/download").arg(server.port()),
                               head ? "HEAD" : "GET");
        auto* worker = new HttpRequestWorker(this);
        worker->SetTimeout(20000);
        QSignalSpy done(worker, &HttpRequestWorker::on_execution_finished);
        worker->execute(&input);
        QVERIFY(done.wait(30000));
        if (head) {
            QCOMPARE(worker->errorCode, 0);
            QCOMPARE(worker->httpStatusCode, 200);
            QCOMPARE(worker->responseHeaders.value("Content-Length"), QStringLiteral("4000000000"));
            QCOMPARE(worker->responseHeaders.value("X-Note"), QStringLiteral("kept"));
        } else {
            QCOMPARE(worker->errorCode, int(QNetworkReply::UnknownContentError));
        }
        QVERIFY(worker->responseBody.isEmpty());
    }

    // A large answer that comes fast is read while another large answer of
    // the same manager is stalled, or crawls over a slow link: it does not
    // wait for it (and run into its own deadline).
    void largeAnswerIsNotHeldBehindAnother_data()
    {
        QTest::addColumn<int>("stallAfterBytes");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pieceGapMs");
        QTest::newRow("behind a stalled answer") << 300 * 1024 << 0 << 0;
        QTest::newRow("behind a 6 MiB answer on a slow link") << 0 << 32 * 1024 << 50;
    }

    void largeAnswerIsNotHeldBehindAnother()
    {
        QFETCH(int, stallAfterBytes);
        QFETCH(int, pieceBytes);
        QFETCH(int, pieceGapMs);
        const QByteArray slowBody(6 * 1024 * 1024, 's');
        HostileHttpServer::Script slowScript = answering(slowBody);
        slowScript.stallAfterBytes = stallAfterBytes;
        slowScript.pieceBytes = pieceBytes;
        slowScript.pieceGapMs = pieceGapMs;
        HostileHttpServer slow(slowScript);
        const QByteArray fastBody = numberedBody(24000); // 1.1 MiB
        HostileHttpServer fast(answering(fastBody));
        QVERIFY(slow.port() && fast.port());

        HttpRequestWorker* first = sendTo(this, slow, 0);
        QSignalSpy firstDone(first, &HttpRequestWorker::on_execution_finished);
        // The slow answer is a large one, being read.
        QTRY_VERIFY_WITH_TIMEOUT(first->BodyBytesRead() > CurlNetworkManager::LargeAnswerBytes, 30000);

        HttpRequestWorker* second = sendTo(this, fast, 30000);
        QSignalSpy secondDone(second, &HttpRequestWorker::on_execution_finished);
        QVERIFY(secondDone.wait(40000));
        QCOMPARE(second->errorCode, 0);
        QVERIFY(second->responseBody == fastBody);
        // ... while the other is still on its way.
        QCOMPARE(firstDone.count(), 0);
        QVERIFY(first->BodyBytesRead() < slowBody.size());
        delete first;
        delete second;
    }

    // A large answer that finds no room (another holds the room without a
    // bound and stalls, and it is larger than the room the others share)
    // waits until the other has ended; the wait does not count against its
    // own deadline, which is shorter than the other's.
    void heldBackAnswerKeepsItsDeadline()
    {
        HostileHttpServer::Script stalledScript = answering(QByteArray(6 * 1024 * 1024, 's'));
        stalledScript.stallAfterBytes = 300 * 1024;
        HostileHttpServer stalled(stalledScript);
        const QByteArray body = numberedBody(70000); // 3.1 MiB
        QVERIFY(body.size() > CurlNetworkManager::LargeAnswersSharedBytes);
        HostileHttpServer large(answering(body));
        QVERIFY(stalled.port() && large.port());

        HttpRequestWorker* first = sendTo(this, stalled, 6000);
        QSignalSpy firstDone(first, &HttpRequestWorker::on_execution_finished);
        QTRY_VERIFY_WITH_TIMEOUT(first->BodyBytesRead() > CurlNetworkManager::LargeAnswerBytes, 30000);

        HttpRequestWorker* second = sendTo(this, large, 3000);
        QSignalSpy secondDone(second, &HttpRequestWorker::on_execution_finished);

        QTRY_COMPARE_WITH_TIMEOUT(firstDone.count(), 1, 30000);
        QCOMPARE(first->errorCode, int(QNetworkReply::TimeoutError));
        QTRY_COMPARE_WITH_TIMEOUT(secondDone.count(), 1, 30000);
        QCOMPARE(second->errorCode, 0);
        QVERIFY(second->responseBody == body);
        delete first;
        delete second;
    }
};

QTEST_GUILESS_MAIN(TestCurlNetworkManager)
#include "tst_curlnetworkmanager.moc"
