/*
 * Reads ISAPI answers into a device's identity, channel list, stream profiles and recording search
 * results. Each answer reaches its query's Parse through HandleAnswer; Parse checks that the bytes
 * are UTF-8 or declare another encoding, reads the XML, fills the query's fields and emits its
 * result signal, or records a reason with Fail. The channel and stream queries share
 * RESTApi_Hik_ChannelBase, whose road state moves from the proxy address to the device's own
 * address through AskAgain, then back to reporting the proxy answer. The search POSTs one page per
 * request, each Parse sending the next.
 */
#include "net/restapi_hik.h"
#include "core/logging.h"
#include "core/xmltext.h"

#include <QBuffer>
#include <QDomDocument>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUuid>

#include "net/httprequestworker.h"
#include "net/isapiparsers.h"
#include "net/queryerrors.h"

namespace {

// The quoted T and Z are written as literal characters; toString formats the QDateTime as it
// stands, without converting it to UTC.
const QString IsapiTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

// True when the bytes are UTF-8 text (text then holds them decoded), or when
// the document says it is in another encoding (a byte-order mark or an
// encoding declaration).
bool isUtf8OrDeclared(const QByteArray& body, QString* text = nullptr)
{
    // A UTF-16 byte-order mark in either byte order counts as a declared encoding, skips the UTF-8
    // check and leaves text untouched.
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return true;
    if (IsapiDocument::IsUtf8(body, text))
        return true;
    // Only the first 256 bytes, read as Latin-1, are searched for the declaration. A declared
    // encoding such as ISO-8859-1 passes; a declared utf-8 (any case) over invalid bytes fails, as
    // does invalid text with no declaration.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(body.left(256)));
    return match.hasMatch() && match.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) != 0;
}

const QString NotUtf8Text = QStringLiteral("The answer is not valid UTF-8 text.");

QString notWellFormedText(const QString& message, int line, int column)
{
    return QStringLiteral("The answer is not well-formed XML: %1 (line %2, column %3).").arg(message).arg(line).arg(column);
}

} // namespace

// ---------------------------------------------------------------------------
// RESTApi_Hik_Base

RESTApi_Hik_Base::RESTApi_Hik_Base(QObject* parent)
    : RESTApi_Base(parent)
{
}

RESTApi_Hik_Base::~RESTApi_Hik_Base() = default;

bool RESTApi_Hik_Base::HandleAnswer(const QByteArray& body)
{
    return Parse(body);
}

bool RESTApi_Hik_Base::ReadXml(const QByteArray& body, QDomDocument& document, QString& errorText)
{
    if (!isUtf8OrDeclared(body)) {
        errorText = NotUtf8Text;
        return false;
    }
    // The depth check runs on the raw bytes before parsing, so an answer nested past
    // YVN::MaxXmlDepth never reaches QDomDocument.
    if (YVN::XmlTooDeepAt(body) >= 0) {
        errorText = QStringLiteral("The answer nests elements deeper than %1 levels.").arg(YVN::MaxXmlDepth);
        qCWarning(lcNet).noquote() << errorText;
        return false;
    }
    // QBuffer needs a non-const QByteArray, so the body is copied into bytes, which outlives
    // buffer within this function.
    QByteArray bytes = body;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString message;
    int line = 0;
    int column = 0;
    // Namespace processing is off, so elements are matched by their tag names as written.
    if (!document.setContent(&buffer, false, &message, &line, &column)) {
        qCWarning(lcNet) << "Error: QDomDocument::setContent() failed.";
        errorText = notWellFormedText(message, line, column);
        return false;
    }
    return true;
}

bool RESTApi_Hik_Base::ReadAnswer(const QByteArray& body, IsapiDocument& document)
{
    // The text decoded for the check is the text the document reads.
    QString text;
    if (!isUtf8OrDeclared(body, &text))
        return Fail(YVN::QueryErrorUnreadableAnswer, NotUtf8Text);
    QString message;
    int line = 0;
    int column = 0;
    // The raw body and the decoded text both go to the document; after a byte-order mark, text is
    // still empty.
    if (!document.Read(body, text, &message, &line, &column)) {
        qCWarning(lcNet) << "Error: QDomDocument::setContent() failed.";
        return Fail(YVN::QueryErrorUnreadableAnswer, notWellFormedText(message, line, column));
    }
    return true;
}

