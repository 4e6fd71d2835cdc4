#include "net/isapiparsers.h"
#include "core/logging.h"
#include "net/restapi_base.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTime>

#include <utility>

namespace {

// The parser frame: the whole text as UTF-8 bytes read by QDomDocument.
bool loadDocument(const QString& xml, QDomDocument& document, bool namespaceProcessing = false, bool detailed = false)
{
    QByteArray bytes = xml.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if (detailed) {
        QString message;
        int line = 0;
        int column = 0;
        if (!document.setContent(&buffer, namespaceProcessing, &message, &line, &column)) {
            qCWarning(lcNet).noquote() << QStringLiteral("Error: QDomDocument::setContent() failed. msg=%1, line=%2, column=%3")
                                          .arg(message)
                                          .arg(line)
                                          .arg(column);
            return false;
        }
        return true;
    }
    if (!document.setContent(&buffer, namespaceProcessing)) {
        qCWarning(lcNet) << "Error: QDomDocument::setContent() failed.";
        return false;
    }
    return true;
}

void readText(const QDomElement& parent, const QString& name, QString& target)
{
    const QDomElement element = parent.firstChildElement(name);
    if (!element.isNull())
        target = element.text();
}

void readInt(const QDomElement& parent, const QString& name, int& target)
{
    const QDomElement element = parent.firstChildElement(name);
    if (!element.isNull())
        target = element.text().toInt(nullptr, 10);
}

void readFlag(const QDomElement& parent, const QString& name, bool& target)
{
    const QDomElement element = parent.firstChildElement(name);
    if (!element.isNull())
        target = element.text() == QLatin1String("true");
}

// The frame rate of a track description: whole frames as "25", or as real
// firmware writes it, "1.960000 fps" (rounded to 2); 0 when there is no
// number or it is beyond any camera's rate.
int frameRateOf(const QString& value)
{
    constexpr double maxFrameRate = 10000.0;
    const QString number = value.trimmed().section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const double rate = number.toDouble(&ok);
    if (!ok || !(rate >= 0.0 && rate <= maxFrameRate))
        return 0;
    return qRound(rate);
}

bool isTrue(const QDomElement& element)
{
    return element.text() == QLatin1String("true");
}

bool parseStreamingChannelList(const QString& xml, QList<Isapi_StreamingVideoInfo>& channels)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("StreamingChannelList"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'StreamingChannelList' not found.";
        return false;
    }
    const QDomNodeList items = root.elementsByTagName(QStringLiteral("StreamingChannel"));
    for (int i = 0; i < items.count(); ++i) {
        Isapi_StreamingVideoInfo channel;
        const QDomElement item = items.item(i).toElement();
        if (item.isNull()) {
            qCWarning(lcNet) << "streaming node is null";
            break;
        }
        readText(item, QStringLiteral("id"), channel.id);
        readText(item, QStringLiteral("channelName"), channel.channelName);
        readFlag(item, QStringLiteral("enabled"), channel.enabled);
        const QDomElement video = item.firstChildElement(QStringLiteral("Video"));
        if (video.isNull()) {
            channels.append(channel);
            continue;
        }
        if (!HikProtocolUtility::Parse_VideoInfo(HikProtocolUtility::ElementText(video), channel.video)) {
            qCWarning(lcNet) << "ERROR: Parsing Video Info from Streaming Channel element";
            break;
        }
        channels.append(channel);
    }
    return true;
}

} // namespace

QString HikProtocolUtility::ElementText(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 1);
    stream.flush();
    return text;
}

