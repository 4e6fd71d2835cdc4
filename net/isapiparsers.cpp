/*
 * Turns device XML answers into the Isapi_ record structs. Each public parser passes the answer
 * text to readDocument, which checks nesting depth and builds a QDomDocument through loadDocument,
 * finds the top-level root by exact name, and then runs a reading lambda. That lambda fills the
 * record through Field objects, which are small readers bound by reference to record members,
 * walked by readFields (the first child of each name), walkFields (every child, the last one
 * winning) or readItems (every matching descendant, one fresh record each). Nested parts such as
 * Video, SysCap and SnmpCap are written back to text with ElementText and parsed again as
 * documents of their own. Lists are only appended to, and most values are written only when their
 * element exists, so anything the answer lacks keeps what the caller's record held before.
 */
#include "net/isapiparsers.h"
#include "core/logging.h"
#include "core/utilities.h"
#include "core/xmltext.h"
#include "net/restapi_base.h"

#include <QBuffer>
#include <QDomDocument>
#include <QTextStream>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// The parser frame: the whole text as UTF-8 bytes read by QDomDocument. With
// namespace processing (the search answer) a failure names the parser's
// message, line and column.
bool loadDocument(const QString& xml, QDomDocument& document, bool namespaceProcessing)
{
    // The text is encoded once, and both the depth check and the QBuffer below read this same byte
    // array.
    QByteArray bytes = xml.toUtf8();
    // A non-negative answer from XmlTooDeepAt counts as too deep, and the document is then never
    // built.
    if (YVN::XmlTooDeepAt(bytes) >= 0) {
        qCWarning(lcNet).noquote()
            << QStringLiteral("Error: the answer nests elements deeper than %1 levels; it is not read.").arg(YVN::MaxXmlDepth);
        return false;
    }
    // The buffer reads the bytes through a pointer, so the array must stay alive until setContent
    // returns; both share this scope.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Only the namespace-processing path asks QDomDocument for the error text and position; the
    // other path logs a bare failure.
    if (namespaceProcessing) {
        QString message;
        int line = 0;
        int column = 0;
        // A failure here leaves the document unusable, and readDocument then returns false before
        // any record is touched.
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

// The root element a parser reads.
struct Root
{
    // Compared exactly against the tag of a top-level element, so case and spelling must match the
    // answer.
    const char* name;
    // The warning for a missing root, which then fails the parse; null when a
    // missing root is no failure (the parser then reads nothing).
    const char* missing = nullptr;
    // Passed through to loadDocument; among the parsers shown, only the search-result parser sets
    // it.
    bool namespaceProcessing = false;
};

// Loads the answer, finds its root (the document's first child element of
// that exact name) and hands it to read. False when the text is not
// well-formed XML or a required root is missing; true otherwise, whatever
// read found.
template <typename Read>
bool readDocument(const QString& xml, const Root& root, Read read)
{
    // The document is local, so each call parses the whole text afresh and keeps nothing between
    // calls.
    QDomDocument document;
    if (!loadDocument(xml, document, root.namespaceProcessing))
        return false;
    // Only children of the document itself are searched, so a root of this name nested inside
    // another element is not found.
    const QDomElement element = document.firstChildElement(QLatin1String(root.name));
    if (element.isNull()) {
        // An optional root makes a missing element a success, with every output left exactly as
        // the caller passed it.
        if (!root.missing)
            return true;
        qCWarning(lcNet) << root.missing;
        return false;
    }
    // Whatever read does, including stopping early or logging a failed item, the parse still
    // counts as a success here.
    read(element);
    return true;
}

// One value of a record and the element it comes from: a text, a number
// (QString::toInt in base 10, 0 when the text is not a number), a flag (true
// exactly when the text is "true"), the fields of a child element, or a
// reader of its own. A reader of its own answers false to stop reading the
// parent's further children.
class Field
{
public:
    using Reader = std::function<bool(const QDomElement&)>;

    // The reader captures target by reference, so the Field must not outlive the variable; every
    // use in this file builds and runs its Fields within one expression.
    Field(const char* name, QString& target)
        : Field(name, Reader([&target](const QDomElement& e) {
            // QDomElement::text() joins the text of all descendants, so an element holding
            // children yields their texts run together.
            target = e.text();
            return true;
        }))
    {
    }
    Field(const char* name, int& target)
        : Field(name, Reader([&target](const QDomElement& e) {
            // A text that is not a whole base-10 number, such as "12abc" or "1.5", stores 0 rather
            // than leaving the old value.
            target = e.text().toInt(nullptr, 10);
            return true;
        }))
    {
    }
    Field(const char* name, bool& target)
        : Field(name, Reader([&target](const QDomElement& e) {
            // The compare is exact and case-sensitive: "True", "1" or " true" all store false.
            target = e.text() == QLatin1String("true");
            return true;
        }))
    {
    }
    // Defined after readFieldList, which its reader calls on the child element.
    Field(const char* name, std::initializer_list<Field> children);
    // Every other constructor delegates here with a lambda, so reading an element always goes
    // through one std::function call.
    Field(const char* name, Reader read)
        : m_name(QLatin1String(name))
        , m_read(std::move(read))
    {
    }

    const QString& name() const { return m_name; }
    bool read(const QDomElement& element) const { return m_read(element); }

private:
    // Held as QString so it compares directly with QDomElement tag names.
    QString m_name;
    Reader m_read;
};
using Fields = std::initializer_list<Field>;

// Each field from the parent's first child element of its name, in the order
// given; a missing element leaves its field as it was, a later element of the
// same name is not read.
template <typename List>
void readFieldList(const QDomElement& parent, const List& fields)
{
    // Fields are read in list order, which matters where one reader uses a value an earlier field
    // stored.
    for (const Field& field : fields) {
        // Only direct children are searched; an element of the same name deeper down is not
        // reached.
        const QDomElement element = parent.firstChildElement(field.name());
        // A reader answering false stops the remaining fields, which then keep their old values.
        if (!element.isNull() && !field.read(element))
            return;
    }
}

// A non-template entry point, because a braced list at a call site cannot be deduced as the
// template's List type.
void readFields(const QDomElement& parent, Fields fields)
{
    readFieldList(parent, fields);
}

Field::Field(const char* name, std::initializer_list<Field> children)
    : Field(name, Reader([fields = std::vector<Field>(children)](const QDomElement& e) {
        readFieldList(e, fields);
        // Always true, so a nested list never stops the reading of its parent's later fields.
        return true;
    }))
{
}

// Each child element of the parent, in document order, into the field of its
// name; children of other names are passed over, and a name that comes twice
// leaves the later value.
void walkFields(const QDomElement& parent, Fields fields)
{
    // Unlike readFields this visits every child; the cost grows with children times fields.
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        for (const Field& field : fields) {
            // Names are matched exactly; the first field of a matching name takes the child.
            if (field.name() != name)
                continue;
            // A false answer ends the whole walk, so children after this one in document order are
            // not read.
            if (!field.read(child))
                return;
            break;
        }
    }
}

// The list frame: every element named itemName below the root, at any depth
// and in document order, read into a fresh record by read(item, record),
// which answers whether the record is appended and the list goes on. A null
// item ends the list with nullMessage. The list is appended to, never cleared.
template <typename Record, typename Read>
void readItems(const QDomElement& root, const char* itemName, const char* nullMessage, QList<Record>& list, Read read)
{
    // elementsByTagName searches all descendants, so an item element nested inside another item is
    // listed as an item too.
    const QDomNodeList items = root.elementsByTagName(QLatin1String(itemName));
    for (int i = 0; i < items.count(); ++i) {
        const QDomElement item = items.item(i).toElement();
        // Items already appended stay in the list when a null entry ends it.
        if (item.isNull()) {
            qCWarning(lcNet) << nullMessage;
            return;
        }
        // A fresh default record per item keeps values of one item from leaking into the next.
        Record record;
        // A false answer drops this record and ends the list, keeping the records appended before
        // it.
        if (!read(item, record))
            return;
        list.append(record);
    }
}

// Each child element of that name, the first one and then its next siblings
// of the same name.
template <typename Visit>
void forEachChild(const QDomElement& parent, const QString& name, Visit visit)
{
    // Calling firstChildElement on a null parent yields a null element, so a missing parent visits
    // nothing.
    for (QDomElement child = parent.firstChildElement(name); !child.isNull(); child = child.nextSiblingElement(name))
        visit(child);
}

// The frame rate of a track description: whole frames as "25", or as real
// firmware writes it, "1.960000 fps" (rounded to 2); 0 when there is no
// number or it is beyond any camera's rate.
int frameRateOf(const QString& value)
{
    // Rates above this bound, and negative ones, read as 0.
    constexpr double maxFrameRate = 10000.0;
    // Whitespace is trimmed and only the first space-separated word is kept: "1.960000 fps" gives
    // "1.960000".
    const QString number = value.trimmed().section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const double rate = number.toDouble(&ok);
    // Written as a negated range test so that a NaN, which fails every comparison, also reads as
    // 0.
    if (!ok || !(rate >= 0.0 && rate <= maxFrameRate))
        return 0;
    // Rounds to the nearest whole frame: 1.96 gives 2, 29.97 gives 30.
    return qRound(rate);
}

// A track's "Description" text: "key=value" pairs separated by ",", line
// feeds dropped; pairs of other shapes and unknown keys are passed over.
void readTrackDescription(QString text, Isapi_RecordTrack& track)
{
    // Removing line feeds first lets a pair broken across lines join back before the split.
    text.remove(QLatin1Char('\n'));
    for (const QString& part : text.split(QLatin1Char(','))) {
        // A value that itself holds "=" splits into more than two parts and is skipped.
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
            // "1920x1080" gives width 1920 and height 1080; any other shape leaves both as they
            // were.
            const QStringList size = value.split(QLatin1Char('x'));
            if (size.size() == 2) {
                track.width = size[0].toInt(nullptr, 10);
                track.height = size[1].toInt(nullptr, 10);
            }
        } else if (key == QLatin1String("framerate")) {
            track.framerate = frameRateOf(value);
        } else if (key == QLatin1String("bitrate")) {
            // "4096 kbps" stores 4096; a bare "4096" has only one part and leaves bitrate as it
            // was; the unit word is not checked.
            const QStringList rate = value.split(QLatin1Char(' '));
            if (rate.size() == 2)
                track.bitrate = rate[0].toInt(nullptr, 10);
        }
    }
}

