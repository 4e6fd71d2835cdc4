// MainWindow: the device queries. One device's road: identity (LAPI, or
// ISAPI, a device without a stored protocol falling back from LAPI to ISAPI),
// then its channel list, then its stream profiles, each answer stored in the
// device record and shown in the tree. The per-protocol slots are short calls
// into one handler each; the requests and the tree rows are done in slices
// from the event loop.

#include "ui/main/mainwindow.h"

#include "core/logging.h"
#include "core/xmltext.h"
#include "net/httprequestworker.h"
#include "net/queryerrors.h"
#include "net/restapi_hik.h"
#include "net/restapi_uniview.h"
#include "ui/main/devicecontainerwidget.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Takes every query object of the device out of the list and lets it go; a
// request still on its way goes at once, not with the query's deferred
// deletion: an answer handled meanwhile (a nested event loop, a message box)
// would have the query send its next request (an ISAPI search's next page, a
// challenge's answer) with the device's login.
template <typename Query>
int releaseQueries(QVector<Query*>& list, const QString& deviceToken)
{
    int released = 0;
    for (int i = 0; i < list.size();) {
        Query* query = list.at(i);
        if (!query) {
            list.remove(i);
            continue;
        }
        if (query->GetDeviceToken() == deviceToken) {
            list.remove(i);
            query->disconnect();
            qDeleteAll(query->template findChildren<HttpRequestWorker*>(QString(), Qt::FindDirectChildrenOnly));
            query->deleteLater();
            ++released;
        } else {
            ++i;
        }
    }
    return released;
}

// Adds the profile to the source, or replaces the stored profile of the same
// token, so that a second answer brings the source up to date.
void storeProfile(YVN::LiveStreamingSource& source, YVN::MediaProfile& profile)
{
    if (YVN::MediaProfile* stored = source.GetMediaProfile(profile.token))
        *stored = profile;
    else
        source.AddToProfiles(profile);
}

QStringList sourceTokens(const QVector<YVN::LiveStreamingSource>& sources)
{
    QStringList tokens;
    for (const YVN::LiveStreamingSource& source : sources)
        tokens << source.token;
    return tokens;
}

} // namespace

// MARK: - Query objects

template <typename Query, typename ResultSignal, typename ResultSlot, typename... SourceToken>
Query* MainWindow::QueryObject(QVector<Query*>& list, const char* getter, const QString& deviceToken,
                               void (MainWindow::*errorSlot)(QString, int, QString), ResultSignal resultSignal,
                               ResultSlot resultSlot, const SourceToken&... sourceToken)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << getter << " - ERROR: Device not found in configuration table!";
        return nullptr;
    }
    Query* query = IndexedQuery(list, deviceToken, sourceToken...);
    if (!query) {
        query = new Query(this);
        connect(query, &Query::signal_error, this, errorSlot);
        connect(query, resultSignal, this, resultSlot);
        list.append(query);
        queryIndex.insert({&list, deviceToken, QString(sourceToken...)}, query);
    }
    // The login and address may have been edited since the object was made.
    query->SetParameters(device->username, device->password, RequestHost(*device), device->managementport,
                         device->token, sourceToken...);
    return query;
}

template <typename Query>
Query* MainWindow::IndexedQuery(const QVector<Query*>& list, const QString& deviceToken,
                                const QString& sourceToken) const
{
    return static_cast<Query*>(queryIndex.value({&list, deviceToken, sourceToken}, nullptr));
}

GetDeviceInfo_Uniview* MainWindow::getDeviceInfoThread(QString deviceToken)
{
    return QueryObject(deviceInfoThreads, Q_FUNC_INFO, deviceToken, &MainWindow::slot_deviceinfo_unv_error,
                       &GetDeviceInfo_Uniview::signal_success, &MainWindow::slot_deviceinfo_unv_success);
}

GetDeviceInfo_Hik* MainWindow::getDeviceInfoThread_Hik(QString deviceToken)
{
    return QueryObject(deviceInfoThreads_Hik, Q_FUNC_INFO, deviceToken, &MainWindow::slot_deviceinfo_hik_error,
                       &GetDeviceInfo_Hik::signal_success, &MainWindow::slot_deviceinfo_hik_success);
}

