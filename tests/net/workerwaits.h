// What the tests of HttpRequestWorker wait for, and the password they keep.
#pragma once

#include <QList>
#include <QNetworkReply>
#include <QSharedPointer>
#include <QSignalSpy>
#include <QString>
#include <QtTest>

#include "net/httprequestworker.h"
#include "timerorder.h"

// A password that no log line may show.
inline const QString KeptPassword = QStringLiteral("Kept-pw!42");

// True once the worker's exchange has left nothing behind that could announce
// it again: its manager holds no reply any more (a reply goes with
// deleteLater once read), and what was posted or due at once has been handled.
inline bool settled(const HttpRequestWorker* worker)
{
    return worker->manager
        && QTest::qWaitFor([worker]() { return worker->manager->findChildren<QNetworkReply*>().isEmpty(); }, 30000)
        && PassTimersDueWithin(0);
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
        if (!QTest::qWaitFor([&spy] { return spy->count() > 0; }, 60000))
            return QList<HttpRequestWorker*>();
    }
    return workers;
}
