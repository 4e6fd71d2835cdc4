// DeviceInfoThread: the ONVIF queries, over the ONVIF client (one client per
// operation; its calls block without processing events, each by its own
// time-out).

#include "query/deviceinfothread.h"

#include <ctime>
#include <limits>

#include "core/logging.h"
#include "net/restapi_base.h"
#include "query/onvif/yvn_onvifdevicemanagement.h"
#include "query/onvifsetup.h"

namespace {

// Converts a C calendar time to a QDateTime in the given time spec. tm_year counts from 1900 and
// tm_mon from 0, so tm_mon 0 becomes month 1. A field out of range yields a null QDateTime, which
// callers test with isValid().
QDateTime calendarTime(const tm& calendar, Qt::TimeSpec timeSpec)
{
    const QDate date(calendar.tm_year + 1900, calendar.tm_mon + 1, calendar.tm_mday);
    const QTime time(calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
    return date.isValid() && time.isValid() ? QDateTime(date, time, timeSpec) : QDateTime();
}

// The device clock: its UTC time with the offset of its local time (to the
// quarter hour), or UTC when it reports no local time.
QDateTime onvifClock(const YVN_OnvifDeviceManagement& client)
{
    const QDateTime utc = calendarTime(client.utcDateTime, Qt::UTC);
    if (!utc.isValid())
        return QDateTime();
    // The local fields are read as UTC too, so secsTo gives the plain difference between the two
    // wall clocks rather than one shifted by this machine's own zone.
    const QDateTime local = calendarTime(client.localDateTime, Qt::UTC);
    if (!local.isValid())
        return utc;
    constexpr qint64 quarter = 15 * 60;
    // Rounds the difference to whole quarter hours, so seconds of lag between the two readings
    // drop out. Example: local minus UTC of 19790 s gives 19790 / 900 = 21.99, rounded to 22,
    // giving 19800 s (+05:30).
    const qint64 offset = qRound(double(utc.secsTo(local)) / quarter) * quarter;
    // An offset beyond 14 hours either way is not a real zone offset, so the plain UTC time is
    // kept instead.
    return qAbs(offset) <= 14 * 3600 ? utc.toOffsetFromUtc(int(offset)) : utc;
}

// Maps the enum to its display name. Any value outside the four listed cases returns the caller's
// fallback.
QString h264ProfileName(tt__H264Profile profile, const QString& otherwise)
{
    switch (profile) {
    case tt__H264Profile__Baseline: return QStringLiteral("Baseline");
    case tt__H264Profile__Main: return QStringLiteral("Main");
    case tt__H264Profile__Extended: return QStringLiteral("Extended");
    case tt__H264Profile__High: return QStringLiteral("High");
    }
    return otherwise;
}

QString encodingName(const tt__VideoEncoding* encoding, const QString& otherwise)
{
    // Absent: the device did not say, and no codec is made up.
    if (!encoding)
        return otherwise;
    // Only the three listed encodings are named; any other value keeps the caller's fallback.
    switch (*encoding) {
    case tt__VideoEncoding__H264: return QStringLiteral("H264");
    case tt__VideoEncoding__MPEG4: return QStringLiteral("MPEG4");
    case tt__VideoEncoding__JPEG: return QStringLiteral("JPEG");
    }
    return otherwise;
}

// A session timeout in the profile's int milliseconds: a longer one (devices
// answer "PT3600000S", 1000 hours) is clamped, not wrapped around.
int sessionTimeoutMs(LONG64 answered, const QString& profileToken)
{
    // Negative answers clamp to 0 and large ones to INT_MAX. Example: 3600000000 ms becomes
    // 2147483647 ms, and the warning is logged because the value changed.
    const LONG64 clamped = qBound<LONG64>(0, answered, std::numeric_limits<int>::max());
    if (clamped != answered)
        qCWarning(lcQuery).noquote() << "ONVIF profile" << profileToken << ": SessionTimeout of" << answered
                                     << "ms is out of range; kept as" << clamped << "ms";
    return int(clamped);
}

// The stream fields of a stream address answer.
void takeStreamUri(YVN::MediaProfile& profile, const tt__MediaUri& uri)
{
    profile.uri = uri.Uri;
    profile.invalidAfterConnect = uri.InvalidAfterConnect;
    profile.invalidAfterReboot = uri.InvalidAfterReboot;
    profile.timeout = uri.Timeout;
}

// The profile record of an ONVIF media profile (without its stream address).
YVN::MediaProfile onvifProfile(const tt__Profile& source)
{
    YVN::MediaProfile profile;
    profile.token = source.token;
    profile.name = source.Name;
    if (const tt__VideoSourceConfiguration* video = source.VideoSourceConfiguration) {
        profile.videoSourceName = video->Name;
        profile.videoSourceToken = video->token;
        profile.sourceToken = video->SourceToken;
        // QRect(QPoint, QPoint) takes inclusive corners, hence the -1. Example: x 0 and width 1920
        // give right edge 1919, so the width still reads as 1920.
        if (const tt__IntRectangle* bounds = video->Bounds)
            profile.bounds = QRect(QPoint(bounds->x, bounds->y),
                                   QPoint(bounds->x + bounds->width - 1, bounds->y + bounds->height - 1));
    }
    if (const tt__VideoEncoderConfiguration* encoder = source.VideoEncoderConfiguration) {
        // When an encoder configuration is present, its name replaces the profile name set above.
        profile.name = encoder->Name;
        profile.encoderToken = encoder->token;
        profile.encoderUseCount = encoder->UseCount;
        // The current value is passed as the fallback, so an absent or unknown encoding leaves the
        // record's default untouched. The same pattern applies to the H.264 profile below.
        profile.encoding = encodingName(encoder->Encoding, profile.encoding);
        if (encoder->Quality)
            profile.quality = *encoder->Quality;
        if (encoder->SessionTimeout)
            profile.sessionTimeout = sessionTimeoutMs(*encoder->SessionTimeout, source.token);
        if (encoder->Resolution) {
            profile.width = encoder->Resolution->Width;
            profile.height = encoder->Resolution->Height;
        }
        if (const tt__VideoRateControl* rate = encoder->RateControl) {
            profile.bitrateLimit = rate->BitrateLimit;
            profile.encodingInterval = rate->EncodingInterval;
            profile.frameRateLimit = rate->FrameRateLimit;
        }
        if (const tt__H264Configuration* h264 = encoder->H264) {
            profile.govLength = h264->GovLength;
            profile.h264Profile = h264ProfileName(h264->H264Profile, profile.h264Profile);
        }
        if (const tt__MulticastConfiguration* multicast = encoder->Multicast) {
            profile.multicastAutoStart = multicast->AutoStart;
            profile.multicastPort = multicast->Port;
            profile.multicastTTL = multicast->TTL;
            if (const tt__IPAddress* group = multicast->Address) {
                if (group->IPv4Address)
                    profile.multicastIPv4Address = *group->IPv4Address;
                if (group->IPv6Address)
                    profile.multicastIPv6Address = *group->IPv6Address;
                // Each address is copied only if the device sent it; the IPv6 flag follows the
                // declared Type, not which address field is filled.
                profile.multicastIsIPv6 = group->Type == tt__IPType__IPv6;
            }
        }
    }
    return profile;
}

YVN::PTZ_BasicInfo onvifPtz(const tt__PTZConfiguration& ptz)
{
    YVN::PTZ_BasicInfo info;
    // The PTZ node token goes into token, while the configuration's own token goes into
    // configToken.
    info.token = ptz.NodeToken;
    info.configToken = ptz.token;
    if (ptz.PanTiltLimits && ptz.PanTiltLimits->Range) {
        const tt__Space2DDescription& range = *ptz.PanTiltLimits->Range;
        info.panTiltSpace = range.URI;
        if (range.XRange) {
            info.panTiltXMin = range.XRange->Min;
            info.panTiltXMax = range.XRange->Max;
        }
        if (range.YRange) {
            info.panTiltYMin = range.YRange->Min;
            info.panTiltYMax = range.YRange->Max;
        }
    }
    if (ptz.ZoomLimits && ptz.ZoomLimits->Range) {
        const tt__Space1DDescription& range = *ptz.ZoomLimits->Range;
        info.zoomSpace = range.URI;
        if (range.XRange) {
            info.zoomMin = range.XRange->Min;
            info.zoomMax = range.XRange->Max;
        }
    }
    if (const tt__PTZSpeed* speed = ptz.DefaultPTZSpeed) {
        if (speed->PanTilt) {
            // The speed space is optional in the answer; when it is absent the space is left as an
            // empty string.
            info.defaultPanTiltSpeedSpace = speed->PanTilt->space ? *speed->PanTilt->space : QString();
            info.defaultPanTiltSpeedX = speed->PanTilt->x;
            info.defaultPanTiltSpeedY = speed->PanTilt->y;
        }
        if (speed->Zoom) {
            info.defaultZoomSpeedSpace = speed->Zoom->space ? *speed->Zoom->space : QString();
            info.defaultZoomSpeedX = speed->Zoom->x;
        }
    }
    return info;
}

} // namespace

// Returns false only when the request fails, and then leaves deviceTime as it was. A successful
// answer with unusable date fields still returns true, but it stores a null QDateTime.
bool DeviceInfoThread::OnvifClock(YVN_OnvifDeviceManagement& client)
{
    if (!client.GetDateAndTime())
        return false;
    deviceTime = onvifClock(client);
    return true;
}

// Uses a client of its own. refusal may be null; it is written only when the read fails because
// the login was refused, so other failures leave it untouched.
bool DeviceInfoThread::OnvifClockProbe(QString* refusal)
{
    const auto client = YVN::MakeOnvifClient(username, password, address, port, requestTimeout);
    const bool read = OnvifClock(*client);
    if (!read && refusal && client->LastError().loginRefused)
        *refusal = client->LastError().text();
    return read;
}

bool DeviceInfoThread::OnvifIdentity(YVN_OnvifDeviceManagement& client)
{
    // On failure, a refused login sets the bad-login state and remembers the error text before
    // reporting. Any other failure is reported as not connected and leaves connectionState and
    // lastError as they were.
    if (!client.GetDeviceInformation()) {
        const OnvifError& error = client.LastError();
        if (error.loginRefused) {
            // The device answered: it is the login that it refuses.
            connectionState = YVN::DeviceBadLogin;
            lastError = error.text();
            ReportState(YVN::DeviceBadLogin, QStringLiteral("ONVIF ERROR: Login refused by the device: ") + lastError);
        } else {
            ReportState(YVN::DeviceNotConnected, QStringLiteral("ONVIF ERROR: Failed getting basic device information."));
        }
        return false;
    }
    // The login is taken now: a refusal noted by an earlier run is over.
    if (connectionState == YVN::DeviceBadLogin) {
        connectionState = YVN::DeviceNotConnected;
        lastError.clear();
    }
    // ONVIF reports neither a device name (the serial number stands for it)
    // nor a MAC address.
    DeviceIdentity identity;
    // The MAC address is set to an empty string, and the serial number fills both the name and the
    // serial fields.
    identity.macAddress = QStringLiteral("");
    identity.deviceName = client.serialNumber;
    identity.serialNumber = client.serialNumber;
    identity.hardwareId = client.hardwareId;
    identity.model = client.model;
    identity.firmwareVersion = client.firmwareVersion;
    identity.manufacturer = client.manufacturer;
    StoreIdentity(identity);
    deviceType = 0;
    return true;
}

// Returns false without contacting the device when MayBlockHere refuses. Otherwise it reads only
// the clock, without reporting any refusal text.
bool DeviceInfoThread::run_Onvif_GetDeviceTimeInfo()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return false;
    return OnvifClockProbe(nullptr);
}