// An option list: the element's "opt" attribute split at every ",".
Field options(const char* name, QStringList& target)
{
    // "a,b,c" gives three entries; a missing attribute gives an empty text, which splits into one
    // empty entry.
    return Field(name, [&target](const QDomElement& e) {
        target = e.attribute(QStringLiteral("opt")).split(QLatin1Char(','));
        return true;
    });
}

// A width or height of a stream, range-checked for the stream named by the
// already read channel.
Field pictureSide(const char* name, int& target, const QString& stream)
{
    // The stream is captured by reference and read only when the element is read, so the channel
    // field must come earlier in the same field list.
    return Field(name, [&target, &stream](const QDomElement& e) {
        target = HikProtocolUtility::PictureSide(e, stream);
        return true;
    });
}

bool parseStreamingChannelList(const QString& xml, QList<Isapi_StreamingVideoInfo>& channels)
{
    // Shared by the streaming and proxy-streaming parsers, which therefore expect the same root
    // and item names.
    return readDocument(xml, {"StreamingChannelList", "ERROR: Element 'StreamingChannelList' not found."}, [&](const QDomElement& root) {
        readItems(root, "StreamingChannel", "streaming node is null", channels,
                  [](const QDomElement& item, Isapi_StreamingVideoInfo& channel) {
                      // Read before Video, so a channel whose video fails to parse is dropped with
                      // these values.
                      readFields(item, {{"id", channel.id}, {"channelName", channel.channelName}, {"enabled", channel.enabled}});
                      const QDomElement video = item.firstChildElement(QStringLiteral("Video"));
                      // A channel with no Video element is kept; a Video that fails to parse logs,
                      // drops this channel and ends the list, yet the parse still returns true.
                      if (video.isNull() || HikProtocolUtility::Parse_VideoInfo(HikProtocolUtility::ElementText(video), channel.video))
                          return true;
                      qCWarning(lcNet) << "ERROR: Parsing Video Info from Streaming Channel element";
                      return false;
                  });
    });
}

} // namespace

