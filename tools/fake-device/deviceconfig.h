#pragma once

#include <functional>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "httpconnection.h"

// One injected misbehaviour: requests whose path matches get this answer in
// place of the device's own.
struct Fault
{
    QString path;          // exact path, "prefix*" or "*"
    QString method;        // empty: any method
    QString operation;     // ONVIF: the SOAP operation (first element of the body); empty: any
    QString mode;          // see README: status, html, truncated, cut, notjson, wrongtypes,
                           // huge, hugestream, nonutf8, empty, hang, close, envelope, body
    int status = 200;
    int responseCode = 0;  // LAPI envelope "ResponseCode" of mode "envelope"
    QByteArray body;       // answer body of mode "body"
    QString contentType;
    QMap<QByteArray, QByteArray> headers;
    int delayMs = 0;
    int times = -1;        // how many requests it serves; -1 without end
    // ONVIF mode "status": the SOAP fault's code, subcodes and reason text.
    QString code = QStringLiteral("env:Receiver");
    QStringList subcodes = {QStringLiteral("ter:Action")};
    QString reason = QStringLiteral("Injected failure");

    static bool FromJson(const QJsonObject& object, Fault& fault, QString& error);
    // `operation` is asked for only when the fault names one.
    bool Matches(const QString& method, const QString& path, const std::function<QString()>& operation) const;
};

struct StreamSettings
{
    int width = 1920;
    int height = 1080;
    QString codec = QStringLiteral("H.264");
    int frameRate = 25;
    int bitRate = 4096;
    // Shapes of real firmware: "CBR" streams are sent at a constant rate (the
    // ISAPI "Video" then carries no "vbrUpperCap"); a non-empty
    // trackFrameRate is written as is into the ISAPI track description
    // ("1.960000 fps") in place of the whole frame rate.
    QString rateControl = QStringLiteral("VBR");
    QString trackFrameRate;
};

struct DeviceConfig
{
    QString protocol = QStringLiteral("lapi"); // "lapi", "isapi" or "onvif"
    QString kind = QStringLiteral("recorder"); // "camera" or "recorder"
    QString host = QStringLiteral("127.0.0.1");
    int port = 0;                               // 0: any free port
    int count = 1;                              // devices served by this process

    int channels = 4;
    QList<int> ptzChannels;
    QString rtspHost = QStringLiteral("127.0.0.1");
    int rtspPort = 8554;
    QList<StreamSettings> streams;              // main and sub stream

    // identity
    QString deviceName = QStringLiteral("Fake Device");
    QString model = QStringLiteral("FD-1000");
    QString serialNumber = QStringLiteral("FD0000000001");
    QString macAddress = QStringLiteral("02:00:00:00:00:01");
    QString firmwareVersion = QStringLiteral("V1.0.0");
    QString hardwareId = QStringLiteral("HW-A");
    QString bootVersion = QStringLiteral("U1.0");
    QString deviceId = QStringLiteral("00000000-0000-0000-0000-000000000001");
    int deviceCode = 1001;
    int id = 1;
    QDate buildDate = QDate(2019, 7, 15);

    // recordings of one day
    QDate recordDate;                           // null: no recordings
    int recordCount = 0;                        // per channel
    int recordLengthSec = 0;                    // 0: 80 % of the spacing
    QList<int> lapiRecordTypes = {128, 4, 8, 1};
    QStringList isapiDescriptors = {QStringLiteral("//recordType.meta.hikvision.com/timing"),
                                    QStringLiteral("//recordType.meta.hikvision.com/motion"),
                                    QStringLiteral("//recordType.meta.hikvision.com/AlarmInput"),
                                    QStringLiteral("//recordType.meta.hikvision.com/manual")};
    int pageLimit = 100;                        // ISAPI matches per page at most

    // ISAPI documents: default namespace of every root ("" for none; firmware
    // generations differ), device clock and the command routes' data
    QString isapiNamespace = QStringLiteral("http://www.hikvision.com/ver20/XMLSchema");
    int clockOffsetSec = 0;                       // device clock minus host clock
    QString clockSuffix = QStringLiteral("+08:00"); // written after the local time
    QString timeZone = QStringLiteral("CST-8:00:00");
    QString timeMode = QStringLiteral("NTP");
    int downloadBytes = 65536;                    // size of a downloaded recording
    int alertIntervalMs = 200;                    // between two parts of the alert stream
    // How a camera answers the proxy channel addresses of a recorder, which
    // it does not have, as firmware generations do: "403" (403 with a
    // ResponseStatus "Invalid Operation" / "notSupport"), "404" (404 with
    // "notSupport") or "empty" (empty lists).
    QString cameraProxy = QStringLiteral("403");

    // LAPI stream lists name each stream's "StreamType"; some firmware leaves
    // it out ("lapi": {"streamType": false}).
    bool lapiStreamType = true;

