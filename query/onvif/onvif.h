// ONVIF bindings of Velmora CMS: the services, operations and types that the
// ONVIF client (YVN_OnvifDeviceManagement) uses, written for gSOAP's soapcpp2
// in its interface-header syntax. The build turns this file into the client
// proxies (DeviceBindingProxy, MediaBindingProxy, ...) and their serializers;
// see CMakeLists.txt next to it for the options.
//
// Rules for editing:
// - Every element the client reads or writes is declared here with its
//   namespace, its name as it appears on the wire and its cardinality:
//   `T x 1;` required, `T *x 0;` optional, `std::vector<T> x 0;` repeated.
//   gSOAP silently skips elements it does not know, so a misspelt name or a
//   wrong prefix loses data without an error; the tests against the fake
//   device read every declared field back.
// - Elements the client does not look at are left out on purpose; gSOAP
//   skips them on input. That keeps the generated code small.
// - Types are C++ structs (no virtual functions); strings are QString,
//   date-times QDateTime, durations a 64-bit count of milliseconds.
// - A name with a single underscore stands for a hyphen on the wire
//   (RTP_Unicast = "RTP-Unicast"); "_USCORE" stands for an underscore.
// - Each binding has a prefix of its own for its operations, because soapcpp2
//   makes one proxy class per prefix. The prefixes that only name bindings
//   (tevpps, tevnp, tevpsm) get URIs of their own: a URI shared with "tev"
//   would make the engine read events elements under the wrong prefix.

#import "stlvector.h"
#import "custom/qstring.h"
#import "custom/qdatetime.h"
#import "custom/duration.h"
#import "wsa5.h"
#import "wsse.h"
#import "wsdd5.h"

typedef xsd__string xsd__anyURI;
typedef xsd__string xsd__token;

//gsoap tt     schema namespace: http://www.onvif.org/ver10/schema
//gsoap tt     schema elementForm: qualified
//gsoap tt     schema attributeForm: unqualified
//gsoap tds    schema namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap tds    schema elementForm: qualified
//gsoap tds    schema attributeForm: unqualified
//gsoap trt    schema namespace: http://www.onvif.org/ver10/media/wsdl
//gsoap trt    schema elementForm: qualified
//gsoap trt    schema attributeForm: unqualified
//gsoap ns1    schema namespace: http://www.onvif.org/ver20/media/wsdl
//gsoap ns1    schema elementForm: qualified
//gsoap ns1    schema attributeForm: unqualified
//gsoap tmd    schema namespace: http://www.onvif.org/ver10/deviceIO/wsdl
//gsoap tmd    schema elementForm: qualified
//gsoap tmd    schema attributeForm: unqualified
//gsoap tptz   schema namespace: http://www.onvif.org/ver20/ptz/wsdl
//gsoap tptz   schema elementForm: qualified
//gsoap tptz   schema attributeForm: unqualified
//gsoap tls    schema namespace: http://www.onvif.org/ver10/display/wsdl
//gsoap tls    schema elementForm: qualified
//gsoap tls    schema attributeForm: unqualified
//gsoap tev    schema namespace: http://www.onvif.org/ver10/events/wsdl
//gsoap tev    schema elementForm: qualified
//gsoap tev    schema attributeForm: unqualified
//gsoap wsnt   schema namespace: http://docs.oasis-open.org/wsn/b-2
//gsoap wsnt   schema elementForm: qualified
//gsoap wsnt   schema attributeForm: unqualified
//gsoap trc    schema namespace: http://www.onvif.org/ver10/recording/wsdl
//gsoap trc    schema elementForm: qualified
//gsoap trc    schema attributeForm: unqualified
//gsoap tse    schema namespace: http://www.onvif.org/ver10/search/wsdl
//gsoap tse    schema elementForm: qualified
//gsoap tse    schema attributeForm: unqualified
//gsoap trp    schema namespace: http://www.onvif.org/ver10/replay/wsdl
//gsoap trp    schema elementForm: qualified
//gsoap trp    schema attributeForm: unqualified
// The type prefix of WS-Discovery probes ("tdn:NetworkVideoTransmitter").
//gsoap tdn    schema namespace: http://www.onvif.org/ver10/network/wsdl

typedef xsd__string tt__ReferenceToken;

/******************************************************************************\
 * Enumerations (the order gives the numbers the callers use)
\******************************************************************************/

enum tt__StreamType { tt__StreamType__RTP_Unicast, tt__StreamType__RTP_Multicast };
enum tt__TransportProtocol { tt__TransportProtocol__UDP, tt__TransportProtocol__TCP,
                             tt__TransportProtocol__RTSP, tt__TransportProtocol__HTTP };
enum tt__VideoEncoding { tt__VideoEncoding__JPEG, tt__VideoEncoding__MPEG4, tt__VideoEncoding__H264 };
enum tt__H264Profile { tt__H264Profile__Baseline, tt__H264Profile__Main, tt__H264Profile__Extended,
                       tt__H264Profile__High };
enum tt__Mpeg4Profile { tt__Mpeg4Profile__SP, tt__Mpeg4Profile__ASP };
enum tt__AudioEncoding { tt__AudioEncoding__G711, tt__AudioEncoding__G726, tt__AudioEncoding__AAC };
enum tt__IPType { tt__IPType__IPv4, tt__IPType__IPv6 };
enum tt__SetDateTimeType { tt__SetDateTimeType__Manual, tt__SetDateTimeType__NTP };
enum tt__UserLevel { tt__UserLevel__Administrator, tt__UserLevel__Operator, tt__UserLevel__User,
                     tt__UserLevel__Anonymous, tt__UserLevel__Extended };
enum tt__CapabilityCategory { tt__CapabilityCategory__All, tt__CapabilityCategory__Analytics,
                              tt__CapabilityCategory__Device, tt__CapabilityCategory__Events,
                              tt__CapabilityCategory__Imaging, tt__CapabilityCategory__Media,
                              tt__CapabilityCategory__PTZ };
enum tt__NetworkProtocolType { tt__NetworkProtocolType__HTTP, tt__NetworkProtocolType__HTTPS,
                               tt__NetworkProtocolType__RTSP };
enum tt__IrCutFilterMode { tt__IrCutFilterMode__ON, tt__IrCutFilterMode__OFF, tt__IrCutFilterMode__AUTO };
enum tt__BacklightCompensationMode { tt__BacklightCompensationMode__OFF, tt__BacklightCompensationMode__ON };
enum tt__WhiteBalanceMode { tt__WhiteBalanceMode__AUTO, tt__WhiteBalanceMode__MANUAL };
enum tt__RecordingStatus { tt__RecordingStatus__Initiated, tt__RecordingStatus__Recording,
                           tt__RecordingStatus__Stopped, tt__RecordingStatus__Removing,
                           tt__RecordingStatus__Removed, tt__RecordingStatus__Unknown };
enum tt__TrackType { tt__TrackType__Video, tt__TrackType__Audio, tt__TrackType__Metadata,
                     tt__TrackType__Extended };
enum tt__SearchState { tt__SearchState__Queued, tt__SearchState__Searching, tt__SearchState__Completed,
                       tt__SearchState__Unknown };

/******************************************************************************\
 * Shared schema types (tt)
\******************************************************************************/

