// DeviceInfoThread: the ISAPI queries, over the command library HikISAPILib
// (one library object per operation; each of its calls waits on the calling
// thread by the request's deadline).

#include "query/deviceinfothread.h"

#include "core/logging.h"
#include "net/isapiparsers.h"
#include "net/restapi_base.h"
#include "query/hikisapilib.h"
#include "query/onvifsetup.h"

namespace {

// A stream profile of an ISAPI streaming channel. `source` is the token of
// the video source the stream belongs to (the channel's video input).
YVN::MediaProfile isapiProfile(const Isapi_StreamingVideoInfo& channel, const QString& source, const QString& address)
{
    YVN::MediaProfile profile;
    // The stream id keeps the streams of one source apart ("101", "102").
    profile.token = channel.id;
    profile.sourceToken = source;
    profile.videoSourceToken = source;
    profile.uri = QStringLiteral("rtsp://") + address + QStringLiteral("/Streaming/channels/") + channel.id;
    profile.encoding = channel.video.videoCodecType == QLatin1String("H.264") ? QStringLiteral("H264")
                                                                               : channel.video.videoCodecType;
    profile.quality = float(channel.video.fixedQuality);
    profile.bitrateLimit = HikProtocolUtility::BitrateLimit(channel.video);
    profile.frameRateLimit = channel.video.maxFrameRate;
    profile.width = channel.video.videoResolutionWidth;
    profile.height = channel.video.videoResolutionHeight;
    profile.bounds.setRight(profile.bounds.left() + profile.width - 1);
    profile.bounds.setBottom(profile.bounds.top() + profile.height - 1);
    return profile;
}

} // namespace

void DeviceInfoThread::SetUp(HikISAPILib& lib) const
{
    lib.username = username;
    lib.password = password;
    lib.address = address;
    lib.port = port;
    lib.timeout = requestTimeout;
}

bool DeviceInfoThread::IsapiClock(HikISAPILib& lib, bool report)
{
    if (lib.GetDateAndTime()) {
        deviceTime = lib.deviceTime;
        return true;
    }
    qCWarning(lcQuery) << "ERROR: Isapi call GetDateAndTime() failed.";
    if (report)
        ReportState(YVN::DeviceNotConnected, QStringLiteral("ISAPI ERROR: Could not get date/time from device."));
    return false;
}

bool DeviceInfoThread::IsapiIdentity(HikISAPILib& lib)
{
    if (!lib.GetDeviceInfo()) {
        qCWarning(lcQuery) << "ERROR: Isapi call GetDeviceInfo() failed.";
        ReportState(YVN::DeviceNotConnected, QStringLiteral("ISAPI ERROR: Could not get basic information from device."));
        return false;
    }
    // The device type stays: ISAPI reports it as a text of its own kind.
    const Isapi_DeviceInfo& info = lib.deviceInfo;
    DeviceIdentity identity;
    identity.macAddress = info.macAddress;
    identity.manufacturer = QStringLiteral("");
    identity.model = info.model;
    identity.deviceName = info.deviceName;
    identity.firmwareVersion = info.firmwareVersion;
    identity.hardwareId = info.deviceID;
    identity.serialNumber = info.serialNumber;
    StoreIdentity(identity);
    return true;
}

bool DeviceInfoThread::run_Isapi_GetDeviceTimeInfo()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return false;
    HikISAPILib lib;
    SetUp(lib);
    // The probe calls this as well, so a device of another protocol is
    // reported (state 0) as not answering ISAPI before the next protocol is tried.
    return IsapiClock(lib, true);
}

bool DeviceInfoThread::run_Isapi_GetDeviceInfo()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return false;
    HikISAPILib lib;
    SetUp(lib);
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run_HikIsapi() - started"));
    return IsapiClock(lib, true) && IsapiIdentity(lib);
}

void DeviceInfoThread::run_Isapi()
{
    if (!MayBlockHere(Q_FUNC_INFO))
        return;
    videoSources.clear();
    mediaProfiles.clear();
    RunIsapi(false);
}

bool DeviceInfoThread::RunIsapi(bool clockKnown)
{
    HikISAPILib lib;
    SetUp(lib);
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run_HikIsapi() - started"));
    const YVN::DeviceCommStatus status;

    bool answered = clockKnown || IsapiClock(lib, true);
    if (answered) {
        emit signal_device_comm_timeInfo(deviceToken, status, deviceTime);
        answered = !Stopping() && IsapiIdentity(lib);
    }
    if (answered) {
        EmitIdentity(status);
        if (!Stopping() && IsapiChannels(lib)) {
            emit signal_device_comm_videoSources(deviceToken, status, videoSources);
            emit signal_device_comm_mediaProfiles(deviceToken, status, mediaProfiles);
            ReportState(YVN::DeviceOnline, QStringLiteral("ISAPI Connection Online."));
        }
    }
    qCDebug(lcQuery).noquote() << YVN::TimedLogLine(QStringLiteral("QueryDeviceThread::run() completed."));
    return answered || Stopping();
}

bool DeviceInfoThread::IsapiChannels(HikISAPILib& lib)
{
    if (!lib.GetRacmCapabilities()) {
        qCWarning(lcQuery) << "ERROR: Isapi call GetRacmCapabilities() failed.";
        ReportState(YVN::DeviceNotConnected, QStringLiteral("ISAPI ERROR: Could not get device capabilities."));
        return false;
    }
    QList<Isapi_RecordTrack> tracks;
    if (!lib.GetRecordTracks(tracks))
        qCWarning(lcQuery) << "WARNING: Isapi call GetRecordTracks() failed.";
    else
        qCDebug(lcQuery) << "DeviceInfoThread: record tracks of" << deviceToken << ":" << tracks.size();

    // The sources: a recorder's input channels, then the video inputs of the
    // streaming channels not named yet (one source per token: a video input
    // has several streams).
    QList<Isapi_InputProxyChannel> inputs;
    lib.GetInputProxyChannels(inputs);
    for (const Isapi_InputProxyChannel& input : qAsConst(inputs)) {
        YVN::LiveStreamingSource source;
        source.token = input.id;
        source.name = input.name;
        KeepSource(source);
    }
    lib.GetPTZChannels();
    lib.GetStreamingChannels();
    lib.GetStreamingProxyChannels();
    for (const Isapi_StreamingVideoInfo& channel : qAsConst(lib.streamingChannels)) {
        YVN::LiveStreamingSource source;
        source.token = channel.video.videoInputChannelID;
        source.name = channel.channelName;
        if (!source.token.isEmpty())
            KeepSource(source);
    }

    // The profiles: one per stream, unique by stream id and source (a
    // recorder may list a stream as its own and as a proxied one).
    for (const Isapi_StreamingVideoInfo& channel : qAsConst(lib.streamingChannels)) {
        YVN::MediaProfile profile = isapiProfile(channel, channel.video.videoInputChannelID, address);
        profile.name = channel.channelName;
        KeepProfile(profile);
    }
    for (const Isapi_StreamingVideoInfo& channel : qAsConst(lib.streamingProxyChannels)) {
        // A camera's list names no proxied input: the stream is its own input's.
        const QString& dynamic = channel.video.dynVideoInputChannelID;
        KeepProfile(isapiProfile(channel, dynamic.isEmpty() ? channel.video.videoInputChannelID : dynamic, address));
    }
    return true;
}
