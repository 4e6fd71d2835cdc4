// MainWindow, playback: the recording search of a picked day, its results
// and failures, drops on playback cells, and the playback page's wiring.
#include "ui/main/mainwindow.h"

#include "core/logging.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "query/searchmotionvideothread.h"
#include "ui/live/videodisplaywidgetcontainer.h"
#include "ui/live/videowidget.h"
#include "ui/playback/playbackeventcontainerwidget.h"
#include "ui/playback/playbackwhenpage.h"

#include <QTime>
#include <QTimeZone>

namespace {

// The search object of the source in the list, or a new one (child of the
// window, its answers connected) appended to it. Either way it gets the
// record's current login and host: the device may have been edited since.
template <typename Search, typename ErrorSlot>
Search* searchFor(MainWindow* window, QVector<Search*>& list, const DeviceConfiguration& device,
                  const QString& sourceToken, ErrorSlot errorSlot)
{
    // The first entry whose device and source tokens both match is reused; null entries are passed
    // over.
    Search* search = nullptr;
    for (Search* candidate : qAsConst(list)) {
        if (candidate && candidate->GetDeviceToken() == device.token && candidate->GetVideoSourceToken() == sourceToken) {
            search = candidate;
            break;
        }
    }
    if (!search) {
        // The new object is a child of the window, so it is deleted with the window even after it
        // has left the list.
        search = new Search(window);
        // Errors go to the slot the caller names, one for each protocol, while results of every
        // protocol go to slot_searchResultList.
        QObject::connect(search, &Search::signal_error, window, errorSlot);
        QObject::connect(search, &Search::signal_searchResultList, window, &MainWindow::slot_searchResultList);
        list.append(search);
    }
    search->SetParameters(device.username, device.password, MainWindow::RequestHost(device), device.managementport,
                          device.token, sourceToken, -1, 100);
    return search;
}

} // namespace

// Wires the playback page and its event list to the window. playbackPage must be set before this
// is called.
void MainWindow::setupPlaybackPage()
{
    PlaybackEventContainerWidget* list = playbackPage->getEventContainer();
    connect(list, &PlaybackEventContainerWidget::signal_playback_date_selected, this,
            &MainWindow::slot_playback_date_selected);
    connect(list, &PlaybackEventContainerWidget::signal_getVideoSourceInfo, this, &MainWindow::slot_get_video_source);
    connect(list, &PlaybackEventContainerWidget::signal_getProductInfoFromModel, this,
            &MainWindow::slot_getProductInfoFromModel);
    // A removed device is announced both to the event list and to the page, each through its own
    // slot.
    connect(this, &MainWindow::signal_deviceRemoved, list, &PlaybackEventContainerWidget::slot_deviceRemoved);
    connect(this, &MainWindow::signal_deviceRemoved, playbackPage, &PlaybackWhenPage::slot_device_removed);
    // This must be a direct connection because slot_generate_playback_url returns its answer
    // through a QString reference. The slot has to run inside the emit so that the emitter sees
    // the filled string when the emit returns.
    connect(playbackPage, &PlaybackWhenPage::signal_generate_playback_url, this,
            &MainWindow::slot_generate_playback_url, Qt::DirectConnection);

    // The playback cells' look-ups and drops come through their grid (ConnectGrid).
}

// Returns the LAPI search object for one source of a device, or null when the token names no
// stored device. Its errors go to slot_searchresults_unv_error.
GetSearchVideoEvents_Uniview* MainWindow::getVideoSearchEventsThread(QString deviceToken, QString videoSourceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    return searchFor(this, videoSearchEventsThreads, *device, videoSourceToken,
                     &MainWindow::slot_searchresults_unv_error);
}

// The ISAPI counterpart, kept in its own list and reporting errors to its own slot.
GetSearchVideoEvents_Hik* MainWindow::getVideoSearchEventsThread_Hik(QString deviceToken, QString videoSourceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    return searchFor(this, videoSearchEventsThreads_Hik, *device, videoSourceToken,
                     &MainWindow::slot_searchresults_hik_error);
}

