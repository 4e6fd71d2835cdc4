#pragma once

#include <QAtomicInt>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <QVector>

#include "core/deviceconfiguration.h"
#include "core/records.h"
#include "core/streamingsource.h"

struct DeviceIdentity;
class HikISAPILib;
class HttpRequestWorker;
class QAuthenticator;
class QNetworkReply;
class YVN_OnvifDeviceManagement;

// The device query worker: one object per device. It finds out which
// protocol the device speaks when none is known (LAPI clock, then ISAPI
// clock, then ONVIF clock), then runs that protocol's information sequence
// (clock, identity, channels, stream profiles) and reports each step through
// its signals.
//
// Threads: every request blocks the thread that makes it (the LAPI and ISAPI
// waits process that thread's events, the ONVIF calls do not), so the work
// never runs on the GUI thread: start() runs run() once on the worker's own
// thread and returns at once; run() may also be called directly from a
// worker thread of the caller's, and then blocks that thread until the
// sequence is over. A blocking entry point called on the GUI thread logs a
// critical line and does nothing (false). run() is guarded against being
// entered again while it runs (from another thread, or from a slot that a
// wait of its own delivers): such a call is logged and ignored.
//
// Signals are emitted from the thread that runs the sequence; receivers on
// other threads (the main window) get them queued. YVN::DeviceCommStatus is
// a registered meta-type, so all of them travel queued. The members must not
// be changed while a run is under way.
//
// Order of one run: signal_deviceConnectionStateChanged(2, ...), then
// signal_setDeviceProtocol when the probe found "lapi" or "isapi", then the
// protocol's results in this order: signal_device_comm_timeInfo (the device
// clock), signal_device_comm_deviceInfo, signal_device_comm_videoSources (a
// recorder's channels; ISAPI and ONVIF sources), signal_device_comm_mediaProfiles,
// with state reports in between; a failed clock or identity request, or a
// probe that found no protocol, ends with signal_connection_failed, except a
// login that an ONVIF device refuses, which is reported as state 6
// (DeviceBadLogin) with the device's reason (also in lastError); every run
// ends with signal_deviceInfoThreadCompleted. An ONVIF device that refuses
// its clock without a login is still found by the probe; its sequence goes
// on without the clock.
//
// Lifetime: the caller's (or the Qt parent's). Destroying a worker whose
// thread runs asks the run to stop at its next step and waits for it (at
// most one request's time-out). The lists are emptied at the start of each
// run, so a second run reports what the device holds now.
class DeviceInfoThread : public QThread
{
    Q_OBJECT

public:
    // The parser that a LAPI reply goes to, chosen by its "ResponseURL".
    enum class LapiParser { None, TimeInfo, DeviceInfo, Channels, Snapshot, StreamCapabilities, StreamDetails };

    // Deadline of each LAPI and ISAPI request and of each ONVIF call but the
    // clock query, ms.
    static constexpr int DefaultRequestTimeoutMs = 10000;
    // The ONVIF clock query's own time-out (the ONVIF client's).
    static constexpr int OnvifClockTimeoutMs = 3000;

    DeviceInfoThread(QString deviceToken, QObject* parent);
    ~DeviceInfoThread() override;

    void SetConnectionInfo(QString address, int port, QString protocol, QString username, QString password);
    qint64 getInfoDuration();

    // How long a probe of a device that answers none of the three protocols
    // takes at most: the LAPI and the ISAPI clock requests to their deadline
    // and the ONVIF clock query to its time-out.
    int ProbeTimeLimitMs() const { return 2 * requestTimeout + OnvifClockTimeoutMs; }

    // The probe and the information sequence (see the class comment).
    void run() override;

    // ---- ISAPI and ONVIF, one synchronous pass each with its own library
    // object; state reports as documented with each.
    // Device clock over ISAPI (kept in deviceTime); state 0 on failure.
    bool run_Isapi_GetDeviceTimeInfo();
    // Device clock over ONVIF (unauthenticated; kept in deviceTime); no report.
    bool run_Onvif_GetDeviceTimeInfo();
    // Clock and identity over ISAPI; the identity members hold the answer.
    bool run_Isapi_GetDeviceInfo();
    // Identity over ONVIF; the identity members hold the answer.
    bool run_Onvif_GetDeviceInfo();
    // The whole sequence of one protocol: clock, identity, capabilities,
    // channels and stream profiles, kept in the lists and reported through
    // the result signals, then state 1 ("... Connection Online.") or state 0
    // with the failing step.
    void run_Isapi();
    void run_Onvif();

