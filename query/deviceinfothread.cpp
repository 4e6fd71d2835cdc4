// DeviceInfoThread: the frame, the protocol probe and the sequence of run().
// The LAPI requests and parsers are in deviceinfothread_lapi.cpp, the ISAPI
// and ONVIF queries in deviceinfothread_isapi.cpp and deviceinfothread_onvif.cpp.

#include "query/deviceinfothread.h"

#include <QCoreApplication>
#include <QMetaType>

#include "core/logging.h"
#include "net/restapi_base.h"

namespace {

// Clears the run flag when the run ends, whichever way it ends.
class RunFlag
{
public:
    explicit RunFlag(QAtomicInt& flagArg)
        : flag(flagArg)
    {
    }
    // The release store pairs with testAndSetAcquire in run(). As the destructor of a local
    // object, it clears the flag on every return path of run(), early ones included.
    ~RunFlag() { flag.storeRelease(0); }

private:
    QAtomicInt& flag;
};

} // namespace

DeviceInfoThread::DeviceInfoThread(QString deviceTokenArg, QObject* parent)
    : QThread(parent)
    , deviceToken(deviceTokenArg)
{
    // The result signals carry these across threads.
    qRegisterMetaType<YVN::DeviceCommStatus>("YVN::DeviceCommStatus");
    qRegisterMetaType<YVN::DeviceConnectionState>("YVN::DeviceConnectionState");
    qRegisterMetaType<QVector<YVN::MediaProfile>>("QVector<YVN::MediaProfile>");
    qRegisterMetaType<QVector<YVN::LiveStreamingSource>>("QVector<YVN::LiveStreamingSource>");
}

DeviceInfoThread::~DeviceInfoThread()
{
    // requestInterruption asks a running run() to stop; wait() then blocks until it returns, so
    // the members it uses outlive it.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
}

void DeviceInfoThread::SetConnectionInfo(QString addressArg, int portArg, QString protocolArg, QString usernameArg,
                                         QString passwordArg)
{
    // Must be called before start(); an empty protocol makes run() probe for one.
    address = addressArg;
    port = portArg;
    protocol = protocolArg;
    username = usernameArg;
    password = passwordArg;
}

qint64 DeviceInfoThread::getInfoDuration()
{
    return infoDuration;
}

bool DeviceInfoThread::MayBlockHere(const char* what) const
{
    const QCoreApplication* application = QCoreApplication::instance();
    // The check is by class name, so an application with only a core application object never
    // counts as a GUI one. run() reached through start() executes on the new thread and passes;
    // run() called directly on the GUI thread is refused.
    if (application && application->inherits("QGuiApplication") && QThread::currentThread() == application->thread()) {
        qCCritical(lcQuery).noquote() << what << ", ERROR: blocking device requests must not run on the GUI thread;"
                                      << "use start() or a worker thread. Nothing was sent for" << deviceToken;
        return false;
    }
    return true;
}

void DeviceInfoThread::ReportState(YVN::DeviceConnectionState state, const QString& text)
{
    emit signal_deviceConnectionStateChanged(deviceToken, state, text);
}

void DeviceInfoThread::run()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return;
    // A second, concurrent call finds the flag at 1 and returns without touching the results; e.g.
    // run() called directly while the started thread is running.
    if (!running.testAndSetAcquire(0, 1)) {
        qCWarning(lcQuery) << Q_FUNC_INFO << ", ERROR: a run of this worker is already under way for" << deviceToken
                           << "; the call is ignored.";
        return;
    }
    const RunFlag runFlag(running);

    // Results of an earlier run are cleared, so each run reports only what the device answered
    // this time.
    infoDuration = 0;
    videoSources.clear();
    mediaProfiles.clear();
    YVN::DeviceCommStatus timeStatus;

    ReportState(YVN::DeviceConnecting, QStringLiteral("ONVIF Connection in progress."));

    // The probe, only without a known protocol: each protocol's clock, the
    // cheapest request every device of that protocol answers.
    bool clockKnown = false;
    bool onvifClockTried = false;
    // Tried in the order LAPI, ISAPI, ONVIF, each only when the previous one failed and no stop
    // was requested; e.g. a device that refuses LAPI but answers ISAPI ends with "isapi".
    if (protocol.isEmpty()) {
        bool announce = false;
        QString clockRefusal;
        if (run_Lapi_GetDeviceTimeInfo(timeStatus)) {
            qCDebug(lcQuery) << "void DeviceInfoThread::run(), Selecting protocol LAPI";
            protocol = QStringLiteral("lapi");
            clockKnown = announce = true;
        } else if (!Stopping() && run_Isapi_GetDeviceTimeInfo()) {
            qCDebug(lcQuery) << "void DeviceInfoThread::run(), Selecting protocol ISAPI";
            protocol = QStringLiteral("isapi");
            clockKnown = announce = true;
        } else if (!Stopping() && OnvifClockProbe(&clockRefusal)) {
            qCDebug(lcQuery) << "void DeviceInfoThread::run(), Selecting protocol ONVIF";
            protocol = QStringLiteral("onvif");
            clockKnown = true;
        } else if (!clockRefusal.isEmpty()) {
            // Some recorders protect their clock: the refusal shows an ONVIF
            // device all the same, and the clock is not needed to go on.
            qCDebug(lcQuery).noquote() << "void DeviceInfoThread::run(), Selecting protocol ONVIF: the clock request"
                                       << "was refused (" + clockRefusal + "); going on without the device clock";
            protocol = QStringLiteral("onvif");
            onvifClockTried = true;
        }
        qCDebug(lcQuery).noquote() << "void DeviceInfoThread::run(), detected protocol = " + protocol;
        // Only a protocol found through LAPI or ISAPI is announced; an ONVIF result is not.
        if (announce)
            emit signal_setDeviceProtocol(deviceToken, protocol);
    }

    bool answered = false;
    if (Stopping()) {
        qCDebug(lcQuery) << Q_FUNC_INFO << ", stopped for" << deviceToken;
        answered = true; // stopping is no failure of the device
    } else if (protocol.compare(QLatin1String("isapi"), Qt::CaseInsensitive) == 0) {
        answered = RunIsapi(clockKnown);
    } else if (protocol.compare(QLatin1String("lapi"), Qt::CaseInsensitive) == 0) {
        answered = RunLapi(clockKnown, timeStatus);
    } else if (protocol.compare(QLatin1String("onvif"), Qt::CaseInsensitive) == 0) {
        answered = RunOnvif(clockKnown, onvifClockTried);
    } else if (protocol.isEmpty()) {
        qCWarning(lcQuery).noquote() << "void DeviceInfoThread::run(), ERROR: the device answered neither LAPI, ISAPI nor ONVIF:"
                                     << deviceToken;
    } else {
        qCWarning(lcQuery).noquote() << "void DeviceInfoThread::run(), ERROR: unknown protocol" << protocol << "of" << deviceToken;
    }
    // A run that fails without a stop emits signal_connection_failed, an unknown or undetected
    // protocol included; the completion signal follows in every case.
    if (!answered)
        emit signal_connection_failed(deviceToken);

    emit signal_deviceInfoThreadCompleted(deviceToken);
}

