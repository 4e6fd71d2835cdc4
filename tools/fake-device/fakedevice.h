#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <functional>

#include "deviceconfig.h"
#include "httpconnection.h"
#include "onvifservice.h"

class QTcpServer;
class QXmlStreamWriter;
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

    // Stale: a Digest answer right for a nonce that is no longer good (used
    // up or forgotten); the challenge then says stale=TRUE.
    enum class AuthResult { NotNeeded, Missing, Refused, Stale, Accepted };

    // A Digest nonce this device handed out: the requests it answered and
    // the nonce counts seen with it (a count seen twice is a replay); the
    // strict modes keep only the highest count taken under it. It keeps the
    // generation of the realm it was handed out with (config.realmAnswers),
    // and whether a nextnonce handed out with an answer under it superseded
    // it (config.nextNonce).
    struct IssuedNonce
    {
        int uses = 0;
        QSet<quint32> counts;
        quint32 highest = 0;
        int realmGeneration = 1;
        bool superseded = false;
    };

    QList<int> channelIds() const;
    QList<int> lapiStreamIds() const { return {0, 1}; }
    StreamSettings stream(int index) const;
    QString lapiRtspUrl(int channel, int stream) const;
    QString isapiRtspUrl(int streamId) const;
    // The realm new challenges carry: realmOf the current generation.
    QString realm() const;
    // The realm text of a generation: the configured or protocol realm for
    // the first, with the mark " #<generation>" for each later one.
    QString realmOf(int generation) const;

    AuthResult authenticate(const HttpRequest& request, QString& detail);
    AuthResult checkDigest(const HttpRequest& request, QString& detail);
    // The nonce and count checks of strict counting (config.ncCheck), for an
    // answer whose response is `right` or not.
    AuthResult checkCountedDigest(const QMap<QByteArray, QByteArray>& answer, bool right, QString& detail);
    // The checks of the strict modes (config.digestCounts "exact", "once" or
    // "newest"), for an answer whose response is `right` or not; an answer
    // taken under "newest" leaves the next nonce in authenticationInfo.
    AuthResult checkStrictDigest(const QMap<QByteArray, QByteArray>& answer, bool right, QString& detail);
    // The Authentication-Info of an answer taken, handing out nextNonce: the
    // response authentication over the uri alone made with ha1, and with the
    // answer's qop also qop, cnonce and nc as it sent them.
    static QByteArray answerInfo(const QMap<QByteArray, QByteArray>& answer, const QByteArray& ha1,
                                 const QByteArray& nextNonce);
    // A nonce that carries a number signed with this run's secret: the time
    // it was made (microseconds since the epoch) under strict counting, its
    // serial under the strict modes. readSignedNonce gives the number back,
    // false when this device did not make the nonce.
    QByteArray signedNonce(qint64 value) const;
    bool readSignedNonce(const QByteArray& nonce, qint64& value) const;
    // Counted nonces' clock, steady, in microseconds.
    static qint64 nonceClockUs();
    // Strict counting: the time of the nonce a challenge carries now.
    qint64 nextNonceTime();
    QByteArray newClient();
    // A 401 with a fresh challenge (Digest: a nonce of its own, stale=TRUE
    // when the last answer was right but its nonce no longer good; the
    // current realm; no qop offered without config.digestQop).
    HttpResponse challenge(bool stale);
    // A fresh random nonce, remembered with the realm generation of now.
    QByteArray issueNonce();
    // The strict modes: the next serial's nonce, remembered with the others.
    QByteArray issueSerialNonce();
    HttpResponse control(const HttpRequest& request);
    HttpResponse applyFault(Fault& fault, const HttpRequest& request);
    HttpResponse route(const HttpRequest& request);
    void logRequest(const HttpRequest& request, const QString& auth, const HttpResponse& response, const QString& fault);

    // LAPI
    HttpResponse lapiAnswer(const QJsonObject& data, const QString& url) const;
    HttpResponse lapiError(int responseCode, const QString& url) const;
    HttpResponse lapiDeviceInfo(const HttpRequest& request) const;
    HttpResponse lapiChannels(const HttpRequest& request) const;
    // withStreamType false: the streams without "StreamType", as a
    // recorder's channel stream details come.
    HttpResponse lapiStreams(const HttpRequest& request, int channel, bool withStreamType = true) const;
    HttpResponse lapiRecords(const HttpRequest& request, int channel) const;
    HttpResponse lapiPtz(const HttpRequest& request, int channel);
    // The routes of the query workers (lapiworkerroutes.cpp): clock, channel
    // stream details and capabilities, snapshot, alarm snapshot address.
    bool lapiWorkerRoute(const HttpRequest& request, HttpResponse& response);

    // ISAPI
    HttpResponse isapiStatus(int httpStatus, int statusCode, const QString& statusString,
                             const QString& subStatus, const QString& url) const;
    HttpResponse isapiDeviceInfo() const;
    HttpResponse isapiInputChannels() const;
    // The streams of these channels.
    HttpResponse isapiStreamingChannels(const QList<int>& channels) const;
    HttpResponse isapiSearch(const HttpRequest& request) const;
    HttpResponse isapiPtz(const HttpRequest& request, int channel);
    // Root element of an ISAPI document in the configured namespace.
    void isapiRoot(QXmlStreamWriter& w, const QString& name) const;
    static QByteArray xmlDocument(const std::function<void(QXmlStreamWriter&)>& body);

    // ISAPI command routes (isapicommands.cpp): capabilities, PTZ channels and
    // relative moves, tracks, clock, reboot, picture, download, alert stream.
    bool isapiCommand(const HttpRequest& request, HttpResponse& response);
    bool isapiControl(const QString& what, HttpResponse& response) const;
    HttpResponse isapiSystemCapabilities() const;
    HttpResponse isapiNetworkCapabilities() const;
    HttpResponse isapiPtzChannels() const;
    HttpResponse isapiPtzRelative(const HttpRequest& request, int channel);
    HttpResponse isapiRacmCapabilities() const;
    HttpResponse isapiRecordTracks() const;
    HttpResponse isapiSourceSupport() const;
    HttpResponse isapiVideoInputs() const;
    HttpResponse isapiTime() const;
    HttpResponse isapiPicture(int streamId) const;
    HttpResponse isapiDownload(const HttpRequest& request) const;
    HttpResponse isapiAlertStream() const;
    QByteArray pictureBytes(int streamId) const;

    // Appends a PTZ command to the PTZ log with the time it arrived; the
    // response notes in the same entry when its answer went out.
    void recordPtz(int channel, const QJsonObject& command, HttpResponse& response);

    QList<Recording> recordings(const QDateTime& from, const QDateTime& to) const;
    HttpResponse malformed(const QString& mode, const HttpRequest& request, int status);

    int index;
    DeviceConfig config;
    RequestLog* log;
    QTcpServer* server;
    // The nonces handed out, the oldest forgotten beyond MaxIssuedNonces.
    QHash<QByteArray, IssuedNonce> nonces;
    QList<QByteArray> nonceOrder;
    static constexpr int MaxIssuedNonces = 4096;
    // Strict counting: the clients, by opaque, with the time of the nonce
    // each last answered under (0: none yet) and the highest count it sent
    // with it; the opaque the challenge of the current request carries
    // (empty: a new client); the time of the last nonce made.
    struct CountedClient
    {
        qint64 nonceUs = 0;
        quint32 highest = 0;
    };
    QHash<QByteArray, CountedClient> clients;
    QList<QByteArray> clientOrder;
    static constexpr int MaxClients = 4096;
    QByteArray challengeOpaque;
    // The strict modes: the serial of the last nonce made (under "newest" the
    // only one taken); the Authentication-Info of the answer to the current
    // request (empty: none).
    qint64 nonceSerial = 0;
    QByteArray authenticationInfo;
    qint64 lastNonceUs = 0;
    // config.realmAnswers: the realm's generation (1: the realm as
    // configured) and the answers taken since it began.
    int realmGeneration = 1;
    int realmTaken = 0;
    // config.schemeAnswers: the answers taken before the scheme switches.
    int schemeTaken = 0;
    QByteArray nonceSecret;
    QJsonArray ptzCommands;
    qint64 requestCount = 0;
    int reboots = 0;
    OnvifService onvif; // answers for protocol "onvif"; refers to config
};