struct tt__Date { int Year 1; int Month 1; int Day 1; };
struct tt__Time { int Hour 1; int Minute 1; int Second 1; };
struct tt__DateTime { struct tt__Time *Time 1; struct tt__Date *Date 1; };
struct tt__TimeZone { xsd__token TZ 1; };
struct tt__SystemDateTime
{   enum tt__SetDateTimeType DateTimeType 1;
    bool DaylightSavings 1;
    struct tt__TimeZone *TimeZone 0;
    struct tt__DateTime *UTCDateTime 0;
    struct tt__DateTime *LocalDateTime 0;
};

struct tt__OnvifVersion { int Major 1; int Minor 1; };
struct tt__IntRectangle { @int x 1; @int y 1; @int width 1; @int height 1; };
struct tt__Rectangle { @float bottom 1; @float top 1; @float right 1; @float left 1; };
struct tt__FloatRange { float Min 1; float Max 1; };
struct tt__VideoResolution { int Width 1; int Height 1; };
struct tt__VideoResolution2 { int Width 1; int Height 1; };
struct tt__Vector2D { @float x 1; @float y 1; @xsd__anyURI *space 0; };
struct tt__Vector1D { @float x 1; @xsd__anyURI *space 0; };

// Capabilities of GetCapabilities: the address of every service, and the
// flags a caller may look at.
struct tt__RealTimeStreamingCapabilities { bool *RTPMulticast 0; bool *RTP_USCORETCP 0; bool *RTP_USCORERTSP_USCORETCP 0; };
struct tt__AnalyticsCapabilities { xsd__anyURI XAddr 1; bool RuleSupport 1; bool AnalyticsModuleSupport 1; };
struct tt__DeviceCapabilities { xsd__anyURI XAddr 1; };
struct tt__EventCapabilities
{   xsd__anyURI XAddr 1;
    bool WSSubscriptionPolicySupport 1;
    bool WSPullPointSupport 1;
    bool WSPausableSubscriptionManagerInterfaceSupport 1;
};
struct tt__ImagingCapabilities { xsd__anyURI XAddr 1; };
struct tt__MediaCapabilities { xsd__anyURI XAddr 1; struct tt__RealTimeStreamingCapabilities *StreamingCapabilities 1; };
struct tt__PTZCapabilities { xsd__anyURI XAddr 1; };
struct tt__DeviceIOCapabilities
{   xsd__anyURI XAddr 1; int VideoSources 1; int VideoOutputs 1; int AudioSources 1; int AudioOutputs 1; int RelayOutputs 1; };
struct tt__DisplayCapabilities { xsd__anyURI XAddr 1; bool FixedLayout 1; };
struct tt__RecordingCapabilities
{   xsd__anyURI XAddr 1; bool ReceiverSource 1; bool MediaProfileSource 1; bool DynamicRecordings 1;
    bool DynamicTracks 1; int MaxStringLength 1; };
struct tt__SearchCapabilities { xsd__anyURI XAddr 1; bool MetadataSearch 1; };
struct tt__ReplayCapabilities { xsd__anyURI XAddr 1; };
struct tt__CapabilitiesExtension
{   struct tt__DeviceIOCapabilities *DeviceIO 0;
    struct tt__DisplayCapabilities *Display 0;
    struct tt__RecordingCapabilities *Recording 0;
    struct tt__SearchCapabilities *Search 0;
    struct tt__ReplayCapabilities *Replay 0;
};
struct tt__Capabilities
{   struct tt__AnalyticsCapabilities *Analytics 0;
    struct tt__DeviceCapabilities *Device 0;
    struct tt__EventCapabilities *Events 0;
    struct tt__ImagingCapabilities *Imaging 0;
    struct tt__MediaCapabilities *Media 0;
    struct tt__PTZCapabilities *PTZ 0;
    struct tt__CapabilitiesExtension *Extension 0;
    @_XML __anyAttribute;
};

struct tt__User { xsd__string Username 1; xsd__string *Password 0; enum tt__UserLevel UserLevel 1; };
struct tt__NetworkProtocol { enum tt__NetworkProtocolType Name 1; bool Enabled 1; std::vector<int> Port 1; };
struct tt__NetworkZeroConfiguration
{   tt__ReferenceToken InterfaceToken 1; bool Enabled 1; std::vector<xsd__token> Addresses 0; };

// Imaging settings of a video source, as far as a caller may show them.
struct tt__BacklightCompensation { enum tt__BacklightCompensationMode Mode 1; float Level 1; };
struct tt__WhiteBalance { enum tt__WhiteBalanceMode Mode 1; float CrGain 1; float CbGain 1; };
struct tt__ImagingSettings
{   struct tt__BacklightCompensation *BacklightCompensation 0;
    float *Brightness 0;
    float *ColorSaturation 0;
    float *Contrast 0;
    enum tt__IrCutFilterMode *IrCutFilter 0;
    float *Sharpness 0;
    struct tt__WhiteBalance *WhiteBalance 0;
};
struct tt__VideoSourceExtension { std::vector<_XML> __any 0; };
struct tt__VideoSource
{   float Framerate 1;
    struct tt__VideoResolution *Resolution 1;
    struct tt__ImagingSettings *Imaging 0;
    struct tt__VideoSourceExtension *Extension 0;
    @tt__ReferenceToken token 1;
    @_XML __anyAttribute;
};