    // ---- LAPI replies
    // Reads one finished LAPI exchange: the transport facts, the envelope
    // "Response" and, by its "ResponseURL", the parser (LapiParserFor). True
    // only when the exchange went through (no network error; HTTP 200, or
    // 599 which LAPI devices use for answers with an envelope), the envelope
    // was read, its "ResponseCode" is 0 and the chosen parser (if any)
    // accepted the content. The status record of the reply goes to
    // *statusArg when given.
    bool ProcessResult_Lapi(const HttpRequestWorker& reply, YVN::DeviceCommStatus* statusArg = nullptr);
    // The parser of a "ResponseURL" (compared ignoring case) and the channel
    // named in it (the part after "Channels"; empty when there is none).
    static LapiParser LapiParserFor(const QString& responseUrl, QString& channel);

    // The parsers: each takes the envelope "Response" and returns true when
    // its "Data" is a non-empty object (the clock parser also needs a
    // "DeviceTime"); a parser that returns false has changed nothing, except
    // the capability parser, which notes a refused login (StatusCode 401 or
    // 105) in connectionState and lastError.
    bool Parse_Lapi_System_DeviceInfo(QJsonObject response, YVN::DeviceCommStatus statusArg);
    bool Parse_Lapi_System_TimeInfo(QJsonObject response, YVN::DeviceCommStatus statusArg);
    bool Parse_Lapi_Channels(QJsonObject response, YVN::DeviceCommStatus statusArg);
    bool Parse_Lapi_Streams_Details(QString channel, QJsonObject response, YVN::DeviceCommStatus statusArg);
    bool Parse_Lapi_Snapshot(QString channel, QJsonObject response, YVN::DeviceCommStatus statusArg);
    bool Parse_Lapi_Streams_Capabilities(QString channel, QJsonObject response, YVN::DeviceCommStatus statusArg);

    qint64 infoDuration = 0;
    QVector<YVN::LiveStreamingSource> videoSources;
    QVector<YVN::MediaProfile> mediaProfiles;
    QString deviceToken;
    QString address;   // host of every request: a plain host name or IP address
    int port = 80;     // HTTP management port; 0 or below: the protocol's default
    QString protocol;  // "lapi", "isapi", "onvif" (ignoring case); empty: run() probes
    int connectionState = YVN::DeviceNotConnected; // 6 after a refused login (LAPI capabilities, ONVIF identity)
    QString lastError;
    QString macAddress;
    QString deviceName;
    QString serialNumber;
    QString deviceId;
    QString model;
    QString version;
    QString manufacturer;
    QString username;
    QString password;
    int deviceType = 0;
    // The device's clock as the latest clock request read it (LAPI: with the
    // device's zone offset; ISAPI: its wall clock; ONVIF: with the offset of
    // its local time); null before.
    QDateTime deviceTime;
    int requestTimeout = DefaultRequestTimeoutMs;

public slots:
    // ---- LAPI requests: one GET each to the device's address and port,
    // waited for by the request's deadline (the thread's events keep being
    // processed); the result is ProcessResult_Lapi's. A request with a status
    // argument hands it the reply's status record (its timestamp stays).
    bool run_Lapi_GetDeviceTimeInfo(YVN::DeviceCommStatus& statusArg);
    bool run_Lapi_GetDeviceInfo(YVN::DeviceCommStatus& statusArg);
    bool run_Lapi_GetChannelInfo(YVN::DeviceCommStatus& statusArg);
    // State 4 on a time-out.
    bool run_Lapi_GetStreamCapabilities(QString sourceTokenArg);
    // A recorder channel's stream details ("/Media/Video").
    bool run_Lapi_GetStreamInfo_NVR(QString sourceTokenArg);
    // A camera's stream details ("/Media/Video/Streams/DetailInfos").
    bool run_Lapi_GetStreamInfo_Camera(QString sourceTokenArg);
    // True when the device sent a picture, or an envelope with snapshot data.
    bool run_Lapi_GetSnapshot(QString sourceTokenArg);