// Searches every source of every stored device for recordings on the picked day. It first clears
// the playback grid's selections and passes the date to the page.
void MainWindow::slot_playback_date_selected(QDate dateArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", date=" << dateArg;
    playbackWhenPage()->getVideoWidgetContainer()->ClearAllSelections();
    playbackWhenPage()->slot_onDateSelected(dateArg);

    // One second short of the whole day, in the system time zone.
    const QDateTime start(dateArg, QTime(0, 0, 0, 0), QTimeZone::systemTimeZone());
    // That gives 86399 seconds from start to end on a day without a clock change.
    const QDateTime end(dateArg, QTime(23, 59, 59, 0), QTimeZone::systemTimeZone());

    // Tokens first: a search that answers at once must not find the table
    // changed under this loop.
    QVector<QPair<QString, QStringList>> searches;
    for (const DeviceConfiguration& device : qAsConst(deviceConfigurations)) {
        QStringList sources;
        for (const YVN::LiveStreamingSource& source : device.liveSources)
            sources << source.token;
        searches.append(qMakePair(device.token, sources));
    }
    for (const auto& entry : qAsConst(searches)) {
        // The device is looked up again for each entry, so a device that left the table after the
        // tokens were taken is skipped.
        const DeviceConfiguration* device = getDeviceConfiguration(entry.first);
        if (!device)
            continue;
        // Protocol names match without regard to case. A device whose protocol is neither, an
        // empty one included, gets no search.
        const bool lapi = device->protocol.compare("lapi", Qt::CaseInsensitive) == 0;
        const bool isapi = device->protocol.compare("isapi", Qt::CaseInsensitive) == 0;
        for (const QString& sourceToken : entry.second) {
            if (lapi) {
                if (GetSearchVideoEvents_Uniview* search = getVideoSearchEventsThread(entry.first, sourceToken)) {
                    // The LAPI search names its start beginTime and the ISAPI one names it
                    // startTime; both get the same span.
                    search->beginTime = start;
                    search->endTime = end;
                    // Each search is run as soon as its span is set, one source after another.
                    search->run();
                }
            } else if (isapi) {
                if (GetSearchVideoEvents_Hik* search = getVideoSearchEventsThread_Hik(entry.first, sourceToken)) {
                    search->startTime = start;
                    search->endTime = end;
                    search->run();
                }
            }
        }
    }
}

// Takes the spans a search found for one source and hands them to the playback page together with
// the device's login and address. The spans arrive as pointers: when the device or source is no
// longer stored they are deleted here; otherwise they are passed on to AddEventList.
void MainWindow::slot_searchResultList(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                       QList<YVN::EventTimeSpan*> eventsArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << ", gridIndex=" << gridIndexArg;

    DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR - No device found for token:" << deviceTokenArg;
        qDeleteAll(eventsArg);
        return;
    }
    if (!device->GetLiveStreamingSource(videoSourceTokenArg)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR - No video source found for token:" << videoSourceTokenArg
                        << ", device:" << deviceTokenArg;
        qDeleteAll(eventsArg);
        return;
    }
    // An empty list has nothing to free and adds nothing to the page.
    if (eventsArg.isEmpty())
        return;
    playbackWhenPage()->AddEventList(deviceTokenArg, videoSourceTokenArg, gridIndexArg, eventsArg, device->username,
                               device->password, device->ip, device->managementport, device->protocol);
}

// Nothing is reported when the device is gone or the source token is empty.
void MainWindow::reportSearchFailure(const QString& deviceToken, const QString& sourceToken, const QString& errorText)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device || sourceToken.isEmpty())
        return;
    playbackWhenPage()->SetSearchFailed(deviceToken, sourceToken, errorText, device->username, device->password, device->ip,
                                  device->managementport, device->protocol);
}

void MainWindow::slot_searchresults_unv_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg)
{
    Q_UNUSED(errorCodeArg)
    qCWarning(lcUi) << Q_FUNC_INFO << ", Error=" << errorStringArg;
    // The source token comes from the emitting search. If the signal did not come from a
    // GetSearchVideoEvents_Uniview, the cast gives null, the token is empty, and no failure is
    // shown.
    auto* search = qobject_cast<GetSearchVideoEvents_Uniview*>(sender());
    reportSearchFailure(deviceTokenArg, search ? search->GetVideoSourceToken() : QString(), errorStringArg);
}

void MainWindow::slot_searchresults_hik_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg)
{
    Q_UNUSED(errorCodeArg)
    qCWarning(lcUi) << Q_FUNC_INFO << ", Error=" << errorStringArg;
    // Works like the LAPI slot, with the ISAPI search type; the error code is not used.
    auto* search = qobject_cast<GetSearchVideoEvents_Hik*>(sender());
    reportSearchFailure(deviceTokenArg, search ? search->GetVideoSourceToken() : QString(), errorStringArg);
}

// Forwards a span dropped on a playback cell, with its device, source and cell index, to the
// page's drop slot.
void MainWindow::slot_dragNDrop_Playback_Event(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                               YVN::EventTimeSpan spanArg)
{
    qCDebug(lcUi) << Q_FUNC_INFO << "dev=" << deviceTokenArg << ", src=" << videoSourceTokenArg
                  << ", grid index=" << gridIndexArg;
    playbackWhenPage()->slot_event_dropped_in_grid(deviceTokenArg, videoSourceTokenArg, gridIndexArg, spanArg);
}

// Builds the playback address of a source at a moment in time and writes it into resultURLArg. An
// unknown device leaves resultURLArg as the caller passed it. An empty address from
// MakePlaybackUrl gives an empty result; otherwise the device's login is added to the address.
void MainWindow::slot_generate_playback_url(QString deviceTokenArg, QString videoSourceTokenArg, QDateTime timeArg,
                                            QString& resultURLArg)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceTokenArg);
    if (!device) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Could not find device!";
        return;
    }
    const QString address = VideoWidget::MakePlaybackUrl(device->protocol, device->ip, videoSourceTokenArg, timeArg);
    resultURLArg = address.isEmpty() ? QString("")
                                     : YVN::LiveStreamingSource::MakeUriWithLogin(address, device->username,
                                                                                  device->password,
                                                                                  {RequestHost(*device), device->ip});
}