// Configurations: the ConfigurationEntity members (Name, UseCount, token)
// are written out in each type.
struct tt__IPAddress { enum tt__IPType Type 1; xsd__token *IPv4Address 0; xsd__token *IPv6Address 0; };
struct tt__MulticastConfiguration { struct tt__IPAddress *Address 1; int Port 1; int TTL 1; bool AutoStart 1; };
struct tt__VideoSourceConfiguration
{   xsd__string Name 1; int UseCount 1;
    tt__ReferenceToken SourceToken 1;
    struct tt__IntRectangle *Bounds 1;
    @tt__ReferenceToken token 1;
    @xsd__string *ViewMode 0;
};
struct tt__VideoRateControl { int FrameRateLimit 1; int EncodingInterval 1; int BitrateLimit 1; };
struct tt__Mpeg4Configuration { int GovLength 1; enum tt__Mpeg4Profile Mpeg4Profile 1; };
struct tt__H264Configuration { int GovLength 1; enum tt__H264Profile H264Profile 1; };
// Encoding, Quality and SessionTimeout are required by the schema, yet real
// cameras leave them out: read as optional, an absent one stays absent
// instead of reading as JPEG, 0 or 0 ms.
struct tt__VideoEncoderConfiguration
{   xsd__string Name 1; int UseCount 1;
    enum tt__VideoEncoding *Encoding 0;
    struct tt__VideoResolution *Resolution 1;
    float *Quality 0;
    struct tt__VideoRateControl *RateControl 0;
    struct tt__Mpeg4Configuration *MPEG4 0;
    struct tt__H264Configuration *H264 0;
    struct tt__MulticastConfiguration *Multicast 1;
    xsd__duration *SessionTimeout 0;
    @tt__ReferenceToken token 1;
    @bool *GuaranteedFrameRate 0;
};
struct tt__VideoRateControl2 { float FrameRateLimit 1; int BitrateLimit 1; @bool *ConstantBitRate 0; };
struct tt__VideoEncoder2Configuration
{   xsd__string Name 1; int UseCount 1;
    xsd__string Encoding 1;
    struct tt__VideoResolution2 *Resolution 1;
    struct tt__VideoRateControl2 *RateControl 0;
    struct tt__MulticastConfiguration *Multicast 0;
    float Quality 1;
    @tt__ReferenceToken token 1;
    @int *GovLength 0;
    @xsd__string *Profile 0;
    @bool *GuaranteedFrameRate 0;
};
struct tt__AudioSourceConfiguration { xsd__string Name 1; int UseCount 1; tt__ReferenceToken SourceToken 1; @tt__ReferenceToken token 1; };
struct tt__AudioEncoderConfiguration
{   xsd__string Name 1; int UseCount 1;
    enum tt__AudioEncoding Encoding 1;
    int Bitrate 1;
    int SampleRate 1;
    struct tt__MulticastConfiguration *Multicast 1;
    xsd__duration SessionTimeout 1;
    @tt__ReferenceToken token 1;
};
struct tt__AudioEncoder2Configuration
{   xsd__string Name 1; int UseCount 1;
    xsd__string Encoding 1;
    struct tt__MulticastConfiguration *Multicast 0;
    int Bitrate 1;
    int SampleRate 1;
    @tt__ReferenceToken token 1;
};
struct tt__VideoAnalyticsConfiguration { xsd__string Name 1; int UseCount 1; @tt__ReferenceToken token 1; };
struct tt__PanTiltLimits { struct tt__Space2DDescription *Range 1; };
struct tt__ZoomLimits { struct tt__Space1DDescription *Range 1; };
struct tt__Space2DDescription { xsd__anyURI URI 1; struct tt__FloatRange *XRange 1; struct tt__FloatRange *YRange 1; };
struct tt__Space1DDescription { xsd__anyURI URI 1; struct tt__FloatRange *XRange 1; };
struct tt__PTZSpeed { struct tt__Vector2D *PanTilt 0; struct tt__Vector1D *Zoom 0; };
struct tt__PTZConfiguration
{   xsd__string Name 1; int UseCount 1;
    tt__ReferenceToken NodeToken 1;
    xsd__anyURI *DefaultAbsolutePantTiltPositionSpace 0;
    xsd__anyURI *DefaultAbsoluteZoomPositionSpace 0;
    xsd__anyURI *DefaultRelativePanTiltTranslationSpace 0;
    xsd__anyURI *DefaultRelativeZoomTranslationSpace 0;
    xsd__anyURI *DefaultContinuousPanTiltVelocitySpace 0;
    xsd__anyURI *DefaultContinuousZoomVelocitySpace 0;
    struct tt__PTZSpeed *DefaultPTZSpeed 0;
    xsd__duration *DefaultPTZTimeout 0;
    struct tt__PanTiltLimits *PanTiltLimits 0;
    struct tt__ZoomLimits *ZoomLimits 0;
    @tt__ReferenceToken token 1;
};
struct tt__MetadataConfiguration
{   xsd__string Name 1; int UseCount 1;
    bool *Analytics 0;
    struct tt__MulticastConfiguration *Multicast 1;
    xsd__duration SessionTimeout 1;
    @tt__ReferenceToken token 1;
};
struct tt__AudioOutputConfiguration
{   xsd__string Name 1; int UseCount 1; tt__ReferenceToken OutputToken 1; xsd__anyURI *SendPrimacy 0; int OutputLevel 1;
    @tt__ReferenceToken token 1; };
struct tt__AudioDecoderConfiguration { xsd__string Name 1; int UseCount 1; @tt__ReferenceToken token 1; };
struct tt__ProfileExtension
{   struct tt__AudioOutputConfiguration *AudioOutputConfiguration 0;
    struct tt__AudioDecoderConfiguration *AudioDecoderConfiguration 0;
};
struct tt__Profile
{   xsd__string Name 1;
    struct tt__VideoSourceConfiguration *VideoSourceConfiguration 0;
    struct tt__AudioSourceConfiguration *AudioSourceConfiguration 0;
    struct tt__VideoEncoderConfiguration *VideoEncoderConfiguration 0;
    struct tt__AudioEncoderConfiguration *AudioEncoderConfiguration 0;
    struct tt__VideoAnalyticsConfiguration *VideoAnalyticsConfiguration 0;
    struct tt__PTZConfiguration *PTZConfiguration 0;
    struct tt__MetadataConfiguration *MetadataConfiguration 0;
    struct tt__ProfileExtension *Extension 0;
    @tt__ReferenceToken token 1;
    @bool *fixed 0;
    @_XML __anyAttribute;
};

struct tt__Transport { enum tt__TransportProtocol Protocol 1; struct tt__Transport *Tunnel 0; };
struct tt__StreamSetup { enum tt__StreamType Stream 1; struct tt__Transport *Transport 1; };
struct tt__MediaUri
{   xsd__anyURI Uri 1;
    bool InvalidAfterConnect 1;
    bool InvalidAfterReboot 1;
    xsd__duration Timeout 1;
    std::vector<_XML> __any 0;
    @_XML __anyAttribute;
};

// Display and DeviceIO
struct tt__PaneLayout { tt__ReferenceToken Pane 1; struct tt__Rectangle *Area 1; };
struct tt__Layout { std::vector<struct tt__PaneLayout*> PaneLayout 1; };
struct tt__LayoutOptions { };
struct tt__CodingCapabilities { };
struct tt__PaneConfiguration
{   xsd__string *PaneName 0;
    tt__ReferenceToken *AudioOutputToken 0;
    tt__ReferenceToken *AudioSourceToken 0;
    struct tt__AudioEncoderConfiguration *AudioEncoderConfiguration 0;
    tt__ReferenceToken *ReceiverToken 0;
    tt__ReferenceToken Token 1;
};
struct tt__VideoOutput
{   struct tt__Layout *Layout 1;
    struct tt__VideoResolution *Resolution 0;
    float *RefreshRate 0;
    float *AspectRatio 0;
    @tt__ReferenceToken token 1;
};
struct tt__VideoOutputConfiguration
{   xsd__string Name 1; int UseCount 1; tt__ReferenceToken OutputToken 1; @tt__ReferenceToken token 1; };