    void slot_downloadProgress(qulonglong current_position, qulonglong total_size);
    // For a network manager of the caller's own: answers a login request
    // with the worker's login at most three times per reply (counted in the
    // reply's property "authAttempts"); a fourth request is not answered
    // ("Max attempts!"), so the reply ends with the authentication error
    // instead of asking again and again. The worker's own requests go through
    // the shared HTTP layer, which answers a challenge once.
    void slot_authenticationRequired(QNetworkReply* pReplyArg, QAuthenticator* authenticator);
    // A finished exchange of the HTTP layer (HttpRequestWorker's
    // on_execution_finished) goes to ProcessResult_Lapi.
    void slot_finished_Lapi(HttpRequestWorker* pReplyArg);

signals:
    void signal_connection_failed(QString deviceTokenArg);
    void signal_setDeviceProtocol(QString deviceTokenArg, QString protocolArg);
    void signal_deviceConnectionStateChanged(QString deviceTokenArg, YVN::DeviceConnectionState stateArg,
                                             QString errorInfoArg);
    void signal_deviceInfoThreadCompleted(QString tokenArg);
    // deviceTimeArg: the device's clock (deviceTime).
    void signal_device_comm_timeInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QDateTime deviceTimeArg);
    void signal_device_comm_mediaProfiles(QString deviceTokenArg, YVN::DeviceCommStatus statusArg,
                                          QVector<YVN::MediaProfile> profilesArg);
    void signal_device_comm_videoSources(QString tokenArg, YVN::DeviceCommStatus statusArg,
                                         QVector<YVN::LiveStreamingSource> sourcesArg);
    void signal_device_comm_deviceInfo(QString tokenArg, YVN::DeviceCommStatus statusArg, QString MACArg,
                                       QString nameArg, QString serialArg, QString deviceIdArg, QString modelArg,
                                       QString versionArg, QString manufacturerArg, int typeArg);

private:
    // False (with a critical log line naming `what`) on the GUI thread.
    bool MayBlockHere(const char* what) const;
    // The caller asked the worker's thread to stop (destruction).
    bool Stopping() const { return isInterruptionRequested(); }

    // The sequences of run(); `clockKnown`: the probe has just read the clock.
    // False when the clock or the identity could not be read.
    bool RunLapi(bool clockKnown, YVN::DeviceCommStatus& timeStatus);
    bool RunIsapi(bool clockKnown);
    // `clockTried`: the probe asked the clock and was refused; it is not asked again.
    bool RunOnvif(bool clockKnown, bool clockTried);
    // The identity members from a protocol's answer (the device type apart).
    void StoreIdentity(const DeviceIdentity& identity);
    void EmitIdentity(const YVN::DeviceCommStatus& status);

    // LAPI: one GET of the request's path (with the source token of the
    // per-channel requests) and its reply; the reply's status goes to
    // *status (all fields but the timestamp).
    enum class LapiRequestKind { Time, DeviceInfo, Channels, StreamCapabilities, StreamsNvr, StreamsCamera, Snapshot };
    bool LapiRequest(LapiRequestKind kind, const QString& sourceToken, YVN::DeviceCommStatus* status);
    // A refused login in an envelope without data ("StatusCode" 401 or 105).
    void NoteRefusedLogin(const QJsonObject& response);

    // ISAPI and ONVIF steps on a library object of the caller's.
    void SetUp(HikISAPILib& lib) const;
    bool IsapiClock(HikISAPILib& lib, bool report);
    bool IsapiIdentity(HikISAPILib& lib);
    // Capabilities, tracks, channels and streams into the lists; false when
    // the capabilities could not be read.
    bool IsapiChannels(HikISAPILib& lib);
    bool OnvifClock(YVN_OnvifDeviceManagement& client);
    // The probe's ONVIF clock on a client of its own. When the device
    // refused it for want of a login (it speaks ONVIF all the same), its
    // reason goes to *refusal, which stays empty otherwise.
    bool OnvifClockProbe(QString* refusal);
    // Identity into the members; on failure reports state 0, or state 6
    // (connectionState, lastError) when the device refused the login.
    bool OnvifIdentity(YVN_OnvifDeviceManagement& client);
    // Capabilities, sources and profiles into the lists; false (reported)
    // when a step that the rest needs failed.
    bool OnvifChannels(YVN_OnvifDeviceManagement& client);

    // Adds a source unless one with its token is listed; returns the listed one.
    YVN::LiveStreamingSource& KeepSource(const YVN::LiveStreamingSource& source);
    // Adds a profile unless one with its token is listed for the same source.
    void KeepProfile(const YVN::MediaProfile& profile);

    void ReportState(YVN::DeviceConnectionState state, const QString& text);

    QAtomicInt running;
};
