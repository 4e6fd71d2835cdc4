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

class GetVideoSourceInfo_Hik : public RESTApi_Hik_Base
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

class GetMediaProfiles_Hik : public RESTApi_Hik_Base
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
