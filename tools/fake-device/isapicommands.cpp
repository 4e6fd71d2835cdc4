// ISAPI command routes of the fake device: capabilities, PTZ channels and
// relative moves, record tracks, video inputs, the clock, reboot, pictures,
// downloads and the endless alert stream. Answers are shaped like those of
// real recorders; the namespace of their roots follows the configuration.

#include "fakedevice.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace {

// ISAPI booleans are written as the lowercase text "true" or "false".
void flag(QXmlStreamWriter& w, const QString& name, bool value)
{
    w.writeTextElement(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void number(QXmlStreamWriter& w, const QString& name, int value)
{
    w.writeTextElement(name, QString::number(value));
}

// Status stays at its default 200, so only successful XML answers are built this way.
HttpResponse xmlAnswer(const QByteArray& body)
{
    HttpResponse response;
    response.contentType = "application/xml";
    response.body = body;
    return response;
}

// The integer text of an element, or false when it is missing or no integer.
bool readInt(const QDomElement& parent, const QString& name, int& value)
{
    bool ok = false;
    // A missing element is a null element with empty text, which toInt rejects; whitespace around
    // the number is allowed.
    value = parent.firstChildElement(name).text().trimmed().toInt(&ok);
    return ok;
}

} // namespace

// Returns false when no route matches, leaving the response untouched so the caller can go on
// routing. Each route needs its exact method: a POST to a capabilities path does not match here.
// The path is already percent-decoded and carries no query.
bool FakeDevice::isapiCommand(const HttpRequest& request, HttpResponse& response)
{
    // Static, so each pattern is compiled once; the digit groups take the channel or stream id,
    // and anything after it, such as a trailing slash, does not match.
    static const QRegularExpression relativePath(QStringLiteral("^/ISAPI/PTZCtrl/channels/(\\d+)/relative$"));
    static const QRegularExpression picturePath(QStringLiteral("^/ISAPI/ContentMgmt/StreamingProxy/channels/(\\d+)/picture$"));
    const QString& path = request.path;
    const bool get = request.method == "GET";

    if (get && path == QLatin1String("/ISAPI/System/capabilities"))
        response = isapiSystemCapabilities();
    else if (get && path == QLatin1String("/ISAPI/System/Network/capabilities"))
        response = isapiNetworkCapabilities();
    else if (get && path == QLatin1String("/ISAPI/PTZCtrl/channels"))
        response = isapiPtzChannels();
    else if (get && path == QLatin1String("/ISAPI/ContentMgmt/capabilities"))
        response = isapiRacmCapabilities();
    else if (get && path == QLatin1String("/ISAPI/ContentMgmt/record/tracks"))
        response = isapiRecordTracks();
    else if (get && path == QLatin1String("/ISAPI/ContentMgmt/sourceSupport"))
        response = isapiSourceSupport();
    else if (get && path == QLatin1String("/ISAPI/System/Video/inputs/channels"))
        response = isapiVideoInputs();
    else if (get && path == QLatin1String("/ISAPI/System/time"))
        response = isapiTime();
    else if (get && path == QLatin1String("/ISAPI/Event/notification/alertStream"))
        response = isapiAlertStream();
    else if (request.method == "PUT" && path == QLatin1String("/ISAPI/System/reboot")) {
        // Only counted: nothing else in the device changes, and the answer is an ISAPI status of 1
        // ("OK").
        ++reboots;
        response = isapiStatus(200, 1, QStringLiteral("OK"), QStringLiteral("ok"), path);
    } else if (request.method == "POST" && path == QLatin1String("/ISAPI/ContentMgmt/download"))
        response = isapiDownload(request);
    else if (request.method == "PUT" && relativePath.match(path).hasMatch())
        response = isapiPtzRelative(request, relativePath.match(path).captured(1).toInt());
    else if (get && picturePath.match(path).hasMatch())
        response = isapiPicture(picturePath.match(path).captured(1).toInt());
    else
        return false;
    return true;
}

// Answers a control request of the form "picture/<stream id>" with the same bytes the picture
// route would send.
bool FakeDevice::isapiControl(const QString& what, HttpResponse& response) const
{
    // "picture/<stream id>": the bytes the picture route sends, for comparison.
    if (!what.startsWith(QLatin1String("picture/")))
        return false;
    response.contentType = "image/jpeg";
    // mid(8) skips "picture/", so "picture/101" gives 101; text that is not a number gives 0.
    response.body = pictureBytes(what.mid(8).toInt());
    return true;
}

HttpResponse FakeDevice::isapiSystemCapabilities() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("DeviceCap"));
        w.writeStartElement(QStringLiteral("SysCap"));
        flag(w, QStringLiteral("isSupportDst"), true);
        w.writeStartElement(QStringLiteral("NetworkCap"));
        flag(w, QStringLiteral("isSupportWireless"), false);
        flag(w, QStringLiteral("isSupportPPPoE"), true);
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("IOCap"));
        number(w, QStringLiteral("IOInputPortNums"), 4);
        number(w, QStringLiteral("IOOutputPortNums"), 1);
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("VideoCap"));
        // A camera reports one video input and a recorder reports none; the other counts are
        // fixed.
        number(w, QStringLiteral("videoInputPortNums"), config.IsCamera() ? 1 : 0);
        number(w, QStringLiteral("videoOutputPortNums"), 1);
        w.writeEndElement();
        flag(w, QStringLiteral("isSupportExternalDevice"), true);
        // Closes SysCap, so the counts and flags that follow sit directly under the root.
        w.writeEndElement(); // SysCap
        number(w, QStringLiteral("voicetalkNums"), 1);
        flag(w, QStringLiteral("isSupportSnapshot"), true);
        flag(w, QStringLiteral("isSupportFirmwareVersionInfo"), true);
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiNetworkCapabilities() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("NetworkCap"));
        flag(w, QStringLiteral("isSupportWireless"), false);
        flag(w, QStringLiteral("isSupportPPPoE"), true);
        flag(w, QStringLiteral("isSupportBond"), false);
        flag(w, QStringLiteral("isSupport802_1x"), true);
        flag(w, QStringLiteral("isSupportNtp"), true);
        flag(w, QStringLiteral("isSupportFtp"), true);
        flag(w, QStringLiteral("isSupportUpnp"), true);
        flag(w, QStringLiteral("isSupportPNP"), false);
        flag(w, QStringLiteral("isSupportDdns"), true);
        flag(w, QStringLiteral("isSupportHttps"), true);
        w.writeStartElement(QStringLiteral("SnmpCap"));
        flag(w, QStringLiteral("isSupport"), true);
        w.writeEndElement();
        flag(w, QStringLiteral("isSupportExtNetCfg"), true);
        flag(w, QStringLiteral("isSupportIPFilter"), true);
        flag(w, QStringLiteral("isSupportEZVIZ"), true);
        flag(w, QStringLiteral("isSupportEhome"), true);
        w.writeStartElement(QStringLiteral("GB28181Cap"));
        flag(w, QStringLiteral("isSupportGB28181Service"), true);
        w.writeEndElement();
        // A fixed text for every device.
        w.writeTextElement(QStringLiteral("verificationCode"), QStringLiteral("ABCDEF"));
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiPtzChannels() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("PTZChannelList"));
        // One entry per configured PTZ channel, with the video input id equal to the channel
        // number; an empty list gives an empty PTZChannelList.
        for (int c : config.ptzChannels) {
            w.writeStartElement(QStringLiteral("PTZChannel"));
            w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
            number(w, QStringLiteral("id"), c);
            flag(w, QStringLiteral("enabled"), true);
            number(w, QStringLiteral("videoInputID"), c);
            number(w, QStringLiteral("panMaxSpeed"), 100);
            number(w, QStringLiteral("tiltMaxSpeed"), 100);
            w.writeTextElement(QStringLiteral("controlProtocol"), QStringLiteral("HIKVISION"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiPtzRelative(const HttpRequest& request, int channel)
{
    // The channel is checked before the body, so a channel without PTZ gets 403 even when the XML
    // is bad.
    if (!config.ptzChannels.contains(channel))
        return isapiStatus(403, 4, QStringLiteral("Invalid Operation"), QStringLiteral("notSupport"), request.path);
    QDomDocument doc;
    // The root element has to be PTZData; unparsable XML and any other root both give 400 with
    // status code 5.
    if (!doc.setContent(request.body, false) || doc.documentElement().tagName() != QLatin1String("PTZData"))
        return isapiStatus(400, 5, QStringLiteral("Invalid XML Format"), QStringLiteral("badXmlFormat"), request.path);
    const QDomElement relative = doc.documentElement().firstChildElement(QStringLiteral("Relative"));
    int x = 0;
    int y = 0;
    int zoom = 0;
    // All three values must be integers; a missing Relative element makes every read fail, which
    // gives 400 with code 6.
    if (!readInt(relative, QStringLiteral("positionX"), x) || !readInt(relative, QStringLiteral("positionY"), y)
        || !readInt(relative, QStringLiteral("relativeZoom"), zoom))
        return isapiStatus(400, 6, QStringLiteral("Invalid XML Content"), QStringLiteral("badXmlContent"), request.path);
    // The answer is built first because recordPtz marks in it when it went out.
    HttpResponse response = isapiStatus(200, 1, QStringLiteral("OK"), QStringLiteral("ok"), request.path);
    recordPtz(channel,
              QJsonObject{{QStringLiteral("positionX"), x},
                          {QStringLiteral("positionY"), y},
                          {QStringLiteral("relativeZoom"), zoom}},
              response);
    return response;
}

HttpResponse FakeDevice::isapiRacmCapabilities() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("RacmCap"));
        flag(w, QStringLiteral("isSupportZeroChan"), true);
        // A camera reports no proxied inputs; a recorder reports its configured channel count.
        number(w, QStringLiteral("inputProxyNums"), config.IsCamera() ? 0 : config.channels);
        number(w, QStringLiteral("eSATANums"), 0);
        number(w, QStringLiteral("miniSASNums"), 0);
        number(w, QStringLiteral("nasNums"), 8);
        number(w, QStringLiteral("ipSanNums"), 8);
        flag(w, QStringLiteral("isSupportRaid"), false);
        flag(w, QStringLiteral("isSupportExtHdCfg"), true);
        flag(w, QStringLiteral("isSupportTransCode"), false);
        flag(w, QStringLiteral("isSupportIpcImport"), true);
        flag(w, QStringLiteral("isSupportIpcStreamType"), true);
        flag(w, QStringLiteral("isSupportIOInputProxy"), true);
        flag(w, QStringLiteral("isSupportIOOutputProxy"), true);
        flag(w, QStringLiteral("isSupportPTZRs485Proxy"), true);
        flag(w, QStringLiteral("isSupportSMARTTest"), true);
        // Empty elements that carry their option lists in the "opt" attribute.
        w.writeEmptyElement(QStringLiteral("pictureSearchType"));
        w.writeAttribute(QStringLiteral("opt"), QStringLiteral("AllEvent,CMR,MOTION,ALARM,manual"));
        w.writeEmptyElement(QStringLiteral("recordSearchType"));
        w.writeAttribute(QStringLiteral("opt"), QStringLiteral("AllEvent,CMR,MOTION,ALARM,EDR,ALARMANDMOTION,Command,SMART"));
        flag(w, QStringLiteral("isSupportActivateIpc"), true);
        w.writeStartElement(QStringLiteral("isSupportCheckIpcSecurity"));
        flag(w, QStringLiteral("isSupportCheckPassword"), true);
        w.writeEndElement();
        flag(w, QStringLiteral("isSupportMainAndSubRecord"), true);
        flag(w, QStringLiteral("isSupportSmartSearch"), true);
        flag(w, QStringLiteral("isSupportPOS"), false);
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiRecordTracks() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("TrackList"));
        for (int c : channelIds()) {
            // Every track describes stream 0's settings, whichever channel it belongs to.
            const StreamSettings settings = stream(0);
            w.writeStartElement(QStringLiteral("Track"));
            w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
            // Track ids are channel times 100 plus 1: channel 3 gives track 301, which is also the
            // stream id of its RTSP URL.
            number(w, QStringLiteral("id"), c * 100 + 1);
            number(w, QStringLiteral("Channel"), c);
            flag(w, QStringLiteral("Enable"), true);
            // A non-empty trackFrameRate text replaces the numeric frame rate, so the description
            // can carry a rate exactly as written in the configuration.
            w.writeTextElement(QStringLiteral("Description"),
                               QStringLiteral("trackType=standard,contentType=video,codecType=H.264-BP,resolution=%1x%2,framerate=%3,bitrate=%4 kbps")
                                   .arg(settings.width)
                                   .arg(settings.height)
                                   .arg(settings.trackFrameRate.isEmpty() ? QString::number(settings.frameRate)
                                                                          : settings.trackFrameRate)
                                   .arg(settings.bitRate));
            w.writeStartElement(QStringLiteral("TrackGUID"));
            // The channel is zero-padded to 8 digits: channel 3 gives
            // "{00000003-0000-0000-0000-000000000000}", the same as its SrcGUID.
            w.writeCharacters(QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(c, 8, 10, QLatin1Char('0')));
            w.writeEndElement();
            w.writeTextElement(QStringLiteral("DefaultRecordingMode"), QStringLiteral("CMR"));
            w.writeStartElement(QStringLiteral("SrcDescriptor"));
            w.writeTextElement(QStringLiteral("SrcGUID"), QStringLiteral("{%1-0000-0000-0000-000000000000}").arg(c, 8, 10, QLatin1Char('0')));
            number(w, QStringLiteral("SrcChannel"), c);
            w.writeTextElement(QStringLiteral("StreamHint"), QStringLiteral("HDTV-720P"));
            w.writeTextElement(QStringLiteral("SrcUrl"), isapiRtspUrl(c * 100 + 1));
            w.writeEndElement();
            w.writeEndElement();
        }
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiSourceSupport() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("SourceSupport"));
        w.writeStartElement(QStringLiteral("sourceList"));
        for (int c : channelIds()) {
            w.writeStartElement(QStringLiteral("source"));
            number(w, QStringLiteral("id"), c);
            // A camera's sources are "local" and a recorder's are "proxy".
            w.writeTextElement(QStringLiteral("type"), config.IsCamera() ? QStringLiteral("local") : QStringLiteral("proxy"));
            w.writeEndElement();
        }
        w.writeEndElement();
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiVideoInputs() const
{
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("VideoInputChannelList"));
        for (int c : channelIds()) {
            w.writeStartElement(QStringLiteral("VideoInputChannel"));
            w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
            number(w, QStringLiteral("id"), c);
            number(w, QStringLiteral("inputPort"), c);
            flag(w, QStringLiteral("videoInputEnabled"), true);
            // Padded to two digits: channel 7 gives "Camera 07", and channel 12 gives "Camera 12".
            w.writeTextElement(QStringLiteral("name"), QStringLiteral("Camera %1").arg(c, 2, 10, QLatin1Char('0')));
            w.writeTextElement(QStringLiteral("videoFormat"), QStringLiteral("PAL"));
            w.writeEndElement();
        }
        w.writeEndElement();
    }));
}