// Recording, search and replay
struct tt__RecordingSourceInformation
{   xsd__anyURI SourceId 1; xsd__string Name 1; xsd__string Location 1; xsd__string Description 1; xsd__anyURI Address 1; };
struct tt__RecordingConfiguration
{   struct tt__RecordingSourceInformation *Source 1;
    xsd__string Content 1;
    xsd__duration MaximumRetentionTime 1;
};
struct tt__TrackConfiguration { enum tt__TrackType TrackType 1; xsd__string Description 1; };
struct tt__GetTracksResponseItem { xsd__string TrackToken 1; struct tt__TrackConfiguration *Configuration 1; };
struct tt__GetTracksResponseList { std::vector<struct tt__GetTracksResponseItem*> Track 0; };
struct tt__GetRecordingsResponseItem
{   xsd__string RecordingToken 1;
    struct tt__RecordingConfiguration *Configuration 1;
    struct tt__GetTracksResponseList *Tracks 1;
};
struct tt__RecordingSummary
{   xsd__dateTime DataFrom 1;
    xsd__dateTime DataUntil 1;
    int NumberRecordings 1;
    std::vector<_XML> __any 0;
    @_XML __anyAttribute;
};
struct tt__SourceReference { tt__ReferenceToken Token 1; @xsd__anyURI *Type 0; };
struct tt__SearchScope
{   std::vector<struct tt__SourceReference*> IncludedSources 0;
    std::vector<xsd__string> IncludedRecordings 0;
    xsd__string *RecordingInformationFilter 0;
};
struct tt__TrackInformation
{   xsd__string TrackToken 1;
    enum tt__TrackType TrackType 1;
    xsd__string Description 1;
    xsd__dateTime DataFrom 1;
    xsd__dateTime DataTo 1;
};
struct tt__RecordingInformation
{   xsd__string RecordingToken 1;
    struct tt__RecordingSourceInformation *Source 1;
    xsd__dateTime *EarliestRecording 0;
    xsd__dateTime *LatestRecording 0;
    xsd__string Content 1;
    std::vector<struct tt__TrackInformation*> Track 0;
    enum tt__RecordingStatus RecordingStatus 1;
};
struct tt__FindRecordingResultList
{   enum tt__SearchState SearchState 1;
    std::vector<struct tt__RecordingInformation*> RecordingInformation 0;
};
// An event filter; the searches send it empty (every event).
struct tt__EventFilter { };
struct tt__FindEventResult
{   xsd__string RecordingToken 1;
    xsd__string TrackToken 1;
    xsd__dateTime Time 1;
    struct wsnt__NotificationMessageHolderType *Event 1;
    bool StartStateEvent 1;
};
struct tt__FindEventResultList
{   enum tt__SearchState SearchState 1;
    std::vector<struct tt__FindEventResult*> Result 0;
};
struct tt__ReplayConfiguration
{   xsd__duration SessionTimeout 1;
    std::vector<_XML> __any 0;
    @_XML __anyAttribute;
};

/******************************************************************************\
 * WS-BaseNotification (wsnt)
\******************************************************************************/

// The topic: its dialect; the expression itself is kept as literal XML.
struct wsnt__TopicExpressionType { _XML __mixed 0; @xsd__anyURI Dialect 1; };
// The message: its content as literal XML (tt:Message with Source and Data).
struct _wsnt__NotificationMessageHolderType_Message { _XML __any 1; };
struct wsnt__NotificationMessageHolderType
{   struct wsa5__EndpointReferenceType *SubscriptionReference 0;
    struct wsnt__TopicExpressionType *Topic 0;
    struct wsa5__EndpointReferenceType *ProducerReference 0;
    struct _wsnt__NotificationMessageHolderType_Message Message 1;
};
struct wsnt__FilterType { };

/******************************************************************************\
 * Device service (tds)
\******************************************************************************/

struct _tds__GetSystemDateAndTime { };
struct _tds__GetSystemDateAndTimeResponse { struct tt__SystemDateTime *SystemDateAndTime 1; };
struct _tds__GetCapabilities { std::vector<enum tt__CapabilityCategory> Category 0; };
struct _tds__GetCapabilitiesResponse { struct tt__Capabilities *Capabilities 1; };
struct _tds__GetServices { bool IncludeCapability 1; };
struct tds__Service
{   xsd__anyURI Namespace 1;
    xsd__anyURI XAddr 1;
    struct tt__OnvifVersion *Version 1;
};
struct _tds__GetServicesResponse { std::vector<struct tds__Service*> Service 1; };
struct tds__NetworkCapabilities
{   @bool *IPFilter 0; @bool *ZeroConfiguration 0; @bool *IPVersion6 0; @bool *DynDNS 0; @int *NTP 0; };
struct tds__SecurityCapabilities
{   @bool *UsernameToken 0; @bool *HttpDigest 0; @int *MaxUsers 0; };
struct tds__SystemCapabilities
{   @bool *DiscoveryResolve 0; @bool *DiscoveryBye 0; @bool *RemoteDiscovery 0; @bool *SystemBackup 0;
    @bool *SystemLogging 0; @bool *HttpSupportInformation 0; };
struct tds__DeviceServiceCapabilities
{   struct tds__NetworkCapabilities *Network 1;
    struct tds__SecurityCapabilities *Security 1;
    struct tds__SystemCapabilities *System 1;
};
struct _tds__GetServiceCapabilities { };
struct _tds__GetServiceCapabilitiesResponse { struct tds__DeviceServiceCapabilities *Capabilities 1; };
struct _tds__GetDeviceInformation { };
struct _tds__GetDeviceInformationResponse
{   xsd__string Manufacturer 1;
    xsd__string Model 1;
    xsd__string FirmwareVersion 1;
    xsd__string SerialNumber 1;
    xsd__string HardwareId 1;
};
struct _tds__GetSystemUris { };
struct _tds__GetSystemUrisResponse { xsd__anyURI *SupportInfoUri 0; xsd__anyURI *SystemBackupUri 0; };
struct _tds__GetZeroConfiguration { };
struct _tds__GetZeroConfigurationResponse { struct tt__NetworkZeroConfiguration *ZeroConfiguration 1; };
struct _tds__GetNetworkProtocols { };
struct _tds__GetNetworkProtocolsResponse { std::vector<struct tt__NetworkProtocol*> NetworkProtocols 0; };
struct _tds__GetUsers { };
struct _tds__GetUsersResponse { std::vector<struct tt__User*> User 0; };

//gsoap tds service name: DeviceBinding
//gsoap tds service type: Device
//gsoap tds service namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap tds service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tds service method-action: GetSystemDateAndTime http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime
int __tds__GetSystemDateAndTime(struct _tds__GetSystemDateAndTime *tds__GetSystemDateAndTime, struct _tds__GetSystemDateAndTimeResponse &tds__GetSystemDateAndTimeResponse);
//gsoap tds service method-action: GetCapabilities http://www.onvif.org/ver10/device/wsdl/GetCapabilities
int __tds__GetCapabilities(struct _tds__GetCapabilities *tds__GetCapabilities, struct _tds__GetCapabilitiesResponse &tds__GetCapabilitiesResponse);
//gsoap tds service method-action: GetServices http://www.onvif.org/ver10/device/wsdl/GetServices
int __tds__GetServices(struct _tds__GetServices *tds__GetServices, struct _tds__GetServicesResponse &tds__GetServicesResponse);
//gsoap tds service method-action: GetServiceCapabilities http://www.onvif.org/ver10/device/wsdl/GetServiceCapabilities
int __tds__GetServiceCapabilities(struct _tds__GetServiceCapabilities *tds__GetServiceCapabilities, struct _tds__GetServiceCapabilitiesResponse &tds__GetServiceCapabilitiesResponse);
//gsoap tds service method-action: GetDeviceInformation http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation
int __tds__GetDeviceInformation(struct _tds__GetDeviceInformation *tds__GetDeviceInformation, struct _tds__GetDeviceInformationResponse &tds__GetDeviceInformationResponse);
//gsoap tds service method-action: GetSystemUris http://www.onvif.org/ver10/device/wsdl/GetSystemUris
int __tds__GetSystemUris(struct _tds__GetSystemUris *tds__GetSystemUris, struct _tds__GetSystemUrisResponse &tds__GetSystemUrisResponse);
//gsoap tds service method-action: GetZeroConfiguration http://www.onvif.org/ver10/device/wsdl/GetZeroConfiguration
int __tds__GetZeroConfiguration(struct _tds__GetZeroConfiguration *tds__GetZeroConfiguration, struct _tds__GetZeroConfigurationResponse &tds__GetZeroConfigurationResponse);
//gsoap tds service method-action: GetNetworkProtocols http://www.onvif.org/ver10/device/wsdl/GetNetworkProtocols
int __tds__GetNetworkProtocols(struct _tds__GetNetworkProtocols *tds__GetNetworkProtocols, struct _tds__GetNetworkProtocolsResponse &tds__GetNetworkProtocolsResponse);
//gsoap tds service method-action: GetUsers http://www.onvif.org/ver10/device/wsdl/GetUsers
int __tds__GetUsers(struct _tds__GetUsers *tds__GetUsers, struct _tds__GetUsersResponse &tds__GetUsersResponse);