bool DeviceInfoThread::run_Onvif_GetDeviceInfo()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return false;
    const auto client = YVN::MakeOnvifClient(username, password, address, port, requestTimeout);
    // The clock result is ignored here; success depends only on the device information request.
    client->GetDateAndTime();
    return OnvifIdentity(*client);
}

void DeviceInfoThread::run_Onvif()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return;
    // Both lists are emptied first, so the sources and profiles gathered by this run are not mixed
    // with those of an earlier one.
    videoSources.clear();
    mediaProfiles.clear();
    RunOnvif(false, false);
}

// Runs the sequence clock, identity, then channels on one client, checking Stopping() before each
// later stage. The flags let a caller that already holds the clock, or already tried it, skip the
// clock request. Returns false only for a failed connection: a device that answered, a refused
// login or a stop all count as true.
bool DeviceInfoThread::RunOnvif(bool clockKnown, bool clockTried)
{
    const auto client = YVN::MakeOnvifClient(username, password, address, port, requestTimeout);
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run_Onvif() - started"));
    // One default status object is sent with every signal of this run.
    const YVN::DeviceCommStatus status;

    if (!clockKnown && !clockTried) {
        const bool clock = OnvifClock(*client);
        // The logged fields are whatever the client holds after the request, including when the
        // request failed.
        const tm& utc = client->utcDateTime;
        qCDebug(lcQuery).noquote() << QStringLiteral("GetDeviceTime() - ip:%1, result=%2, time=%3:%4:%5")
                                          .arg(YVN::MaskUrlCredentials(address))
                                          .arg(clock ? 1 : 0)
                                          .arg(utc.tm_hour)
                                          .arg(utc.tm_min)
                                          .arg(utc.tm_sec);
        clockKnown = clock;
    }
    // A clock that did not answer does not stop the sequence; only a clock
    // that was read is reported.
    if (clockKnown)
        emit signal_device_comm_timeInfo(deviceToken, status, deviceTime);

    const bool answered = !Stopping() && OnvifIdentity(*client);
    if (answered) {
        EmitIdentity(status);
        // Sources and profiles are emitted, and the device reported online, only when the
        // capabilities and the media profiles were both read.
        if (!Stopping() && OnvifChannels(*client)) {
            emit signal_device_comm_videoSources(deviceToken, status, videoSources);
            emit signal_device_comm_mediaProfiles(deviceToken, status, mediaProfiles);
            ReportState(YVN::DeviceOnline, QStringLiteral("ONVIF Connection Online."));
        }
    }
    // A refused login has been reported as such (state 6): it is no failed connection.
    const bool loginRefused = !answered && client->LastError().loginRefused;
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run() completed."));
    return answered || loginRefused || Stopping();
}

