#pragma once

// What a device query reported, for the LAPI and ISAPI query tests: every
// signal of the protocol-neutral base and of the typed queries of both
// protocols, counted and kept. The search spans handed over become the
// outcome's (it is their receiver) and are freed with it.

#include <QList>
#include <QString>
#include <QVector>
#include <QtTest>

#include "net/httprequestworker.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"

struct Outcome
{
    int successes = 0;
    int errors = 0;
    int results = 0;
    QString token;
    int errorCode = 0;
    QString errorText;
    QVector<YVN::LiveStreamingSource> sources;
    QVector<YVN::MediaProfile> profiles;
    QList<YVN::EventTimeSpan*> spans;        // every span received, in order
    QList<QList<YVN::EventTimeSpan*>> lists; // the same spans, one list per signal
    QString sourceToken;
    int gridIndex = 0;

    Outcome() = default;
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    ~Outcome() { qDeleteAll(spans); }

    int signals_() const { return successes + errors + results; }
    int spanCount() const { return spans.size(); }

    void sourcesArrived(const QString& deviceToken, const QVector<YVN::LiveStreamingSource>& list)
    {
        ++results;
        token = deviceToken;
        sources = list;
    }
    void profilesArrived(const QString& deviceToken, const QVector<YVN::MediaProfile>& list)
    {
        ++results;
        token = deviceToken;
        profiles = list;
    }
    void spansArrived(const QString& deviceToken, const QString& source, int grid, const QList<YVN::EventTimeSpan*>& list)
    {
        ++results;
        token = deviceToken;
        sourceToken = source;
        gridIndex = grid;
        spans += list;
        lists.append(list);
    }
};

// Connects every signal the query has to the outcome.
inline void watch(RESTApi_Base* query, Outcome& o)
{
    QObject::connect(query, &RESTApi_Base::signal_success, [&o](QString token) {
        ++o.successes;
        o.token = token;
    });
    QObject::connect(query, &RESTApi_Base::signal_error, [&o](QString token, int code, QString text) {
        ++o.errors;
        o.token = token;
        o.errorCode = code;
        o.errorText = text;
    });
    auto sources = [&o](QString token, QVector<YVN::LiveStreamingSource> list) { o.sourcesArrived(token, list); };
    auto profiles = [&o](QString token, QVector<YVN::MediaProfile> list) { o.profilesArrived(token, list); };
    auto spans = [&o](QString token, QString source, int grid, QList<YVN::EventTimeSpan*> list) {
        o.spansArrived(token, source, grid, list);
    };
    if (auto* q = qobject_cast<GetVideoSourceInfo_Uniview*>(query))
        QObject::connect(q, &GetVideoSourceInfo_Uniview::signal_device_comm_videoSources, sources);
    if (auto* q = qobject_cast<GetVideoSourceInfo_Hik*>(query))
        QObject::connect(q, &GetVideoSourceInfo_Hik::signal_device_comm_videoSources, sources);
    if (auto* q = qobject_cast<GetMediaProfiles_Uniview*>(query))
        QObject::connect(q, &GetMediaProfiles_Uniview::signal_media_profiles, profiles);
    if (auto* q = qobject_cast<GetMediaProfiles_Hik*>(query))
        QObject::connect(q, &GetMediaProfiles_Hik::signal_media_profiles, profiles);
    if (auto* q = qobject_cast<GetSearchVideoEvents_Uniview*>(query))
        QObject::connect(q, &GetSearchVideoEvents_Uniview::signal_searchResultList, spans);
    if (auto* q = qobject_cast<GetSearchVideoEvents_Hik*>(query))
        QObject::connect(q, &GetSearchVideoEvents_Hik::signal_searchResultList, spans);
}

// True once the query holds no request worker any more (each goes with
// deleteLater once its answer is read): no answer can reach it afterwards,
// so the signals counted then are all it sends.
inline bool settles(QObject* query, int timeoutMs = 30000)
{
    return QTest::qWaitFor([query]() { return query->findChildren<HttpRequestWorker*>().isEmpty(); }, timeoutMs);
}

// Runs the query once and waits for its one signal, and until no request of
// it is left that could send another. The query's own run(): the ISAPI
// search has its own.
template <class Query>
bool runOnce(Query* query, Outcome& o)
{
    const int before = o.signals_();
    query->run();
    if (!QTest::qWaitFor([&]() { return o.signals_() > before; }, 30000))
        return false;
    return settles(query) && o.signals_() == before + 1;
}