HttpResponse FakeDevice::isapiTime() const
{
    // The device clock is the host's local time moved by clockOffsetSec, which may be negative.
    const QDateTime device = QDateTime::currentDateTime().addSecs(config.clockOffsetSec);
    return xmlAnswer(xmlDocument([&](QXmlStreamWriter& w) {
        isapiRoot(w, QStringLiteral("Time"));
        w.writeTextElement(QStringLiteral("timeMode"), config.timeMode);
        // The seconds carry no zone; clockSuffix is appended as configured, and an empty suffix
        // gives a bare local time.
        w.writeTextElement(QStringLiteral("localTime"), device.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + config.clockSuffix);
        w.writeTextElement(QStringLiteral("timeZone"), config.timeZone);
        w.writeEndElement();
    }));
}

// 4096 payload bytes between 4 leading and 2 trailing marker bytes, 4102 in all; the same stream
// id always gives the same bytes.
QByteArray FakeDevice::pictureBytes(int streamId) const
{
    // A JPEG frame around every byte value, zero bytes included, so that a
    // reader that treats the picture as text is caught.
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 4096; ++i)
        bytes.append(char((i * 7 + streamId) & 0xFF));
    bytes.append("\xFF\xD9", 2);
    return bytes;
}

HttpResponse FakeDevice::isapiPicture(int streamId) const
{
    // A stream id is channel times 100 plus 1 or 2: 101 and 102 are channel 1's two streams, while
    // 103 or 100 are refused.
    const int channel = streamId / 100;
    // The 404's path is rebuilt from the parsed id, so a zero-padded id in the request comes back
    // without its zeros.
    if (!channelIds().contains(channel) || streamId % 100 < 1 || streamId % 100 > 2)
        return isapiStatus(404, 4, QStringLiteral("Invalid Operation"), QStringLiteral("invalidID"),
                           QStringLiteral("/ISAPI/ContentMgmt/StreamingProxy/channels/%1/picture").arg(streamId));
    HttpResponse response;
    response.contentType = "image/jpeg";
    response.body = pictureBytes(streamId);
    return response;
}

