#pragma once

// The ONVIF client of one device.
//
// Threads: the client has no thread and no lock of its own. Every operation
// blocks the calling thread until the answer arrives or a time-out runs out,
// so it must never run on the GUI thread; one client serves one thread.
//
// Calling pattern: each operation makes its own proxy with its own engine
// context, sends to the address of its service, adds the authentication of
// SetLogin, takes in what it keeps, and releases the context before it
// returns. It reports success as true; failures (transport, time-out, HTTP
// error, SOAP fault, authentication refused) give false and leave kept
// records, lists and out-parameters as they were. Every failed request is
// logged once as a warning (velmora.query) and kept as LastError() until the
// next request: the HTTP status, the SOAP fault's code and reason, or the
// transport error.
//
// Addresses: the login goes to the host of the device address
// (SetDefaultAddress_DeviceServices) only. A service or subscription address
// the device reports on another host (a private address behind address
// translation, or any host a hostile device names) is used with the
// configured host and port and the reported path; the first rewrite for each
// such host is logged.
//
// Time-outs: every call has connect, send, receive and transfer time-outs:
// the clock query of GetDateAndTime 3 s, every other call the client's
// callTimeoutMs (10 s unless changed), and the calls that ask the device to
// wait (result paging, pull-point) that wait plus callTimeoutMs.
//
// Ownership: the client owns everything it keeps (deep copies of the answers,
// see onvifmemory.h); records handed out through pointers and result lists
// belong to the caller, who releases them with OnvifDelete/OnvifDeleteAll
// (OnvifClear for a record held by value).
//
// Order of use: SetLogin, SetDefaultAddress_DeviceServices, then
// GetDeviceCapabilities before any service other than Device, because it
// fills the service addresses; GetDeviceServices adds the addresses of the
// service list (Media2 lives only there).

#include <ctime>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QSet>
#include <QString>

#include "onvifmemory.h"
#include "onvifutilities.h"

struct soap;
struct http_da_info;

// How requests authenticate; any other value means no authentication (the
// type is an int, so that such a value is a valid one).
enum OnvifAuthenticationType : int {
    OnvifAuthenticationNone = 0,
    OnvifAuthenticationWsseText = 1,   // WS-Security UsernameToken, text password, Timestamp
    OnvifAuthenticationWsseDigest = 2, // WS-Security UsernameToken, password digest, Timestamp
    OnvifAuthenticationHttpDigest = 3, // HTTP digest (RFC 7616), answered per call
};

// One entry of the device's service list.
struct OnvifServiceEntry
{
    QString prefix;           // the engine's prefix for the namespace; empty when unknown
    QString serviceNamespace; // as the device answered
    QString xaddr;            // the service address as the device answered, on the configured host
};

// Why the last request of a client failed. The texts that come from the
// device are cut to 256 characters and masked like every logged text.
struct OnvifError
{
    enum class Kind {
        None,       // the request succeeded
        NoAddress,  // nothing was sent: the service has no address
        Connection, // no connection, or it broke before a whole answer came
        TimedOut,   // no whole answer within the time-out
        Http,       // an HTTP error status without a SOAP fault (an HTML 401 or 503 page)
        Fault,      // a SOAP fault
        Unreadable, // an answer that is not the SOAP message asked for, or beyond the size cap
    };

    Kind kind = Kind::None;
    QString operation; // the ONVIF operation ("GetDeviceInformation")
    QString address;   // where it was sent (masked)
    int httpStatus = 0; // the answer's HTTP status; 0 when no answer came
    QString faultCode; // the fault's code and subcodes, outermost first ("SOAP-ENV:Sender ter:NotAuthorized")
    QString reason;    // the fault's reason text, or the engine's account of the failure
    // The device refused the login: HTTP 401, or a NotAuthorized (or
    // WS-Security FailedAuthentication) fault.
    bool loginRefused = false;

