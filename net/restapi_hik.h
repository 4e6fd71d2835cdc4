#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "core/records.h"
#include "core/streamingsource.h"

class HttpRequestInput;
class HttpRequestWorker;
class QDomDocument;

// Base of the Hikvision ISAPI queries: one request per run(); the raw answer
// body goes to the subclass's Parse. Only the answer of the latest request
// counts: an earlier request still on its way is dropped when a new one starts.
class RESTApi_Hik_Base : public QObject
{
    Q_OBJECT

public:
    explicit RESTApi_Hik_Base(QObject* parent);
    ~RESTApi_Hik_Base() override;

    // Composes the request URL into url (the search also its request body).
    virtual void BuildUrl() = 0;
    // Reads the answer and emits the result signal; false when the answer was
    // unreadable or lacked the expected content (the base then reports signal_error).
    virtual bool Parse(QByteArray body) = 0;

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken);
    void run();
    QString GetDeviceToken();

    // Reads an answer body as XML without namespace processing. Fails on text
    // that is not well-formed, and on bytes that are not UTF-8 when the document
    // declares no other encoding.
    static bool ReadXml(const QByteArray& body, QDomDocument& document, QString& errorText);

    int port = 0;
    QString address;
    QString userName;
    QString password;
    QString deviceToken;
    QString url;

signals:
    void signal_success(QString deviceTokenArg);
    void signal_error(QString deviceTokenArg, int errorCodeArg, QString errorStringArg);

public slots:
    void handle_result(HttpRequestWorker* worker);

protected:
    // "http://" + address, then ":" + port when the port is above 0.
    QString HostUrl() const;
    // Records why Parse produced no result; returns false for "return Fail(...)".
    bool Fail(int code, QString text);
    // Reads the body as XML; on failure records the reason and returns false.
    bool ReadAnswer(const QByteArray& body, QDomDocument& document);
    // Sends the request with the stored login through a new worker, whose
    // answer goes to handle_result; a request still on its way is dropped.
    void Send(HttpRequestInput& input);

private:
    int failureCode = 0;
    QString failureText;
    QPointer<HttpRequestWorker> requestInFlight;
};

class GetDeviceInfo_Hik : public RESTApi_Hik_Base
{
    Q_OBJECT

public:
    explicit GetDeviceInfo_Hik(QObject* parent);

    void BuildUrl() override;
    bool Parse(QByteArray body) override;

    QDate buildDate;
    QString macAddress;
    QString manufacturer;
    int deviceCode = 0;
    QString model;
    QString deviceName;
    QString firmwareVersion;
    QString hardwareId;
    int id = 0;
    QString serialNumber;
    QString bootVersion;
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

    bool Parse_MediaProfile(QString xml, YVN::MediaProfile& profile);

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
    // still on the way are dropped.
    void run();

    void BuildUrl() override;
    bool Parse(QByteArray body) override;

    // Span type of a metadata descriptor text.
    static int SpanTypeOfDescriptor(const QString& descriptor);

    QString videoSourceToken;
    int maxResults = 0;
    QDateTime startTime;
    QDateTime endTime;
    int gridIndex = 0;
    int searchResultPosition = 0;
    QString searchDescription;

signals:
    void signal_searchResultList(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                 QList<YVN::EventTimeSpan*> eventsArg);

private:
    void SendPage();

    int chain = 0;
};
