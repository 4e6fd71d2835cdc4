#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include "deviceconfig.h"
#include "httpconnection.h"
#include "onvifservice.h"

class QTcpServer;
class RequestLog;

// One fake LAPI, ISAPI or ONVIF camera or recorder on its own loopback port.
class FakeDevice : public QObject, public HttpHandler
{
    Q_OBJECT

public:
    FakeDevice(int index, const DeviceConfig& config, RequestLog* log, QObject* parent);

    bool Listen(int port, QString& error);
    quint16 Port() const;
    QJsonObject Info() const;

    HttpResponse Handle(const HttpRequest& request) override;

private:
    struct Recording
    {
        QDateTime start;
        QDateTime end;
        int index;
    };

    enum class AuthResult { NotNeeded, Missing, Refused, Accepted };

    QList<int> channelIds() const;
    QList<int> lapiStreamIds() const { return {0, 1}; }
    StreamSettings stream(int index) const;
    QString lapiRtspUrl(int channel, int stream) const;
    QString isapiRtspUrl(int streamId) const;
    QString realm() const;

    AuthResult authenticate(const HttpRequest& request, QString& detail) const;
    HttpResponse challenge() const;
    HttpResponse control(const HttpRequest& request);
    HttpResponse applyFault(Fault& fault, const HttpRequest& request);
    HttpResponse route(const HttpRequest& request);
    void logRequest(const HttpRequest& request, const QString& auth, const HttpResponse& response, const QString& fault);

    // LAPI
    HttpResponse lapiAnswer(const QJsonObject& data, const QString& url) const;
    HttpResponse lapiError(int responseCode, const QString& url) const;
    HttpResponse lapiDeviceInfo(const HttpRequest& request) const;
    HttpResponse lapiChannels(const HttpRequest& request) const;
    HttpResponse lapiStreams(const HttpRequest& request, int channel) const;
    HttpResponse lapiRecords(const HttpRequest& request, int channel) const;
    HttpResponse lapiPtz(const HttpRequest& request, int channel);

    // ISAPI
    HttpResponse isapiStatus(int httpStatus, int statusCode, const QString& statusString,
                             const QString& subStatus, const QString& url) const;
    HttpResponse isapiDeviceInfo() const;
    HttpResponse isapiInputChannels() const;
    HttpResponse isapiStreamingChannels() const;
    HttpResponse isapiSearch(const HttpRequest& request) const;
    HttpResponse isapiPtz(const HttpRequest& request, int channel);

    QList<Recording> recordings(const QDateTime& from, const QDateTime& to) const;
    HttpResponse malformed(const QString& mode, const HttpRequest& request);

    int index;
    DeviceConfig config;
    RequestLog* log;
    QTcpServer* server;
    QByteArray nonce;
    QJsonArray ptzCommands;
    qint64 requestCount = 0;
    OnvifService onvif; // answers for protocol "onvif"; refers to config
};
