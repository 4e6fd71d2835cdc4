// What the tests of HttpRequestWorker wait for, and the password they keep.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QNetworkReply>
#include <QTimer>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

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

// The worker's manager holds no reply any more (a reply goes with
// deleteLater once read).
inline bool repliesGone(const HttpRequestWorker* worker)
{
    return worker->manager && worker->manager->findChildren<QNetworkReply*>().isEmpty();
}

// True once the worker's exchange has left nothing behind that could announce
// it again: no reply left, and what was posted or due at once has been
// handled.
inline bool settled(const HttpRequestWorker* worker)
{
    return worker->manager && QTest::qWaitFor([worker]() { return repliesGone(worker); }, 30000)
           && PassTimersDueWithin(0);
}

// settled() for every worker of a burst, the event loop passed once.
inline bool Settled(const QList<HttpRequestWorker*>& workers)
{
    return RunEventsUntil([&workers] { return std::all_of(workers.cbegin(), workers.cend(), repliesGone); }, 30000)
           && PassTimersDueWithin(0);
}

// Requests sent at once, each from a worker of its own, and when the last of
// them was announced.
struct Burst
{
    QObject context; // of the workers' announcements to it
    QList<HttpRequestWorker*> workers;
    int finished = 0;
    qint64 ms = -1; // from the start until the last announcement
    QElapsedTimer clock;
    int Answered() const
    {
        return int(std::count_if(workers.cbegin(), workers.cend(),
                                 [](const HttpRequestWorker* worker) { return worker->errorCode == 0; }));
    }
};

// Sends `count` GET requests to the URL at once, each from a worker of its
// own (a child of `parent`), and returns without waiting.
inline std::unique_ptr<Burst> StartBurst(QObject* parent, const QString& url, int count, const QString& user,
                                         const QString& password)
{
    auto burst = std::make_unique<Burst>();
    Burst* raw = burst.get();
    raw->clock.start();
    for (int i = 0; i < count; ++i) {
        auto* worker = new HttpRequestWorker(parent);
        worker->SetCredentials(user, password);
        QObject::connect(worker, &HttpRequestWorker::on_execution_finished, &raw->context, [raw, count] {
            if (++raw->finished == count)
                raw->ms = raw->clock.elapsed();
        });
        raw->workers.append(worker);
        HttpRequestInput input(url, "GET");
        worker->execute(&input);
    }
    return burst;
}

// Sends `count` requests to the URL at once (StartBurst) and waits until
// every one has been announced: the workers, or none when 60 s went by
// without one more announced.
inline QList<HttpRequestWorker*> SendAtOnce(QObject* parent, const QString& url, int count,
                                            const QString& user = QString(), const QString& password = QString())
{
    const std::unique_ptr<Burst> burst = StartBurst(parent, url, count, user, password);
    while (burst->finished < count) {
        const int before = burst->finished;
        if (!RunEventsUntil([&burst, before] { return burst->finished > before; }, 60000))
            return QList<HttpRequestWorker*>();
    }
    return burst->workers;
}