    bool ok() const { return kind == Kind::None; }
    // The failure in one line ("HTTP 401", "SOAP fault ...: reason", ...),
    // without the operation and the address; empty when ok().
    QString text() const;
};

class YVN_OnvifDeviceManagement
{
public:
    YVN_OnvifDeviceManagement();
    ~YVN_OnvifDeviceManagement();
    YVN_OnvifDeviceManagement(const YVN_OnvifDeviceManagement&) = delete;
    YVN_OnvifDeviceManagement& operator=(const YVN_OnvifDeviceManagement&) = delete;

    // ---- identity and clock ----------------------------------------------
    QString manufacturer;
    QString model;
    QString firmwareVersion;
    QString serialNumber;
    QString hardwareId;
    tm utcDateTime;   // second, minute, hour, day, month (0-11), year - 1900; rest 0
    tm localDateTime;
    QString timeZone;

    // ---- kept answers (owned deep copies) ---------------------------------
    std::vector<std::unique_ptr<OnvifServiceEntry>> services; // grows with every GetDeviceServices
    OnvifPtr<_trc__GetRecordingsResponse> recordingsResponse;  // made empty by the constructor
    OnvifPtr<tt__RecordingConfiguration> recordingConfiguration;
    OnvifPtr<trc__Capabilities> recordingCapabilities;
    OnvifPtr<tt__Capabilities> capabilities; // as answered; the address buffers hold the addresses used
    OnvifPtr<tt__ReplayConfiguration> replayConfiguration;
    OnvifPtr<trp__Capabilities> replayCapabilities;
    OnvifList<tt__Profile> profiles;
    OnvifList<tt__VideoSource> mediaVideoSources;
    OnvifList<tt__VideoSourceConfiguration> videoSourceConfigurations; // Media, then Media2
    OnvifList<tt__VideoEncoderConfiguration> videoEncoderConfigurations;
    OnvifList<ns1__MediaProfile> media2Profiles;
    OnvifList<tt__VideoEncoder2Configuration> videoEncoder2Configurations;
    // The last answer of their operation, also of a failed call (as far as it
    // was read); null before the first call.
    OnvifPtr<tmd__GetResponse> deviceIOVideoSourcesResponse;
    OnvifPtr<_tds__GetServicesResponse> servicesResponse;
    OnvifPtr<_tds__GetServiceCapabilitiesResponse> serviceCapabilitiesResponse;
    OnvifPtr<_trt__GetVideoSourceConfigurationsResponse> videoSourceConfigurationsResponse;

    // ---- login and addresses ----------------------------------------------
    const int userSize = 256;
    const int passwordSize = 256;
    const int xaddrSize = 1024;
    // Zero-terminated UTF-8 texts, cut to their size less one byte.
    std::unique_ptr<char[]> userBuffer;
    std::unique_ptr<char[]> passwordBuffer;
    std::unique_ptr<char[]> xaddrAnalytics;
    std::unique_ptr<char[]> xaddrDevice;
    std::unique_ptr<char[]> xaddrEvents;
    std::unique_ptr<char[]> xaddrImaging;
    std::unique_ptr<char[]> xaddrMedia;
    std::unique_ptr<char[]> xaddrDeviceIO;
    std::unique_ptr<char[]> xaddrDisplay;
    std::unique_ptr<char[]> xaddrPTZ;
    std::unique_ptr<char[]> xaddrRecording;
    std::unique_ptr<char[]> xaddrReplay;
    std::unique_ptr<char[]> xaddrSearch;
    // The HTTP digest login of the call under way (mode 3): filled from the
    // device's 401 challenge, released after the call.
    std::unique_ptr<http_da_info> digestState;
    OnvifAuthenticationType authType = OnvifAuthenticationNone;
    // The subscription manager that the last successful Event_Subscribe or
    // Event_SubscribeToPullPoint answered; Renew, Pause and Resume go there.
    QString subscriptionAddress;
    // Connect, send and receive time-out of every call without a fixed one.
    int callTimeoutMs = 10000;