void HikProtocolUtility::delay(int ms)
{
    // A monotonic clock: a wait across midnight or a clock change lasts its time.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

// ---------------------------------------------------------------------------
// recording search

bool HikProtocolUtility::Parse_ISAPI_CMSearchResult(QString xml, Isapi_CMSearchResult& result)
{
    QDomDocument document;
    if (!loadDocument(xml, document, true, true))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("CMSearchResult"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element not found.";
        return false;
    }
    readText(root, QStringLiteral("searchID"), result.searchID);
    readText(root, QStringLiteral("responseStatus"), result.responseStatus);
    readText(root, QStringLiteral("responseStatusStrg"), result.responseStatusStrg);
    readInt(root, QStringLiteral("numOfMatches"), result.numOfMatches);
    readInt(root, QStringLiteral("totalMatches"), result.totalMatches);

    const QDomElement list = root.firstChildElement(QStringLiteral("matchList"));
    if (!list.isNull()) {
        for (QDomElement item = list.firstChildElement(QStringLiteral("searchMatchItem")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("searchMatchItem"))) {
            Isapi_SearchMatchItem match;
            Parse_ISAPI_SearchMatchItem(item, match);
            result.matchList.append(match);
        }
    }
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_SearchMatchItem(QDomElement& item, Isapi_SearchMatchItem& match)
{
    static const QString timeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
    readText(item, QStringLiteral("sourceID"), match.sourceID);
    readText(item, QStringLiteral("trackID"), match.trackID);

    const QDomElement span = item.firstChildElement(QStringLiteral("timeSpan"));
    if (!span.isNull()) {
        match.startTime = QDateTime::fromString(span.firstChildElement(QStringLiteral("startTime")).text(), timeFormat);
        match.endTime = QDateTime::fromString(span.firstChildElement(QStringLiteral("endTime")).text(), timeFormat);
    }

    const QDomElement segment = item.firstChildElement(QStringLiteral("mediaSegmentDescriptor"));
    if (!segment.isNull()) {
        match.contentType = segment.firstChildElement(QStringLiteral("contentType")).text();
        match.codecType = segment.firstChildElement(QStringLiteral("codecType")).text();
        match.playbackURI = segment.firstChildElement(QStringLiteral("playbackURI")).text();
    }

    for (QDomElement metadata = item.firstChildElement(QStringLiteral("metadataMatches")); !metadata.isNull();
         metadata = metadata.nextSiblingElement(QStringLiteral("metadataMatches"))) {
        match.metadataDescriptors.append(metadata.firstChildElement(QStringLiteral("metadataDescriptor")).text());
    }
    return true;
}

// ---------------------------------------------------------------------------
// channels and streams

bool HikProtocolUtility::Parse_VideoInfo(QString xml, Isapi_VideoInfo& info)
{
    qCDebug(lcNet) << "Parse_VideoInfo()";
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("Video"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'Video' not found.";
        return false;
    }
    readFlag(root, QStringLiteral("enabled"), info.enabled);
    readText(root, QStringLiteral("videoInputChannelID"), info.videoInputChannelID);
    readText(root, QStringLiteral("dynVideoInputChannelID"), info.dynVideoInputChannelID);
    readText(root, QStringLiteral("videoCodecType"), info.videoCodecType);
    readText(root, QStringLiteral("videoScanType"), info.videoScanType);
    const QString stream = info.videoInputChannelID;
    for (const auto& side : {std::make_pair(QStringLiteral("videoResolutionWidth"), &info.videoResolutionWidth),
                             std::make_pair(QStringLiteral("videoResolutionHeight"), &info.videoResolutionHeight)}) {
        const QDomElement element = root.firstChildElement(side.first);
        if (!element.isNull())
            *side.second = PictureSide(element, stream);
    }
    readText(root, QStringLiteral("videoQualityControlType"), info.videoQualityControlType);
    readInt(root, QStringLiteral("constantBitRate"), info.constantBitRate);
    readInt(root, QStringLiteral("fixedQuality"), info.fixedQuality);
    readInt(root, QStringLiteral("vbrUpperCap"), info.vbrUpperCap);
    readInt(root, QStringLiteral("vbrLowerCap"), info.vbrLowerCap);
    readInt(root, QStringLiteral("maxFrameRate"), info.maxFrameRate);
    readInt(root, QStringLiteral("keyFrameInterval"), info.keyFrameInterval);
    readText(root, QStringLiteral("snapShotImageType"), info.snapShotImageType);
    readText(root, QStringLiteral("H264Profile"), info.h264Profile);
    readInt(root, QStringLiteral("GovLength"), info.govLength);
    readInt(root, QStringLiteral("smoothing"), info.smoothing);
    for (QDomElement packet = root.firstChildElement(QStringLiteral("PacketType")); !packet.isNull();
         packet = packet.nextSiblingElement(QStringLiteral("PacketType")))
        info.packetTypes.append(packet.text());
    return true;
}

bool HikProtocolUtility::Parse_StreamingChannels(QString xml, QList<Isapi_StreamingVideoInfo>& channels)
{
    return parseStreamingChannelList(xml, channels);
}

bool HikProtocolUtility::Parse_StreamingProxyChannels(QString xml, QList<Isapi_StreamingVideoInfo>& channels)
{
    return parseStreamingChannelList(xml, channels);
}

bool HikProtocolUtility::Parser_InputProxyChannels(QString xml, QList<Isapi_InputProxyChannel>& channels)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("InputProxyChannelList"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'InputProxyChannelList' not found.";
        return false;
    }
    const QDomNodeList items = root.elementsByTagName(QStringLiteral("InputProxyChannel"));
    for (int i = 0; i < items.count(); ++i) {
        Isapi_InputProxyChannel channel;
        const QDomElement item = items.item(i).toElement();
        if (item.isNull()) {
            qCWarning(lcNet) << "streaming node is null";
            break;
        }
        readText(item, QStringLiteral("id"), channel.id);
        readText(item, QStringLiteral("name"), channel.name);
        readFlag(item, QStringLiteral("enableAnr"), channel.enableAnr);
        const QDomElement port = item.firstChildElement(QStringLiteral("sourceInputPortDescriptor"));
        if (!port.isNull()) {
            readText(port, QStringLiteral("proxyProtocol"), channel.proxyProtocol);
            readText(port, QStringLiteral("addressingFormatType"), channel.addressingFormatType);
            readText(port, QStringLiteral("ipAddress"), channel.ipAddress);
            readInt(port, QStringLiteral("managePortNo"), channel.managePortNo);
            readInt(port, QStringLiteral("srcInputPort"), channel.srcInputPort);
            readText(port, QStringLiteral("userName"), channel.userName);
            readText(port, QStringLiteral("connMode"), channel.connMode);
            readText(port, QStringLiteral("streamType"), channel.streamType);
            readText(port, QStringLiteral("deviceID"), channel.deviceID);
        }
        channels.append(channel);
    }
    return true;
}

bool HikProtocolUtility::Parse_PTZChannels(QString xml, QList<Isapi_PTZChannel>& channels)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("PTZChannelList"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'PTZChannelList' not found.";
        return false;
    }
    const QDomNodeList items = root.elementsByTagName(QStringLiteral("PTZChannel"));
    for (int i = 0; i < items.count(); ++i) {
        const QDomElement item = items.item(i).toElement();
        if (item.isNull()) {
            qCWarning(lcNet) << "PTZ channel node is null";
            break;
        }
        Isapi_PTZChannel channel;
        readText(item, QStringLiteral("id"), channel.id);
        channels.append(channel);
    }
    return true;
}