bool RESTApi_Hik_Base::ReadItemList(const QByteArray& body, IsapiDocument& document, QLatin1String listName,
                                    QLatin1String itemName, const QString& answerName,
                                    QVector<IsapiDocument::Element>& items)
{
    if (!ReadAnswer(body, document))
        return false;
    const IsapiDocument::Element root = document.firstChildElement(listName);
    if (root.isNull()) {
        qCWarning(lcNet).noquote() << "ERROR: Element '" + listName + "' not found.";
        return Fail(YVN::QueryErrorMissingContent, answerName + QStringLiteral(" holds no \"") + listName + "\".");
    }
    // An empty items list counts as success here; each caller decides what an empty list means.
    items = root.elementsByTagName(itemName);
    return true;
}

// ---------------------------------------------------------------------------
// GetDeviceInfo_Hik

GetDeviceInfo_Hik::GetDeviceInfo_Hik(QObject* parent)
    : RESTApi_Hik_Base(parent)
{
}

void GetDeviceInfo_Hik::BuildUrl()
{
    url = HostUrl() + QStringLiteral("/ISAPI/System/deviceInfo");
}

bool GetDeviceInfo_Hik::Parse(QByteArray body)
{
    IsapiDocument document;
    if (!ReadAnswer(body, document))
        return false;

    // The document's one element, when it is "DeviceInfo"; any child node
    // (a comment too) counts as content.
    const IsapiDocument::Element root = document.firstChildElement(QLatin1String("DeviceInfo"));
    // A missing or differently named root gives a null element, whose hasChildNodes is false and
    // whose loop does nothing, so that case ends in the missing-content failure below.
    const bool hasContent = root.hasChildNodes();
    // Fields absent from the answer keep their earlier values; when a tag repeats, its last
    // occurrence wins.
    for (IsapiDocument::Element e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        if (e.hasTagName(QLatin1String("deviceName")))
            deviceName = e.text();
        else if (e.hasTagName(QLatin1String("model")))
            model = e.text();
        else if (e.hasTagName(QLatin1String("serialNumber")))
            serialNumber = e.text();
        else if (e.hasTagName(QLatin1String("macAddress")))
            macAddress = e.text();
        else if (e.hasTagName(QLatin1String("firmwareVersion")))
            firmwareVersion = e.text();
    }

    if (!hasContent)
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The device information answer holds no \"DeviceInfo\" content."));
    emit signal_success(deviceToken);
    return true;
}

// ---------------------------------------------------------------------------
// RESTApi_Hik_ChannelBase

RESTApi_Hik_ChannelBase::RESTApi_Hik_ChannelBase(QObject* parent)
    : RESTApi_Hik_Base(parent)
{
}

void RESTApi_Hik_ChannelBase::run()
{
    // Each run starts over at the proxy address with the recorded refusal and empty answer
    // cleared, so no fallback state from a previous run carries over.
    road = Road::Proxy;
    refusalCode = 0;
    refusalText.clear();
    emptyProxyAnswer.clear();
    RESTApi_Hik_Base::run();
}

bool RESTApi_Hik_ChannelBase::IsRefusal(int httpStatus)
{
    switch (httpStatus) {
    case 400:
    case 403:
    case 404:
    case 405:
    case 410:
    case 501:
        return true;
    default:
        return false;
    }
}

bool RESTApi_Hik_ChannelBase::HandleFailure(int errorCode, const QString& errorText, int httpStatus)
{
    // Any failure at the own address, refusal or not, ends the fallback: the proxy's outcome is
    // reported instead.
    if (road == Road::Own) {
        qCDebug(lcNet) << Q_FUNC_INFO << deviceToken << errorCode << YVN::MaskUrlCredentials(errorText);
        return ReportProxyAnswer();
    }
    // Returning true tells handle_result that the failure was taken over, and AskAgain makes it
    // send the own-address request; other statuses are reported as they came.
    if (road == Road::Proxy && IsRefusal(httpStatus)) {
        qCDebug(lcNet).noquote() << "Device" << deviceToken << "refuses" << YVN::MaskUrlCredentials(url) << "(HTTP"
                                 << httpStatus << "): asking its own channels";
        refusalCode = errorCode;
        refusalText = errorText;
        road = Road::Own;
        AskAgain();
        return true;
    }
    return RESTApi_Hik_Base::HandleFailure(errorCode, errorText, httpStatus);
}