QString HikProtocolUtility::ElementText(const QDomNode& node)
{
    QString text;
    QTextStream stream(&text);
    // Indent 1 writes the element with all its descendants and attributes as XML text, ready for a
    // parser that loads it as a document.
    node.save(stream, 1);
    // Flushing moves the stream's buffered output into text before it is returned.
    stream.flush();
    return text;
}

void HikProtocolUtility::delay(int ms)
{
    // Measured on a monotonic clock: a wait across midnight or a clock change
    // lasts its time.
    YVN::WaitProcessingEvents(ms, 100);
}

// ---------------------------------------------------------------------------
// recording search

bool HikProtocolUtility::Parse_ISAPI_CMSearchResult(QString xml, Isapi_CMSearchResult& result)
{
    // The only parser that loads with namespace processing, so its load failures log the parser's
    // message, line and column.
    return readDocument(xml, {"CMSearchResult", "ERROR: Element not found.", true}, [&result](const QDomElement& root) {
        readFields(root, {{"searchID", result.searchID},
                          {"responseStatus", result.responseStatus},
                          {"responseStatusStrg", result.responseStatusStrg},
                          {"numOfMatches", result.numOfMatches},
                          {"totalMatches", result.totalMatches}});
        // A missing matchList gives a null element and no items; each searchMatchItem is appended
        // whatever the item parser found.
        forEachChild(root.firstChildElement(QStringLiteral("matchList")), QStringLiteral("searchMatchItem"), [&result](QDomElement item) {
            Isapi_SearchMatchItem match;
            Parse_ISAPI_SearchMatchItem(item, match);
            result.matchList.append(match);
        });
    });
}