// ---------------------------------------------------------------------------
// device, tracks, time

bool HikProtocolUtility::Parse_DeviceInfo(QString xml, Isapi_DeviceInfo& info)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement root = node.toElement();
        if (root.isNull() || root.tagName() != QLatin1String("DeviceInfo"))
            continue;
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            if (e.isNull())
                continue;
            const QString name = e.tagName();
            if (name == QLatin1String("deviceName"))
                info.deviceName = e.text();
            else if (name == QLatin1String("deviceID"))
                info.deviceID = e.text();
            else if (name == QLatin1String("model"))
                info.model = e.text();
            else if (name == QLatin1String("serialNumber"))
                info.serialNumber = e.text();
            else if (name == QLatin1String("macAddress"))
                info.macAddress = e.text();
            else if (name == QLatin1String("firmwareVersion"))
                info.firmwareVersion = e.text();
            else if (name == QLatin1String("firmwareReleasedDate"))
                info.firmwareReleasedDate = e.text();
            else if (name == QLatin1String("encoderVersion"))
                info.encoderVersion = e.text();
            else if (name == QLatin1String("encoderReleasedDate"))
                info.encoderReleasedDate = e.text();
            else if (name == QLatin1String("deviceType"))
                info.deviceType = e.text();
            else if (name == QLatin1String("telecontrolID"))
                info.telecontrolID = e.text().toInt(nullptr, 10);
        }
    }
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_Time(QString xml, QString& timeMode, QString& localTime, QString& timeZone)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement root = node.toElement();
        if (root.isNull() || root.tagName() != QLatin1String("Time"))
            continue;
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            if (e.isNull())
                continue;
            if (e.tagName() == QLatin1String("timeMode"))
                timeMode = e.text();
            else if (e.tagName() == QLatin1String("localTime"))
                localTime = e.text();
            else if (e.tagName() == QLatin1String("timeZone"))
                timeZone = e.text();
        }
    }
    return true;
}