GetVideoSourceInfo_Uniview* MainWindow::getVideoSourceInfoThread(QString deviceToken)
{
    return QueryObject(videoSourceInfoThreads, Q_FUNC_INFO, deviceToken, &MainWindow::slot_videoSources_unv_error,
                       &GetVideoSourceInfo_Uniview::signal_device_comm_videoSources,
                       &MainWindow::slot_videoSources_unv_success);
}

GetVideoSourceInfo_Hik* MainWindow::getVideoSourceInfoThread_Hik(QString deviceToken)
{
    return QueryObject(videoSourceInfoThreads_Hik, Q_FUNC_INFO, deviceToken, &MainWindow::slot_videoSources_hik_error,
                       &GetVideoSourceInfo_Hik::signal_device_comm_videoSources,
                       &MainWindow::slot_videoSources_hik_success);
}

GetMediaProfiles_Uniview* MainWindow::getMediaProfilesThread(QString deviceToken, QString videoSourceToken)
{
    return QueryObject(mediaProfilesThreads, Q_FUNC_INFO, deviceToken, &MainWindow::slot_mediaprofiles_unv_error,
                       &GetMediaProfiles_Uniview::signal_media_profiles, &MainWindow::slot_mediaprofiles_unv_success,
                       videoSourceToken);
}

GetMediaProfiles_Hik* MainWindow::getMediaProfilesThread_Hik(QString deviceToken)
{
    return QueryObject(mediaProfilesThreads_Hik, Q_FUNC_INFO, deviceToken, &MainWindow::slot_mediaprofiles_hik_error,
                       &GetMediaProfiles_Hik::signal_media_profiles, &MainWindow::slot_mediaprofiles_hik_success);
}

void MainWindow::RemoveDeviceFromNetworkThreads(QString token)
{
    DropPendingWork(token);

    // Every query object of the device goes, whatever its kind or protocol;
    // answers still on their way go with them.
    int released = 0;
    released += releaseQueries(deviceInfoThreads, token);
    released += releaseQueries(videoSourceInfoThreads, token);
    released += releaseQueries(mediaProfilesThreads, token);
    released += releaseQueries(videoSearchEventsThreads, token);
    released += releaseQueries(deviceInfoThreads_Hik, token);
    released += releaseQueries(videoSourceInfoThreads_Hik, token);
    released += releaseQueries(mediaProfilesThreads_Hik, token);
    released += releaseQueries(videoSearchEventsThreads_Hik, token);
    lapiLoginRefused.remove(token);
    RetireSearchWorkers(token);
    for (auto entry = queryIndex.begin(); entry != queryIndex.end();) {
        if (entry.key().deviceToken == token)
            entry = queryIndex.erase(entry);
        else
            ++entry;
    }
    qCDebug(lcUi) << Q_FUNC_INFO << ", token=" << token << ", released=" << released;
}

// MARK: - Identity

void MainWindow::ConnectAndGetDeviceInfo(QString deviceToken, QString, QString, QString, int, QString protocol)
{
    // A road from the start: what an earlier one was refused counts no more.
    lapiLoginRefused.remove(deviceToken);
    RESTApi_Base* query = nullptr;
    if (protocol.compare("isapi", Qt::CaseInsensitive) == 0)
        query = getDeviceInfoThread_Hik(deviceToken);
    else
        query = getDeviceInfoThread(deviceToken);
    StartIdentityQuery(deviceToken, query, Q_FUNC_INFO);
}

void MainWindow::StartIdentityQuery(const QString& deviceToken, RESTApi_Base* query, const char* signature)
{
    if (!query) {
        qCWarning(lcUi) << "ERROR - " << signature << ", Could not create network object, device token:" << deviceToken;
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceToken, YVN::DeviceConnecting, QDateTime::currentDateTime(),
                                              "Connecting");
    RunSoon(deviceToken, query);
}

// The answering query is the device's object of the list: QObject::sender()
// would walk every connection made to this window, thousands with hundreds
// of devices, for every answer.