bool HikProtocolUtility::Parse_ISAPI_SearchMatchItem(QDomElement& item, Isapi_SearchMatchItem& match)
{
    // The 'Z' is matched as a literal character; a time with an offset or fractional seconds gives
    // an invalid QDateTime.
    static const QString timeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");
    // The parts of "timeSpan" and "mediaSegmentDescriptor" are all assigned
    // once their parent is there: a missing one reads as an empty text.
    const auto text = [](const QDomElement& parent, const char* name) {
        return parent.firstChildElement(QLatin1String(name)).text();
    };
    readFields(item, {{"sourceID", match.sourceID},
                      {"trackID", match.trackID},
                      {"timeSpan",
                       [&](const QDomElement& span) {
                           match.startTime = QDateTime::fromString(text(span, "startTime"), timeFormat);
                           match.endTime = QDateTime::fromString(text(span, "endTime"), timeFormat);
                           return true;
                       }},
                      {"mediaSegmentDescriptor", [&](const QDomElement& segment) {
                           match.contentType = text(segment, "contentType");
                           match.codecType = text(segment, "codecType");
                           match.playbackURI = text(segment, "playbackURI");
                           return true;
                       }}});
    // Each metadataMatches child adds one entry, an empty text when its metadataDescriptor is
    // missing.
    forEachChild(item, QStringLiteral("metadataMatches"), [&](const QDomElement& metadata) {
        match.metadataDescriptors.append(text(metadata, "metadataDescriptor"));
    });
    // Always true; missing parts simply leave their members unchanged.
    return true;
}

// ---------------------------------------------------------------------------
// channels and streams

