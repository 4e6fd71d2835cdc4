// LAPI routes of the fake device that the device query worker and the
// recording search worker use besides the main window's queries: the device
// clock, a recorder channel's stream details, the stream capabilities, a
// snapshot and the alarm snapshot address. Answers are shaped like those of
// real devices; like theirs, the channel stream details leave out
// "StreamType".

#include "fakedevice.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// One resolution entry of the capabilities answer: its size, the highest bit rate and the default
// bit rate.
QJsonObject resolution(int width, int height, int maxBitRate, int defaultBitRate)
{
    return QJsonObject{{QStringLiteral("Width"), width},
                       {QStringLiteral("Height"), height},
                       {QStringLiteral("MaxBitRate"), maxBitRate},
                       {QStringLiteral("BitRateDefault"), defaultBitRate}};
}

} // namespace

bool FakeDevice::lapiWorkerRoute(const HttpRequest& request, HttpResponse& response)
{
    // Compiled once. It captures the channel number and the rest of the path, e.g.
    // "/LAPI/V1.0/Channels/2/Media/Video" gives channel 2 and rest "Media/Video".
    static const QRegularExpression channelPath(QStringLiteral("^/LAPI/V1\\.0/Channels/(\\d+)/(.*)$"));
    // Returning false leaves the request to the other routes, as happens for every path this
    // function does not know.
    if (request.method != "GET")
        return false;
    const QString& path = request.path;

    if (path == QLatin1String("/LAPI/V1.0/System/Time")) {
        // The device clock: seconds since the epoch and its zone.
        const qint64 now = QDateTime::currentSecsSinceEpoch() + config.clockOffsetSec;
        response = lapiAnswer(QJsonObject{{QStringLiteral("DeviceTime"), double(now)},
                                          {QStringLiteral("TimeZone"), QStringLiteral("GMT+08:00")},
                                          {QStringLiteral("DateFormat"), QStringLiteral("YYYY-MM-DD")},
                                          {QStringLiteral("HourFormat"), 1}},
                              path);
        return true;
    }

    const QRegularExpressionMatch m = channelPath.match(path);
    // Paths outside the channel tree are not handled here.
    if (!m.hasMatch())
        return false;
    const int channel = m.captured(1).toInt();
    const QString rest = m.captured(2);
    // For a channel not in channelIds(), each channel route below answers lapiError(4) and still
    // returns true, so the request counts as handled.
    const bool known = channelIds().contains(channel);

    if (rest == QLatin1String("Media/Video")) {
        response = known ? lapiStreams(request, channel, false) : lapiError(4, path);
    } else if (rest == QLatin1String("Media/Video/Capabilities")) {
        if (!known) {
            response = lapiError(4, path);
            return true;
        }
        // The capabilities follow the configured main (0) and sub (1) streams. Each resolution
        // allows twice the set bit rate and defaults to it, so 4096 gives MaxBitRate 8192. The sub
        // stream list adds a fixed 352x288 entry, and each frame rate list starts with the
        // configured rate.
        const StreamSettings main = stream(0);
        const StreamSettings sub = stream(1);
        response = lapiAnswer(
            QJsonObject{{QStringLiteral("MaxStream"), 3},
                        {QStringLiteral("MainResCapabilities"),
                         QJsonArray{resolution(main.width, main.height, main.bitRate * 2, main.bitRate)}},
                        {QStringLiteral("AuxResCapabilities"),
                         QJsonArray{resolution(sub.width, sub.height, sub.bitRate * 2, sub.bitRate),
                                    resolution(352, 288, 512, 256)}},
                        {QStringLiteral("MainFrameRate"), QJsonArray{main.frameRate, 20, 15}},
                        {QStringLiteral("AuxFrameRate"), QJsonArray{sub.frameRate, 10}},
                        {QStringLiteral("EncodeFormat"), QJsonArray{0, 1, 2}},
                        {QStringLiteral("MinIFrameInterval"), 1},
                        {QStringLiteral("MaxIFrameInterval"), 255}},
            path);
    } else if (rest == QLatin1String("Media/Video/Streams/1/Snapshot")) {
        if (!known) {
            response = lapiError(4, path);
            return true;
        }
        response.contentType = "image/jpeg";
        // The picture argument is channel * 100 + 1, e.g. 301 for channel 3, so each channel asks
        // for a different picture.
        response.body = pictureBytes(channel * 100 + 1);
    } else if (rest == QLatin1String("Alarm/SnapshotURL")) {
        if (!known) {
            response = lapiError(4, path);
            return true;
        }
        // Type is echoed fully decoded and Time as a number; a missing or non-numeric Time becomes
        // 0.
        const QUrlQuery query(request.query);
        // The URL points back at this device's own snapshot route for the same channel, so a
        // client that fetches it is served by the branch above.
        response = lapiAnswer(
            QJsonObject{{QStringLiteral("Type"), query.queryItemValue(QStringLiteral("Type"), QUrl::FullyDecoded)},
                        {QStringLiteral("Time"), query.queryItemValue(QStringLiteral("Time")).toLongLong()},
                        {QStringLiteral("URL"), QStringLiteral("http://%1:%2/LAPI/V1.0/Channels/%3/Media/Video/Streams/1/Snapshot")
                                                    .arg(config.host)
                                                    .arg(Port())
                                                    .arg(channel)}},
            path);
    } else {
        // Any other path under a channel is left to other routes.
        return false;
    }
    return true;
}