bool HikProtocolUtility::Parse_RecordTracks(QString xml, QList<Isapi_RecordTrack>& tracks)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("TrackList"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'TrackList' not found.";
        return false;
    }
    const QDomNodeList items = root.elementsByTagName(QStringLiteral("Track"));
    for (int i = 0; i < items.count(); ++i) {
        const QDomElement item = items.item(i).toElement();
        if (item.isNull()) {
            qCWarning(lcNet) << "Record track is null";
            break;
        }
        Isapi_RecordTrack track;
        readText(item, QStringLiteral("id"), track.id);
        readText(item, QStringLiteral("Channel"), track.channel);
        readFlag(item, QStringLiteral("Enable"), track.enable);
        readText(item, QStringLiteral("DefaultRecordingMode"), track.defaultRecordingMode);
        const QDomElement source = item.firstChildElement(QStringLiteral("SrcDescriptor"));
        if (!source.isNull()) {
            readText(source, QStringLiteral("SrcChannel"), track.srcChannel);
            readText(source, QStringLiteral("SrcUrl"), track.srcUrl);
        }
        const QDomElement description = item.firstChildElement(QStringLiteral("Description"));
        if (!description.isNull()) {
            QString text = description.text();
            text.remove(QLatin1Char('\n'));
            for (const QString& part : text.split(QLatin1Char(','))) {
                const QStringList pair = part.split(QLatin1Char('='));
                if (pair.size() != 2)
                    continue;
                const QString& key = pair[0];
                const QString& value = pair[1];
                if (key == QLatin1String("trackType")) {
                    track.trackType = value;
                } else if (key == QLatin1String("contentType")) {
                    track.contentType = value;
                } else if (key == QLatin1String("codecType")) {
                    track.codecType = value;
                } else if (key == QLatin1String("resolution")) {
                    const QStringList size = value.split(QLatin1Char('x'));
                    if (size.size() == 2) {
                        track.width = size[0].toInt(nullptr, 10);
                        track.height = size[1].toInt(nullptr, 10);
                    }
                } else if (key == QLatin1String("framerate")) {
                    track.framerate = frameRateOf(value);
                } else if (key == QLatin1String("bitrate")) {
                    const QStringList rate = value.split(QLatin1Char(' '));
                    if (rate.size() == 2)
                        track.bitrate = rate[0].toInt(nullptr, 10);
                }
            }
        }
        tracks.append(track);
    }
    return true;
}

// ---------------------------------------------------------------------------
// capabilities