/******************************************************************************\
 * Media service, version 1.0 (trt)
\******************************************************************************/

struct _trt__GetVideoSources { };
struct _trt__GetVideoSourcesResponse { std::vector<struct tt__VideoSource*> VideoSources 0; };
struct _trt__GetVideoSourceConfigurations { };
struct _trt__GetVideoSourceConfigurationsResponse { std::vector<struct tt__VideoSourceConfiguration*> Configurations 0; };
struct _trt__GetVideoEncoderConfigurations { };
struct _trt__GetVideoEncoderConfigurationsResponse { std::vector<struct tt__VideoEncoderConfiguration*> Configurations 0; };
struct _trt__GetProfiles { };
struct _trt__GetProfilesResponse { std::vector<struct tt__Profile*> Profiles 0; };
struct _trt__GetStreamUri { struct tt__StreamSetup *StreamSetup 1; tt__ReferenceToken ProfileToken 1; };
struct _trt__GetStreamUriResponse { struct tt__MediaUri *MediaUri 1; };
struct _trt__GetSnapshotUri { tt__ReferenceToken ProfileToken 1; };
struct _trt__GetSnapshotUriResponse { struct tt__MediaUri *MediaUri 1; };
struct trt__Capabilities { @int *MaximumNumberOfProfiles 0; @bool *SnapshotUri 0; @bool *Rotation 0; };
struct _trt__GetServiceCapabilities { };
struct _trt__GetServiceCapabilitiesResponse { struct trt__Capabilities *Capabilities 1; };

//gsoap trt service name: MediaBinding
//gsoap trt service type: Media
//gsoap trt service namespace: http://www.onvif.org/ver10/media/wsdl
//gsoap trt service transport: http://schemas.xmlsoap.org/soap/http
//gsoap trt service method-action: GetVideoSources http://www.onvif.org/ver10/media/wsdl/GetVideoSources
int __trt__GetVideoSources(struct _trt__GetVideoSources *trt__GetVideoSources, struct _trt__GetVideoSourcesResponse &trt__GetVideoSourcesResponse);
//gsoap trt service method-action: GetVideoSourceConfigurations http://www.onvif.org/ver10/media/wsdl/GetVideoSourceConfigurations
int __trt__GetVideoSourceConfigurations(struct _trt__GetVideoSourceConfigurations *trt__GetVideoSourceConfigurations, struct _trt__GetVideoSourceConfigurationsResponse &trt__GetVideoSourceConfigurationsResponse);
//gsoap trt service method-action: GetVideoEncoderConfigurations http://www.onvif.org/ver10/media/wsdl/GetVideoEncoderConfigurations
int __trt__GetVideoEncoderConfigurations(struct _trt__GetVideoEncoderConfigurations *trt__GetVideoEncoderConfigurations, struct _trt__GetVideoEncoderConfigurationsResponse &trt__GetVideoEncoderConfigurationsResponse);
//gsoap trt service method-action: GetProfiles http://www.onvif.org/ver10/media/wsdl/GetProfiles
int __trt__GetProfiles(struct _trt__GetProfiles *trt__GetProfiles, struct _trt__GetProfilesResponse &trt__GetProfilesResponse);
//gsoap trt service method-action: GetStreamUri http://www.onvif.org/ver10/media/wsdl/GetStreamUri
int __trt__GetStreamUri(struct _trt__GetStreamUri *trt__GetStreamUri, struct _trt__GetStreamUriResponse &trt__GetStreamUriResponse);
//gsoap trt service method-action: GetSnapshotUri http://www.onvif.org/ver10/media/wsdl/GetSnapshotUri
int __trt__GetSnapshotUri(struct _trt__GetSnapshotUri *trt__GetSnapshotUri, struct _trt__GetSnapshotUriResponse &trt__GetSnapshotUriResponse);
//gsoap trt service method-action: GetServiceCapabilities http://www.onvif.org/ver10/media/wsdl/GetServiceCapabilities
int __trt__GetServiceCapabilities(struct _trt__GetServiceCapabilities *trt__GetServiceCapabilities, struct _trt__GetServiceCapabilitiesResponse &trt__GetServiceCapabilitiesResponse);

/******************************************************************************\
 * Media service, version 2.0 (ns1)
\******************************************************************************/

struct ns1__GetConfiguration { tt__ReferenceToken *ConfigurationToken 0; tt__ReferenceToken *ProfileToken 0; };
typedef struct ns1__GetConfiguration _ns1__GetVideoSourceConfigurations;
typedef struct ns1__GetConfiguration _ns1__GetVideoEncoderConfigurations;
struct _ns1__GetVideoSourceConfigurationsResponse { std::vector<struct tt__VideoSourceConfiguration*> Configurations 0; };
struct _ns1__GetVideoEncoderConfigurationsResponse { std::vector<struct tt__VideoEncoder2Configuration*> Configurations 0; };
struct ns1__ConfigurationSet
{   struct tt__VideoSourceConfiguration *VideoSource 0;
    struct tt__AudioSourceConfiguration *AudioSource 0;
    struct tt__VideoEncoder2Configuration *VideoEncoder 0;
    struct tt__AudioEncoder2Configuration *AudioEncoder 0;
    struct tt__VideoAnalyticsConfiguration *Analytics 0;
    struct tt__PTZConfiguration *PTZ 0;
    struct tt__MetadataConfiguration *Metadata 0;
    struct tt__AudioOutputConfiguration *AudioOutput 0;
    struct tt__AudioDecoderConfiguration *AudioDecoder 0;
};
struct ns1__MediaProfile
{   xsd__string Name 1;
    struct ns1__ConfigurationSet *Configurations 0;
    @tt__ReferenceToken token 1;
    @bool *fixed 0;
    @_XML __anyAttribute;
};
struct _ns1__GetProfiles { tt__ReferenceToken *Token 0; std::vector<xsd__string> Type 0; };
struct _ns1__GetProfilesResponse { std::vector<struct ns1__MediaProfile*> Profiles 0; };
struct _ns1__GetSnapshotUri { tt__ReferenceToken ProfileToken 1; };
struct _ns1__GetSnapshotUriResponse { xsd__anyURI Uri 1; };

