// What the tests of HttpRequestWorker wait for, and the password they keep.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QNetworkReply>
#include <QTimer>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <functional>

#include "net/httprequestworker.h"
#include "timerorder.h"

// A password that no log line may show.
inline const QString KeptPassword = QStringLiteral("Kept-pw!42");

// Runs the thread's event loop until `done` holds or `timeoutMs` passed;
// whether it holds. Unlike QTest::qWaitFor, which sleeps 10 ms between its
// passes over the events, the loop waits for the next event as the
// application's does: what a request posts to be done next (a queued wake)
// runs at once, so times measured meanwhile are the program's own.
inline bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    look.start();
    loop.exec();
    return done();
}

// True once the worker's exchange has left nothing behind that could announce
// it again: its manager holds no reply any more (a reply goes with
// deleteLater once read), and what was posted or due at once has been handled.
inline bool settled(const HttpRequestWorker* worker)
{
    return worker->manager
        && QTest::qWaitFor([worker]() { return worker->manager->findChildren<QNetworkReply*>().isEmpty(); }, 30000)
        && PassTimersDueWithin(0);
}

// settled() for every worker of a burst, the event loop passed once.
inline bool Settled(const QList<HttpRequestWorker*>& workers)
{
    const bool gone = RunEventsUntil(
        [&workers] {
            return std::all_of(workers.cbegin(), workers.cend(), [](const HttpRequestWorker* worker) {
                return worker->manager && worker->manager->findChildren<QNetworkReply*>().isEmpty();
            });
        },
        30000);
    return gone && PassTimersDueWithin(0);
}

// Sends `count` requests to the URL at once, each from a worker of its own
// (a child of `parent`), and waits until every one has been announced: the
// workers, or none when one did not finish in time.
inline QList<HttpRequestWorker*> SendAtOnce(QObject* parent, const QString& url, int count,
                                            const QString& user = QString(), const QString& password = QString())
{
    QList<HttpRequestWorker*> workers;
    QList<QSharedPointer<QSignalSpy>> spies;
    for (int i = 0; i < count; ++i) {
        auto* worker = new HttpRequestWorker(parent);
        worker->SetCredentials(user, password);
        spies.append(QSharedPointer<QSignalSpy>::create(worker, &HttpRequestWorker::on_execution_finished));
        HttpRequestInput input(url, "GET");
        worker->execute(&input);
        workers.append(worker);
    }
    for (const auto& spy : spies) {
        if (!RunEventsUntil([&spy] { return spy->count() > 0; }, 60000))
            return QList<HttpRequestWorker*>();
    }
    return workers;
}