bool HikProtocolUtility::Parse_RacmCapabilities(QString xml, Isapi_RacmCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_RacmCapabilities()";
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("RacmCap"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'RacmCap' not found.";
        return false;
    }
    readFlag(root, QStringLiteral("isSupportZeroChan"), caps.isSupportZeroChan);
    readInt(root, QStringLiteral("inputProxyNums"), caps.inputProxyNums);
    readInt(root, QStringLiteral("eSATANums"), caps.eSATANums);
    readInt(root, QStringLiteral("miniSASNums"), caps.miniSASNums);
    readInt(root, QStringLiteral("nasNums"), caps.nasNums);
    readInt(root, QStringLiteral("ipSanNums"), caps.ipSanNums);
    readFlag(root, QStringLiteral("isSupportRaid"), caps.isSupportRaid);
    readFlag(root, QStringLiteral("isSupportExtHdCfg"), caps.isSupportExtHdCfg);
    readFlag(root, QStringLiteral("isSupportTransCode"), caps.isSupportTransCode);
    readFlag(root, QStringLiteral("isSupportIpcImport"), caps.isSupportIpcImport);
    readFlag(root, QStringLiteral("isSupportIpcStreamType"), caps.isSupportIpcStreamType);
    readFlag(root, QStringLiteral("isSupportIOInputProxy"), caps.isSupportIOInputProxy);
    readFlag(root, QStringLiteral("isSupportIOOutputProxy"), caps.isSupportIOOutputProxy);
    readFlag(root, QStringLiteral("isSupportPTZRs485Proxy"), caps.isSupportPTZRs485Proxy);
    readFlag(root, QStringLiteral("isSupportSMARTTest"), caps.isSupportSMARTTest);
    const QDomElement pictures = root.firstChildElement(QStringLiteral("pictureSearchType"));
    if (!pictures.isNull())
        caps.pictureSearchType = pictures.attribute(QStringLiteral("opt")).split(QLatin1Char(','));
    const QDomElement records = root.firstChildElement(QStringLiteral("recordSearchType"));
    if (!records.isNull())
        caps.recordSearchType = records.attribute(QStringLiteral("opt")).split(QLatin1Char(','));
    readFlag(root, QStringLiteral("isSupportActivateIpc"), caps.isSupportActivateIpc);
    const QDomElement security = root.firstChildElement(QStringLiteral("isSupportCheckIpcSecurity"));
    if (!security.isNull())
        readFlag(security, QStringLiteral("isSupportCheckPassword"), caps.isSupportCheckPassword);
    readFlag(root, QStringLiteral("isSupportSyncIPCPassword"), caps.isSupportSyncIPCPassword);
    readFlag(root, QStringLiteral("isSupportTransferIPC"), caps.isSupportTransferIPC);
    readFlag(root, QStringLiteral("isSupportMainAndSubRecord"), caps.isSupportMainAndSubRecord);
    readFlag(root, QStringLiteral("isSupportSmartSearch"), caps.isSupportSmartSearch);
    readFlag(root, QStringLiteral("isSupportPOS"), caps.isSupportPOS);
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_System_Capabilities(QString xml, Isapi_SystemCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_ISAPI_System_Capabilities()";
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    // Read in every shape devices send: a "SysCaps" document, the answer of
    // "/ISAPI/System/capabilities" ("DeviceCap" holding "SysCap"), and its
    // "SysCap" part alone (as the device-capability parser hands it over).
    // A missing root is no failure: nothing is read from it.
    QDomElement root = document.firstChildElement(QStringLiteral("SysCaps"));
    if (root.isNull())
        root = document.firstChildElement(QStringLiteral("SysCap"));
    if (root.isNull())
        root = document.firstChildElement(QStringLiteral("DeviceCap")).firstChildElement(QStringLiteral("SysCap"));
    readFlag(root, QStringLiteral("isSupportDst"), caps.isSupportDst);
    readFlag(root, QStringLiteral("isSupportExternalDevice"), caps.isSupportExternalDevice);
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_Device_Capabilities(QString xml, Isapi_DeviceCapabilities& caps)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement root = node.toElement();
        if (root.isNull() || root.tagName() != QLatin1String("DeviceCap"))
            continue;
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            if (e.isNull())
                continue;
            const QString name = e.tagName();
            if (name == QLatin1String("SysCap")) {
                if (!Parse_ISAPI_System_Capabilities(ElementText(e), caps.sysCap)) {
                    qCWarning(lcNet) << "ERROR: Parsing System capabilities";
                    break;
                }
            } else if (name == QLatin1String("voicetalkNums")) {
                caps.voicetalkNums = e.text().toInt(nullptr, 10);
            } else if (name == QLatin1String("isSupportSnapshot")) {
                caps.isSupportSnapshot = isTrue(e);
            } else if (name == QLatin1String("isSupportGIS")) {
                caps.isSupportGIS = isTrue(e);
            } else if (name == QLatin1String("isSupportCompass")) {
                caps.isSupportCompass = isTrue(e);
            } else if (name == QLatin1String("isSupportRoadInfoOverlays")) {
                caps.isSupportRoadInfoOverlays = isTrue(e);
            } else if (name == QLatin1String("isSupportFaceCaptureStatistics")) {
                caps.isSupportFaceCaptureStatistics = isTrue(e);
            } else if (name == QLatin1String("isSupportExternalDevice")) {
                caps.isSupportExternalDevice = isTrue(e);
            } else if (name == QLatin1String("isSupportElectronicsEnlarge")) {
                caps.isSupportElectronicsEnlarge = isTrue(e);
            } else if (name == QLatin1String("isSupportCloud")) {
                caps.isSupportCloud = isTrue(e);
            } else if (name == QLatin1String("isSupportRecordHost")) {
                caps.isSupportRecordHost = isTrue(e);
            } else if (name == QLatin1String("isSupportEagleEye")) {
                caps.isSupportEagleEye = isTrue(e);
            } else if (name == QLatin1String("isSupportPanorama")) {
                caps.isSupportPanorama = isTrue(e);
            } else if (name == QLatin1String("isSupportFirmwareVersionInfo")) {
                caps.isSupportFirmwareVersionInfo = isTrue(e);
            } else if (name == QLatin1String("isSupportExternalWirelessServer")) {
                caps.isSupportExternalWirelessServer = isTrue(e);
            } else if (name == QLatin1String("isSupportSetupCalibration")) {
                caps.isSupportSetupCalibration = isTrue(e);
            } else if (name == QLatin1String("isSupportGetmutexFuncErrMsg")) {
                caps.isSupportGetmutexFuncErrMsg = isTrue(e);
            }
        }
    }
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_Network_Capabilities(QString xml, Isapi_NetworkCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_ISAPI_Network_Capabilities()";
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    QDomElement root = document.firstChildElement(QStringLiteral("NetworkCap"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'NetworkCap' not found.";
        return false;
    }
    readFlag(root, QStringLiteral("isSupportWireless"), caps.isSupportWireless);
    readFlag(root, QStringLiteral("isSupportPPPoE"), caps.isSupportPPPoE);
    readFlag(root, QStringLiteral("isSupportBond"), caps.isSupportBond);
    readFlag(root, QStringLiteral("isSupport802_1x"), caps.isSupport802_1x);
    readFlag(root, QStringLiteral("isSupportNtp"), caps.isSupportNtp);
    readFlag(root, QStringLiteral("isSupportFtp"), caps.isSupportFtp);
    readFlag(root, QStringLiteral("isSupportUpnp"), caps.isSupportUpnp);
    readFlag(root, QStringLiteral("isSupportPNP"), caps.isSupportPNP);
    readFlag(root, QStringLiteral("isSupportDdns"), caps.isSupportDdns);
    readFlag(root, QStringLiteral("isSupportHttps"), caps.isSupportHttps);
    readFlag(root, QStringLiteral("isSupportExtNetCfg"), caps.isSupportExtNetCfg);
    readFlag(root, QStringLiteral("isSupportIPFilter"), caps.isSupportIPFilter);
    readFlag(root, QStringLiteral("isSupportEZVIZ"), caps.isSupportEZVIZ);
    readFlag(root, QStringLiteral("isSupportEhome"), caps.isSupportEhome);
    readFlag(root, QStringLiteral("isSupportWirelessServer"), caps.isSupportWirelessServer);
    readFlag(root, QStringLiteral("isSupportWirelessDial"), caps.isSupportWirelessDial);
    readText(root, QStringLiteral("verificationCode"), caps.verificationCode);

    // The WPS parts are looked up; nothing is taken from them.
    root.firstChildElement(QStringLiteral("WPS"));
    root.firstChildElement(QStringLiteral("WPSCap"));
    QDomElement gb28181 = root.firstChildElement(QStringLiteral("GB28181Cap"));
    if (!gb28181.isNull())
        Parse_ISAPI_GB28181Cap(&gb28181, caps.gb28181Cap);
    const QDomElement snmp = root.firstChildElement(QStringLiteral("SnmpCap"));
    if (!snmp.isNull())
        Parse_ISAPI_SnmpCapabilities(ElementText(snmp), caps.snmpCap);
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_SnmpCapabilities(QString xml, Isapi_SnmpCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_ISAPI_SnmpCapabilities()";
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    const QDomElement root = document.firstChildElement(QStringLiteral("SnmpCap"));
    if (root.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'SnmpCap' not found.";
        return false;
    }
    readFlag(root, QStringLiteral("isSupport"), caps.isSupport);
    return true;
}

bool HikProtocolUtility::Parse_ProbeResponse(QString xml, Isapi_ProbeResponse& response)
{
    QDomDocument document;
    if (!loadDocument(xml, document))
        return false;
    for (QDomNode node = document.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement root = node.toElement();
        if (root.isNull() || root.tagName() != QLatin1String("ProbeMatch"))
            continue;
        for (QDomNode child = root.firstChild(); !child.isNull(); child = child.nextSibling()) {
            const QDomElement e = child.toElement();
            if (e.isNull())
                continue;
            const QString name = e.tagName();
            const QString text = e.text();
            if (name == QLatin1String("DeviceType"))
                response.deviceType = text.toInt(nullptr, 10);
            else if (name == QLatin1String("DeviceDescription"))
                response.deviceDescription = text;
            else if (name == QLatin1String("DeviceSN"))
                response.deviceSN = text;
            else if (name == QLatin1String("CommandPort"))
                response.commandPort = text.toInt(nullptr, 10);
            else if (name == QLatin1String("HttpPort"))
                response.httpPort = text.toInt(nullptr, 10);
            else if (name == QLatin1String("MAC"))
                response.mac = text;
            else if (name == QLatin1String("IPv4Address"))
                response.ipv4Address = text;
            else if (name == QLatin1String("IPv4SubnetMask"))
                response.ipv4SubnetMask = text;
            else if (name == QLatin1String("IPv4Gateway"))
                response.ipv4Gateway = text;
            else if (name == QLatin1String("IPv6Address"))
                response.ipv6Address = text;
            else if (name == QLatin1String("IPv6Gateway"))
                response.ipv6Gateway = text;
            else if (name == QLatin1String("IPv6MaskLen"))
                response.ipv6MaskLen = text.toInt(nullptr, 10);
            else if (name == QLatin1String("DHCP"))
                response.dhcp = text == QLatin1String("true");
            else if (name == QLatin1String("AnalogChannelNum"))
                response.analogChannelNum = text.toInt(nullptr, 10);
            else if (name == QLatin1String("DigitalChannelNum"))
                response.digitalChannelNum = text.toInt(nullptr, 10);
            else if (name == QLatin1String("SoftwareVersion"))
                response.softwareVersion = text;
            else if (name == QLatin1String("DSPVersion"))
                response.dspVersion = text;
            else if (name == QLatin1String("BootTime"))
                response.bootTime = text;
            else if (name == QLatin1String("OEMInfo"))
                response.oemInfo = text;
            else if (name == QLatin1String("Activated"))
                response.activated = text == QLatin1String("true");
            else if (name == QLatin1String("PasswordResetAbility"))
                response.passwordResetAbility = text == QLatin1String("true");
            else if (name == QLatin1String("SyncIPCPassword"))
                response.syncIPCPassword = text == QLatin1String("true");
            else if (name == QLatin1String("PasswordResetModeSecond"))
                response.passwordResetModeSecond = text == QLatin1String("true");
            else if (name == QLatin1String("DeviceLock"))
                response.deviceLock = text == QLatin1String("true");
        }
    }
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_GB28181Cap(QDomElement* element, Isapi_GB28181Cap& cap)
{
    const QDomElement flag = element->firstChildElement(QStringLiteral("isSupportGB28181Service"));
    if (flag.isNull())
        return false;
    cap.isSupportGB28181Service = isTrue(flag);
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_WPS(QDomElement*, Isapi_WPS&)
{
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_WPS_Capabilities(QDomElement*, Isapi_WPSCap&)
{
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_ApPinCode(QDomElement*, Isapi_NetworkInterface&)
{
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_NetworkInterface(QDomElement*, Isapi_NetworkInterface&)
{
    return true;
}

int HikProtocolUtility::PictureSide(const QDomElement& element, const QString& streamToken)
{
    return RESTApi_Base::PictureSide(double(element.text().toLongLong(nullptr, 10)), element.tagName(), streamToken);
}

bool HikProtocolUtility::IsConstantRate(const QString& qualityControlType)
{
    return qualityControlType.trimmed().compare(QLatin1String("CBR"), Qt::CaseInsensitive) == 0;
}

int HikProtocolUtility::BitrateLimit(const Isapi_VideoInfo& video)
{
    return IsConstantRate(video.videoQualityControlType) ? video.constantBitRate : video.vbrUpperCap;
}