bool HikProtocolUtility::Parse_VideoInfo(QString xml, Isapi_VideoInfo& info)
{
    qCDebug(lcNet) << "Parse_VideoInfo()";
    return readDocument(xml, {"Video", "ERROR: Element 'Video' not found."}, [&info](const QDomElement& root) {
        // The channel ID field comes before the two pictureSide fields, which read it to
        // range-check width and height.
        readFields(root, {{"enabled", info.enabled},
                          {"videoInputChannelID", info.videoInputChannelID},
                          {"dynVideoInputChannelID", info.dynVideoInputChannelID},
                          {"videoCodecType", info.videoCodecType},
                          {"videoScanType", info.videoScanType},
                          pictureSide("videoResolutionWidth", info.videoResolutionWidth, info.videoInputChannelID),
                          pictureSide("videoResolutionHeight", info.videoResolutionHeight, info.videoInputChannelID),
                          {"videoQualityControlType", info.videoQualityControlType},
                          {"constantBitRate", info.constantBitRate},
                          {"fixedQuality", info.fixedQuality},
                          {"vbrUpperCap", info.vbrUpperCap},
                          {"vbrLowerCap", info.vbrLowerCap},
                          {"maxFrameRate", info.maxFrameRate},
                          {"keyFrameInterval", info.keyFrameInterval},
                          {"snapShotImageType", info.snapShotImageType},
                          {"H264Profile", info.h264Profile},
                          {"GovLength", info.govLength},
                          {"smoothing", info.smoothing}});
        // Every PacketType child is appended in document order to whatever the list already held.
        forEachChild(root, QStringLiteral("PacketType"), [&info](const QDomElement& packet) { info.packetTypes.append(packet.text()); });
    });
}

bool HikProtocolUtility::Parse_StreamingChannels(QString xml, QList<Isapi_StreamingVideoInfo>& channels)
{
    // Same reader as the proxy variant below.
    return parseStreamingChannelList(xml, channels);
}

bool HikProtocolUtility::Parse_StreamingProxyChannels(QString xml, QList<Isapi_StreamingVideoInfo>& channels)
{
    return parseStreamingChannelList(xml, channels);
}

bool HikProtocolUtility::Parser_InputProxyChannels(QString xml, QList<Isapi_InputProxyChannel>& channels)
{
    return readDocument(xml, {"InputProxyChannelList", "ERROR: Element 'InputProxyChannelList' not found."}, [&](const QDomElement& root) {
        // Every InputProxyChannel element below the root becomes one record; none is ever
        // rejected.
        readItems(root, "InputProxyChannel", "streaming node is null", channels, [](const QDomElement& item, Isapi_InputProxyChannel& channel) {
            // The source descriptor's children are read through a nested field list, written into
            // the flat channel record.
            readFields(item, {{"id", channel.id},
                              {"name", channel.name},
                              {"enableAnr", channel.enableAnr},
                              {"sourceInputPortDescriptor",
                               {{"proxyProtocol", channel.proxyProtocol},
                                {"addressingFormatType", channel.addressingFormatType},
                                {"ipAddress", channel.ipAddress},
                                {"managePortNo", channel.managePortNo},
                                {"srcInputPort", channel.srcInputPort},
                                {"userName", channel.userName},
                                {"connMode", channel.connMode},
                                {"streamType", channel.streamType},
                                {"deviceID", channel.deviceID}}}});
            return true;
        });
    });
}

bool HikProtocolUtility::Parse_PTZChannels(QString xml, QList<Isapi_PTZChannel>& channels)
{
    return readDocument(xml, {"PTZChannelList", "ERROR: Element 'PTZChannelList' not found."}, [&](const QDomElement& root) {
        // Only the id is taken from each PTZ channel.
        readItems(root, "PTZChannel", "PTZ channel node is null", channels, [](const QDomElement& item, Isapi_PTZChannel& channel) {
            readFields(item, {{"id", channel.id}});
            return true;
        });
    });
}

// ---------------------------------------------------------------------------
// device, tracks, time

bool HikProtocolUtility::Parse_DeviceInfo(QString xml, Isapi_DeviceInfo& info)
{
    // The root is optional: without DeviceInfo the call succeeds and reads nothing; a tag that
    // occurs twice leaves the later value.
    return readDocument(xml, {"DeviceInfo"}, [&info](const QDomElement& root) {
        walkFields(root, {{"deviceName", info.deviceName},
                          {"deviceID", info.deviceID},
                          {"model", info.model},
                          {"serialNumber", info.serialNumber},
                          {"macAddress", info.macAddress},
                          {"firmwareVersion", info.firmwareVersion},
                          {"firmwareReleasedDate", info.firmwareReleasedDate},
                          {"encoderVersion", info.encoderVersion},
                          {"encoderReleasedDate", info.encoderReleasedDate},
                          {"deviceType", info.deviceType},
                          {"telecontrolID", info.telecontrolID}});
    });
}