bool RESTApi_Hik_ChannelBase::AskOwnChannelsInstead(const QByteArray& body)
{
    // The own address was already tried, so Parse goes on with the empty list.
    if (road != Road::Proxy)
        return false;
    qCDebug(lcNet).noquote() << "Device" << deviceToken << "lists nothing at" << YVN::MaskUrlCredentials(url)
                             << ": asking its own channels";
    // A refusalCode of 0 records that the proxy did answer; the body is kept so that
    // ReportProxyAnswer can parse it again.
    refusalCode = 0;
    emptyProxyAnswer = body;
    road = Road::Own;
    AskAgain();
    return true;
}

bool RESTApi_Hik_ChannelBase::ReportProxyAnswer()
{
    qCWarning(lcNet).noquote() << "Device" << deviceToken << "gives no channels at" << YVN::MaskUrlCredentials(url)
                               << "either: the answer of its proxy address stands";
    // Setting ProxyAnswer before Parse makes AskingOwnChannels false, so Parse reads the stored
    // body as a proxy list and AskOwnChannelsInstead returns false, ending in the query's
    // empty-list outcome instead of another request.
    road = Road::ProxyAnswer;
    if (refusalCode != 0)
        return Fail(refusalCode, refusalText);
    return Parse(emptyProxyAnswer);
}

// ---------------------------------------------------------------------------
// GetVideoSourceInfo_Hik

GetVideoSourceInfo_Hik::GetVideoSourceInfo_Hik(QObject* parent)
    : RESTApi_Hik_ChannelBase(parent)
{
}

void GetVideoSourceInfo_Hik::BuildUrl()
{
    // The path follows road, so BuildUrl must run after road changes; SendGet does this for the
    // own-address request.
    url = HostUrl()
          + (AskingOwnChannels() ? QStringLiteral("/ISAPI/System/Video/inputs/channels")
                                 : QStringLiteral("/ISAPI/ContentMgmt/InputProxy/channels"));
}

bool GetVideoSourceInfo_Hik::AddVideoSource(QString token, QString name)
{
    // A token already listed is refused, so this method never adds a second entry with the same
    // token.
    for (const YVN::LiveStreamingSource& source : qAsConst(sources)) {
        if (source.token == token)
            return false;
    }
    YVN::LiveStreamingSource source;
    source.token = token;
    source.name = name;
    sources.append(source);
    return true;
}

bool GetVideoSourceInfo_Hik::Parse_VideoInfo(QString, YVN::MediaProfile&)
{
    // Nothing to read: an input proxy channel carries no video settings.
    return true;
}

bool GetVideoSourceInfo_Hik::Parse(QByteArray body)
{
    // Cleared first, so a failed or fallback run leaves no sources from an earlier answer.
    sources.clear();
    const bool own = AskingOwnChannels();
    IsapiDocument document;
    QVector<IsapiDocument::Element> items;
    const bool read =
        own ? ReadItemList(body, document, QLatin1String("VideoInputChannelList"), QLatin1String("VideoInputChannel"),
                           QStringLiteral("The video input answer"), items)
            : ReadItemList(body, document, QLatin1String("InputProxyChannelList"), QLatin1String("InputProxyChannel"),
                           QStringLiteral("The channel answer"), items);
    // At the own address, an unreadable answer or an empty list gives way to the proxy answer.
    if (own && (!read || items.isEmpty()))
        return ReportProxyAnswer();
    if (!read)
        return false;
    // A readable proxy list with no items first asks the own address; the empty list is emitted
    // only in the later fallback.
    if (items.isEmpty() && AskOwnChannelsInstead(body))
        return true;

    // An item without an id or name still becomes a source, with that field left empty.
    for (const IsapiDocument::Element& item : qAsConst(items)) {
        YVN::LiveStreamingSource source;
        const IsapiDocument::Element idElement = item.firstChildElement(QLatin1String("id"));
        if (!idElement.isNull())
            source.token = idElement.text();
        const IsapiDocument::Element nameElement = item.firstChildElement(QLatin1String("name"));
        if (!nameElement.isNull())
            source.name = nameElement.text();
        sources.append(source);
    }

    emit signal_device_comm_videoSources(deviceToken, sources);
    return true;
}

// ---------------------------------------------------------------------------
// GetMediaProfiles_Hik

GetMediaProfiles_Hik::GetMediaProfiles_Hik(QObject* parent)
    : RESTApi_Hik_ChannelBase(parent)
{
}