//gsoap ns1 service name: Media2Binding
//gsoap ns1 service type: Media2
//gsoap ns1 service namespace: http://www.onvif.org/ver20/media/wsdl
//gsoap ns1 service transport: http://schemas.xmlsoap.org/soap/http
//gsoap ns1 service method-action: GetVideoSourceConfigurations http://www.onvif.org/ver20/media/wsdl/GetVideoSourceConfigurations
int __ns1__GetVideoSourceConfigurations(_ns1__GetVideoSourceConfigurations *ns1__GetVideoSourceConfigurations, struct _ns1__GetVideoSourceConfigurationsResponse &ns1__GetVideoSourceConfigurationsResponse);
//gsoap ns1 service method-action: GetVideoEncoderConfigurations http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderConfigurations
int __ns1__GetVideoEncoderConfigurations(_ns1__GetVideoEncoderConfigurations *ns1__GetVideoEncoderConfigurations, struct _ns1__GetVideoEncoderConfigurationsResponse &ns1__GetVideoEncoderConfigurationsResponse);
//gsoap ns1 service method-action: GetProfiles http://www.onvif.org/ver20/media/wsdl/GetProfiles
int __ns1__GetProfiles(struct _ns1__GetProfiles *ns1__GetProfiles, struct _ns1__GetProfilesResponse &ns1__GetProfilesResponse);
//gsoap ns1 service method-action: GetSnapshotUri http://www.onvif.org/ver20/media/wsdl/GetSnapshotUri
int __ns1__GetSnapshotUri(struct _ns1__GetSnapshotUri *ns1__GetSnapshotUri, struct _ns1__GetSnapshotUriResponse &ns1__GetSnapshotUriResponse);

/******************************************************************************\
 * DeviceIO service (tmd)
\******************************************************************************/

struct tmd__Get { };
struct tmd__GetResponse { std::vector<tt__ReferenceToken> Token 0; };
typedef struct tmd__Get _tmd__GetVideoSources;
typedef struct tmd__GetResponse _tmd__GetVideoSourcesResponse;
struct _tmd__GetVideoOutputs { };
struct _tmd__GetVideoOutputsResponse { std::vector<struct tt__VideoOutput*> VideoOutputs 0; };
struct _tmd__GetVideoOutputConfiguration { tt__ReferenceToken VideoOutputToken 1; };
struct _tmd__GetVideoOutputConfigurationResponse { struct tt__VideoOutputConfiguration *VideoOutputConfiguration 1; };

//gsoap tmd service name: DeviceIOBinding
//gsoap tmd service type: DeviceIOPort
//gsoap tmd service namespace: http://www.onvif.org/ver10/deviceIO/wsdl
//gsoap tmd service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tmd service method-action: GetVideoSources http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSources
int __tmd__GetVideoSources(_tmd__GetVideoSources *tmd__GetVideoSources, _tmd__GetVideoSourcesResponse &tmd__GetVideoSourcesResponse);
//gsoap tmd service method-action: GetVideoOutputs http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputs
int __tmd__GetVideoOutputs(struct _tmd__GetVideoOutputs *tmd__GetVideoOutputs, struct _tmd__GetVideoOutputsResponse &tmd__GetVideoOutputsResponse);
//gsoap tmd service method-action: GetVideoOutputConfiguration http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputConfiguration
int __tmd__GetVideoOutputConfiguration(struct _tmd__GetVideoOutputConfiguration *tmd__GetVideoOutputConfiguration, struct _tmd__GetVideoOutputConfigurationResponse &tmd__GetVideoOutputConfigurationResponse);

/******************************************************************************\
 * PTZ service (tptz)
\******************************************************************************/

struct _tptz__GetConfigurations { };
struct _tptz__GetConfigurationsResponse { std::vector<struct tt__PTZConfiguration*> PTZConfiguration 0; };

//gsoap tptz service name: PTZBinding
//gsoap tptz service type: PTZ
//gsoap tptz service namespace: http://www.onvif.org/ver20/ptz/wsdl
//gsoap tptz service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tptz service method-action: GetConfigurations http://www.onvif.org/ver20/ptz/wsdl/GetConfigurations
int __tptz__GetConfigurations(struct _tptz__GetConfigurations *tptz__GetConfigurations, struct _tptz__GetConfigurationsResponse &tptz__GetConfigurationsResponse);

/******************************************************************************\
 * Display service (tls)
\******************************************************************************/

struct _tls__GetLayout { tt__ReferenceToken VideoOutput 1; };
struct _tls__GetLayoutResponse { struct tt__Layout *Layout 1; };
struct _tls__GetDisplayOptions { tt__ReferenceToken VideoOutput 1; };
struct _tls__GetDisplayOptionsResponse { struct tt__LayoutOptions *LayoutOptions 0; struct tt__CodingCapabilities *CodingCapabilities 1; };
struct _tls__GetPaneConfigurations { tt__ReferenceToken VideoOutput 1; };
struct _tls__GetPaneConfigurationsResponse { std::vector<struct tt__PaneConfiguration*> PaneConfiguration 1; };
struct _tls__GetPaneConfiguration { tt__ReferenceToken VideoOutput 1; tt__ReferenceToken Pane 1; };
struct _tls__GetPaneConfigurationResponse { struct tt__PaneConfiguration *PaneConfiguration 1; };

//gsoap tls service name: DisplayBinding
//gsoap tls service type: DisplayPort
//gsoap tls service namespace: http://www.onvif.org/ver10/display/wsdl
//gsoap tls service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tls service method-action: GetLayout http://www.onvif.org/ver10/display/wsdl/GetLayout
int __tls__GetLayout(struct _tls__GetLayout *tls__GetLayout, struct _tls__GetLayoutResponse &tls__GetLayoutResponse);
//gsoap tls service method-action: GetDisplayOptions http://www.onvif.org/ver10/display/wsdl/GetDisplayOptions
int __tls__GetDisplayOptions(struct _tls__GetDisplayOptions *tls__GetDisplayOptions, struct _tls__GetDisplayOptionsResponse &tls__GetDisplayOptionsResponse);
//gsoap tls service method-action: GetPaneConfigurations http://www.onvif.org/ver10/display/wsdl/GetPaneConfigurations
int __tls__GetPaneConfigurations(struct _tls__GetPaneConfigurations *tls__GetPaneConfigurations, struct _tls__GetPaneConfigurationsResponse &tls__GetPaneConfigurationsResponse);
//gsoap tls service method-action: GetPaneConfiguration http://www.onvif.org/ver10/display/wsdl/GetPaneConfiguration
int __tls__GetPaneConfiguration(struct _tls__GetPaneConfiguration *tls__GetPaneConfiguration, struct _tls__GetPaneConfigurationResponse &tls__GetPaneConfigurationResponse);

/******************************************************************************\
 * Event service (tev) and its WS-BaseNotification bindings
\******************************************************************************/