bool HikProtocolUtility::Parse_ISAPI_Time(QString xml, QString& timeMode, QString& localTime, QString& timeZone)
{
    return readDocument(xml, {"Time"}, [&](const QDomElement& root) {
        // Same optional-root and last-value-wins rules as the device information.
        walkFields(root, {{"timeMode", timeMode}, {"localTime", localTime}, {"timeZone", timeZone}});
    });
}

bool HikProtocolUtility::Parse_RecordTracks(QString xml, QList<Isapi_RecordTrack>& tracks)
{
    return readDocument(xml, {"TrackList", "ERROR: Element 'TrackList' not found."}, [&tracks](const QDomElement& root) {
        // Each Track element adds one record, with the description's keys filling the size, codec
        // and rate members.
        readItems(root, "Track", "Record track is null", tracks, [](const QDomElement& item, Isapi_RecordTrack& track) {
            readFields(item, {{"id", track.id},
                              {"Channel", track.channel},
                              {"Enable", track.enable},
                              {"DefaultRecordingMode", track.defaultRecordingMode},
                              {"SrcDescriptor", {{"SrcChannel", track.srcChannel}, {"SrcUrl", track.srcUrl}}},
                              {"Description", [&track](const QDomElement& e) {
                                   readTrackDescription(e.text(), track);
                                   return true;
                               }}});
            return true;
        });
    });
}

// ---------------------------------------------------------------------------
// capabilities

bool HikProtocolUtility::Parse_RacmCapabilities(QString xml, Isapi_RacmCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_RacmCapabilities()";
    return readDocument(xml, {"RacmCap", "ERROR: Element 'RacmCap' not found."}, [&caps](const QDomElement& root) {
        // Two of these fields are option lists read from an "opt" attribute rather than from the
        // element's text.
        readFields(root, {{"isSupportZeroChan", caps.isSupportZeroChan},
                          {"inputProxyNums", caps.inputProxyNums},
                          {"eSATANums", caps.eSATANums},
                          {"miniSASNums", caps.miniSASNums},
                          {"nasNums", caps.nasNums},
                          {"ipSanNums", caps.ipSanNums},
                          {"isSupportRaid", caps.isSupportRaid},
                          {"isSupportExtHdCfg", caps.isSupportExtHdCfg},
                          {"isSupportTransCode", caps.isSupportTransCode},
                          {"isSupportIpcImport", caps.isSupportIpcImport},
                          {"isSupportIpcStreamType", caps.isSupportIpcStreamType},
                          {"isSupportIOInputProxy", caps.isSupportIOInputProxy},
                          {"isSupportIOOutputProxy", caps.isSupportIOOutputProxy},
                          {"isSupportPTZRs485Proxy", caps.isSupportPTZRs485Proxy},
                          {"isSupportSMARTTest", caps.isSupportSMARTTest},
                          options("pictureSearchType", caps.pictureSearchType),
                          options("recordSearchType", caps.recordSearchType),
                          {"isSupportActivateIpc", caps.isSupportActivateIpc},
                          {"isSupportCheckIpcSecurity", {{"isSupportCheckPassword", caps.isSupportCheckPassword}}},
                          {"isSupportSyncIPCPassword", caps.isSupportSyncIPCPassword},
                          {"isSupportTransferIPC", caps.isSupportTransferIPC},
                          {"isSupportMainAndSubRecord", caps.isSupportMainAndSubRecord},
                          {"isSupportSmartSearch", caps.isSupportSmartSearch},
                          {"isSupportPOS", caps.isSupportPOS}});
    });
}