void MainWindow::slot_deviceinfo_unv_success(QString deviceTokenArg)
{
    OnDeviceIdentified(IndexedQuery(deviceInfoThreads, deviceTokenArg), deviceTokenArg, "lapi",
                       [this, deviceTokenArg](const QString&) { return getVideoSourceInfoThread(deviceTokenArg); },
                       Q_FUNC_INFO);
}

void MainWindow::slot_deviceinfo_hik_success(QString deviceTokenArg)
{
    OnDeviceIdentified(IndexedQuery(deviceInfoThreads_Hik, deviceTokenArg), deviceTokenArg, "isapi",
                       [this, deviceTokenArg](const QString&) { return getVideoSourceInfoThread_Hik(deviceTokenArg); },
                       Q_FUNC_INFO);
}

void MainWindow::slot_deviceinfo_unv_error(QString deviceTokenArg, int errorCodeArg, QString)
{
    // A device that has never answered may speak ISAPI.
    OnDeviceInfoFailed(deviceTokenArg, true, errorCodeArg, Q_FUNC_INFO);
}

void MainWindow::slot_deviceinfo_hik_error(QString deviceTokenArg, int errorCodeArg, QString)
{
    OnDeviceInfoFailed(deviceTokenArg, false, errorCodeArg, Q_FUNC_INFO);
}

void MainWindow::OnDeviceIdentified(const DeviceIdentity* identity, const QString& deviceToken,
                                    const QString& protocol, const QueryFor& channelQuery, const char* signature)
{
    if (!identity) {
        qCDebug(lcUi) << signature << ", deviceToken=" << deviceToken;
        return;
    }
    DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << signature << ", ERROR: Failed device lookup! token=" << deviceToken;
        return;
    }

    // What the table file keeps of the device: the file is written again
    // only when the answer changed that (on most starts it does not).
    const auto kept = [](const DeviceConfiguration& record) {
        return QStringList{record.protocol, record.macAddress, record.deviceName, record.serialnumber, record.model};
    };
    const QStringList keptBefore = kept(*device);
    lapiLoginRefused.remove(deviceToken);
    device->protocol = protocol;
    StoreDeviceIdentity(*device, identity->macAddress, identity->deviceName, identity->serialNumber, identity->model,
                        identity->firmwareVersion, identity->manufacturer);
    // Devices tend to answer together: what they changed reaches the file in
    // a few writes, not one per answer.
    if (kept(*device) != keptBefore)
        SaveDeviceTableSoon();
    deviceContainer->SetDeviceConnectionState(deviceToken, YVN::DeviceOnline, QDateTime::currentDateTime(), "Online");

    RESTApi_Base* channels = channelQuery(QString());
    if (!channels) {
        qCWarning(lcUi) << "*** ERROR - " << signature << ", Could not create video sources request object.";
        return;
    }
    RunSoon(deviceToken, channels);
}

void MainWindow::OnDeviceInfoFailed(const QString& deviceToken, bool fallBackToIsapi, int errorCode,
                                    const char* signature)
{
    const DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << signature << ", ERROR - Could not find device in configuration table!";
        return;
    }
    const bool refused = YVN::IsLoginRefused(errorCode);
    if (fallBackToIsapi && device->protocol.isEmpty()) {
        // Asked over ISAPI all the same: a device that does not speak LAPI
        // may refuse whatever it is asked there.
        if (refused)
            lapiLoginRefused.insert(deviceToken);
        StartIdentityQuery(deviceToken, getDeviceInfoThread_Hik(deviceToken), signature);
        return;
    }
    // Neither protocol answered: a refused login, over either, is what the
    // user can mend.
    const bool loginRefused = lapiLoginRefused.remove(deviceToken) || refused;
    if (loginRefused) {
        qCWarning(lcUi) << signature << ", device" << deviceToken << "refused the login";
        deviceContainer->SetDeviceConnectionState(deviceToken, YVN::DeviceBadLogin, QDateTime::currentDateTime(),
                                                  "Login Failed");
        return;
    }
    deviceContainer->SetDeviceConnectionState(deviceToken, YVN::DeviceNotConnected, QDateTime::currentDateTime(),
                                              "Connection Failed");
}