struct _tev__GetEventProperties { };
struct _tev__GetEventPropertiesResponse
{   std::vector<xsd__anyURI> TopicNamespaceLocation 1;
    bool wsnt__FixedTopicSet 1;
    std::vector<xsd__anyURI> MessageContentFilterDialect 1;
};
struct _tev__CreatePullPointSubscription
{   struct wsnt__FilterType *Filter 0;
    xsd__string *InitialTerminationTime 0;
};
struct _tev__CreatePullPointSubscriptionResponse
{   struct wsa5__EndpointReferenceType SubscriptionReference 1;
    xsd__dateTime wsnt__CurrentTime 1;
    xsd__dateTime wsnt__TerminationTime 1;
};
struct _tev__PullMessages { xsd__duration Timeout 1; int MessageLimit 1; };
struct _tev__PullMessagesResponse
{   xsd__dateTime CurrentTime 1;
    xsd__dateTime TerminationTime 1;
    std::vector<struct wsnt__NotificationMessageHolderType*> wsnt__NotificationMessage 0;
};
struct _wsnt__Subscribe
{   struct wsa5__EndpointReferenceType ConsumerReference 1;
    struct wsnt__FilterType *Filter 0;
    xsd__string *InitialTerminationTime 0;
};
struct _wsnt__SubscribeResponse
{   struct wsa5__EndpointReferenceType SubscriptionReference 1;
    xsd__dateTime *wsnt__CurrentTime 0;
    xsd__dateTime *wsnt__TerminationTime 0;
};
struct _wsnt__Renew { xsd__string TerminationTime 1; };
struct _wsnt__RenewResponse { xsd__dateTime wsnt__TerminationTime 1; xsd__dateTime *wsnt__CurrentTime 0; };
struct _wsnt__PauseSubscription { };
struct _wsnt__PauseSubscriptionResponse { };
struct _wsnt__ResumeSubscription { };
struct _wsnt__ResumeSubscriptionResponse { };

//gsoap tev service name: EventBinding
//gsoap tev service type: EventPortType
//gsoap tev service namespace: http://www.onvif.org/ver10/events/wsdl
//gsoap tev service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tev service method-action: GetEventProperties http://www.onvif.org/ver10/events/wsdl/EventPortType/GetEventPropertiesRequest
int __tev__GetEventProperties(struct _tev__GetEventProperties *tev__GetEventProperties, struct _tev__GetEventPropertiesResponse &tev__GetEventPropertiesResponse);
//gsoap tev service method-action: CreatePullPointSubscription http://www.onvif.org/ver10/events/wsdl/EventPortType/CreatePullPointSubscriptionRequest
int __tev__CreatePullPointSubscription(struct _tev__CreatePullPointSubscription *tev__CreatePullPointSubscription, struct _tev__CreatePullPointSubscriptionResponse &tev__CreatePullPointSubscriptionResponse);

//gsoap tevpps service name: PullPointSubscriptionBinding
//gsoap tevpps service type: PullPointSubscription
//gsoap tevpps service namespace: http://www.onvif.org/ver10/events/wsdl/PullPointSubscriptionBinding
//gsoap tevpps service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tevpps service method-action: PullMessages http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest
int __tevpps__PullMessages(struct _tev__PullMessages *tev__PullMessages, struct _tev__PullMessagesResponse &tev__PullMessagesResponse);

//gsoap tevnp service name: NotificationProducerBinding
//gsoap tevnp service type: NotificationProducer
//gsoap tevnp service namespace: http://www.onvif.org/ver10/events/wsdl/NotificationProducerBinding
//gsoap tevnp service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tevnp service method-action: Subscribe http://docs.oasis-open.org/wsn/bw-2/NotificationProducer/SubscribeRequest
int __tevnp__Subscribe(struct _wsnt__Subscribe *wsnt__Subscribe, struct _wsnt__SubscribeResponse &wsnt__SubscribeResponse);

//gsoap tevpsm service name: PausableSubscriptionManagerBinding
//gsoap tevpsm service type: PausableSubscriptionManager
//gsoap tevpsm service namespace: http://www.onvif.org/ver10/events/wsdl/PausableSubscriptionManagerBinding
//gsoap tevpsm service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tevpsm service method-action: Renew http://docs.oasis-open.org/wsn/bw-2/PausableSubscriptionManager/RenewRequest
int __tevpsm__Renew(struct _wsnt__Renew *wsnt__Renew, struct _wsnt__RenewResponse &wsnt__RenewResponse);
//gsoap tevpsm service method-action: PauseSubscription http://docs.oasis-open.org/wsn/bw-2/PausableSubscriptionManager/PauseSubscriptionRequest
int __tevpsm__PauseSubscription(struct _wsnt__PauseSubscription *wsnt__PauseSubscription, struct _wsnt__PauseSubscriptionResponse &wsnt__PauseSubscriptionResponse);
//gsoap tevpsm service method-action: ResumeSubscription http://docs.oasis-open.org/wsn/bw-2/PausableSubscriptionManager/ResumeSubscriptionRequest
int __tevpsm__ResumeSubscription(struct _wsnt__ResumeSubscription *wsnt__ResumeSubscription, struct _wsnt__ResumeSubscriptionResponse &wsnt__ResumeSubscriptionResponse);

/******************************************************************************\
 * Recording service (trc)
\******************************************************************************/

struct _trc__GetRecordings { };
struct _trc__GetRecordingsResponse { std::vector<struct tt__GetRecordingsResponseItem*> RecordingItem 0; };
struct trc__Capabilities
{   std::vector<_XML> __any 0;
    @bool *DynamicRecordings 0;
    @bool *DynamicTracks 0;
    @xsd__string *Encoding 0;
    @float *MaxRate 0;
    @float *MaxTotalRate 0;
    @float *MaxRecordings 0;
    @int *MaxRecordingJobs 0;
    @bool *Options 0;
    @bool *MetadataRecording 0;
    @xsd__string *SupportedExportFileFormats 0;
};
struct _trc__GetServiceCapabilities { };
struct _trc__GetServiceCapabilitiesResponse { struct trc__Capabilities *Capabilities 1; };
struct _trc__GetRecordingConfiguration { xsd__string RecordingToken 1; };
struct _trc__GetRecordingConfigurationResponse { struct tt__RecordingConfiguration *RecordingConfiguration 1; };

//gsoap trc service name: RecordingBinding
//gsoap trc service type: RecordingPort
//gsoap trc service namespace: http://www.onvif.org/ver10/recording/wsdl
//gsoap trc service transport: http://schemas.xmlsoap.org/soap/http
//gsoap trc service method-action: GetRecordings http://www.onvif.org/ver10/recording/wsdl/GetRecordings
int __trc__GetRecordings(struct _trc__GetRecordings *trc__GetRecordings, struct _trc__GetRecordingsResponse &trc__GetRecordingsResponse);
//gsoap trc service method-action: GetServiceCapabilities http://www.onvif.org/ver10/recording/wsdl/GetServiceCapabilities
int __trc__GetServiceCapabilities(struct _trc__GetServiceCapabilities *trc__GetServiceCapabilities, struct _trc__GetServiceCapabilitiesResponse &trc__GetServiceCapabilitiesResponse);
//gsoap trc service method-action: GetRecordingConfiguration http://www.onvif.org/ver10/recording/wsdl/GetRecordingConfiguration
int __trc__GetRecordingConfiguration(struct _trc__GetRecordingConfiguration *trc__GetRecordingConfiguration, struct _trc__GetRecordingConfigurationResponse &trc__GetRecordingConfigurationResponse);

/******************************************************************************\
 * Search service (tse)
\******************************************************************************/