// Only a call made without a sending object is logged; a finish sent by a search does nothing
// more.
void MainWindow::slot_searchresults_hik_finished()
{
    qCDebug(lcUi) << Q_FUNC_INFO;
    if (!sender())
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR: Could not cast object type";
}

void MainWindow::slot_records_summary(QString, QString, int, int, QByteArray)
{
    // A month summary of recorded days; no search asks for one yet.
    qCDebug(lcUi) << Q_FUNC_INFO;
}

// The failing LAPI search is taken out of the list, so the next request for its source builds a
// new object; the old one stays a child of the window.
void MainWindow::slot_search_error(QString errorDetailsArg)
{
    auto* search = qobject_cast<GetSearchVideoEvents_Uniview*>(sender());
    qCWarning(lcUi) << Q_FUNC_INFO << ", device token=" << (search ? search->GetDeviceToken() : QString())
                    << ", details=" << errorDetailsArg;
    RemoveSearchThread(search);
}

// Only takes the object out of the list without deleting it; a null pointer is ignored.
void MainWindow::RemoveSearchThread(GetSearchVideoEvents_Uniview* thread)
{
    if (!thread)
        return;
    videoSearchEventsThreads.removeOne(thread);
}

// Takes every old-style search worker of the device out of the list and asks it to stop. A worker
// still running is kept in retiredSearchWorkers until its thread ends and deletes it; one not
// running is deleted at once.
void MainWindow::RetireSearchWorkers(const QString& deviceToken)
{
    // Null entries are cleared first so that the retired list does not keep growing.
    retiredSearchWorkers.removeAll(nullptr);
    // The list is walked from the end so that removing entry i does not shift an entry not yet
    // seen.
    for (int i = videoSearchEventsThreads_Old.size() - 1; i >= 0; --i) {
        SearchMotionVideoThread* worker = videoSearchEventsThreads_Old.at(i);
        if (!worker || worker->deviceToken != deviceToken)
            continue;
        videoSearchEventsThreads_Old.remove(i);
        // Its page on the way may still come (the window ignores spans of a
        // device it does not hold); no further page is asked for.
        worker->requestInterruption();
        // This is connected before isRunning is read, so a thread that ends just after the check
        // still has its worker deleted.
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        if (worker->isRunning())
            retiredSearchWorkers.append(worker);
        else
            delete worker;
    }
}

SearchMotionVideoThread* MainWindow::getVideoSearchEventsThread_Old(QString deviceToken, QString videoSourceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << "SearchMotionVideoThread *MainWindow::getVideoSearchEventsThread_Old(QString, QString)"
                        << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }

    SearchMotionVideoThread* worker = nullptr;
    for (SearchMotionVideoThread* candidate : qAsConst(videoSearchEventsThreads_Old)) {
        if (candidate && candidate->deviceToken == deviceToken && candidate->sourceToken == videoSourceToken) {
            worker = candidate;
            break;
        }
    }
    if (!worker) {
        // The worker speaks the device's own protocol; a device that has not
        // answered yet is searched over ISAPI.
        QString protocol = device->protocol.toLower();
        // Case is dropped first, so 'LAPI' becomes 'lapi', while any other value, an empty one
        // included, becomes 'isapi'.
        if (protocol != "lapi" && protocol != "onvif")
            protocol = "isapi";
        worker = new SearchMotionVideoThread(deviceToken, videoSourceToken, protocol, 0);
        connect(worker, &SearchMotionVideoThread::signal_searchResultList, this, &MainWindow::slot_searchResultList);
        // The look-ups come from the worker's thread and are answered here,
        // on the GUI thread that owns the device table, while it waits.
        connect(
            worker, &SearchMotionVideoThread::signal_getDeviceInfo, this,
            [this](QString token, QString& ddnsUrl, QString& ip, int& port, QString& protocolArg) {
                // For a token no longer stored, the outputs stay as the worker passed them. A
                // stored empty protocol does not overwrite the worker's.
                if (const DeviceConfiguration* record = getDeviceConfiguration(token)) {
                    ddnsUrl = RequestHost(*record);
                    ip = record->ip;
                    port = record->managementport;
                    if (!record->protocol.isEmpty())
                        protocolArg = record->protocol;
                }
            },
            Qt::BlockingQueuedConnection);
        connect(
            worker, &SearchMotionVideoThread::signal_getDeviceLogin, this,
            [this](QString token, QString& username, QString& password) {
                const DeviceConfiguration* record = getDeviceConfiguration(token);
                // Returns false, with username and password untouched, when the device has been
                // removed.
                if (!record)
                    return false;
                username = record->username;
                password = record->password;
                return true;
            },
            Qt::BlockingQueuedConnection);
        // Kept in the list so that the next call for the same device and source reuses this
        // worker.
        videoSearchEventsThreads_Old.append(worker);
    }
    // A running worker's login is left alone. An idle one gets the record's current login, host
    // and port each time it is handed out.
    if (!worker->isRunning())
        worker->SetLoginInfo(device->username, device->password, RequestHost(*device), device->managementport);
    return worker;
}