    // login
    QString authScheme = QStringLiteral("none"); // "none", "basic", "digest" or (ONVIF) "wsse"
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("admin");
    QString realm;                                // empty: a name from the protocol
    // Digest: how many requests one nonce answers (0: without end); the next
    // one under it gets a 401 with a fresh nonce, marked as nonceEnds says:
    // "stale" (stale=TRUE, the client may answer the fresh nonce at once) or
    // "plain" (stale=FALSE, as devices that never mark a nonce stale answer).
    int nonceUses = 0;
    QString nonceEnds = QStringLiteral("stale");
    // Digest without quality of protection ("auth": {"qop": false}), as
    // servers of the first Digest standard answer: challenges offer no qop,
    // an answer is MD5(HA1:nonce:HA2) without qop, nc and cnonce, any number
    // of them under one nonce (nonceUses and nonceEnds still hold); an answer
    // that names a qop is refused. Only with the counting of "counts": "any"
    // without ncCheck, which alone takes answers without a count.
    bool digestQop = true;
    // Digest: the realm moves on after every realmAnswers answers the device
    // took (0: never): its text gets a generation mark (" #2", " #3" ...; the
    // first generation is the configured or protocol realm as it is), every
    // new challenge carries the current one, and each nonce keeps the realm
    // it was handed out with, against which its answers are checked. A nonce
    // of an older realm takes its first answer (a challenge just handed out
    // is answered as it was made); one already answered is refused for any
    // further answer with a plain 401 of the current realm. Only with the
    // counting of "counts": "any" without ncCheck.
    int realmAnswers = 0;
    // Digest ("auth": {"nextNonce": true}): every answer taken carries
    // Authentication-Info with a fresh nextnonce (and rspauth; with the
    // answer's qop also qop, cnonce and nc), which counts from 1; the nonce
    // answered is superseded, and a later right answer under it gets a 401
    // with stale=TRUE. Only with the counting of "counts": "any" without
    // ncCheck ("newest" hands out its own next nonces).
    bool nextNonce = false;
    // Digest counted as a strict web server counts ("auth": {"ncCheck": true}):
    // nonces carry the time they were made: every challenge of one window of
    // nonceWindowMs carries the same nonce (0: each challenge a newer one of
    // its own), and one older than nonceLifetimeMs is stale. Each client is
    // known by its opaque (a request without a known one gets a new client)
    // and keeps the nonce it last used with the highest count it sent under
    // it: an answer is taken under a newer nonce, or under that one with a
    // higher count; any other (a count not above, or an older nonce) is
    // refused with a new challenge for the same client, marked stale when
    // ncRefusedStale (as Apache's httpd 2.4.72 marks it).
    bool ncCheck = false;
    int nonceWindowMs = 1000;
    int nonceLifetimeMs = 300000;
    bool ncRefusedStale = false;
    // Digest counted as the strictest servers the standard allows
    // ("auth": {"counts": ...}); each makes a nonce of its own for every 401,
    // signed so that one this device never made is told from one it forgot:
    // "any" (the default: the counting above), "exact" (under each nonce the
    // counts 1, 2, 3 ... in turn, each the last taken plus one), "once" (each
    // nonce taken once, at count 1) or "newest" (only the nonce handed out
    // last is taken, each count once, rising; every answer taken carries the
    // next nonce in Authentication-Info, which is then the newest). A right
    // answer refused for its count or its nonce gets a challenge marked stale
    // when refusedStale.
    QString digestCounts = QStringLiteral("any");
    bool refusedStale = false;
    // The login's scheme changes once, after schemeAnswers answers the
    // device took (0: never): Basic to Digest, or Digest to Basic, as a
    // device does whose owner switched its web login. From then on every
    // challenge asks for the new scheme, and an answer in the old one, right
    // or not, is refused with it ("refused: not digest" / "not basic").
    int schemeAnswers = 0;
    // The 401 to a request whose Authorization (Basic or Digest) was refused
    // is held back this long, as embedded servers hold failed logins; a
    // challenge to a request without one is not.
    int refusalDelayMs = 0;

    // ONVIF ("onvif" object of the configuration)
    bool onvifExtension = true;  // GetCapabilities answers the Extension (DeviceIO, Display, Recording, Search, Replay)
    bool onvifMedia2 = true;     // the service list offers Media2 and its address answers
    bool onvifPaneAudio = true;  // display panes carry an audio encoder configuration
    // Shapes of real firmware: elements left out of every Media (ver10) video
    // encoder configuration ("Encoding", "Quality", "SessionTimeout"), the
    // encoders' SessionTimeout text, and "host" or "host:port" named in every
    // address the device reports (services, subscriptions, snapshots) in place
    // of its own, as a device behind address translation does.
    QStringList onvifEncoderOmits;
    QString onvifSessionTimeout = QStringLiteral("PT1M30S");
    QString onvifServiceHost;

    int delayMs = 0;
    // How the answers travel ("network" object of the configuration): pieces,
    // latency, closes and drops of a real link and a real embedded server.
    LinkShape link;
    QList<Fault> faults;
    QString logPath;                              // "-" for stdout; empty: no log

    bool Load(const QJsonObject& object, QString& error);
    bool LoadFile(const QString& path, QString& error);
    bool Validate(QString& error) const;
    bool IsIsapi() const { return protocol == QLatin1String("isapi"); }
    // The recordings of the configured day (the same on every channel), in
    // order: local start and end of each.
    QList<QPair<QDateTime, QDateTime>> Recordings() const;
    // The settings of stream 0 (main) or 1 (sub): configured, else defaults.
    StreamSettings Stream(int index) const;
    bool IsOnvif() const { return protocol == QLatin1String("onvif"); }
    bool IsCamera() const { return kind == QLatin1String("camera"); }
    // Digest counted by one of the strict modes (digestCounts not "any").
    bool StrictCounts() const { return digestCounts != QLatin1String("any"); }
    // Digest counted by the careful device's counting (neither ncCheck nor a
    // strict mode), the one the qop, realm and nextnonce variations build on.
    bool DefaultCounts() const { return !ncCheck && !StrictCounts(); }
};