    // The failure of the latest request (ok() when it succeeded). An
    // operation that makes several requests leaves the last one's.
    const OnvifError& LastError() const { return lastError; }

    void SetLogin(QString user, QString password, OnvifAuthenticationType type);
    void SetLogin(QString user, QString password, int type) { SetLogin(user, password, OnvifAuthenticationType(type)); }
    // The device service's address; its host and port are the ones every
    // request with the login goes to.
    void SetDefaultAddress_DeviceServices(QString address);

    // Adds the authentication of authType to a context: WS-Security header
    // (modes 1, 2) or, in mode 3, the HTTP digest plugin, primed with the login
    // when the context just received a Digest challenge (false otherwise).
    bool AddAuthentication(soap* context);
    void DeleteAuthentication(soap* context);

    // Service-list look-ups (case-sensitive).
    QString XAddrFromId(QString id);
    OnvifServiceEntry* ServiceNamespaceFromId(QString id);
    static QString ServiceIdFromNamespace(QString serviceNamespace);

    // ---- device service ---------------------------------------------------
    bool GetDeviceCapabilities();
    bool GetDateAndTime();
    bool getDateAndTime(QString address, QString user, QString password, tm& utc, tm& local);
    bool GetDeviceInformation();
    bool GetSystemUris();
    bool GetZeroConfiguration();
    bool GetDeviceServices();
    bool GetServices(QString address);
    bool GetServiceCapabilities(QString address);
    bool GetDeviceServiceCapabilities();
    bool GetNetworkProtocols();

    // ---- media (ver10) ----------------------------------------------------
    bool Media_GetVideoSources();
    bool Media_GetVideoSourceConfigurations();
    bool Media_GetVideoEncoderConfigurations();
    bool Media_GetMediaProfiles();
    // *uri receives a new heap record when the answer has one (the caller owns
    // it, and whatever *uri held before); unchanged otherwise.
    bool GetStreamURI(QString profileToken, tt__MediaUri** uri, tt__StreamType streamType, tt__TransportProtocol protocol);
    bool Media_GetSnapshotURI(QString profileToken, QString& uri);
    bool GetMediaInfo();

    // ---- media (ver20), at the Media2 address of the service list ----------
    bool Media2_GetVideoSourceConfigurations();
    bool Media2_GetVideoEncoderConfigurations();
    bool Media2_GetMediaProfiles();
    bool Media2_GetSnapshotURI(QString profileToken, QString& uri);

    // ---- recording, search, replay ----------------------------------------
    bool Recording_GetRecordings();
    bool Recording_GetServiceCapabilities();
    bool Recording_GetRecordingConfiguration();
    bool Search_GetRecordingSummary(tt__RecordingSummary& summary);
    bool Search_FindRecordings(QString& searchToken, std::vector<QString>& sourceTokens, int maxMatches, int keepAliveTime);
    bool Search_GetRecordingSearchResults(QString searchToken, std::vector<tt__RecordingInformation*>& results,
                                          int minResults, int maxResults, int waitTime);
    bool Search_FindEvents(bool includeStartState, QDateTime startPoint, QDateTime endPoint, int maxMatches,
                           int keepAliveTime, std::vector<QString> sourceTokens, QString recordingToken,
                           QString& searchToken);
    bool Search_GetEventSearchResults(QString searchToken, std::vector<tt__FindEventResult*>& results,
                                      long long waitTime, int maxResults, int minResults);
    bool Search_EndSearch(QString searchToken, QDateTime& endPoint);
    bool Search_GetRecordingInformation(QString recordingToken, tt__RecordingInformation& information);
    bool Search_GetMediaAttributes(QDateTime time, std::vector<QString>& recordingTokens);
    bool Replay_GetServiceCapabilities();
    bool Replay_GetReplayUri(QString recordingToken, QString& uri);
    bool Replay_GetReplayConfiguration();
    bool Replay_SetReplayConfiguration();