bool HikProtocolUtility::Parse_ISAPI_System_Capabilities(QString xml, Isapi_SystemCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_ISAPI_System_Capabilities()";
    QDomDocument document;
    // This parser does its own load so that it can try several roots instead of one.
    if (!loadDocument(xml, document, false))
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
    // readFields on a null root finds no children, so the call succeeds with caps untouched.
    readFields(root, {{"isSupportDst", caps.isSupportDst}, {"isSupportExternalDevice", caps.isSupportExternalDevice}});
    return true;
}

bool HikProtocolUtility::Parse_ISAPI_Device_Capabilities(QString xml, Isapi_DeviceCapabilities& caps)
{
    return readDocument(xml, {"DeviceCap"}, [&caps](const QDomElement& root) {
        // Walked in document order, so a failed SysCap stops every field that follows it in the
        // answer.
        walkFields(root, {{"SysCap",
                           [&caps](const QDomElement& e) {
                               // The element is written back to text with root SysCap, which the
                               // system parser finds as its second choice.
                               if (Parse_ISAPI_System_Capabilities(ElementText(e), caps.sysCap))
                                   return true;
                               qCWarning(lcNet) << "ERROR: Parsing System capabilities";
                               return false;
                           }},
                          {"voicetalkNums", caps.voicetalkNums},
                          {"isSupportSnapshot", caps.isSupportSnapshot},
                          {"isSupportGIS", caps.isSupportGIS},
                          {"isSupportCompass", caps.isSupportCompass},
                          {"isSupportRoadInfoOverlays", caps.isSupportRoadInfoOverlays},
                          {"isSupportFaceCaptureStatistics", caps.isSupportFaceCaptureStatistics},
                          {"isSupportExternalDevice", caps.isSupportExternalDevice},
                          {"isSupportElectronicsEnlarge", caps.isSupportElectronicsEnlarge},
                          {"isSupportCloud", caps.isSupportCloud},
                          {"isSupportRecordHost", caps.isSupportRecordHost},
                          {"isSupportEagleEye", caps.isSupportEagleEye},
                          {"isSupportPanorama", caps.isSupportPanorama},
                          {"isSupportFirmwareVersionInfo", caps.isSupportFirmwareVersionInfo},
                          {"isSupportExternalWirelessServer", caps.isSupportExternalWirelessServer},
                          {"isSupportSetupCalibration", caps.isSupportSetupCalibration},
                          {"isSupportGetmutexFuncErrMsg", caps.isSupportGetmutexFuncErrMsg}});
    });
}

bool HikProtocolUtility::Parse_ISAPI_Network_Capabilities(QString xml, Isapi_NetworkCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_ISAPI_Network_Capabilities()";
    return readDocument(xml, {"NetworkCap", "ERROR: Element 'NetworkCap' not found."}, [&caps](const QDomElement& root) {
        // Nothing is taken from the "WPS" and "WPSCap" parts.
        readFields(root, {{"isSupportWireless", caps.isSupportWireless},
                          {"isSupportPPPoE", caps.isSupportPPPoE},
                          {"isSupportBond", caps.isSupportBond},
                          {"isSupport802_1x", caps.isSupport802_1x},
                          {"isSupportNtp", caps.isSupportNtp},
                          {"isSupportFtp", caps.isSupportFtp},
                          {"isSupportUpnp", caps.isSupportUpnp},
                          {"isSupportPNP", caps.isSupportPNP},
                          {"isSupportDdns", caps.isSupportDdns},
                          {"isSupportHttps", caps.isSupportHttps},
                          {"isSupportExtNetCfg", caps.isSupportExtNetCfg},
                          {"isSupportIPFilter", caps.isSupportIPFilter},
                          {"isSupportEZVIZ", caps.isSupportEZVIZ},
                          {"isSupportEhome", caps.isSupportEhome},
                          {"isSupportWirelessServer", caps.isSupportWirelessServer},
                          {"isSupportWirelessDial", caps.isSupportWirelessDial},
                          {"verificationCode", caps.verificationCode},
                          {"GB28181Cap",
                           [&caps](QDomElement e) {
                               // The element is taken by value so that a non-const pointer to it
                               // can be passed; the result is ignored.
                               Parse_ISAPI_GB28181Cap(&e, caps.gb28181Cap);
                               return true;
                           }},
                          {"SnmpCap", [&caps](const QDomElement& e) {
                               // A failed SNMP parse is logged by that parser but does not stop
                               // the remaining network fields.
                               Parse_ISAPI_SnmpCapabilities(ElementText(e), caps.snmpCap);
                               return true;
                           }}});
    });
}

