#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include "core/records.h"
#include "core/streamingsource.h"
#include "net/isapidocument.h"
#include "net/isapisearchpaging.h"
#include "net/restapi_base.h"

class QDomDocument;

// Base of the Hikvision ISAPI queries: one request per run(); the raw answer
// body goes to the query's Parse, which reads the XML. Everything else (login,
// URL, latest answer only, failures) is the protocol-neutral RESTApi_Base's.
class RESTApi_Hik_Base : public RESTApi_Base
{
    Q_OBJECT

public:
    explicit RESTApi_Hik_Base(QObject* parent);
    ~RESTApi_Hik_Base() override;

    // Reads the answer and emits the result signal; false when the answer was
    // unreadable or lacked the expected content (the base then reports signal_error).
    virtual bool Parse(QByteArray body) = 0;

    // Reads an answer body as XML without namespace processing. Fails on text
    // that is not well-formed, and on bytes that are not UTF-8 when the document
    // declares no other encoding.
    static bool ReadXml(const QByteArray& body, QDomDocument& document, QString& errorText);

protected:
    // The body goes to Parse as it came.
    bool HandleAnswer(const QByteArray& body) final;
    // Reads the body as XML, as ReadXml does; on failure records the reason
    // and returns false.
    bool ReadAnswer(const QByteArray& body, IsapiDocument& document);
    // Reads the body as an XML list: the document element listName and, in
    // document order, every itemName element below it. False, with the reason
    // recorded ("<answerName> holds no ..."), for an unreadable body or another
    // document element.
    bool ReadItemList(const QByteArray& body, IsapiDocument& document, QLatin1String listName, QLatin1String itemName,
                      const QString& answerName, QVector<IsapiDocument::Element>& items);
};

// The identity fields (DeviceIdentity) are read by the receiver of signal_success.
class GetDeviceInfo_Hik : public RESTApi_Hik_Base, public DeviceIdentity
{
    Q_OBJECT

public:
    explicit GetDeviceInfo_Hik(QObject* parent);

    void BuildUrl() override;
    bool Parse(QByteArray body) override;
};

// Base of the two queries that read what a device streams: its channels
// (GetVideoSourceInfo_Hik) and their streams (GetMediaProfiles_Hik). A
// recorder lists the cameras bound to its channels, and their streams, at
// proxy addresses. A stand-alone camera refuses those addresses (an HTTP
// status such as 403 with "Invalid Operation" or 404 with "notSupport", by
// firmware) or lists nothing there; it lists its own video inputs and their
// streams at addresses of its own. A run asks the proxy address, and the
// device's own address only when the proxy address was refused or listed
// nothing: a recorder is asked once, as ever. When the own address gives
// nothing usable either (fails, is refused, unreadable or empty), the proxy
// answer is reported as it stood: its refusal as signal_error, its empty
// list as the query reports an empty list.
class RESTApi_Hik_ChannelBase : public RESTApi_Hik_Base
{
    Q_OBJECT

public:
    // Starts at the proxy address.
    void run() override;

    // Whether an HTTP status says that the device does not offer the
    // address asked (400, 403, 404, 405, 410, 501). A refused login (401), a
    // device in trouble (500, 503) or a transport failure (time-out, closed
    // connection) is no refusal: asking elsewhere would only hide it.
    static bool IsRefusal(int httpStatus);

protected:
    explicit RESTApi_Hik_ChannelBase(QObject* parent);

    // Whether the request of the moment goes to the device's own address.
    bool AskingOwnChannels() const { return road == Road::Own; }
    // From Parse of a proxy answer that lists no item (body: that answer):
    // true when the device's own address is asked instead, whose answer then
    // decides; false when the own address has been asked already.
    bool AskOwnChannelsInstead(const QByteArray& body);
    // From Parse of an own-address answer that gave nothing usable: the proxy
    // answer as it stood, as Parse returns it.
    bool ReportProxyAnswer();

    bool HandleFailure(int errorCode, const QString& errorText, int httpStatus) override;

private:
    // Proxy: the first request of a run. Own: the device's own address,
    // after the proxy address was refused or listed nothing. ProxyAnswer:
    // the proxy answer is being reported; no further request.
    enum class Road { Proxy, Own, ProxyAnswer };

    Road road = Road::Proxy;
    // The proxy address's refusal (code and text of signal_error), or, when
    // refusalCode is 0, its answer that listed nothing.
    int refusalCode = 0;
    QString refusalText;
    QByteArray emptyProxyAnswer;
};

// The device's channels: a recorder's input proxy channels, or a camera's
// own video inputs, each with its "id" as token and its "name".
class GetVideoSourceInfo_Hik : public RESTApi_Hik_ChannelBase
{
    Q_OBJECT

public:
    explicit GetVideoSourceInfo_Hik(QObject* parent);

    void BuildUrl() override;
    bool Parse(QByteArray body) override;

    bool AddVideoSource(QString token, QString name);
    bool Parse_VideoInfo(QString xml, YVN::MediaProfile& profile);

    QVector<YVN::LiveStreamingSource> sources;

signals:
    void signal_device_comm_videoSources(QString tokenArg, QVector<YVN::LiveStreamingSource> sourcesArg);
};

// The streams of every channel of the device in one request: a recorder's
// streaming proxy channels, or a camera's own streaming channels (the same
// "StreamingChannel" form; its streams 101 and 102 belong to input 1).
class GetMediaProfiles_Hik : public RESTApi_Hik_ChannelBase
{
    Q_OBJECT

public:
    explicit GetMediaProfiles_Hik(QObject* parent);

    void BuildUrl() override;
    bool Parse(QByteArray body) override;

    // One "Video" element, given as its own XML text, into the profile.
    bool Parse_MediaProfile(QString xml, YVN::MediaProfile& profile);
    // The same, from the element itself.
    bool ReadVideo(const IsapiDocument::Element& video, YVN::MediaProfile& profile);

    QVector<YVN::MediaProfile> profiles;

signals:
    void signal_media_profiles(QString tokenArg, QVector<YVN::MediaProfile> sourcesArg);
};

class GetSearchVideoEvents_Hik : public RESTApi_Hik_Base
{
    Q_OBJECT

public:
    explicit GetSearchVideoEvents_Hik(QObject* parent);

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken,
                       QString videoSourceToken, int gridIndex, int maxResults);
    QString GetVideoSourceToken();

    // Starts a new search from its first match; pages of an earlier search
    // still on the way are dropped. Pages follow while the device answers
    // "MORE", within the limits of IsapiSearchPaging; a search ended at such
    // a limit reports signal_error (QueryErrorSearchEnded) after its last
    // page's list.
    void run() override;

    void BuildUrl() override;
    bool Parse(QByteArray body) override;

    // Span type of a metadata descriptor text.
    static int SpanTypeOfDescriptor(const QString& descriptor);
    // One span per metadata descriptor of each match of a result page; the
    // caller owns the spans.
    static QList<YVN::EventTimeSpan*> SpansOfPage(const Isapi_CMSearchResult& page);

    QString videoSourceToken;
    int maxResults = 0;
    QDateTime startTime;
    QDateTime endTime;
    int gridIndex = 0;
    int searchResultPosition = 0;
    QString searchDescription;

signals:
    // One result list (for ISAPI one page; a search may bring several). The
    // spans are made for the receiver, which takes ownership of them and frees
    // them: connect exactly one receiver that keeps or deletes every span.
    // Without a receiver the query frees them itself.
    void signal_searchResultList(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                 QList<YVN::EventTimeSpan*> eventsArg);

private:
    void SendPage();

    int chain = 0;
    IsapiSearchPaging paging;
};