void MainWindow::StoreDeviceIdentity(DeviceConfiguration& device, const QString& mac, const QString& name,
                                     const QString& serial, const QString& model, const QString& version,
                                     const QString& manufacturer)
{
    // A value the device reported replaces the stored one; one it left
    // empty (LAPI reports no MAC address) keeps what was known. Characters
    // that XML does not allow are left out, or the device table could not be
    // written any more.
    const auto take = [&device](QString& field, const QString& value, const char* what) {
        int removed = 0;
        const QString clean = YVN::CleanXmlText(value, &removed);
        if (removed > 0) {
            qCWarning(lcUi) << "StoreDeviceIdentity, device" << device.token << "reported a" << what << "with"
                            << removed << "characters that cannot be stored; they are left out";
        }
        if (!clean.isEmpty())
            field = clean;
    };
    take(device.macAddress, mac, "MAC address");
    take(device.deviceName, name, "name");
    take(device.serialnumber, serial, "serial number");
    take(device.model, model, "model");
    take(device.version, version, "firmware version");
    take(device.manufacturer, manufacturer, "manufacturer");

    // The row keeps the user's name and shows the catalogue's type and picture.
    YVNProduct product;
    slot_getProductInfoFromModel(device.model, product);
    deviceContainer->SetDeviceName(device.token, device.description);
    deviceContainer->SetDeviceType(device.token, product.name);
    deviceContainer->SetDeviceImage(device.token, ":images/sized", product.imageBaseName);
}

// MARK: - Channels and stream profiles

void MainWindow::slot_videoSources_unv_success(QString tokenArg, QVector<YVN::LiveStreamingSource> sourcesArg)
{
    // One stream query per channel.
    OnChannelsAnswered(IndexedQuery(videoSourceInfoThreads, tokenArg), tokenArg, sourcesArg, sourceTokens(sourcesArg),
                       [this, tokenArg](const QString& source) { return getMediaProfilesThread(tokenArg, source); },
                       Q_FUNC_INFO);
}

void MainWindow::slot_videoSources_hik_success(QString deviceTokenArg, QVector<YVN::LiveStreamingSource> sourcesArg)
{
    // One request covers the streams of every channel.
    OnChannelsAnswered(IndexedQuery(videoSourceInfoThreads_Hik, deviceTokenArg), deviceTokenArg, sourcesArg,
                       {QString()},
                       [this, deviceTokenArg](const QString&) { return getMediaProfilesThread_Hik(deviceTokenArg); },
                       Q_FUNC_INFO);
}

void MainWindow::slot_videoSources_unv_error(QString deviceTokenArg, int, QString)
{
    // A camera without a channel list still has the streams of source "0".
    OnChannelsFailed(deviceTokenArg, {"0"},
                     [this, deviceTokenArg](const QString& source) { return getMediaProfilesThread(deviceTokenArg, source); },
                     Q_FUNC_INFO);
}

void MainWindow::slot_videoSources_hik_error(QString deviceTokenArg, int, QString)
{
    // Without a channel list the device's streams still name their channels.
    OnChannelsFailed(deviceTokenArg, {QString()},
                     [this, deviceTokenArg](const QString&) { return getMediaProfilesThread_Hik(deviceTokenArg); },
                     Q_FUNC_INFO);
}

void MainWindow::slot_mediaprofiles_unv_success(QString deviceTokenArg, QVector<YVN::MediaProfile> profilesArg)
{
    OnProfilesAnswered(deviceTokenArg, profilesArg, Q_FUNC_INFO);
}

void MainWindow::slot_mediaprofiles_hik_success(QString deviceTokenArg, QVector<YVN::MediaProfile> profilesArg)
{
    OnProfilesAnswered(deviceTokenArg, profilesArg, Q_FUNC_INFO);
}