void GetMediaProfiles_Hik::BuildUrl()
{
    url = HostUrl()
          + (AskingOwnChannels() ? QStringLiteral("/ISAPI/Streaming/channels")
                                 : QStringLiteral("/ISAPI/ContentMgmt/StreamingProxy/channels"));
}

bool GetMediaProfiles_Hik::Parse(QByteArray body)
{
    profiles.clear();
    const bool own = AskingOwnChannels();
    IsapiDocument document;
    QVector<IsapiDocument::Element> items;
    // Both roads read the same StreamingChannelList form, so only the URL differs between them.
    const bool read = ReadItemList(body, document, QLatin1String("StreamingChannelList"),
                                   QLatin1String("StreamingChannel"), QStringLiteral("The stream answer"), items);
    if (own && (!read || items.isEmpty()))
        return ReportProxyAnswer();
    if (!read)
        return false;
    if (items.isEmpty() && AskOwnChannelsInstead(body))
        return true;

    for (const IsapiDocument::Element& item : qAsConst(items)) {
        YVN::MediaProfile profile;
        const IsapiDocument::Element idElement = item.firstChildElement(QLatin1String("id"));
        if (!idElement.isNull())
            profile.token = idElement.text();
        const IsapiDocument::Element nameElement = item.firstChildElement(QLatin1String("channelName"));
        if (!nameElement.isNull())
            profile.name = nameElement.text();

        // A stream without a Video element is skipped, not added with empty settings.
        const IsapiDocument::Element video = item.firstChildElement(QLatin1String("Video"));
        if (video.isNull())
            continue;
        // The element is read where it stands: writing it out as text and
        // reading that again (Parse_MediaProfile) cost a fifth of an ISAPI
        // device's start-up queries and gives the same fields.
        if (!ReadVideo(video, profile)) {
            qCWarning(lcNet) << "ERROR: Parsing Video Info from Streaming Channel element";
            break;
        }
        profiles.append(profile);
    }

    // A readable list whose items all lack Video counts as empty too: the own address falls back,
    // and a proxy list fails without trying the own address.
    if (profiles.isEmpty()) {
        if (own)
            return ReportProxyAnswer();
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The stream answer holds no stream with video settings."));
    }
    emit signal_media_profiles(deviceToken, profiles);
    return true;
}

bool GetMediaProfiles_Hik::Parse_MediaProfile(QString xml, YVN::MediaProfile& profile)
{
    IsapiDocument document;
    if (!document.Read(xml.toUtf8())) {
        qCWarning(lcNet) << "Error: QDomDocument::setContent() failed.";
        return false;
    }
    const IsapiDocument::Element video = document.firstChildElement(QLatin1String("Video"));
    if (video.isNull()) {
        qCWarning(lcNet) << "ERROR: Element 'Video' not found.";
        return false;
    }
    return ReadVideo(video, profile);
}

bool GetMediaProfiles_Hik::ReadVideo(const IsapiDocument::Element& video, YVN::MediaProfile& profile)
{
    IsapiDocument::Element e = video.firstChildElement(QLatin1String("videoInputChannelID"));
    if (!e.isNull())
        profile.videoSourceToken = e.text();
    // When both IDs are present, dynVideoInputChannelID wins because it is read second.
    e = video.firstChildElement(QLatin1String("dynVideoInputChannelID"));
    if (!e.isNull())
        profile.videoSourceToken = e.text();
    e = video.firstChildElement(QLatin1String("videoCodecType"));
    if (!e.isNull())
        profile.codecType = e.text();
    e = video.firstChildElement(QLatin1String("videoResolutionWidth"));
    if (!e.isNull()) {
        profile.width = HikProtocolUtility::PictureSide(e.text(), e.tagName(), profile.token);
        // The right edge is inclusive: left 0 and width 1920 give right 1919, and a rejected width
        // of 0 gives right -1.
        profile.bounds.setRight(profile.bounds.left() + profile.width - 1);
    }
    e = video.firstChildElement(QLatin1String("videoResolutionHeight"));
    if (!e.isNull()) {
        profile.height = HikProtocolUtility::PictureSide(e.text(), e.tagName(), profile.token);
        profile.bounds.setBottom(profile.bounds.top() + profile.height - 1);
    }
    // A missing videoQualityControlType yields empty text, which IsConstantRate judges as it is;
    // its answer picks constantBitRate or vbrUpperCap as the limit.
    const bool constantRate =
        HikProtocolUtility::IsConstantRate(video.firstChildElement(QLatin1String("videoQualityControlType")).text());
    e = video.firstChildElement(constantRate ? QLatin1String("constantBitRate") : QLatin1String("vbrUpperCap"));
    if (!e.isNull())
        profile.bitrateLimit = e.text().toInt(nullptr, 10);
    e = video.firstChildElement(QLatin1String("videoCodecType"));
    if (!e.isNull())
        profile.encoding = e.text();
    e = video.firstChildElement(QLatin1String("maxFrameRate"));
    if (!e.isNull())
        profile.frameRateLimit = e.text().toInt(nullptr, 10);

    // Built from the host as typed, without the HTTP port, and with the stream token as the last
    // path segment.
    profile.uri = QStringLiteral("rtsp://") + address + QStringLiteral("/Streaming/channels/") + profile.token;
    qCDebug(lcNet) << Q_FUNC_INFO << ", stream" << profile.token << "of source" << profile.videoSourceToken << ":"
                   << profile.codecType << profile.width << "x" << profile.height;
    return true;
}

