#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "core/records.h"
#include "core/streamingsource.h"

class HttpRequestWorker;

// Base of the Uniview LAPI queries: one "GET" per run(), the JSON envelope
// "Response" checked, its content handed to the subclass's Parse. Only the
// answer of the latest run() counts: an earlier request still on its way is
// dropped when run() is called again.
class RESTApi_Uniview_Base : public QObject
{
    Q_OBJECT

public:
    explicit RESTApi_Uniview_Base(QObject* parent);

    // Composes the request URL into url.
    virtual void BuildUrl() = 0;
    // Reads the envelope's content and emits the result signal; false when the
    // answer lacked the expected content (the base then reports signal_error).
    virtual bool Parse(QJsonObject response) = 0;

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken);
    void run();
    QString GetDeviceToken();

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
    bool Fail(QString text);

private:
    QString failureText;
    QPointer<HttpRequestWorker> requestInFlight;
};

class GetDeviceInfo_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetDeviceInfo_Uniview(QObject* parent);

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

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

class GetVideoSourceInfo_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetVideoSourceInfo_Uniview(QObject* parent);

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    // Status text of a channel's "OffReason"; empty for unknown values.
    static QString OffReasonText(int offReason);

    QVector<YVN::LiveStreamingSource> sources;

signals:
    void signal_device_comm_videoSources(QString tokenArg, QVector<YVN::LiveStreamingSource> sourcesArg);
};

class GetMediaProfiles_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetMediaProfiles_Uniview(QObject* parent);

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken,
                       QString videoSourceToken);
    QString GetVideoSourceToken();

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    QString videoSourceToken;
    QVector<YVN::MediaProfile> profiles;

signals:
    void signal_media_profiles(QString tokenArg, QVector<YVN::MediaProfile> sourcesArg);
};

class GetSearchVideoEvents_Uniview : public RESTApi_Uniview_Base
{
    Q_OBJECT

public:
    explicit GetSearchVideoEvents_Uniview(QObject* parent);

    void SetParameters(QString userName, QString password, QString address, int port, QString deviceToken,
                       QString videoSourceToken, int gridIndex, int maxResults);
    QString GetVideoSourceToken();

    void BuildUrl() override;
    bool Parse(QJsonObject response) override;

    // Span types of the "RecordType" bits, in the order the spans are made.
    static QList<int> SpanTypesOfRecordType(int recordType);

    QString videoSourceToken;
    int maxResults = 0;
    QDateTime beginTime;
    QDateTime endTime;
    int gridIndex = 0;

signals:
    void signal_searchResultList(QString deviceTokenArg, QString videoSourceTokenArg, int gridIndexArg,
                                 QList<YVN::EventTimeSpan*> eventsArg);
};