void MainWindow::slot_mediaprofiles_unv_error(QString deviceTokenArg, int, QString)
{
    if (!getDeviceConfiguration(deviceTokenArg)) {
        qCWarning(lcUi) << Q_FUNC_INFO << ", ERROR - Could not find device in configuration table!";
        return;
    }
    auto* query = qobject_cast<GetMediaProfiles_Uniview*>(sender());
    qCWarning(lcUi) << Q_FUNC_INFO << ", Failed getting media profiles for video channel="
                    << (query ? query->GetVideoSourceToken() : QString()) << " on Device=" << deviceTokenArg;
}

void MainWindow::slot_mediaprofiles_hik_error(QString, int, QString)
{
    // One query covers all channels: there is no channel to name.
    qCWarning(lcUi) << Q_FUNC_INFO;
}

void MainWindow::OnChannelsAnswered(const QObject* asked, const QString& deviceToken,
                                    const QVector<YVN::LiveStreamingSource>& sources,
                                    const QStringList& profileSources, const QueryFor& profileQuery,
                                    const char* signature)
{
    qCDebug(lcUi) << signature;
    QElapsedTimer elapsed;
    elapsed.start();

    if (!asked) {
        qCWarning(lcUi) << "ERROR - " << signature << ", Bad thread pointer!";
        return;
    }
    DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << signature << ", ERROR: device lookup failed. ";
        return;
    }

    StoreVideoSources(*device, sources);
    if (RunProfileQueries(deviceToken, profileSources, profileQuery, signature))
        qCDebug(lcUi) << signature << ", Elapsed=" << elapsed.elapsed();
}

void MainWindow::OnChannelsFailed(const QString& deviceToken, const QStringList& profileSources,
                                  const QueryFor& profileQuery, const char* signature)
{
    if (!getDeviceConfiguration(deviceToken)) {
        qCWarning(lcUi) << signature << ", ERROR - Could not find device in configuration table!";
        return;
    }
    RunProfileQueries(deviceToken, profileSources, profileQuery, signature);
}

bool MainWindow::RunProfileQueries(const QString& deviceToken, const QStringList& profileSources,
                                   const QueryFor& profileQuery, const char* signature)
{
    for (const QString& source : profileSources) {
        RESTApi_Base* query = profileQuery(source);
        if (!query) {
            qCWarning(lcUi) << "*** ERROR - " << signature << ", Could not create media profiles request object.";
            return false;
        }
        RunSoon(deviceToken, query);
    }
    return true;
}

void MainWindow::OnProfilesAnswered(const QString& deviceToken, const QVector<YVN::MediaProfile>& profiles,
                                    const char* signature)
{
    DeviceConfiguration* device = getDeviceConfiguration(deviceToken);
    if (!device) {
        qCWarning(lcUi) << signature << ", ERROR: device lookup failed. ";
        return;
    }
    StoreMediaProfiles(*device, profiles);
}

void MainWindow::StoreVideoSources(DeviceConfiguration& device, const QVector<YVN::LiveStreamingSource>& sources)
{
    for (const YVN::LiveStreamingSource& reported : sources) {
        YVN::LiveStreamingSource source = reported;

        // Each source is matched on its own: a source without a catalogue
        // entry shows no product rather than the previous source's.
        YVNProduct product;
        slot_getProductInfoFromModel(source.model, product);

        if (source.isPTZ) {
            YVN::PTZ_BasicInfo ptz;
            ptz.token = source.token;
            ptz.configToken = source.token;
            source.AddToPTZInfo(ptz);
        }

        // A source asked for again is brought up to date, keeping its streams.
        if (YVN::LiveStreamingSource* stored = device.GetLiveStreamingSource(source.token)) {
            source.profiles = stored->profiles;
            source.mediaProfile = stored->mediaProfile;
            *stored = source;
        } else {
            device.AddLiveStreamingSource(&source);
        }
        pendingSourceRows.append({device.token, source.token, source.name, product.name, product.imageBaseName});
    }
    // The rows follow from the event loop.
    SchedulePendingWork();
}