bool HikProtocolUtility::Parse_ISAPI_SnmpCapabilities(QString xml, Isapi_SnmpCapabilities& caps)
{
    qCDebug(lcNet) << "Parse_ISAPI_SnmpCapabilities()";
    return readDocument(xml, {"SnmpCap", "ERROR: Element 'SnmpCap' not found."},
                        [&caps](const QDomElement& root) { readFields(root, {{"isSupport", caps.isSupport}}); });
}

bool HikProtocolUtility::Parse_ProbeResponse(QString xml, Isapi_ProbeResponse& response)
{
    // Optional root: without ProbeMatch the call succeeds and nothing is written.
    return readDocument(xml, {"ProbeMatch"}, [&response](const QDomElement& root) {
        walkFields(root, {{"DeviceType", response.deviceType},
                          {"DeviceDescription", response.deviceDescription},
                          {"DeviceSN", response.deviceSN},
                          {"CommandPort", response.commandPort},
                          {"HttpPort", response.httpPort},
                          {"MAC", response.mac},
                          {"IPv4Address", response.ipv4Address},
                          {"IPv4SubnetMask", response.ipv4SubnetMask},
                          {"IPv4Gateway", response.ipv4Gateway},
                          {"IPv6Address", response.ipv6Address},
                          {"IPv6Gateway", response.ipv6Gateway},
                          {"IPv6MaskLen", response.ipv6MaskLen},
                          {"DHCP", response.dhcp},
                          {"AnalogChannelNum", response.analogChannelNum},
                          {"DigitalChannelNum", response.digitalChannelNum},
                          {"SoftwareVersion", response.softwareVersion},
                          {"DSPVersion", response.dspVersion},
                          {"BootTime", response.bootTime},
                          {"OEMInfo", response.oemInfo},
                          {"Activated", response.activated},
                          {"PasswordResetAbility", response.passwordResetAbility},
                          {"SyncIPCPassword", response.syncIPCPassword},
                          {"PasswordResetModeSecond", response.passwordResetModeSecond},
                          {"DeviceLock", response.deviceLock}});
    });
}

bool HikProtocolUtility::Parse_ISAPI_GB28181Cap(QDomElement* element, Isapi_GB28181Cap& cap)
{
    // The element must not be a null pointer, because it is used without a check.
    const QDomElement flag = element->firstChildElement(QStringLiteral("isSupportGB28181Service"));
    // Without the flag element cap is left as it was.
    if (flag.isNull())
        return false;
    cap.isSupportGB28181Service = flag.text() == QLatin1String("true");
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
    // Uses the element's own tag name, so the range check knows which side it is checking.
    return PictureSide(element.text(), element.tagName(), streamToken);
}

int HikProtocolUtility::PictureSide(const QString& text, const QString& elementName, const QString& streamToken)
{
    // A non-numeric text reads as 0; "1920" is passed on as 1920.0.
    return RESTApi_Base::PictureSide(double(text.toLongLong(nullptr, 10)), elementName, streamToken);
}

bool HikProtocolUtility::IsConstantRate(const QString& qualityControlType)
{
    // Case and surrounding whitespace are ignored: " cbr " counts as constant, while "VBR" and an
    // empty text do not.
    return qualityControlType.trimmed().compare(QLatin1String("CBR"), Qt::CaseInsensitive) == 0;
}

int HikProtocolUtility::BitrateLimit(const Isapi_VideoInfo& video)
{
    // A "CBR" stream with constantBitRate 4096 gives 4096; a "VBR" one with vbrUpperCap 8192 gives
    // 8192.
    return IsConstantRate(video.videoQualityControlType) ? video.constantBitRate : video.vbrUpperCap;
}