// ---------------------------------------------------------------------------
// GetSearchVideoEvents_Hik

GetSearchVideoEvents_Hik::GetSearchVideoEvents_Hik(QObject* parent)
    : RESTApi_Hik_Base(parent)
{
}

void GetSearchVideoEvents_Hik::SetParameters(QString userNameArg, QString passwordArg, QString addressArg, int portArg,
                                             QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                             int maxResultsArg)
{
    // The base stores the login, address, port and token; the search fields follow for BuildUrl on
    // the next run.
    RESTApi_Hik_Base::SetParameters(userNameArg, passwordArg, addressArg, portArg, deviceTokenArg);
    gridIndex = gridIndexArg;
    maxResults = maxResultsArg;
    videoSourceToken = videoSourceTokenArg;
}

QString GetSearchVideoEvents_Hik::GetVideoSourceToken()
{
    return videoSourceToken;
}

void GetSearchVideoEvents_Hik::BuildUrl()
{
    // A new searchID is made at each BuildUrl, so every page request carries a fresh one while
    // searchResultPosition carries the progress.
    const QString searchId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // trackID is the source token with 01 appended, so source 1 asks track 101; escaping keeps a
    // token holding < or & from breaking the XML.
    searchDescription = QStringLiteral("<CMSearchDescription version=\"2.0\" xmlns=\"http://www.isapi.org/ver20/XMLSchema\">")
                        + QStringLiteral("<searchID>") + searchId + QStringLiteral("</searchID>")
                        + QStringLiteral("<trackIDList><trackID>") + (videoSourceToken + QStringLiteral("01")).toHtmlEscaped()
                        + QStringLiteral("</trackID></trackIDList>")
                        + QStringLiteral("<timeSpanList><timeSpan><startTime>") + startTime.toString(IsapiTimeFormat)
                        + QStringLiteral("</startTime><endTime>") + endTime.toString(IsapiTimeFormat)
                        + QStringLiteral("</endTime></timeSpan></timeSpanList>")
                        + QStringLiteral("<contentTypeList><contentType>video</contentType></contentTypeList>")
                        + QStringLiteral("<maxResults>") + QString::number(maxResults) + QStringLiteral("</maxResults>")
                        + QStringLiteral("<searchResultPostion>") + QString::number(searchResultPosition)
                        + QStringLiteral("</searchResultPostion>")
                        + QStringLiteral("<metadataList><metadataDescriptor>//metadata.psia.org/VideoMotion</metadataDescriptor></metadataList>")
                        + QStringLiteral("</CMSearchDescription>");
    // The login travels through the authentication challenge, never in the URL.
    url = HostUrl() + QStringLiteral("/ISAPI/ContentMgmt/search/");
}

QList<YVN::EventTimeSpan*> GetSearchVideoEvents_Hik::SpansOfPage(const Isapi_CMSearchResult& page)
{
    // Each descriptor of a match yields one span with the match's times and URI; a match with no
    // descriptors gives none.
    QList<YVN::EventTimeSpan*> spans;
    for (const Isapi_SearchMatchItem& match : page.matchList) {
        for (const QString& descriptor : match.metadataDescriptors) {
            auto* span = new YVN::EventTimeSpan();
            span->type = SpanTypeOfDescriptor(descriptor);
            span->text = QStringLiteral("");
            span->fileName = match.playbackURI;
            span->rect = QRectF(0, 0, 0, 0);
            span->start = match.startTime;
            span->end = match.endTime;
            spans.append(span);
        }
    }
    return spans;
}