HttpResponse FakeDevice::isapiDownload(const HttpRequest& request) const
{
    QDomDocument doc;
    // The root must be downloadRequest; unparsable XML and any other root both give 400 with code
    // 5.
    if (!doc.setContent(request.body, false) || doc.documentElement().tagName() != QLatin1String("downloadRequest"))
        return isapiStatus(400, 5, QStringLiteral("Invalid XML Format"), QStringLiteral("badXmlFormat"), request.path);
    const QString uri = doc.documentElement().firstChildElement(QStringLiteral("playbackURI")).text();
    // Only the form of playbackURI is checked, and the track it names is not looked up.
    if (!uri.startsWith(QLatin1String("rtsp://")) || !uri.contains(QLatin1String("/Streaming/tracks/")))
        return isapiStatus(400, 6, QStringLiteral("Invalid XML Content"), QStringLiteral("badXmlContent"), request.path);
    HttpResponse response;
    response.contentType = "application/octet-stream";
    // The size comes from downloadBytes alone; 0 gives an empty body.
    response.body = QByteArray(config.downloadBytes, '\0');
    // Byte i is (i * 13) & 0xFF: byte 20 is 260 & 255 = 4, so a byte lost or moved in transit
    // shows in a comparison.
    for (int i = 0; i < response.body.size(); ++i)
        response.body[i] = char((i * 13) & 0xFF);
    return response;
}

