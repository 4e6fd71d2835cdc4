// SearchMotionVideoThread: the ONVIF search, over the ONVIF client (blocking
// calls on the worker's thread, each with its time-out).
//
// A recording's track state events ("IsDataPresent" true when recording
// starts, false when it stops) are paired into spans of that recording.

#include "query/searchmotionvideothread.h"

#include <QHash>
#include <QMetaMethod>
#include <QSet>
#include <QXmlStreamReader>

#include "core/logging.h"
#include "query/onvif/yvn_onvifdevicemanagement.h"
#include "query/onvifsetup.h"

namespace {

// The window of the first event search: the four days before the latest recorded data.
constexpr qint64 SummaryWindowSecs = 4 * 24 * 3600;
// Matches of the first event search, which is only logged.
constexpr int SummaryMatches = 10;
// Matches of the event search that makes the spans.
constexpr int SpanMatches = 10000;
constexpr int KeepAliveMs = 10000;
constexpr int EventPageSize = 10;
constexpr long long EventPageWaitMs = 60000;
constexpr int RecordingMatches = 1000;
constexpr int RecordingKeepAliveMs = 60000;
constexpr int RecordingPageSize = 1000;
constexpr int RecordingPageWaitMs = 10000;

void logTimed(const QString& message)
{
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(message);
}

// The "IsDataPresent" item of a recording state event: 1 present, 0 not, -1 no such item.
int dataPresent(const tt__FindEventResult& result)
{
    if (!result.Event || !result.Event->Message.__any)
        return -1;
    // The literal message may use prefixes declared outside it.
    QXmlStreamReader reader(QByteArray(result.Event->Message.__any));
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const QStringRef name = reader.qualifiedName();
        const bool item = name == QLatin1String("SimpleItem") || name.endsWith(QLatin1String(":SimpleItem"));
        if (item && reader.attributes().value(QLatin1String("Name")) == QLatin1String("IsDataPresent"))
            return reader.attributes().value(QLatin1String("Value")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return -1;
}

// A failure of the search with the device's reason (the client's last failed request).
QString withReason(const QString& what, const YVN_OnvifDeviceManagement& client)
{
    const QString reason = client.LastError().text();
    if (reason.isEmpty())
        return what;
    return what.left(what.size() - (what.endsWith(QLatin1Char('.')) ? 1 : 0)) + QStringLiteral(" (")
           + client.LastError().operation + QStringLiteral(": ") + reason + QStringLiteral(").");
}

YVN::EventTimeSpan* makeSpan(const QString& recording, const QDateTime& start, const QDateTime& end)
{
    auto* span = new YVN::EventTimeSpan();
    span->type = 0; // recorded data, no event kind known
    span->start = start.toLocalTime();
    span->end = end.toLocalTime();
    span->text = span->start.toString(Qt::TextDate) + QStringLiteral(" - ") + span->end.toString(Qt::TextDate);
    span->fileName = recording;
    span->rect = QRectF(0, 0, 0, 0);
    return span;
}

// Pairs the state events of each recording track into spans, in the order
// the spans end; a start without an end runs to the window's end, an end
// without a start from the window's start. Spans of several tracks of one
// recording that coincide are made once.
QList<YVN::EventTimeSpan*> pairEvents(const std::vector<tt__FindEventResult*>& results, const QDateTime& from,
                                      const QDateTime& to)
{
    QList<YVN::EventTimeSpan*> spans;
    QSet<QString> made;
    QHash<QString, QDateTime> open;
    QStringList openOrder;
    auto add = [&](const QString& recording, const QDateTime& start, const QDateTime& end) {
        const QString key = recording + QLatin1Char('|') + QString::number(start.toMSecsSinceEpoch()) + QLatin1Char('|')
                            + QString::number(end.toMSecsSinceEpoch());
        if (!made.contains(key) && start <= end) {
            made.insert(key);
            spans.append(makeSpan(recording, start, end));
        }
    };
    for (const tt__FindEventResult* result : results) {
        if (!result)
            continue;
        const int present = dataPresent(*result);
        if (present < 0)
            continue;
        const QString track = result->RecordingToken + QLatin1Char('|') + result->TrackToken;
        if (present == 1) {
            if (!open.contains(track)) {
                open.insert(track, result->Time);
                openOrder.append(track);
            }
        } else {
            const QDateTime start = open.contains(track) ? open.take(track) : from;
            openOrder.removeOne(track);
            add(result->RecordingToken, start, result->Time);
        }
    }
    for (const QString& track : qAsConst(openOrder))
        add(track.section(QLatin1Char('|'), 0, 0), open.value(track), to);
    return spans;
}

} // namespace

bool SearchMotionVideoThread::OnvifEventSearch(YVN_OnvifDeviceManagement& client, const QDateTime& from,
                                               const QDateTime& to, int maxMatches, const std::vector<QString>& scope,
                                               std::vector<tt__FindEventResult*>& results)
{
    QString token;
    if (!client.Search_FindEvents(false, from, to, maxMatches, KeepAliveMs, scope, QString(), token))
        return false;
    // A device may keep answering "Completed" without results until the search
    // ends: the first page that brings nothing ends the fetching.
    for (int page = 0; page < MaxPages && !isInterruptionRequested(); ++page) {
        const size_t before = results.size();
        if (!client.Search_GetEventSearchResults(token, results, EventPageWaitMs, EventPageSize, 1)
            || results.size() == before)
            break;
    }
    // The end point is only logged: the caller's search window stays as set.
    QDateTime endPoint;
    if (client.Search_EndSearch(token, endPoint))
        qCDebug(lcQuery).noquote() << "Event search ended at" << endPoint.toString(Qt::ISODate);
    return true;
}

void SearchMotionVideoThread::run_Onvif()
{
    const auto client = YVN::MakeOnvifClient(username, password, address, port, requestTimeout);
    logTimed(QStringLiteral("QueryDeviceThread::run_Onvif() - started"));

    // Both searches look at the worker's own source.
    std::vector<QString> scope;
    if (!sourceToken.isEmpty())
        scope.push_back(sourceToken);

    QString error;
    QList<YVN::EventTimeSpan*> spans;
    logTimed(QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceCapabilities()"));
    const bool capabilities = client->GetDeviceCapabilities();
    logTimed(QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceCapabilities()=%1").arg(capabilities ? 1 : 0));
    tt__RecordingSummary summary;
    if (!capabilities) {
        error = withReason(QStringLiteral("The device's capabilities could not be read."), *client);
    } else {
        const bool services = client->GetDeviceServices();
        logTimed(QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceServices()=%1").arg(services ? 1 : 0));
        const bool serviceCapabilities = client->GetDeviceServiceCapabilities();
        logTimed(QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceServiceCapabilities()=%1").arg(serviceCapabilities ? 1 : 0));
        if (!client->Search_GetRecordingSummary(summary)) {
            qCWarning(lcQuery) << "GetRecordingSummary() failed";
            error = withReason(QStringLiteral("The device offers no recording search."), *client);
        }
    }

    if (error.isEmpty() && !isInterruptionRequested()) {
        client->Recording_GetRecordings();

        // What the device recorded lately, logged only.
        const QDateTime until = summary.DataUntil;
        std::vector<tt__FindEventResult*> recent;
        if (OnvifEventSearch(*client, until.addSecs(-SummaryWindowSecs), until, SummaryMatches, scope, recent))
            qCDebug(lcQuery).noquote() << "Recent recording events:" << recent.size();
        OnvifDeleteAll(recent);

        QString recordingSearch;
        std::vector<QString> recordingScope = scope;
        if (!client->Search_FindRecordings(recordingSearch, recordingScope, RecordingMatches, RecordingKeepAliveMs)) {
            qCWarning(lcQuery) << "FindRecordings() failed";
            error = withReason(QStringLiteral("The device's recordings could not be searched."), *client);
        } else {
            std::vector<tt__RecordingInformation*> recordings;
            for (int page = 0; page < MaxPages && !isInterruptionRequested(); ++page) {
                const size_t before = recordings.size();
                if (!client->Search_GetRecordingSearchResults(recordingSearch, recordings, 1, RecordingPageSize,
                                                              RecordingPageWaitMs)) {
                    qCDebug(lcQuery) << "GetRecordingSearchResults complete.";
                    break;
                }
                if (recordings.size() == before)
                    break;
            }
            for (const tt__RecordingInformation* recording : recordings) {
                auto time = [](const QDateTime* t) { return t ? t->toString(Qt::TextDate) : QString(); };
                qCDebug(lcQuery).noquote() << "Recording info: Earliest=" + time(recording->EarliestRecording)
                                                  + ", Latest=" + time(recording->LatestRecording)
                                                  + ", token=" + recording->RecordingToken;
                tt__RecordingInformation information;
                if (!client->Search_GetRecordingInformation(recording->RecordingToken, information)) {
                    qCDebug(lcQuery) << "GetRecordingInformation complete.";
                    break;
                }
                if (!information.Track.empty() && information.Track.front())
                    qCDebug(lcQuery).noquote() << "Recording info: from=" + information.Track.front()->DataFrom.toString(Qt::TextDate)
                                                      + ", to=" + information.Track.front()->DataTo.toString(Qt::TextDate);
                OnvifClear(information);
            }
            OnvifDeleteAll(recordings);
            QDateTime endPoint;
            client->Search_EndSearch(recordingSearch, endPoint);

            // The spans of the caller's window.
            std::vector<tt__FindEventResult*> events;
            if (isInterruptionRequested()) {
                error = QStringLiteral("The search was stopped.");
            } else if (!OnvifEventSearch(*client, startTime, endTime, SpanMatches, scope, events)) {
                error = withReason(QStringLiteral("The device's recording events could not be searched."), *client);
            } else {
                spans = pairEvents(events, startTime, endTime);
            }
            OnvifDeleteAll(events);
        }
    } else if (error.isEmpty()) {
        error = QStringLiteral("The search was stopped.");
    }
    OnvifClear(summary);
    logTimed(QStringLiteral("QueryDeviceThread::run() completed."));

    if (error.isEmpty()) {
        if (isSignalConnected(QMetaMethod::fromSignal(&SearchMotionVideoThread::signal_searchResultList)))
            emit signal_searchResultList(deviceToken, sourceToken, gridIndex, spans);
        else
            qDeleteAll(spans);
        emit signal_searchCompleted();
    } else {
        qDeleteAll(spans);
        qCWarning(lcQuery).noquote() << "SearchMotionVideoThread::run_Onvif(), ERROR:" << error;
        emit signal_error(error);
    }
}