struct tse__Capabilities { std::vector<_XML> __any 0; @bool *MetadataSearch 0; @bool *GeneralStartEvents 0; };
struct _tse__GetServiceCapabilities { };
struct _tse__GetServiceCapabilitiesResponse { struct tse__Capabilities *Capabilities 1; };
struct _tse__GetRecordingSummary { };
struct _tse__GetRecordingSummaryResponse { struct tt__RecordingSummary *Summary 1; };
struct _tse__FindRecordings
{   struct tt__SearchScope *Scope 1;
    int *MaxMatches 0;
    xsd__duration KeepAliveTime 1;
};
struct _tse__FindRecordingsResponse { xsd__string SearchToken 1; };
struct _tse__GetRecordingSearchResults
{   xsd__string SearchToken 1;
    int *MinResults 0;
    int *MaxResults 0;
    xsd__duration *WaitTime 0;
};
struct _tse__GetRecordingSearchResultsResponse { struct tt__FindRecordingResultList *ResultList 1; };
struct _tse__FindEvents
{   xsd__dateTime StartPoint 1;
    xsd__dateTime *EndPoint 0;
    struct tt__SearchScope *Scope 1;
    struct tt__EventFilter *SearchFilter 1;
    bool IncludeStartState 1;
    int *MaxMatches 0;
    xsd__duration KeepAliveTime 1;
};
struct _tse__FindEventsResponse { xsd__string SearchToken 1; };
struct _tse__GetEventSearchResults
{   xsd__string SearchToken 1;
    int *MinResults 0;
    int *MaxResults 0;
    xsd__duration *WaitTime 0;
};
struct _tse__GetEventSearchResultsResponse { struct tt__FindEventResultList *ResultList 1; };
struct _tse__EndSearch { xsd__string SearchToken 1; };
struct _tse__EndSearchResponse { xsd__dateTime Endpoint 1; };
struct _tse__GetRecordingInformation { xsd__string RecordingToken 1; };
struct _tse__GetRecordingInformationResponse { struct tt__RecordingInformation *RecordingInformation 1; };
struct _tse__GetMediaAttributes { std::vector<xsd__string> RecordingTokens 0; xsd__dateTime Time 1; };
struct _tse__GetMediaAttributesResponse { };

//gsoap tse service name: SearchBinding
//gsoap tse service type: SearchPort
//gsoap tse service namespace: http://www.onvif.org/ver10/search/wsdl
//gsoap tse service transport: http://schemas.xmlsoap.org/soap/http
//gsoap tse service method-action: GetServiceCapabilities http://www.onvif.org/ver10/search/wsdl/GetServiceCapabilities
int __tse__GetServiceCapabilities(struct _tse__GetServiceCapabilities *tse__GetServiceCapabilities, struct _tse__GetServiceCapabilitiesResponse &tse__GetServiceCapabilitiesResponse);
//gsoap tse service method-action: GetRecordingSummary http://www.onvif.org/ver10/search/wsdl/GetRecordingSummary
int __tse__GetRecordingSummary(struct _tse__GetRecordingSummary *tse__GetRecordingSummary, struct _tse__GetRecordingSummaryResponse &tse__GetRecordingSummaryResponse);
//gsoap tse service method-action: FindRecordings http://www.onvif.org/ver10/search/wsdl/FindRecordings
int __tse__FindRecordings(struct _tse__FindRecordings *tse__FindRecordings, struct _tse__FindRecordingsResponse &tse__FindRecordingsResponse);
//gsoap tse service method-action: GetRecordingSearchResults http://www.onvif.org/ver10/search/wsdl/GetRecordingSearchResults
int __tse__GetRecordingSearchResults(struct _tse__GetRecordingSearchResults *tse__GetRecordingSearchResults, struct _tse__GetRecordingSearchResultsResponse &tse__GetRecordingSearchResultsResponse);
//gsoap tse service method-action: FindEvents http://www.onvif.org/ver10/search/wsdl/FindEvents
int __tse__FindEvents(struct _tse__FindEvents *tse__FindEvents, struct _tse__FindEventsResponse &tse__FindEventsResponse);
//gsoap tse service method-action: GetEventSearchResults http://www.onvif.org/ver10/search/wsdl/GetEventSearchResults
int __tse__GetEventSearchResults(struct _tse__GetEventSearchResults *tse__GetEventSearchResults, struct _tse__GetEventSearchResultsResponse &tse__GetEventSearchResultsResponse);
//gsoap tse service method-action: EndSearch http://www.onvif.org/ver10/search/wsdl/EndSearch
int __tse__EndSearch(struct _tse__EndSearch *tse__EndSearch, struct _tse__EndSearchResponse &tse__EndSearchResponse);
//gsoap tse service method-action: GetRecordingInformation http://www.onvif.org/ver10/search/wsdl/GetRecordingInformation
int __tse__GetRecordingInformation(struct _tse__GetRecordingInformation *tse__GetRecordingInformation, struct _tse__GetRecordingInformationResponse &tse__GetRecordingInformationResponse);
//gsoap tse service method-action: GetMediaAttributes http://www.onvif.org/ver10/search/wsdl/GetMediaAttributes
int __tse__GetMediaAttributes(struct _tse__GetMediaAttributes *tse__GetMediaAttributes, struct _tse__GetMediaAttributesResponse &tse__GetMediaAttributesResponse);

/******************************************************************************\
 * Replay service (trp)
\******************************************************************************/

struct trp__Capabilities
{   std::vector<_XML> __any 0;
    @bool *ReversePlayback 0;
    @xsd__string *SessionTimeoutRange 0;
    @bool *RTP_USCORERTSP_USCORETCP 0;
};
struct _trp__GetServiceCapabilities { };
struct _trp__GetServiceCapabilitiesResponse { struct trp__Capabilities *Capabilities 1; };
struct _trp__GetReplayUri { struct tt__StreamSetup *StreamSetup 1; tt__ReferenceToken RecordingToken 1; };
struct _trp__GetReplayUriResponse { xsd__anyURI Uri 1; };
struct _trp__GetReplayConfiguration { };
struct _trp__GetReplayConfigurationResponse { struct tt__ReplayConfiguration *Configuration 1; };

//gsoap trp service name: ReplayBinding
//gsoap trp service type: ReplayPort
//gsoap trp service namespace: http://www.onvif.org/ver10/replay/wsdl
//gsoap trp service transport: http://schemas.xmlsoap.org/soap/http
//gsoap trp service method-action: GetServiceCapabilities http://www.onvif.org/ver10/replay/wsdl/GetServiceCapabilities
int __trp__GetServiceCapabilities(struct _trp__GetServiceCapabilities *trp__GetServiceCapabilities, struct _trp__GetServiceCapabilitiesResponse &trp__GetServiceCapabilitiesResponse);
//gsoap trp service method-action: GetReplayUri http://www.onvif.org/ver10/replay/wsdl/GetReplayUri
int __trp__GetReplayUri(struct _trp__GetReplayUri *trp__GetReplayUri, struct _trp__GetReplayUriResponse &trp__GetReplayUriResponse);
//gsoap trp service method-action: GetReplayConfiguration http://www.onvif.org/ver10/replay/wsdl/GetReplayConfiguration
int __trp__GetReplayConfiguration(struct _trp__GetReplayConfiguration *trp__GetReplayConfiguration, struct _trp__GetReplayConfigurationResponse &trp__GetReplayConfigurationResponse);