HttpResponse FakeDevice::isapiAlertStream() const
{
    // Copied out because the part lambda outlives this call: the connection's timer calls it long
    // after the answer was built.
    const QString ns = config.isapiNamespace;
    const QString rtspHost = config.rtspHost;
    // Builds one multipart section: the boundary line, the section's own Content-Type and
    // Content-Length, the XML document and a closing CRLF.
    auto part = [ns, rtspHost](int count) {
        QByteArray xml;
        QXmlStreamWriter w(&xml);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("EventNotificationAlert"));
        w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
        // The namespace is set on the root directly rather than through isapiRoot; an empty
        // namespace leaves it out.
        if (!ns.isEmpty())
            w.writeDefaultNamespace(ns);
        w.writeTextElement(QStringLiteral("ipAddress"), rtspHost);
        w.writeTextElement(QStringLiteral("portNo"), QStringLiteral("80"));
        w.writeTextElement(QStringLiteral("protocol"), QStringLiteral("HTTP"));
        w.writeTextElement(QStringLiteral("channelID"), QStringLiteral("1"));
        w.writeTextElement(QStringLiteral("dateTime"), QDateTime::currentDateTime().toString(Qt::ISODate));
        // Carries the part's number: 0 for the part sent with the head, then 1, 2... from the
        // timer.
        w.writeTextElement(QStringLiteral("activePostCount"), QString::number(count));
        w.writeTextElement(QStringLiteral("eventType"), QStringLiteral("videoloss"));
        w.writeTextElement(QStringLiteral("eventState"), QStringLiteral("inactive"));
        w.writeTextElement(QStringLiteral("eventDescription"), QStringLiteral("videoloss alarm"));
        w.writeEndElement();
        w.writeEndDocument();
        // The section's Content-Length counts only the XML bytes, not the boundary or section
        // headers.
        return QByteArray("--boundary\r\nContent-Type: application/xml; charset=\"UTF-8\"\r\nContent-Length: ")
               + QByteArray::number(xml.size()) + "\r\n\r\n" + xml + "\r\n";
    };
    HttpResponse response;
    response.contentType = "multipart/mixed; boundary=boundary";
    response.action = HttpResponse::Action::Endless;
    // Part 0 goes out as the body with the head; the connection then calls nextPart with 1, 2,
    // 3... until the client leaves.
    response.body = part(0);
    response.nextPart = part;
    // A value of 0 or below is raised to 1 ms by the connection's timer.
    response.partIntervalMs = config.alertIntervalMs;
    return response;
}