bool DeviceInfoThread::RunLapi(bool clockKnown, YVN::DeviceCommStatus& timeStatus)
{
    YVN::DeviceCommStatus infoStatus;
    YVN::DeviceCommStatus channelStatus;
    YVN::DeviceCommStatus profileStatus;

    // The clock read during the probe is reused when it is already known, so that request is not
    // sent twice.
    if (!clockKnown && !run_Lapi_GetDeviceTimeInfo(timeStatus))
        return false;
    emit signal_device_comm_timeInfo(deviceToken, timeStatus, deviceTime);

    // On failure this returns Stopping(): false, a device failure, unless a stop arrived
    // meanwhile.
    if (Stopping() || !run_Lapi_GetDeviceInfo(infoStatus))
        return Stopping();
    EmitIdentity(infoStatus);

    // A channel list that the device answers makes it a recorder; anything
    // else a single camera, whose streams are those of channel "0".
    if (Stopping())
        return true;
    if (run_Lapi_GetChannelInfo(channelStatus)) {
        emit signal_device_comm_videoSources(deviceToken, channelStatus, videoSources);
        bool allAnswered = true;
        // Iterates over a copy, so the loop is unaffected if videoSources changes during the
        // requests.
        const QVector<YVN::LiveStreamingSource> channels = videoSources;
        for (const YVN::LiveStreamingSource& source : channels) {
            if (Stopping())
                return true;
            YVN::DeviceCommStatus streamStatus;
            const bool ok = LapiRequest(LapiRequestKind::StreamsNvr, source.token, &streamStatus);
            // The record of the profiles: the last failed request's, else the last one's.
            if (!ok || allAnswered)
                profileStatus = streamStatus;
            allAnswered = allAnswered && ok;
        }
    } else {
        if (Stopping())
            return true;
        // A single camera's streams are requested for channel "0".
        LapiRequest(LapiRequestKind::StreamsCamera, QStringLiteral("0"), &profileStatus);
    }
    // Reached whether or not the stream requests succeeded; their outcome travels in
    // profileStatus, and the method still returns true.
    emit signal_device_comm_mediaProfiles(deviceToken, profileStatus, mediaProfiles);
    return true;
}

void DeviceInfoThread::StoreIdentity(const DeviceIdentity& identity)
{
    // Copies only these fields; deviceType and the identity's other fields are left as they are.
    macAddress = identity.macAddress;
    manufacturer = identity.manufacturer;
    model = identity.model;
    deviceName = identity.deviceName;
    version = identity.firmwareVersion;
    deviceId = identity.hardwareId;
    serialNumber = identity.serialNumber;
}

void DeviceInfoThread::EmitIdentity(const YVN::DeviceCommStatus& status)
{
    emit signal_device_comm_deviceInfo(deviceToken, status, macAddress, deviceName, serialNumber, deviceId, model,
                                       version, manufacturer, deviceType);
}

YVN::LiveStreamingSource& DeviceInfoThread::KeepSource(const YVN::LiveStreamingSource& source)
{
    // Looked up by token: a source already kept is returned instead of being added twice. A
    // returned reference may dangle once videoSources grows again.
    for (YVN::LiveStreamingSource& kept : videoSources) {
        if (kept.token == source.token)
            return kept;
    }
    videoSources.append(source);
    return videoSources.last();
}

void DeviceInfoThread::KeepProfile(const YVN::MediaProfile& profile)
{
    // A duplicate needs both the same token and the same video source token, so the same stream ID
    // on two channels is kept twice.
    for (const YVN::MediaProfile& kept : qAsConst(mediaProfiles)) {
        if (kept.token == profile.token && kept.videoSourceToken == profile.videoSourceToken)
            return;
    }
    mediaProfiles.append(profile);
}