    // ---- events -----------------------------------------------------------
    void Event_GetEventProperties();
    bool Event_Subscribe(QString consumerAddress, int minutes);
    bool Event_Renew(int minutes);
    bool Event_PauseSubscription();
    bool Event_ResumeSubscription();
    // Creates a pull-point subscription and pulls up to 100 messages from it,
    // waiting at most `seconds`; true when both calls succeeded. The first
    // three arguments are not used.
    bool Event_SubscribeToPullPoint(QString first, int second, QString third, int seconds);

    // ---- PTZ, display, DeviceIO -------------------------------------------
    // Appends heap copies of the configurations (the caller owns them).
    bool PTZ_GetConfigurations(std::vector<tt__PTZConfiguration*>& configurations);
    bool PTZ_GetConfigurationOptions();
    // The out-parameters receive heap records that the caller owns.
    bool Display_GetLayout(QString videoOutputToken, tt__Layout** layout);
    bool Display_GetPaneConfiguration(QString videoOutputToken, tt__PaneConfiguration** configuration);
    bool Display_GetDisplayOptions(QString videoOutputToken, tt__LayoutOptions** layoutOptions,
                                   tt__CodingCapabilities** codingCapabilities);
    bool Display_GetPaneConfigurations(QString videoOutputToken, std::vector<tt__PaneConfiguration*>& configurations);
    bool DeviceIO_GetVideoOutputConfiguration(QString videoOutputToken);
    bool DeviceIO_GetVideoOutputs();
    bool DeviceIO_GetVideoSources();

    // ---- test routines ------------------------------------------------------
    // One WS-Discovery probe to the discovery group, printing every match to
    // standard output until no answer came for 5 s.
    void Probe();
    // The same to another destination ("soap.udp://host:port"), printing to out.
    void Probe(const char* destination, FILE* out);
    // Lists the device's users in the log; passwords are never written.
    void getUsers(QString address, QString user, QString password);
    bool Search_FindTest();

    static constexpr const char* DiscoveryDestination = "soap.udp://239.255.255.250:3702";

private:
    template <class Proxy, class Call>
    bool invoke(Proxy& proxy, const char* operation, Call call);
    template <class Proxy, class Call>
    bool send(Proxy& proxy, const char* operation, Call call);
    // Keep the outcome of one request as LastError and log a failure; they
    // return whether it succeeded. status: the engine's; elapsedMs: how long
    // the request took (an end of input within the receive time-out is a
    // closed connection, not a time-out).
    bool noteOutcome(soap& context, int status, const char* operation, const char* address, qint64 elapsedMs);
    bool noteNoAddress(const char* operation);
    // A reported address as it may be used: on the host of the configured
    // device address (SetDefaultAddress_DeviceServices) as it is (without a
    // user part), else with that address's scheme, host and port and the
    // reported path; empty when it cannot be read. `what` names it in the log.
    QString onConfiguredHost(const QString& reported, const char* what);
    template <class Proxy, class Request, class Response, class TakeIn>
    bool call(const char* address, int (Proxy::*operation)(Request*, Response&), Request& request,
              Response& response, TakeIn takeIn, qint64 waitMs = 0);
    template <class Proxy, class Request, class Response>
    bool call(const char* address, int (Proxy::*operation)(Request*, Response&), Request& request,
              Response& response);
    template <class Proxy, class Request, class Response>
    bool subscriptionCall(const QByteArray& address, int (Proxy::*operation)(Request*, Response&), Request& request,
                          Response& response, const char* action, qint64 waitMs = 0);
    void takeCapabilities(const tt__Capabilities& answer);
    QByteArray media2Address();
    QByteArray replayAddress();
    QByteArray subscriptionManagerAddress();

    OnvifError lastError;
    QString configuredAddress;    // of SetDefaultAddress_DeviceServices
    QSet<QString> rewrittenHosts; // other hosts whose rewrite was logged (a few at most)
};