bool DeviceInfoThread::OnvifChannels(YVN_OnvifDeviceManagement& client)
{
    // Capabilities are the one required step here. Services and service capabilities are requested
    // and logged, but their failure does not stop the sequence.
    const bool capabilities = client.GetDeviceCapabilities();
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(
        QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceCapabilities()=%1").arg(capabilities ? 1 : 0));
    if (!capabilities) {
        ReportState(YVN::DeviceNotConnected, QStringLiteral("ONVIF ERROR: Failed getting device capabilities."));
        return false;
    }
    const bool services = client.GetDeviceServices();
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(
        QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceServices()=%1").arg(services ? 1 : 0));
    const bool serviceCapabilities = client.GetDeviceServiceCapabilities();
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(
        QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetDeviceServiceCapabilities()=%1").arg(serviceCapabilities ? 1 : 0));
    if (Stopping())
        return false;

    // A media service that does not list its sources is reported (the
    // client logs why); the sources then come from the configurations and
    // profiles alone, and no stream address is made up.
    const bool sources = client.Media_GetVideoSources();
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(
        QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->Media_GetVideoSources()=%1").arg(sources ? 1 : 0));

    const bool configurations = client.Media_GetVideoSourceConfigurations();
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(
        QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->Media_GetVideoSourceConfigurations()=%1").arg(configurations ? 1 : 0));
    // Each configuration yields a source carrying its name and SourceToken, whether or not
    // Media_GetVideoSources succeeded.
    for (const auto& configuration : client.videoSourceConfigurations) {
        YVN::LiveStreamingSource source;
        source.name = configuration->Name;
        source.token = configuration->SourceToken;
        KeepSource(source);
    }

    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run() - pOnvifProxy->GetMediaProfiles()"));
    if (Stopping())
        return false;
    // Without media profiles there is nothing to stream, so this failure ends the channel stage
    // and is reported as not connected.
    if (!client.Media_GetMediaProfiles()) {
        ReportState(YVN::DeviceNotConnected, QStringLiteral("ONVIF ERROR: Failed getting media profiles."));
        return false;
    }

    for (const auto& entry : client.profiles) {
        if (Stopping())
            return false;
        const tt__Profile& onvif = *entry;
        YVN::MediaProfile profile = onvifProfile(onvif);

        // The PTZ description goes to the source the profile shows.
        if (onvif.PTZConfiguration && !profile.sourceToken.isEmpty()) {
            // KeepSource receives a record holding only the token, and the reference it returns is
            // the one marked as PTZ and extended.
            YVN::LiveStreamingSource owner;
            owner.token = profile.sourceToken;
            YVN::LiveStreamingSource& source = KeepSource(owner);
            YVN::PTZ_BasicInfo ptz = onvifPtz(*onvif.PTZConfiguration);
            source.isPTZ = true;
            source.AddToPTZInfo(ptz);
        }

        // Both stream addresses are asked for; the TCP one is preferred.
        tt__MediaUri* tcp = nullptr;
        tt__MediaUri* udp = nullptr;
        // The return values are ignored; a null output pointer means that no address was given for
        // that transport.
        client.GetStreamURI(onvif.token, &tcp, tt__StreamType__RTP_Unicast, tt__TransportProtocol__TCP);
        client.GetStreamURI(onvif.token, &udp, tt__StreamType__RTP_Unicast, tt__TransportProtocol__UDP);
        // The wrappers take the two answers only after both calls, so each is held once whichever
        // one is used. When both are null, the profile's stream fields stay at their defaults.
        const OnvifPtr<tt__MediaUri> tcpUri(tcp);
        const OnvifPtr<tt__MediaUri> udpUri(udp);
        if (tcpUri)
            takeStreamUri(profile, *tcpUri);
        else if (udpUri)
            takeStreamUri(profile, *udpUri);

        // The snapshot address is one of the profile's (a source token is no profile token).
        QString snapshot;
        // The snapshot address is only logged; it is not stored in the profile record.
        if (client.Media_GetSnapshotURI(onvif.token, snapshot))
            qCDebug(lcQuery).noquote() << "DeviceInfoThread: snapshot of profile" << YVN::MaskedExcerpt(onvif.token, 64) << ":"
                                       << YVN::MaskedExcerpt(snapshot);

        // The profile is kept after its PTZ and stream fields are filled, so a profile without any
        // stream address is still kept.
        KeepProfile(profile);
        qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run() - Media profile: name=")
                                                        + YVN::MaskedExcerpt(profile.name, 64) + QStringLiteral(", uri=")
                                                        + YVN::MaskedExcerpt(profile.uri));
    }
    return true;
}