int GetSearchVideoEvents_Hik::SpanTypeOfDescriptor(const QString& descriptor)
{
    // The checks run in this order, case-insensitively, and the first hit wins: the VideoMotion
    // descriptor sent in the search gives 4, and text matching none gives 0.
    if (descriptor.indexOf(QLatin1String("motion"), 0, Qt::CaseInsensitive) >= 0)
        return 4;
    if (descriptor.indexOf(QLatin1String("Timing"), 0, Qt::CaseInsensitive) >= 0)
        return 0;
    if (descriptor.indexOf(QLatin1String("Alarm"), 0, Qt::CaseInsensitive) >= 0)
        return 5;
    if (descriptor.indexOf(QLatin1String("Manual"), 0, Qt::CaseInsensitive) >= 0)
        return 1;
    if (descriptor.indexOf(QLatin1String("Smart"), 0, Qt::CaseInsensitive) >= 0)
        return 5;
    return 0;
}

void GetSearchVideoEvents_Hik::run()
{
    // A page of an earlier search still on its way is dropped by Send.
    ++chain;
    paging.Restart();
    searchResultPosition = 0;
    SendPage();
}

void GetSearchVideoEvents_Hik::SendPage()
{
    BuildUrl();
    // Unlike SendGet, this sends a POST with searchDescription as its XML body; BuildUrl must run
    // first because it writes both url and the description.
    HttpRequestInput input(url, QStringLiteral("POST"));
    input.add_xml(searchDescription);
    input.bodyLayout = QueryString;
    Send(input);
}

bool GetSearchVideoEvents_Hik::Parse(QByteArray body)
{
    if (!isUtf8OrDeclared(body)) {
        qCDebug(lcNet) << "Search complete. last result=" << QString();
        return Fail(YVN::QueryErrorUnreadableAnswer, QStringLiteral("The search answer is not valid UTF-8 text."));
    }

    Isapi_CMSearchResult result;
    // When no search result can be read, ReadXml separates text that is not XML at all (unreadable
    // answer) from XML lacking CMSearchResult (missing content).
    if (!HikProtocolUtility::Parse_ISAPI_CMSearchResult(QString::fromUtf8(body), result)) {
        qCDebug(lcNet) << "Search complete. last result=" << YVN::MaskedExcerpt(result.responseStatusStrg, 64);
        QDomDocument document;
        QString text;
        if (!ReadXml(body, document, text))
            return Fail(YVN::QueryErrorUnreadableAnswer, text);
        return Fail(YVN::QueryErrorMissingContent, QStringLiteral("The search answer holds no \"CMSearchResult\"."));
    }

    QString stopReason;
    // Advance decides whether another page follows and fills stopReason when it ends the search
    // early; no further page with an empty stopReason means the device finished.
    const bool more = paging.Advance(result, stopReason);
    QList<YVN::EventTimeSpan*> spans;
    // A page that paging takes for a repeat yields no spans, so its matches are not handed over
    // twice, yet its empty list is still emitted.
    if (!paging.RepeatedPage())
        spans = SpansOfPage(result);
    if (more) {
        searchResultPosition = paging.Position();
        qCDebug(lcNet) << "Next Search starting index=" << searchResultPosition;
    } else if (stopReason.isEmpty()) {
        qCDebug(lcNet) << "Search complete. last result=" << YVN::MaskedExcerpt(result.responseStatusStrg, 64);
    } else {
        qCWarning(lcNet) << "Search ended for" << deviceToken << "channel" << videoSourceToken << "-" << stopReason;
    }

    // chain is read before the emit because a receiver may call run() from inside the signal.
    const int thisChain = chain;
    FreeSpansWithoutReceiver(this, &GetSearchVideoEvents_Hik::signal_searchResultList, spans);
    emit signal_searchResultList(deviceToken, videoSourceToken, gridIndex, spans);
    // A receiver may have started a new search meanwhile; this chain then ends here.
    if (thisChain != chain)
        return true;
    // The next page or the early-end error follows the list, so a receiver gets the last page's
    // spans before the error.
    if (more)
        SendPage();
    else if (!stopReason.isEmpty())
        emit signal_error(deviceToken, YVN::QueryErrorSearchEnded, QStringLiteral("The search ended early: ") + stopReason + ".");
    // Past the read failures Parse returns true, so handle_result reports nothing more for this
    // page.
    return true;
}