void MainWindow::StoreMediaProfiles(DeviceConfiguration& device, const QVector<YVN::MediaProfile>& profiles)
{
    for (YVN::MediaProfile profile : profiles) {
        if (YVN::LiveStreamingSource* source = device.GetLiveStreamingSource(profile.videoSourceToken)) {
            storeProfile(*source, profile);
            continue;
        }
        // A stream of a source the channel list did not name.
        YVN::LiveStreamingSource source;
        source.name = "Live Stream";
        source.model = "";
        source.token = profile.videoSourceToken;
        source.AddToProfiles(profile);
        device.AddLiveStreamingSource(&source);
    }
}

// MARK: - Work in slices

void MainWindow::RunSoon(const QString& deviceToken, RESTApi_Base* query)
{
    QPointer<RESTApi_Base> guard(query);
    pendingRuns.append({deviceToken, [guard] {
                            if (guard)
                                guard->run();
                        }});
    SchedulePendingWork();
}

void MainWindow::SchedulePendingWork()
{
    if (!pendingWorkTimer) {
        pendingWorkTimer = new QTimer(this);
        // Named, so that a profile of the GUI thread tells the timers apart.
        pendingWorkTimer->setObjectName(QStringLiteral("pendingWork"));
        pendingWorkTimer->setSingleShot(true);
        pendingWorkTimer->setInterval(0);
        connect(pendingWorkTimer, &QTimer::timeout, this, &MainWindow::RunPendingWork);
    }
    if (!pendingWorkTimer->isActive())
        pendingWorkTimer->start();
}

void MainWindow::RunPendingWork()
{
    // One slice: a few milliseconds of work, then the event loop again. The
    // requests sent in a slice open their connections from the loop right
    // after it, which costs about as much again.
    constexpr qint64 sliceMs = 4;
    QElapsedTimer slice;
    slice.start();
    while (slice.elapsed() < sliceMs && (!pendingRuns.isEmpty() || !pendingSourceRows.isEmpty())) {
        if (!pendingRuns.isEmpty()) {
            const PendingRun next = pendingRuns.takeFirst();
            next.run();
            continue;
        }
        // The waiting rows of a few devices, in one batch: as many devices as
        // the last batches suggest fit in about two slices.
        const int devicesPerBatch = qBound(1, int(2 * sliceMs / qMax(0.5, rowBatchMsPerDevice)), 16);
        QElapsedTimer batchTime;
        batchTime.start();
        QVector<QPair<QString, QStringList>> batch;
        QList<PendingSourceRow> rows;
        while (!pendingSourceRows.isEmpty()) {
            const PendingSourceRow row = pendingSourceRows.first();
            auto device = std::find_if(batch.begin(), batch.end(), [&row](const QPair<QString, QStringList>& entry) {
                return entry.first == row.deviceToken;
            });
            if (device == batch.end()) {
                if (batch.size() == devicesPerBatch)
                    break;
                batch.append(qMakePair(row.deviceToken, QStringList()));
                device = batch.end() - 1;
            }
            device->second << row.sourceToken;
            rows.append(pendingSourceRows.takeFirst());
        }
        deviceContainer->AddVideoSources(batch);
        for (const PendingSourceRow& row : qAsConst(rows)) {
            deviceContainer->SetVideoSourceName(row.deviceToken, row.sourceToken, row.name);
            deviceContainer->SetVideoSourceType(row.deviceToken, row.sourceToken, row.type);
            deviceContainer->SetVideoSourceImage(row.deviceToken, row.sourceToken, ":images/sized", row.imageName);
        }
        rowBatchMsPerDevice = double(batchTime.nsecsElapsed()) / 1e6 / qMax(1, batch.size());
    }
    if (!pendingRuns.isEmpty() || !pendingSourceRows.isEmpty())
        SchedulePendingWork();
}

void MainWindow::DropPendingWork(const QString& deviceToken)
{
    for (int i = 0; i < pendingRuns.size();) {
        if (pendingRuns.at(i).deviceToken == deviceToken)
            pendingRuns.removeAt(i);
        else
            ++i;
    }
    for (int i = 0; i < pendingSourceRows.size();) {
        if (pendingSourceRows.at(i).deviceToken == deviceToken)
            pendingSourceRows.removeAt(i);
        else
            ++i;
    }
}
